/*
 * Checks GetDibPixel and SetDibPixel, which read and write one pixel of a bitmap row at 1, 4, 8,
 * 24 and 32 bits per pixel. Each pixel travels as four bytes of value plus four bytes of mask that
 * mark which bits are the pixel's. TwoRows gives a negative pitch, so row y sits at Bits() + y *
 * pitch. The tests read known bytes at each depth and write under a mask into another bit or
 * nibble position. They also copy a row mirrored through a read and a write, and check that the
 * DibBits and ConstDibBits forms leave coordinates outside the bitmap alone.
 */
#include "core/pictures/DibPixel.h"

#include <array>
#include <gtest/gtest.h>
#include <vector>

namespace {

using Quad = std::array<uint8_t, 4>;

// Two rows of 8 bytes, stored bottom-up so the pitch is negative like a DIB's.
struct TwoRows
{
    std::vector<uint8_t> mem = std::vector<uint8_t>(16);
    int pitch = -8;
    uint8_t *Bits() { return mem.data() + 8; } // row 0 is the upper half of memory
    // With Bits() at mem + 8 and a pitch of -8, Row(0) is mem[8..15] and Row(1) is mem[0..7].
    uint8_t *Row(int y) { return Bits() + y * pitch; }
};

// The pixel's own bits of a value, moved down to bit 0.
uint32_t PixelOf(const uint8_t value[4], const uint8_t mask[4])
{
    // Assembles value and mask little-endian, value[0] lowest, so the mask bits keep their place.
    // Example: value {0xA1} with mask {0x20} gives v = 0x20, which is shifted five times down to
    // 1.
    uint32_t v = 0, m = 0;
    for (int k = 3; k >= 0; --k) {
        v = v << 8 | value[k];
        m = m << 8 | mask[k];
    }
    // A zero mask has no bit to stop the shifting loop below, so it must return here.
    if (m == 0)
        return 0;
    v &= m;
    while (!(m & 1)) {
        m >>= 1;
        v >>= 1;
    }
    return v;
}

} // namespace

TEST(DibPixel, ReadsValueAndMaskAtEveryDepth)
{
    TwoRows img;
    // Row 0 holds 0x10 to 0x17 and row 1 holds 0xA0 to 0xA7, so each expected byte tells its row
    // and its column.
    for (int k = 0; k < 8; ++k) {
        img.Row(0)[k] = uint8_t(0x10 + k);
        img.Row(1)[k] = uint8_t(0xA0 + k);
    }
    // Expected values follow from the bytes above. At 1 bpp, x = 10 is byte 10 / 8 = 1 of row 1
    // (0xA1) under mask 0x80 >> 2 = 0x20. At 4 bpp an even x takes the high nibble (0xF0) and an
    // odd x the low one. At 24 bpp, x = 1 starts at byte 3. The 16 and 2 bpp rows expect all
    // zeros.
    struct Case
    {
        int bpp, x, y;
        Quad value, mask;
    } cases[] = {
        {1, 10, 1, {0xA1, 0, 0, 0}, {0x20, 0, 0, 0}},
        {1, 0, 0, {0x10, 0, 0, 0}, {0x80, 0, 0, 0}},
        {1, 7, 0, {0x10, 0, 0, 0}, {0x01, 0, 0, 0}},
        {4, 5, 1, {0xA2, 0, 0, 0}, {0x0F, 0, 0, 0}},
        {4, 4, 0, {0x12, 0, 0, 0}, {0xF0, 0, 0, 0}},
        {8, 6, 1, {0xA6, 0, 0, 0}, {0xFF, 0, 0, 0}},
        {24, 1, 0, {0x13, 0x14, 0x15, 0}, {0xFF, 0xFF, 0xFF, 0}},
        {32, 1, 1, {0xA4, 0xA5, 0xA6, 0xA7}, {0xFF, 0xFF, 0xFF, 0xFF}},
        {16, 1, 0, {0, 0, 0, 0}, {0, 0, 0, 0}},
        {2, 1, 0, {0, 0, 0, 0}, {0, 0, 0, 0}},
    };
    for (const Case &c : cases) {
        // Preset to 9, so any byte the call leaves unwritten fails the comparison.
        Quad value{9, 9, 9, 9}, mask{9, 9, 9, 9};
        GetDibPixel(img.pitch, c.x, c.y, c.bpp, img.Bits(), value.data(), mask.data());
        EXPECT_EQ(value, c.value) << c.bpp << " bpp, x " << c.x;
        EXPECT_EQ(mask, c.mask) << c.bpp << " bpp, x " << c.x;
    }
}

