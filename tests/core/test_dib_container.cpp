// The bitmap container without Qt: packing a decoder's 32-bit rows into 24 bits in place, and
// the one way narrow colour channels widen.
#include "core/pictures/ColorChannels.h"
#include "core/pictures/DibImage.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace {

COLORREF Colour(int x, int y)
{
    return COLORREF((x * 37 + y) & 0xFF) | COLORREF((y * 53 + 7) & 0xFF) << 8 |
           COLORREF((x * y + 90) & 0xFF) << 16;
}

} // namespace

TEST(DibContainer, PackTo24BitsKeepsEveryPixelAndShrinks)
{
    // Widths around the eight-pixel steps, so that every row has a tail, and both row orders.
    for (int w : {1, 3, 7, 8, 9, 16, 37}) {
        for (bool topDown : {true, false}) {
            SCOPED_TRACE(testing::Message() << w << (topDown ? " top-down" : " bottom-up"));
            const int h = 5;
            CDibImage img;
            ASSERT_TRUE(img.Create(w, h, 32, topDown));
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    img.SetPixel(x, y, Colour(x, y));
                    img.WritableBits().Row(y)[4 * x + 3] = 0xFF; // as Qt's decoders fill it
                }
            ASSERT_TRUE(img.PackTo24Bits());
            const int stride = (w * 3 + 3) / 4 * 4;
            EXPECT_EQ(img.GetBPP(), 24);
            EXPECT_EQ(img.GetPitch(), topDown ? stride : -stride);
            EXPECT_EQ(img.GetBitsSize(), size_t(stride) * h);
            for (int y = 0; y < h; ++y) {
                for (int x = 0; x < w; ++x)
                    ASSERT_EQ(img.GetPixel(x, y), Colour(x, y)) << x << "," << y;
                const uint8_t *row = img.GetBits() + ptrdiff_t(y) * img.GetPitch();
                for (int b = w * 3; b < stride; ++b)
                    EXPECT_EQ(row[b], 0) << "padding of row " << y;
            }
        }
    }
}

TEST(DibContainer, PackTo24BitsLeavesOtherPicturesAlone)
{
    CDibImage alpha;
    ASSERT_TRUE(alpha.Create(4, 2, 32, true));
    alpha.SetHasAlpha(true);
    CDibImage rgb;
    ASSERT_TRUE(rgb.Create(4, 2, 24, true));
    CDibImage null;
    for (CDibImage *img : {&alpha, &rgb, &null}) {
        const int bpp = img->GetBPP();
        const uint8_t *bits = img->GetBits();
        EXPECT_FALSE(img->PackTo24Bits());
        EXPECT_EQ(img->GetBPP(), bpp);
        EXPECT_EQ(img->GetBits(), bits);
    }
}

// The memory limit stands in for a process that runs out of memory: every bitmap's pixel
// memory counts while it lives, through moves, copies and packing, and one that would pass the
// limit is refused as a failed allocation is.
TEST(DibContainer, MemoryLimitRefusesABitmapThatWouldPassIt)
{
    struct Lift
    {
        ~Lift() { CDibImage::SetMemoryLimit(0); }
    } lift;
    const size_t base = CDibImage::BytesInUse();
    {
        CDibImage a;
        ASSERT_TRUE(a.Create(10, 4, 32)); // 160 bytes
        EXPECT_EQ(CDibImage::BytesInUse(), base + 160);
        CDibImage b = std::move(a);
        EXPECT_EQ(CDibImage::BytesInUse(), base + 160);
        CDibImage::SetMemoryLimit(base + 160 + 159);
        EXPECT_TRUE(b.Clone().IsNull());
        CDibImage c;
        EXPECT_FALSE(c.Create(10, 4, 32));
        EXPECT_TRUE(c.IsNull());
        EXPECT_TRUE(c.Create(1, 1, 8)); // 4 bytes still fit
        c.Destroy();
        EXPECT_EQ(CDibImage::BytesInUse(), base + 160);
        ASSERT_TRUE(b.PackTo24Bits()); // rows of 30 bytes padded to 32
        EXPECT_EQ(CDibImage::BytesInUse(), base + 128);
        CDibImage::SetMemoryLimit(base + 2 * 128);
        CDibImage d = b.Clone();
        EXPECT_FALSE(d.IsNull());
        EXPECT_EQ(CDibImage::BytesInUse(), base + 256);
        CDibImage::SetMemoryLimit(0);
        EXPECT_TRUE(c.Create(100, 100, 32));
    }
    EXPECT_EQ(CDibImage::BytesInUse(), base);
}

TEST(ColorChannels, NarrowChannelsWidenOverTheFullRange)
{
    struct Case
    {
        uint32_t value;
        int bits;
        uint8_t expected;
    } cases[] =
        {
            {31, 5, 255}, {16, 5, 132},    {1, 5, 8},        {0, 5, 0},        {63, 6, 255},
            {32, 6, 130}, {15, 4, 255},    {8, 4, 136},      {1, 1, 255},      {2, 2, 170},
            {5, 3, 182},  {0xAB, 8, 0xAB}, {0x3FF, 10, 255}, {0x200, 10, 128}, {0xFFFF00, 24, 255},
            {7, 0, 0},    {0x3F, 5, 255}, // bits above the channel are not its own
        };
    for (const Case &c : cases)
        EXPECT_EQ(WidenChannel(c.value, c.bits), c.expected) << c.value << " of " << c.bits << " bits";
    // A 5-5-5 pixel: red in the high bits, blue in the low ones.
    EXPECT_EQ(Rgb555ToRgb(0x7FFF), 0xFFFFFFu);
    EXPECT_EQ(Rgb555ToRgb(0x7C00 | 0x0010), 0xFF0084u);
    EXPECT_EQ(Rgb555ToRgb(0x8000), 0u);
}
