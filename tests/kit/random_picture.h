// A bitmap of random bytes and, for palette depths, a random colour table: the scaler tests
// compare our copies with StretchDib's on any content, unused bits and alpha included.
#pragma once

#include "core/pictures/DibImage.h"

#include <cstdlib>
#include <random>
#include <vector>

// pixelByte(rng) gives each stored byte; the colour table takes plain random bytes.
template <typename PixelByte>
CDibImage RandomPicture(int w, int h, int bpp, bool topDown, bool alpha, unsigned seed, PixelByte pixelByte)
{
    CDibImage img;
    if (!img.Create(w, h, bpp, topDown))
        return img;
    std::mt19937 rng(seed);
    const DibBits bits = img.WritableBits();
    for (int y = 0; y < h; ++y) {
        uint8_t *row = bits.Row(y);
        for (int i = 0; i < std::abs(img.GetPitch()); ++i)
            row[i] = uint8_t(pixelByte(rng));
    }
    std::uniform_int_distribution<int> byte(0, 255);
    if (const int n = img.GetMaxColorTableEntries(); n > 0) {
        std::vector<RGBQUAD> table(static_cast<size_t>(n));
        for (RGBQUAD &q : table)
            q = RGBQUAD{uint8_t(byte(rng)), uint8_t(byte(rng)), uint8_t(byte(rng)), uint8_t(byte(rng))};
        img.SetColorTable(0, unsigned(n), table.data());
    }
    img.SetHasAlpha(alpha);
    return img;
}
