/*
 * Shared helpers for the scalers: a palette turned into a 256-entry table of opaque 0xFFRRGGBB
 * colours, and a bytewise AND of rows.
 */
#include "core/pictures/PixelRows.h"

#include <algorithm>
#include <cstring>
#include <vector>

void OpaqueColourTable(const CDibImage &src, uint32_t (&lut)[256])
{
    std::fill(std::begin(lut), std::end(lut), 0xFF000000u);
    // Capped at 256 to fit the table; when n is 0 or less every entry stays the opaque black
    // filled above.
    const int n = std::min(src.GetMaxColorTableEntries(), 256);
    if (n <= 0)
        return;
    std::vector<RGBQUAD> table(static_cast<size_t>(n));
    src.GetColorTable(0, unsigned(n), table.data());
    for (int i = 0; i < n; ++i)
        lut[i] = 0xFF000000u | uint32_t(table[size_t(i)].rgbRed) << 16 |
                 uint32_t(table[size_t(i)].rgbGreen) << 8 | table[size_t(i)].rgbBlue;
}

void AndRows(uint8_t *acc, const uint8_t *a, const uint8_t *b, size_t n)
{
    size_t i = 0;
    // eight bytes at a time: the reductions spend most of their time here
    for (; i + 8 <= n; i += 8) {
        uint64_t x, y;
        std::memcpy(&x, a + i, 8);
        std::memcpy(&y, b + i, 8);
        x &= y;
        std::memcpy(acc + i, &x, 8);
    }
    for (; i < n; ++i)
        acc[i] = a[i] & b[i];
}

void AndBytes(uint8_t *acc, const uint8_t *row, size_t n)
{
    // Passing acc as a works because AndRows loads each eight-byte block, or single byte, before
    // storing into it.
    AndRows(acc, acc, row, n);
}