TEST(DibPixel, WritesUnderTheMaskAndMovesBitsAndNibbles)
{
    // Each case writes a value and mask, as GetDibPixel returns them for some source pixel, into
    // pixel x of row 1. The first four bytes of that row go from before to after, and result is
    // what SetDibPixel returns.
    struct Case
    {
        const char *what;
        int bpp, x;
        Quad value, mask;
        std::array<uint8_t, 4> before, after;
        int result;
    } cases[] = {
        // The bit of x = 10 (0x20 of byte 1) lands on 0x10 of byte 0; the other bits stay.
        {"1-bit moved right", 1, 3, {0x20, 0, 0, 0}, {0x20, 0, 0, 0}, {0xEF, 0, 0, 0}, {0xFF, 0, 0, 0}, 1},
        {"1-bit cleared by its own zero bit",
         1,
         3,
         {0xDF, 0, 0, 0},
         {0x20, 0, 0, 0},
         {0xFF, 0, 0, 0},
         {0xEF, 0, 0, 0},
         1},
        {"1-bit moved left", 1, 0, {0x01, 0, 0, 0}, {0x01, 0, 0, 0}, {0x00, 0, 0, 0}, {0x80, 0, 0, 0}, 1},
        {"1-bit same place", 1, 7, {0xFF, 0, 0, 0}, {0x01, 0, 0, 0}, {0x00, 0, 0, 0}, {0x01, 0, 0, 0}, 1},
        {"1-bit zero mask clears", 1, 2, {0xFF, 0, 0, 0}, {0, 0, 0, 0}, {0xFF, 0, 0, 0}, {0xDF, 0, 0, 0}, 1},
        // The low nibble of x = 5 becomes the high nibble at x = 0.
        {"4-bit odd to even", 4, 0, {0x3C, 0, 0, 0}, {0x0F, 0, 0, 0}, {0x12, 0, 0, 0}, {0xC2, 0, 0, 0}, 1},
        {"4-bit even to odd", 4, 1, {0x3C, 0, 0, 0}, {0xF0, 0, 0, 0}, {0x12, 0, 0, 0}, {0x13, 0, 0, 0}, 1},
        {"4-bit same nibble", 4, 1, {0x3C, 0, 0, 0}, {0x0F, 0, 0, 0}, {0x12, 0, 0, 0}, {0x1C, 0, 0, 0}, 1},
        {"4-bit zero writes zero", 4, 0, {0, 0, 0, 0}, {0, 0, 0, 0}, {0xAB, 0, 0, 0}, {0x0B, 0, 0, 0}, 1},
        {"8-bit masked", 8, 2, {0xAB, 0, 0, 0}, {0x0F, 0, 0, 0}, {1, 2, 3, 4}, {1, 2, 0x0B, 4}, 1},
        {"24-bit keeps the next pixel",
         24,
         0,
         {1, 2, 3, 4},
         {0xFF, 0xFF, 0xFF, 0},
         {9, 9, 9, 9},
         {1, 2, 3, 9},
         1},
        {"32-bit all four", 32, 0, {1, 2, 3, 4}, {0xFF, 0xFF, 0xFF, 0xFF}, {9, 9, 9, 9}, {1, 2, 3, 4}, 1},
        {"16-bit not written", 16, 0, {1, 2, 3, 4}, {0xFF, 0xFF, 0xFF, 0xFF}, {9, 9, 9, 9}, {9, 9, 9, 9}, 0},
    };
    for (const Case &c : cases) {
        TwoRows img;
        for (int k = 0; k < 4; ++k)
            img.Row(1)[k] = c.before[size_t(k)];
        // SetDibPixel takes value and mask before bpp and the bits last, unlike GetDibPixel.
        const int result = SetDibPixel(img.pitch, c.x, 1, c.value.data(), c.mask.data(), c.bpp, img.Bits());
        EXPECT_EQ(result, c.result) << c.what;
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(img.Row(1)[k], c.after[size_t(k)]) << c.what << ", byte " << k;
        // The vector starts zeroed, so a byte of row 0 that is no longer 0 was written by the call
        // on row 1.
        for (int k = 0; k < 8; ++k)
            EXPECT_EQ(img.Row(0)[k], 0) << c.what << ": row 0 untouched";
    }
}

