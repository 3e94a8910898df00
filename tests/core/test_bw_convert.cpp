/*
 * Tests the greying of pictures. GreyPixels sets the three colour bytes of each 24- or 32-bit
 * pixel to their truncated mean, and must keep the fourth byte and the row padding. GreyColorTable
 * does the same to palette entries at 1, 4 and 8 bits and leaves pixel bytes alone, while a 16-bit
 * picture stays as it is. Each test fills a RawBitmap with seeded random bytes, works out the
 * expected bytes itself and compares. A progress callback, when given, must get 0 first, 100 last
 * and rising values between.
 */
#include "core/pictures/BwConvert.h"
#include "core/pictures/RowTeam.h"
#include "support/ThreadCount.h"

#include "raw_bitmap.h"

#include <gtest/gtest.h>

TEST(BwConvert, GreyIsTheTruncatedMeanAndTheFourthByteStays)
{
    struct Case
    {
        // One case per pixel, with grey the truncated mean: 10 + 20 + 31 = 61, and 61 / 3 gives
        // 20.
        uint8_t b, g, r, grey;
    } cases[] = {{10, 20, 31, 20}, {255, 255, 255, 255}, {255, 255, 254, 254}, {0, 0, 0, 0}, {0, 1, 1, 0}};
    for (int bpp : {24, 32}) {
        for (bool topDown : {false, true}) {
            // Five pixels at 24 bpp take 15 bytes in a 16-byte stride, so each row has one padding
            // byte; at 32 bpp the stride is 20 and there is none.
            RawBitmap img(int(std::size(cases)), 2, bpp, topDown);
            // Random bytes first, so any stray write to padding or to a fourth byte shows up
            // against the copy taken next.
            img.Randomize(7); // padding and the fourth bytes
            const std::vector<uint8_t> before = img.mem;
            const int bytes = bpp / 8;
            for (int y = 0; y < 2; ++y) {
                for (size_t x = 0; x < std::size(cases); ++x) {
                    uint8_t *p = img.Row(y) + x * size_t(bytes);
                    p[0] = cases[x].b;
                    p[1] = cases[x].g;
                    p[2] = cases[x].r;
                }
            }
            GreyPixels(img.View());
            for (int y = 0; y < 2; ++y) {
                for (size_t x = 0; x < std::size(cases); ++x) {
                    const uint8_t *p = img.Row(y) + x * size_t(bytes);
                    // The offset into mem is needed because in a bottom-up bitmap Row counts
                    // backwards from the end of the buffer.
                    const size_t at = size_t(p - img.mem.data());
                    EXPECT_EQ(p[0], cases[x].grey) << bpp << " bpp, pixel " << x;
                    EXPECT_EQ(p[1], cases[x].grey);
                    EXPECT_EQ(p[2], cases[x].grey);
                    if (bpp == 32) {
                        EXPECT_EQ(p[3], before[at + 3]) << "fourth byte of pixel " << x;
                    }
                }
                // Row padding is not touched.
                const size_t used = std::size(cases) * size_t(bytes);
                const size_t rowAt = size_t(img.Row(y) - img.mem.data());
                for (size_t k = used; k < size_t(img.stride); ++k)
                    EXPECT_EQ(img.mem[rowAt + k], before[rowAt + k]);
            }
        }
    }
}

// Rows of every length round the sixteen pixels the fast path takes at once: each pixel is
// the truncated mean, and the padding after the last pixel stays.
TEST(BwConvert, EveryRowLengthGreysEachPixelAndNothingAfterIt)
{
    // Width 17 at 24 bpp gives 51 bytes in a 52-byte stride, so a write past the last pixel lands
    // in checked padding.
    for (int width : {1, 15, 16, 17, 31, 32, 33, 47, 200}) {
        RawBitmap img(width, 3, 24);
        img.Randomize(uint32_t(width));
        RawBitmap want = img;
        for (int y = 0; y < want.height; ++y)
            for (int x = 0; x < width; ++x) {
                uint8_t *p = want.Row(y) + 3 * x;
                // The sum is taken in int, so 255 * 3 = 765 cannot wrap before the division.
                p[0] = p[1] = p[2] = uint8_t((p[0] + p[1] + p[2]) / 3);
            }
        GreyPixels(img.View());
        EXPECT_EQ(img.mem, want.mem) << width;
    }
}

TEST(BwConvert, ColorTableIsGreyedAndPixelBytesStay)
{
    for (int bpp : {1, 4, 8}) {
        EXPECT_TRUE(BwConvertsColorTable(bpp));
        RawBitmap img(9, 3, bpp);
        img.Randomize(uint32_t(bpp));
        // A known entry: it must turn into grey 20 and keep 0x42 in its reserved byte.
        img.colors[0] = RGBQUAD{10, 20, 31, 0x42};
        const std::vector<uint8_t> pixels = img.mem;
        const std::vector<RGBQUAD> before = img.colors;
        GreyColorTable(img.View());
        EXPECT_EQ(img.mem, pixels) << bpp;
        EXPECT_EQ(img.colors[0].rgbBlue, 20);
        EXPECT_EQ(img.colors[0].rgbReserved, 0x42);
        for (size_t i = 0; i < before.size(); ++i) {
            const RGBQUAD &q = before[i];
            const uint8_t g = uint8_t((q.rgbBlue + q.rgbGreen + q.rgbRed) / 3);
            EXPECT_EQ(img.colors[i].rgbBlue, g) << bpp << " bpp, entry " << i;
            EXPECT_EQ(img.colors[i].rgbGreen, g);
            EXPECT_EQ(img.colors[i].rgbRed, g);
            EXPECT_EQ(img.colors[i].rgbReserved, q.rgbReserved);
        }
    }
    EXPECT_FALSE(BwConvertsColorTable(16));
    EXPECT_FALSE(BwConvertsColorTable(24));
}

TEST(BwConvert, SixteenBitsStayAsTheyAreWhileTheProgressRunsToTheEnd)
{
    RawBitmap img(5, 4, 16);
    img.Randomize(3);
    const std::vector<uint8_t> before = img.mem;
    std::vector<int> reports;
    GreyPixels(img.View(), [&](int p) { reports.push_back(p); });
    EXPECT_EQ(img.mem, before);
    EXPECT_EQ(reports, (std::vector<int>{0, 100}));
}

TEST(BwConvert, LargePictureOverThreadsMatchesPixelByPixelAndReportsEachPercentOnce)
{
    ThreadCount threads(4);
    RawBitmap img(1000, 1500, 24);
    img.Randomize(11);
    RawBitmap want = img;
    for (int y = 0; y < want.height; ++y) {
        for (int x = 0; x < want.width; ++x) {
            uint8_t *p = want.Row(y) + 3 * x;
            p[0] = p[1] = p[2] = uint8_t((p[0] + p[1] + p[2]) / 3);
        }
    }
    std::vector<int> reports;
    GreyPixels(img.View(), [&](int p) { reports.push_back(p); });
    EXPECT_EQ(img.mem, want.mem);
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.front(), 0);
    EXPECT_EQ(reports.back(), 100);
    // Strictly rising values mean no percent is reported twice, even when the rows are spread over
    // threads.
    for (size_t i = 1; i < reports.size(); ++i)
        EXPECT_GT(reports[i], reports[i - 1]) << "report " << i;
}
