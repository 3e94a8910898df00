/*
 * Reads and writes single pixels of a raw DIB as a value under a mask. Rows are found as bits + y
 * * pitch, so either storage order works; no bounds are checked here.
 */
#include "core/pictures/DibPixel.h"

#include <cstddef>

namespace {

uint8_t *RowOf(uint8_t *bits, int pitch, int y)
{
    return bits + std::ptrdiff_t(y) * pitch;
}

} // namespace

void GetDibPixel(int pitch, int x, int y, int bpp, const uint8_t *bits, uint8_t value[4], uint8_t mask[4])
{
    // Cleared first, so a depth the switch does not handle, 16 bits among them, returns zeros
    // under a zero mask.
    for (int k = 0; k < 4; ++k)
        value[k] = mask[k] = 0;
    const uint8_t *row = bits + std::ptrdiff_t(y) * pitch;
    switch (bpp) {
    case 1:
        value[0] = row[x / 8];
        // Bit 7 is the leftmost pixel: x 10 gives byte 1 and mask 0x20.
        mask[0] = uint8_t(0x80 >> (x % 8));
        break;
    case 4:
        value[0] = row[x / 2];
        mask[0] = x % 2 == 0 ? 0xF0 : 0x0F;
        break;
    case 8:
        value[0] = row[x];
        mask[0] = 0xFF;
        break;
    case 24:
        for (int k = 0; k < 3; ++k) {
            value[k] = row[std::ptrdiff_t(3) * x + k];
            mask[k] = 0xFF;
        }
        break;
    case 32:
        for (int k = 0; k < 4; ++k) {
            value[k] = row[std::ptrdiff_t(4) * x + k];
            mask[k] = 0xFF;
        }
        break;
    default:
        break;
    }
}

int SetDibPixel(int pitch, int x, int y, const uint8_t value[4], const uint8_t mask[4], int bpp,
                uint8_t *bits)
{
    uint8_t *row = RowOf(bits, pitch, y);
    switch (bpp) {
    case 1: {
        // The bit travels with its mask to this pixel's position; bits shifted past the
        // byte's edge are lost, so a zero mask never reaches it and clears the pixel.
        const unsigned f = 0x80u >> (x % 8);
        unsigned m = mask[0], v = value[0];
        if (f > m) {
            // A value read at x 2 (mask 0x20) and written at x 5 (f 0x04) takes three right shifts
            // of mask and value together, so bit 5 of the value lands on bit 2.
            for (int n = 0; n < 8 && m != f; ++n) {
                m = (m << 1) & 0xFF;
                v = (v << 1) & 0xFF;
            }
        } else if (f < m) {
            for (int n = 0; n < 8 && m != f; ++n) {
                m >>= 1;
                v >>= 1;
            }
        }
        uint8_t &byte = row[x / 8];
        byte = uint8_t((byte & ~f) | (m & v));
        return 1;
    }
    case 4: {
        const unsigned f = x % 2 == 0 ? 0xF0u : 0x0Fu;
        uint8_t &byte = row[x / 2];
        // A value of 0xA5 read at an odd column (mask 0x0F) and written at an even one moves its
        // low nibble up, so the byte's high nibble becomes 5.
        if (mask[0] == f)
            byte = uint8_t((byte & ~f) | (mask[0] & value[0]));
        else if (f == 0xF0)
            byte = uint8_t((byte & 0x0F) | ((value[0] << 4) & 0xFF));
        else
            byte = uint8_t((byte & 0xF0) | (value[0] >> 4));
        return 1;
    }
    case 8:
        // From 8 bits up the mask filters each byte's bits, so a zero mask writes zero.
        row[x] = uint8_t(value[0] & mask[0]);
        return 1;
    case 24:
        for (int k = 0; k < 3; ++k)
            row[std::ptrdiff_t(3) * x + k] = uint8_t(value[k] & mask[k]);
        return 1;
    case 32:
        for (int k = 0; k < 4; ++k)
            row[std::ptrdiff_t(4) * x + k] = uint8_t(value[k] & mask[k]);
        return 1;
    default:
        return 0;
    }
}
