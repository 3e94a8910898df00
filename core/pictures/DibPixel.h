// One pixel of a DIB's memory as a 4-byte value under a 4-byte mask, at 1, 4, 8, 24 and
// 32 bits per pixel. Row y starts at bits + y * pitch (pitch negative for bottom-up storage).
//
// Value: at 24 and 32 bits the pixel's bytes in memory order (blue, green, red, fourth);
// at 8 bits or fewer byte 0 is the whole memory byte that holds the pixel, and the mask
// tells which of its bits are the pixel's (0x80 >> (x % 8) at 1 bit, 0xF0 or 0x0F at 4).
// Other depths read zeros under a zero mask and write nothing.
#pragma once

#include "core/pictures/DibTypes.h"

#include <cstdint>

// The raw forms: x and y must lie inside the bitmap (the caller sees to it).
void GetDibPixel(int pitch, int x, int y, int bpp, const uint8_t *bits, uint8_t value[4], uint8_t mask[4]);

// Writes pixel (x, y) from value under mask. A 1-bit or 4-bit value read from another
// column is moved into this pixel's bit or nibble; at 4 bits a mask that is not this
// pixel's nibble writes the value's other nibble unmasked, so a zero value and mask clear
// the pixel. Returns 1, or 0 for a depth it does not handle (nothing written).
int SetDibPixel(int pitch, int x, int y, const uint8_t value[4], const uint8_t mask[4], int bpp,
                uint8_t *bits);

// The same over a bitmap view; a pixel outside the bitmap reads zeros under a zero mask and
// is not written (result 0).
inline void GetDibPixel(const ConstDibBits &dib, int x, int y, uint8_t value[4], uint8_t mask[4])
{
    if (x < 0 || y < 0 || x >= dib.width || y >= dib.height || !dib.bits) {
        for (int k = 0; k < 4; ++k)
            value[k] = mask[k] = 0;
        return;
    }
    GetDibPixel(dib.pitch, x, y, dib.bpp, dib.bits, value, mask);
}

inline int SetDibPixel(const DibBits &dib, int x, int y, const uint8_t value[4], const uint8_t mask[4])
{
    if (x < 0 || y < 0 || x >= dib.width || y >= dib.height || !dib.bits)
        return 0;
    return SetDibPixel(dib.pitch, x, y, value, mask, dib.bpp, dib.bits);
}
