// The reduced copies for 50 % and 25 % must hold exactly what StretchDib's AND reduction of
// whole blocks gives, at every depth, for any bytes (unused bits and alpha included).
#include "core/pictures/RowTeam.h"
#include "platform/ImageConvert.h"
#include "platform/Reduce.h"
#include "platform/Stretch.h"
#include "random_picture.h"

#include <QImage>
#include <gtest/gtest.h>

#include <random>

namespace {

// Mostly light bytes with some dark ones, so that the AND keeps varied values.
CDibImage RandomPicture(int w, int h, int bpp, bool topDown, bool alpha, unsigned seed)
{
    // pick is below 7 in seven draws of ten; those bytes get their two top bits forced on by the
    // OR with 0xC0. An AND over a 2 x 2 or 4 x 4 block then often keeps high bits instead of
    // falling to zero.
    std::uniform_int_distribution<int> byte(0, 255), pick(0, 9);
    return ::RandomPicture(w, h, bpp, topDown, alpha, seed,
                           [&](std::mt19937 &rng) { return pick(rng) < 7 ? byte(rng) | 0xC0 : byte(rng); });
}

} // namespace

TEST(Reduce, EqualsTheStretchOfWholeBlocksAtEveryDepth)
{
    struct Case
    {
        int bpp;
        bool topDown, alpha;
    };
    // Every depth is covered, both row orders at 8 and 24 bits, and 32 bits with and without
    // alpha.
    const Case cases[] = {{1, false, false},  {4, false, false}, {8, true, false},   {16, false, false},
                          {24, false, false}, {24, true, false}, {32, false, false}, {32, false, true}};
    unsigned seed = 1;
    for (const Case &c : cases) {
        // 37 x 23 and 9 x 5 leave partial blocks at the right and bottom for both factors, while
        // 64 x 16 divides evenly by 2 and 4.
        for (const Size size : {Size(37, 23), Size(64, 16), Size(9, 5)}) {
            const CDibImage src = RandomPicture(size.cx, size.cy, c.bpp, c.topDown, c.alpha, seed++);
            ASSERT_FALSE(src.IsNull());
            for (int f : {2, 4}) {
                SCOPED_TRACE(testing::Message() << c.bpp << " bits, alpha " << c.alpha << ", " << size.cx
                                                << "x" << size.cy << " by " << f);
                // Integer division drops partial blocks. For example, 37 x 23 by 4 gives 9 x 5, so
                // only the top-left 36 x 20 source pixels take part.
                const int ow = size.cx / f, oh = size.cy / f;
                CDibImage reduced = ReduceByAnd(src, f);
                ASSERT_FALSE(reduced.IsNull());
                ASSERT_EQ(reduced.GetWidth(), ow);
                ASSERT_EQ(reduced.GetHeight(), oh);
                // The copy is 32 bits whatever the source depth, and WrapBits must present it as
                // RGB32.
                EXPECT_EQ(reduced.GetBPP(), 32);
                const QImage got = WrapBits(reduced);
                ASSERT_EQ(got.format(), QImage::Format_RGB32);

                QImage expected(ow, oh, QImage::Format_RGB32);
                expected.fill(0xFF123456);
                // The reference stretches exactly the whole-block region, ow*f by oh*f, down to ow
                // by oh with AND scans.
                StretchDib(src, Rect(0, 0, ow * f, oh * f), expected, Rect(0, 0, ow, oh),
                           StretchMode::AndScans);
                int wrong = 0;
                for (int y = 0; y < oh; ++y)
                    for (int x = 0; x < ow; ++x)
                        wrong += got.pixel(x, y) != expected.pixel(x, y);
                EXPECT_EQ(wrong, 0);
            }
        }
    }
}

TEST(Reduce, NothingWithoutAWholeBlock)
{
    // A 3 x 40 picture: by 4 the width is 0, so the result is null; by 2 the result is 1 x 20;
    // factor 1 is refused although its blocks are whole.
    const CDibImage src = RandomPicture(3, 40, 24, false, false, 7);
    EXPECT_TRUE(ReduceByAnd(src, 4).IsNull());
    EXPECT_FALSE(ReduceByAnd(src, 2).IsNull());
    EXPECT_TRUE(ReduceByAnd(src, 1).IsNull());
    // A null source gives a null result.
    EXPECT_TRUE(ReduceByAnd(CDibImage(), 2).IsNull());
}

TEST(Reduce, LargePictureOverThreadsEqualsTheFoldOnOneThread)
{
    // Big enough for the thread team; odd sizes leave partial blocks out.
    unsigned seed = 40;
    for (const int bpp : {1, 8, 16, 24, 32}) {
        // Odd sizes, 1203 x 1001, and only 8 bits top-down. The seed changes per depth.
        const CDibImage src = RandomPicture(1203, 1001, bpp, bpp == 8, false, seed++);
        ASSERT_FALSE(src.IsNull());
        for (int f : {2, 4}) {
            // The same source is reduced with one worker and with eight, and the count is then set
            // to 0.
            SetWorkerThreadCount(1);
            CDibImage alone = ReduceByAnd(src, f);
            SetWorkerThreadCount(8);
            CDibImage spread = ReduceByAnd(src, f);
            SetWorkerThreadCount(0);
            ASSERT_FALSE(alone.IsNull());
            ASSERT_FALSE(spread.IsNull());
            const QImage a = WrapBits(alone), b = WrapBits(spread);
            // QImage equality compares every pixel, so both thread counts must give the same
            // result.
            EXPECT_TRUE(a == b) << bpp << " bits by " << f;
        }
    }
}

TEST(Reduce, FoldsIntoTheMemoryOfACopyOfTheSameSize)
{
    const CDibImage first = RandomPicture(301, 203, 24, false, false, 60);
    const CDibImage second = RandomPicture(301, 203, 24, false, false, 61);
    for (int f : {2, 4}) {
        CDibImage out;
        ASSERT_TRUE(ReduceByAnd(first, f, out));
        // The three-argument form returns whether a copy was made and writes it into out; this
        // keeps its memory address.
        const uint8_t *memory = out.GetBits();
        // A picture changed in place: the same memory, the new values.
        ASSERT_TRUE(ReduceByAnd(second, f, out));
        // A result of the same size is written into the existing memory, not a new allocation.
        EXPECT_EQ(out.GetBits(), memory);
        CDibImage fresh = ReduceByAnd(second, f);
        EXPECT_TRUE(WrapBits(out) == WrapBits(fresh)) << f;
        // Another size gets a copy of its own size.
        const CDibImage small = RandomPicture(99, 45, 24, false, false, 62);
        ASSERT_TRUE(ReduceByAnd(small, f, out));
        EXPECT_EQ(out.GetWidth(), 99 / f);
        EXPECT_EQ(out.GetHeight(), 45 / f);
        CDibImage freshSmall = ReduceByAnd(small, f);
        EXPECT_TRUE(WrapBits(out) == WrapBits(freshSmall));
        // Nothing to fold: false, and no copy left behind.
        EXPECT_FALSE(ReduceByAnd(RandomPicture(1, 1, 24, false, false, 63), f, out));
        EXPECT_TRUE(out.IsNull());
    }
}
