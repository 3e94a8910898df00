// The bitmap container without Qt: packing a decoder's 32-bit rows into 24 bits in place, and
// the one way narrow colour channels widen.
#include "core/pictures/ColorChannels.h"
#include "core/pictures/DibImage.h"
#include "support/DibCompare.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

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

namespace {

// Every byte of a bitmap's rows, the padding too, top row first.
std::vector<uint8_t> RowBytes(const CDibImage &img)
{
    const size_t stride = size_t(img.GetPitch() < 0 ? -img.GetPitch() : img.GetPitch());
    std::vector<uint8_t> out;
    for (int y = 0; y < img.GetHeight(); ++y)
        out.insert(out.end(), img.Bits().Row(y), img.Bits().Row(y) + stride);
    return out;
}

using dibtest::SameTable;
using dibtest::Table;

// A bitmap with every byte set, padding included, and a table of distinct colours.
CDibImage Filled(int w, int h, int bpp, bool topDown)
{
    CDibImage img;
    if (!img.Create(w, h, bpp, topDown))
        return img;
    const DibBits bits = img.WritableBits();
    const size_t stride = size_t(std::abs(bits.pitch));
    for (int y = 0; y < h; ++y)
        for (size_t i = 0; i < stride; ++i)
            bits.Row(y)[i] = uint8_t(i * 29 + size_t(y) * 101 + 3);
    for (int i = 0; i < bits.colorCount; ++i)
        bits.colors[i] = RGBQUAD{uint8_t(i), uint8_t(255 - i), uint8_t(i * 3), 0};
    img.SetHasAlpha(bpp == 32);
    return img;
}

struct Lift
{
    ~Lift() { CDibImage::SetMemoryLimit(0); }
};

} // namespace

// A shared bitmap is the same picture in the same memory until one of the two is written: then
// the one written gets a copy of every byte (padding too) and the other is as it was.
TEST(DibContainer, SharedBitmapsBehaveAsSeparateOnes)
{
    for (int bpp : {1, 4, 8, 16, 24, 32}) {
        for (bool topDown : {true, false}) {
            SCOPED_TRACE(testing::Message() << bpp << (topDown ? " top-down" : " bottom-up"));
            const size_t base = CDibImage::BytesInUse();
            CDibImage a = Filled(13, 5, bpp, topDown);
            ASSERT_FALSE(a.IsNull());
            EXPECT_FALSE(a.IsShared());
            const std::vector<uint8_t> bytes = RowBytes(a);
            const std::vector<RGBQUAD> table = Table(a);

            CDibImage b = a.Share();
            EXPECT_EQ(CDibImage::BytesInUse(), base + a.GetBitsSize()) << "sharing costs no pixels";
            EXPECT_TRUE(a.IsShared());
            EXPECT_TRUE(b.IsShared());
            EXPECT_EQ(b.GetBits(), a.GetBits());
            EXPECT_EQ(b.GetWidth(), 13);
            EXPECT_EQ(b.GetHeight(), 5);
            EXPECT_EQ(b.GetBPP(), bpp);
            EXPECT_EQ(b.GetPitch(), a.GetPitch());
            EXPECT_EQ(b.GetBitsSize(), a.GetBitsSize());
            EXPECT_EQ(b.HasAlpha(), bpp == 32);
            EXPECT_TRUE(SameTable(Table(b), table));

            // The colour table is each bitmap's own.
            if (!table.empty()) {
                const RGBQUAD grey{9, 9, 9, 0};
                b.SetColorTable(0, 1, &grey);
                EXPECT_TRUE(SameTable(Table(a), table));
                EXPECT_EQ(b.GetBits(), a.GetBits()) << "a table of its own needs no pixels of its own";
            }

            // A third bitmap of the same memory; the one written leaves the other two sharing.
            CDibImage c = a.Share();
            const DibBits w = a.WritableBits();
            ASSERT_NE(w.bits, nullptr);
            EXPECT_NE(a.GetBits(), b.GetBits());
            EXPECT_EQ(c.GetBits(), b.GetBits());
            EXPECT_EQ(CDibImage::BytesInUse(), base + 2 * a.GetBitsSize());
            EXPECT_EQ(RowBytes(a), bytes) << "the copy holds every byte";
            EXPECT_EQ(a.GetPitch(), b.GetPitch());
            w.Row(4)[0] = uint8_t(~bytes[4 * bytes.size() / 5]);
            EXPECT_EQ(RowBytes(b), bytes);
            EXPECT_EQ(RowBytes(c), bytes);
            EXPECT_FALSE(a.IsShared());
            EXPECT_TRUE(b.IsShared());

            // Writing through SetPixel detaches too.
            c.SetPixel(12, 0, 0xFFFFFF);
            c.SetPixel(0, 4, 0);
            EXPECT_NE(c.GetBits(), b.GetBits());
            EXPECT_EQ(RowBytes(b), bytes);
            EXPECT_FALSE(b.IsShared());
            EXPECT_TRUE(b.Detach()) << "a bitmap alone in its memory is detached already";
            EXPECT_EQ(CDibImage::BytesInUse(), base + 3 * a.GetBitsSize());
        }
    }
}

