/*
 * Reads the pixel under the cursor straight from a DIB's rows and turns it into the status-pane
 * and tip texts. Inside and PixelByte locate the pixel. DibPixelColor resolves it through the
 * colour table or the direct channels, and PixelDataText dumps the bytes that hold it.
 * PixelTipText calls both for one position, so its colour and raw-data lines always describe the
 * same pixel.
 */
#include "core/pictures/PixelInfo.h"

#include "core/base/CFormat.h"
#include "core/pictures/ColorChannels.h"

#include <cstddef>

namespace {

bool Inside(const ConstDibBits &dib, int x, int y)
{
    // A DIB without bits counts as outside, so the readers below return their empty result instead
    // of touching memory.
    return dib.bits && x >= 0 && y >= 0 && x < dib.width && y < dib.height;
}

// The byte that holds (the first bits of) pixel (x, y).
const uint8_t *PixelByte(const ConstDibBits &dib, int x, int y)
{
    // The product is taken in ptrdiff_t so wide rows cannot overflow int; at 1 bit, x = 13 lands
    // in byte 13 / 8 = 1.
    return dib.Row(y) + (std::ptrdiff_t(x) * dib.bpp) / 8;
}

COLORREF FromQuad(const ConstDibBits &dib, unsigned index)
{
    // A missing table, or an index at or past colorCount, reads as black.
    if (!dib.colors || index >= unsigned(dib.colorCount))
        return 0;
    const RGBQUAD &q = dib.colors[index];
    return COLORREF(q.rgbRed) | COLORREF(q.rgbGreen) << 8 | COLORREF(q.rgbBlue) << 16;
}

} // namespace

COLORREF DibPixelColor(const ConstDibBits &dib, int x, int y)
{
    if (!Inside(dib, x, y))
        return 0;
    const uint8_t *p = PixelByte(dib, x, y);
    switch (dib.bpp) {
    case 1:
        // The most significant bit is the leftmost pixel: x = 13 gives a shift of 7 - 5 = 2.
        return FromQuad(dib, (*p >> (7 - (x & 7))) & 1);
    case 4:
        return FromQuad(dib, (x & 1) ? *p & 0x0F : *p >> 4);
    case 8:
        return FromQuad(dib, *p);
    case 16: {
        // The word is little-endian in memory; red is taken from bit 10 up, green from bit 5 up,
        // blue from the bottom.
        const unsigned v = unsigned(p[0]) | unsigned(p[1]) << 8;
        return COLORREF(WidenChannel(v >> 10, 5)) | COLORREF(WidenChannel(v >> 5, 5)) << 8 |
               COLORREF(WidenChannel(v, 5)) << 16;
    }
    case 24:
    case 32:
        return COLORREF(p[2]) | COLORREF(p[1]) << 8 | COLORREF(p[0]) << 16;
    }
    return 0;
}

std::string PixelPositionText(int x, int y)
{
    return CFormat(" X: %d,  Y: %d", x, y);
}

std::string PixelColorText(COLORREF color)
{
    return CFormat(" %02X %02X %02X", unsigned(color & 0xFF), unsigned((color >> 8) & 0xFF),
                   unsigned((color >> 16) & 0xFF));
}

std::string PixelDataText(const ConstDibBits &dib, int x, int y)
{
    if (!Inside(dib, x, y))
        return std::string();
    const uint8_t *b = PixelByte(dib, x, y);
    switch (dib.bpp) {
    case 1: {
        std::string bits;
        for (int i = 7; i >= 0; --i)
            bits += ((*b >> i) & 1) ? '1' : '0';
        // Bits are numbered from the least significant, so x = 0 is bit7, the leftmost digit of
        // the string, matching the shift in DibPixelColor.
        return bits + CFormat("  bit%1d", 7 - (x % 8));
    }
    case 4:
        return CFormat("%02X", unsigned(*b)) + ((x % 2 == 0) ? " UPPER 4bits" : " LOWER 4bits");
    case 8:
        return CFormat("%02X", unsigned(b[0]));
    case 16:
        return CFormat("%02X %02X", unsigned(b[0]), unsigned(b[1]));
    case 24:
        return CFormat("%02X %02X %02X", unsigned(b[0]), unsigned(b[1]), unsigned(b[2]));
    case 32:
        return CFormat("%02X %02X %02X %02X", unsigned(b[0]), unsigned(b[1]), unsigned(b[2]), unsigned(b[3]));
    }
    return "????";
}

std::string PixelTipText(const ConstDibBits &dib, int x, int y)
{
    // No bounds check here: outside the bitmap the colour lines read 00 and PixData stays empty,
    // while position and depth still show.
    const COLORREF c = DibPixelColor(dib, x, y);
    std::string text =
        CFormat("X : %d    Y : %d\rR : %02X\rG : %02X\rB : %02X\rDepth : %d-bit", x, y, unsigned(c & 0xFF),
                unsigned((c >> 8) & 0xFF), unsigned((c >> 16) & 0xFF), dib.bpp);
    if (dib.bpp >= 1 && dib.bpp <= 8) {
        text += "\rIndexed";
        text += CFormat("\rMaxColorTableEntries : %d", 1 << dib.bpp);
    }
    text += "\rPixData : ";
    text += PixelDataText(dib, x, y);
    return text;
}