TEST(DibPixel, ReadThenWriteCopiesEveryPixelAtEveryDepth)
{
    for (int bpp : {1, 4, 8, 24, 32}) {
        // Rows round up to whole 4-byte words. Thirteen pixels at 1 bpp are 13 bits, and (13 + 31)
        // / 32 = 1 word gives a pitch of 4. At 24 bpp, 312 bits give 10 words and a pitch of 40.
        const int width = 13, pitch = ((width * bpp + 31) / 32) * 4;
        // dst starts as 0x5A, so a stray write shows in the padding checks below.
        std::vector<uint8_t> src(static_cast<size_t>(pitch)), dst(static_cast<size_t>(pitch), 0x5A);
        for (int k = 0; k < pitch; ++k)
            src[size_t(k)] = uint8_t(k * 37 + 11);
        // Pixel x of dst takes pixel width - 1 - x of src: every bit and nibble moves.
        for (int x = 0; x < width; ++x) {
            uint8_t value[4], mask[4];
            GetDibPixel(pitch, width - 1 - x, 0, bpp, src.data(), value, mask);
            ASSERT_EQ(SetDibPixel(pitch, x, 0, value, mask, bpp, dst.data()), 1);
        }
        for (int x = 0; x < width; ++x) {
            uint8_t a[4], am[4], b[4], bm[4];
            GetDibPixel(pitch, x, 0, bpp, dst.data(), a, am);
            GetDibPixel(pitch, width - 1 - x, 0, bpp, src.data(), b, bm);
            // Pixel x and pixel width - 1 - x sit under different masks, so the comparison goes
            // through PixelOf, which brings both down to bit 0.
            EXPECT_EQ(PixelOf(a, am), PixelOf(b, bm)) << bpp << " bpp, x " << x;
        }
        // Bits past the last pixel of the row are not touched.
        const int used = (width * bpp + 7) / 8;
        for (int k = used; k < pitch; ++k)
            EXPECT_EQ(dst[size_t(k)], 0x5A) << bpp << " bpp, padding byte " << k;
        if (bpp < 8) {
            // At 1 bpp, 13 % 8 = 5 bits of the last used byte are pixels, and 0xFF >> 5 = 0x07
            // covers the three bits after them. At 4 bpp, 52 % 8 = 4 leaves the low nibble. At 8
            // bpp and above the last byte is all pixel, hence the bpp < 8 test.
            const int lastBits = (width * bpp) % 8;
            EXPECT_EQ(dst[size_t(used - 1)] & (0xFF >> lastBits), 0x5A & (0xFF >> lastBits)) << bpp;
        }
    }
}

TEST(DibPixel, TheBitmapFormsStayInsideTheBitmap)
{
    std::vector<uint8_t> mem(8, 0x77);
    // Eight bytes of 0x77; the accepted write at (1, 1) below lands on mem[5].
    DibBits dib{mem.data(), 2, 2, 8, 4};
    const uint8_t value[4] = {1, 1, 1, 1}, mask[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    const int outside[][2] = {{-1, 0}, {2, 0}, {0, -1}, {0, 2}};
    for (const auto &p : outside) {
        EXPECT_EQ(SetDibPixel(dib, p[0], p[1], value, mask), 0);
        uint8_t v[4], m[4];
        GetDibPixel(ConstDibBits{mem.data(), 2, 2, 8, 4}, p[0], p[1], v, m);
        // Outside the bitmap the read gives a zero value and a zero mask.
        EXPECT_EQ(v[0] | m[0], 0);
    }
    // None of the refused writes changed a byte.
    EXPECT_EQ(mem, std::vector<uint8_t>(8, 0x77));
    EXPECT_EQ(SetDibPixel(dib, 1, 1, value, mask), 1);
    EXPECT_EQ(mem[5], 1);
}