TEST(DibContainer, SharedMemoryLivesAsLongAsOneOfItsBitmaps)
{
    const size_t base = CDibImage::BytesInUse();
    CDibImage kept;
    {
        CDibImage a = Filled(7, 3, 24, false);
        const std::vector<uint8_t> bytes = RowBytes(a);
        CDibImage b = a.Share();
        kept = std::move(b);
        EXPECT_TRUE(b.IsNull());
        a.Destroy();
        EXPECT_EQ(CDibImage::BytesInUse(), base + kept.GetBitsSize());
        EXPECT_FALSE(kept.IsShared());
        EXPECT_EQ(RowBytes(kept), bytes);
    }
    kept = CDibImage();
    EXPECT_EQ(CDibImage::BytesInUse(), base);
    EXPECT_TRUE(CDibImage().Share().IsNull());
}

// Detaching is the one write that may run out of memory: then the bitmap stays shared and as
// it was, the writable view is empty (a writer that goes on writes nothing) and SetPixel writes
// nothing. Packing, which works in place, refuses a shared bitmap.
TEST(DibContainer, ADetachWithoutMemoryLeavesBothBitmapsAsTheyWere)
{
    Lift lift;
    CDibImage a = Filled(10, 4, 32, true); // 160 bytes
    a.SetHasAlpha(false);
    const std::vector<uint8_t> bytes = RowBytes(a);
    CDibImage b = a.Share();
    const size_t inUse = CDibImage::BytesInUse();
    CDibImage::SetMemoryLimit(inUse + 159);
    EXPECT_FALSE(b.Detach());
    const DibBits none = b.WritableBits();
    EXPECT_EQ(none.bits, nullptr);
    EXPECT_EQ(none.width, 0);
    EXPECT_EQ(none.height, 0);
    EXPECT_EQ(none.colorCount, 0);
    b.SetPixel(3, 2, 0x123456);
    EXPECT_EQ(b.GetBits(), a.GetBits());
    EXPECT_TRUE(b.IsShared());
    EXPECT_EQ(RowBytes(a), bytes);
    EXPECT_EQ(RowBytes(b), bytes);
    EXPECT_EQ(CDibImage::BytesInUse(), inUse);

    EXPECT_FALSE(a.PackTo24Bits());
    EXPECT_EQ(a.GetBPP(), 32);
    EXPECT_EQ(RowBytes(b), bytes);

    CDibImage::SetMemoryLimit(inUse + 160);
    ASSERT_TRUE(b.Detach());
    EXPECT_EQ(RowBytes(b), bytes);
    EXPECT_TRUE(a.PackTo24Bits());
    EXPECT_EQ(RowBytes(b), bytes);
    EXPECT_EQ(b.GetBPP(), 32);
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
