// Colour channels narrower than a byte widened to 8 bits, the one way every reader of the
// program does it.
#pragma once

#include <cstdint>

// A channel value of `bits` bits as 0..255. From 4 to 7 bits the value repeats its top bits
// below itself, so that the largest value gives 255 and the steps stay even (5-bit 31 -> 255,
// 16 -> 132); fewer bits are scaled with rounding; more than 8 keep their top 8; 0 bits give 0.
constexpr uint8_t WidenChannel(uint32_t value, int bits)
{
    if (bits <= 0)
        return 0;
    if (bits >= 8)
        return uint8_t((bits >= 32 ? value : value & ((uint32_t(1) << bits) - 1)) >> (bits - 8));
    const uint32_t max = (uint32_t(1) << bits) - 1;
    value &= max;
    if (bits >= 4)
        return uint8_t(value << (8 - bits) | value >> (2 * bits - 8));
    return uint8_t((value * 255 + max / 2) / max);
}

// 0x00RRGGBB of a 5-5-5 pixel (blue in the low bits, the top bit unused).
constexpr uint32_t Rgb555ToRgb(uint32_t pixel)
{
    return uint32_t(WidenChannel(pixel >> 10, 5)) << 16 | uint32_t(WidenChannel(pixel >> 5, 5)) << 8 |
           WidenChannel(pixel, 5);
}
