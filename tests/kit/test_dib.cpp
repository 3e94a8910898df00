// The DIB image: layout, pixels, and the trip through every file format at every depth.
#include "core/base/ProcessMemory.h"
#include "core/pictures/DibImage.h"
#include "core/pictures/PackedDib.h"
#include "platform/GifCodec.h"
#include "platform/ImageConvert.h"
#include "platform/ImageFile.h"
#include "platform/PictureBudget.h"
#include "support/HandMadePng.h"
#include "support/SaveConditions.h"
#include "support/SoftLimit.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QThread>

#include <gif_lib.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <future>
#include <string>
#include <utility>

namespace {

// Why a result failed, for a test's output; empty for success.
template <typename T> std::string Why(const Result<T> &r)
{
    // A successful result gives the empty string, so the call can follow any assertion
    // unconditionally; a failure joins the error's reason and its path, the path in parentheses
    // after the reason.
    return r ? std::string() : r.error().why + " (" + r.error().path + ")";
}

// The picture at path; a failed read fails the test and gives a null picture.
CDibImage ReadOk(const QString &path)
{
    // Reading goes through this program's own loader, so every test that uses this helper
    // exercises ReadImageFile and not Qt's reader alone.
    Result<CDibImage> r = ReadImageFile(path);
    if (!r) {
        ADD_FAILURE() << "cannot read " << path.toStdString() << ": " << Why(r);
        // A default picture is null, so callers stop with ASSERT_FALSE(IsNull()) after the failure
        // is already reported, instead of touching the failed result.
        return CDibImage();
    }
    // The result is an rvalue here, so value() hands the picture over to the caller.
    return std::move(r).value();
}

// The order matters: MakePicture gives 32 bits to every kind from Argb32 onwards, so Argb32 and
// Rgb32 must stay last, and kKinds is indexed by int(kind), so its rows must follow this order.
enum class Kind { Mono, Pal4, Pal8, Grey8, Rgb16, Rgb24, Argb32, Rgb32 };

// One row per Kind: the name for traces and the depth MakePicture gives that kind.
struct KindInfo
{
    Kind kind;
    const char *name;
    int bpp;
};

// Listed in the enum's order, because SaveAndLoadAtEveryDepth looks a row up as
// kKinds[int(t.kind)]; each bpp must agree with the depth MakePicture chooses.
const KindInfo kKinds[] = {
    {Kind::Mono, "1-bit", 1},           {Kind::Pal4, "4-bit", 4},           {Kind::Pal8, "8-bit palette", 8},
    {Kind::Grey8, "8-bit grey", 8},     {Kind::Rgb16, "16-bit", 16},        {Kind::Rgb24, "24-bit", 24},
    {Kind::Argb32, "32-bit alpha", 32}, {Kind::Rgb32, "32-bit opaque", 32},
};

// RGBQUAD keeps blue, green, red and a reserved byte in that order, so the arguments are turned
// around here; the reserved byte is always 0.
RGBQUAD Q(int r, int g, int b)
{
    return RGBQUAD{uint8_t(b), uint8_t(g), uint8_t(r), 0};
}

// Flat 8 x 8 blocks for the palette kinds (so that JPEG keeps them nearly), gentle gradients
// for the colour kinds; 37 pixels wide, so that no depth has rows ending on a 4-byte edge.
CDibImage MakePicture(Kind kind, int w = 37, int h = 23)
{
    CDibImage img;
    // Pal8 and Grey8 match none of the tests and fall through to 8; Argb32 and Rgb32 both satisfy
    // kind >= Argb32 and get 32.
    const int bpp = kind == Kind::Mono     ? 1
                    : kind == Kind::Pal4   ? 4
                    : kind == Kind::Rgb16  ? 16
                    : kind == Kind::Rgb24  ? 24
                    : kind >= Kind::Argb32 ? 32
                                           : 8;
    // EXPECT rather than ASSERT because the helper returns a value; after a failed Create the
    // caller still gets the (null) picture and its own checks fail.
    EXPECT_TRUE(img.Create(w, h, bpp));
    if (bpp <= 8) {
        // The full table for the depth: 2, 16 or 256 entries, so every value v below has an entry.
        const int n = 1 << bpp;
        std::vector<RGBQUAD> table(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
            // Grey8 gets the identity ramp (entry i is grey i), Mono a dark blue and a yellow, the
            // other palette kinds scattered colours; for example entry 1 becomes red 80, green
            // 241, blue 229.
            if (kind == Kind::Grey8)
                table[size_t(i)] = Q(i, i, i);
            else if (kind == Kind::Mono)
                table[size_t(i)] = i ? Q(250, 240, 10) : Q(20, 40, 200);
            else
                table[size_t(i)] = Q((i * 67 + 13) % 256, (i * 151 + 90) % 256, (i * 29 + 200) % 256);
        }
        // Set before any pixel is written, so every index the loop stores already names a colour.
        img.SetColorTable(0, unsigned(n), table.data());
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                // Constant over each 8 x 8 block and different between neighbouring blocks; for x
                // = 17, y = 9 it is 2*3 + 1*5 + 1 = 12, which is index 12 at 4 bits and 0 at 1
                // bit.
                const int v = ((x / 8) * 3 + (y / 8) * 5 + 1) % n;
                // The 4-bit and 1-bit branches OR into the byte instead of storing it, which
                // relies on a fresh bitmap being all zero, as CreateLaysRowsOutLikeADibSection
                // checks.
                auto *row = img.WritableBits().Row(y);
                if (bpp == 8)
                    row[x] = uint8_t(v);
                else if (bpp == 4)
                    row[x / 2] |= uint8_t((x & 1) ? v : v << 4);
                else if (v & 1)
                    row[x / 8] |= uint8_t(0x80 >> (x % 8));
            }
        }
        // Palette pictures are finished here; the gradient below is only for the depths above 8
        // bits.
        return img;
    }
    // At the default 37 x 23 every channel stays inside a byte: red rises from 40 to 220, green
    // from 30 to 206, blue falls from 200 to 62.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.SetPixelRGB(x, y, uint8_t(40 + x * 5), uint8_t(30 + y * 8), uint8_t(200 - x * 2 - y * 3));
    // Only Argb32 gets real alpha; Rgb32 keeps whatever SetPixelRGB left in the fourth byte and is
    // marked opaque.
    if (kind == Kind::Argb32) {
        // Marked before the alpha bytes are filled, and the bytes are written straight into offset
        // 3 of each 4-byte pixel, after the colours, in a pattern that varies from pixel to pixel
        // so that a lost alpha channel shows anywhere.
        img.SetHasAlpha(true);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                img.WritableBits().Row(y)[4 * x + 3] = uint8_t((x * 7 + y * 11) % 256);
    }
    return img;
}

// A COLORREF holds red in its low byte, then green, then blue, so k = 0, 1, 2 picks red, green,
// blue; 0x3264C8 gives red 200, green 100, blue 50.
int Channel(COLORREF c, int k)
{
    return int((c >> (8 * k)) & 0xFF);
}

// Largest and mean channel difference over the picture.
void Compare(const CDibImage &a, const CDibImage &b, int *maxDiff, double *meanDiff)
{
    // Only the three colour channels are compared; alpha is checked separately where it matters.
    int worst = 0;
    double sum = 0;
    // The loop runs over a's size and reads b at the same places; GetPixel outside a picture
    // returns 0, so a smaller b shows up as differences.
    for (int y = 0; y < a.GetHeight(); ++y) {
        for (int x = 0; x < a.GetWidth(); ++x) {
            const COLORREF ca = a.GetPixel(x, y), cb = b.GetPixel(x, y);
            for (int k = 0; k < 3; ++k) {
                const int d = std::abs(Channel(ca, k) - Channel(cb, k));
                worst = std::max(worst, d);
                sum += d;
            }
        }
    }
    *maxDiff = worst;
    *meanDiff = sum / (3.0 * a.GetWidth() * a.GetHeight());
}

// Each test gets its own temporary folder, removed with the fixture, so file names can repeat
// between tests and leave nothing behind.
class DibFiles : public ::testing::Test
{
  protected:
    QTemporaryDir dir;
    // Joins a bare file name to the temporary folder.
    QString Path(const QString &name) const { return dir.filePath(name); }
};

} // namespace

// Each case gives the expected row length: the row's bits rounded up to whole 4-byte words, as
// Windows lays out a DIB section.
TEST(DibImage, CreateLaysRowsOutLikeADibSection)
{
    struct Case
    {
        int w, h, bpp;
        bool topDown;
        int stride;
    };
    // For example 33 pixels at 1 bit are 33 bits, 5 bytes, rounded to 8; 9 pixels at 4 bits are 36
    // bits, 5 bytes, 8; 3 pixels at 24 bits are 9 bytes, 12; a single 1-bit pixel still takes 4.
    const Case cases[] = {
        {1, 1, 1, false, 4},   {33, 2, 1, false, 8}, {7, 3, 4, false, 4},   {9, 3, 4, true, 8},
        {5, 2, 8, false, 8},   {3, 4, 16, false, 8}, {3, 4, 24, false, 12}, {4, 4, 24, true, 12},
        {3, 5, 32, false, 12}, {3, 5, 32, true, 12},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.w << "x" << c.h << "x" << c.bpp << (c.topDown ? " top-down" : ""));
        CDibImage img;
        ASSERT_TRUE(img.Create(c.w, c.h, c.bpp, c.topDown));
        EXPECT_FALSE(img.IsNull());
        EXPECT_EQ(img.GetWidth(), c.w);
        EXPECT_EQ(img.GetHeight(), c.h);
        EXPECT_EQ(img.GetBPP(), c.bpp);
        // A bottom-up bitmap has a negative pitch: stepping from row 0, the top, to the next row
        // goes down in memory.
        EXPECT_EQ(img.GetPitch(), c.topDown ? c.stride : -c.stride);
        EXPECT_EQ(img.GetPitch() % 4, 0);
        EXPECT_EQ(img.GetBitsSize(), size_t(c.stride) * size_t(c.h));
        EXPECT_EQ(img.GetMaxColorTableEntries(), c.bpp <= 8 ? 1 << c.bpp : 0);
        // Row 0 is the top row wherever it lies in memory; the last row is at the other end.
        const uint8_t *lowest = c.topDown ? img.GetBits() : img.GetBits() + (c.h - 1) * img.GetPitch();
        // The lowest row in memory is the bottom row of a bottom-up bitmap and the top row of a
        // top-down one.
        EXPECT_EQ(static_cast<const uint8_t *>(img.GetPixelAddress(0, c.topDown ? 0 : c.h - 1)), lowest);
        // The byte holding the last pixel of row 1: (w - 1) * bpp / 8, e.g. 4 for 33 pixels at 1
        // bit, where pixel 32 is the high bit of byte 4.
        EXPECT_EQ(static_cast<const uint8_t *>(img.GetPixelAddress(c.w - 1, 1)),
                  img.GetBits() + img.GetPitch() + (c.w - 1) * c.bpp / 8);
        // Walking GetBitsSize bytes from the lowest row covers the whole buffer, so this also
        // checks that the buffer spans exactly stride times height.
        for (size_t i = 0; i < img.GetBitsSize(); ++i)
            ASSERT_EQ(lowest[i], 0) << "fresh bitmaps are black";
    }
}

TEST(DibImage, CreateRefusesWhatIsNoBitmap)
{
    struct Case
    {
        int w, h, bpp;
    };
    // Zero and negative sizes, depths other than 1, 4, 8, 16, 24 and 32, a row of 0x7FFFFFFF
    // 32-bit pixels whose byte length does not fit an int pitch, and a picture of some 4e13 bytes.
    const Case cases[] = {{0, 5, 24}, {5, 0, 24},          {-3, 5, 8},
                          {5, -3, 8}, {5, 5, 2},           {5, 5, 0},
                          {5, 5, 48}, {0x7FFFFFFF, 1, 32}, {100000, 100000000, 32}};
    for (const Case &c : cases) {
        CDibImage img;
        // The image holds a valid bitmap first, so each case also checks that a refused Create
        // leaves the object null rather than keeping the old bits.
        img.Create(4, 4, 8);
        EXPECT_FALSE(img.Create(c.w, c.h, c.bpp)) << c.w << "x" << c.h << "x" << c.bpp;
        EXPECT_TRUE(img.IsNull());
        EXPECT_EQ(img.GetBits(), nullptr);
    }
}

TEST(DibImage, PixelsAtEveryDepth)
{
    // Every kind at 11 x 5, small enough that the out-of-range writes below sit right at the
    // edges.
    for (const KindInfo &k : kKinds) {
        SCOPED_TRACE(k.name);
        CDibImage img = MakePicture(k.kind, 11, 5);
        // Palette pictures store an index: SetPixelRGB picks the nearest table entry, so writing
        // an existing entry's exact colour must read back exactly.
        if (k.bpp <= 8) {
            // The nearest entry of the table: the colour of an existing entry comes back exactly.
            RGBQUAD e[2];
            img.GetColorTable(0, 2, e);
            img.SetPixelRGB(3, 2, e[1].rgbRed, e[1].rgbGreen, e[1].rgbBlue);
            img.SetPixelRGB(4, 2, e[0].rgbRed, e[0].rgbGreen, e[0].rgbBlue);
            // The entry's channels assembled into a COLORREF, red in the low byte.
            EXPECT_EQ(img.GetPixel(3, 2), COLORREF(e[1].rgbRed | e[1].rgbGreen << 8 | e[1].rgbBlue << 16));
            EXPECT_EQ(img.GetPixel(4, 2), COLORREF(e[0].rgbRed | e[0].rgbGreen << 8 | e[0].rgbBlue << 16));
        } else {
            // At 16 bits red and blue keep only five bits and are widened again by repeating their
            // high bits, so red 0xF8 comes back 0xFF and blue 0x80 comes back 0x84; at 24 and 32
            // bits the colour is kept as written.
            img.SetPixelRGB(10, 4, 0xF8, 0x08, 0x80);
            EXPECT_EQ(img.GetPixel(10, 4), k.bpp == 16 ? COLORREF(0x8408FF) : COLORREF(0x8008F8));
            // White as a COLORREF, top byte zero; it survives every depth above 8 bits.
            img.SetPixel(0, 0, 0x00FFFFFF);
            EXPECT_EQ(img.GetPixel(0, 0), COLORREF(0xFFFFFF));
        }
        // Outside the bitmap: nothing read, nothing written.
        img.SetPixelRGB(-1, 0, 1, 2, 3);
        // Column 11 and row 5 are just past the 11 x 5 bitmap, as -1 is before it; none of these
        // writes may touch memory.
        img.SetPixelRGB(11, 0, 1, 2, 3);
        img.SetPixelRGB(0, 5, 1, 2, 3);
        // Reads outside give 0, the same value Compare relies on.
        EXPECT_EQ(img.GetPixel(-1, 0), 0u);
        EXPECT_EQ(img.GetPixel(0, 5), 0u);
    }
}

TEST(DibImage, PixelBitsSitWhereDibReadersLookForThem)
{
    // 16 pixels make exactly two bytes a row; pixel 10 of row 1 is byte 1, bit 0x80 >> 2 = 0x20.
    CDibImage mono;
    ASSERT_TRUE(mono.Create(16, 2, 1));
    RGBQUAD bw[2] = {Q(0, 0, 0), Q(255, 255, 255)};
    mono.SetColorTable(0, 2, bw);
    mono.SetPixelRGB(10, 1, 255, 255, 255);
    EXPECT_EQ(static_cast<const uint8_t *>(mono.GetPixelAddress(10, 1))[0], 0x20)
        << "leftmost pixel is the high bit";

    CDibImage nib;
    ASSERT_TRUE(nib.Create(6, 1, 4));
    RGBQUAD t[16];
    for (int i = 0; i < 16; ++i)
        t[i] = Q(i * 16, 0, 0);
    nib.SetColorTable(0, 16, t);
    nib.SetPixelRGB(5, 0, 0x70, 0, 0);
    nib.SetPixelRGB(4, 0, 0x30, 0, 0);
    // Pixels 4 and 5 share byte 2; the even pixel, index 3, takes the high nibble and the odd one,
    // index 7, the low nibble, giving 0x37.
    EXPECT_EQ(static_cast<const uint8_t *>(nib.GetPixelAddress(5, 0))[0], 0x37)
        << "even pixel in the high nibble";

    CDibImage rgb;
    ASSERT_TRUE(rgb.Create(2, 1, 24));
    rgb.SetPixelRGB(1, 0, 1, 2, 3);
    const auto *p = static_cast<const uint8_t *>(rgb.GetPixelAddress(1, 0));
    // A 24-bit pixel is stored blue, green, red: red 1, green 2, blue 3 comes out as bytes 3, 2,
    // 1.
    EXPECT_EQ(p[0], 3);
    EXPECT_EQ(p[1], 2);
    EXPECT_EQ(p[2], 1);
}

TEST(DibImage, CloneIsADeepCopyOfTheSameFormat)
{
    for (const KindInfo &k : kKinds) {
        // Both row orders, because Clone must keep the sign of the pitch as well as the pixels.
        for (bool topDown : {false, true}) {
            SCOPED_TRACE(testing::Message() << k.name << (topDown ? " top-down" : ""));
            CDibImage img = MakePicture(k.kind, 9, 4);
            if (topDown) {
                // MakePicture always makes bottom-up bitmaps; going through a QImage and back with
                // topDown set gives the top-down copy at the same depth.
                CDibImage td = FromQImage(ToQImage(img), k.bpp, true);
                ASSERT_FALSE(td.IsNull());
                img = std::move(td);
            }
            CDibImage copy = img.Clone();
            EXPECT_EQ(copy.GetWidth(), img.GetWidth());
            EXPECT_EQ(copy.GetBPP(), img.GetBPP());
            // Equal pitch, sign included, means the copy keeps the source's row order.
            EXPECT_EQ(copy.GetPitch(), img.GetPitch());
            EXPECT_EQ(copy.HasAlpha(), img.HasAlpha());
            // Different buffers show the copy is deep; the memcmp below then checks the first 4
            // bytes of row 3 byte for byte.
            EXPECT_NE(copy.GetBits(), img.GetBits());
            EXPECT_EQ(std::memcmp(copy.GetPixelAddress(0, 3), img.GetPixelAddress(0, 3), 4), 0);
            int worst;
            double mean;
            Compare(img, copy, &worst, &mean);
            EXPECT_EQ(worst, 0);
            // Black then white makes the last write a real change whatever colour the pixel held,
            // so the unchanged copy proves the buffers are separate.
            img.SetPixelRGB(0, 0, 255, 255, 255);
            img.SetPixelRGB(0, 0, 0, 0, 0);
            const COLORREF before = copy.GetPixel(0, 0);
            img.SetPixelRGB(0, 0, 255, 255, 255);
            EXPECT_EQ(copy.GetPixel(0, 0), before);
        }
    }
    // Cloning a null picture gives a null picture rather than failing.
    EXPECT_TRUE(CDibImage().Clone().IsNull());
}

TEST(DibImage, MoveLeavesTheSourceEmpty)
{
    CDibImage a = MakePicture(Kind::Rgb24);
    // The same buffer address after each move shows the bits were taken over, first by
    // construction and then by assignment, while the source is left null with zero width.
    const uint8_t *bits = a.GetBits();
    CDibImage b(std::move(a));
    EXPECT_TRUE(a.IsNull());
    EXPECT_EQ(a.GetWidth(), 0);
    EXPECT_EQ(b.GetBits(), bits);
    a = std::move(b);
    EXPECT_EQ(a.GetBits(), bits);
    EXPECT_TRUE(b.IsNull());
}

TEST(DibImage, QImageRoundTripKeepsPixelsAndDepth)
{
    for (const KindInfo &k : kKinds) {
        SCOPED_TRACE(k.name);
        const CDibImage img = MakePicture(k.kind);
        // Every kind converted to a QImage and back at its own depth must keep every colour
        // exactly.
        const QImage q = ToQImage(img);
        ASSERT_FALSE(q.isNull());
        // Only the kind marked with alpha may turn into a QImage with an alpha channel; Rgb32's
        // fourth byte must not be taken for alpha.
        EXPECT_EQ(q.hasAlphaChannel(), k.kind == Kind::Argb32);
        const CDibImage back = FromQImage(q, k.bpp);
        ASSERT_FALSE(back.IsNull());
        EXPECT_EQ(back.GetBPP(), k.bpp);
        int worst;
        double mean;
        Compare(img, back, &worst, &mean);
        EXPECT_EQ(worst, 0);
        // The QImage and the DIB agree on one pixel inside the default 37 x 23, alpha masked off,
        // so the conversion also keeps x and y where they were.
        EXPECT_EQ(QColor(q.pixel(13, 9)).rgb() & 0xFFFFFF,
                  QColor(Channel(img.GetPixel(13, 9), 0), Channel(img.GetPixel(13, 9), 1),
                         Channel(img.GetPixel(13, 9), 2))
                          .rgb() &
                      0xFFFFFF);
    }
}

TEST(DibImage, FromQImageReducesToTheDepthAsked)
{
    // Red x * 6 from 0 to 234 and green y * 25 from 0 to 225 make 400 colours, more than any
    // colour table holds.
    QImage colours(40, 10, QImage::Format_RGB32);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 40; ++x)
            colours.setPixel(x, y, qRgb(x * 6, y * 25, 128));
    struct Case
    {
        int bpp;
        int maxDiff;
    };
    // Too many colours for 1 and 4 bits: fixed tables (black and white, the 16 VGA colours).
    for (const Case c : {Case{1, 255}, Case{4, 255}, Case{8, 64}, Case{16, 8}, Case{24, 0}, Case{32, 0}}) {
        SCOPED_TRACE(c.bpp);
        const CDibImage img = FromQImage(colours, c.bpp);
        ASSERT_FALSE(img.IsNull());
        EXPECT_EQ(img.GetBPP(), c.bpp);
        // Without the topDown argument FromQImage makes a bottom-up bitmap, and the opaque source
        // gives no alpha even at 32 bits.
        EXPECT_LT(img.GetPitch(), 0);
        EXPECT_FALSE(img.HasAlpha());
        int worst = 0;
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 40; ++x)
                for (int k = 0; k < 3; ++k)
                    worst = std::max(worst, std::abs(Channel(img.GetPixel(x, y), k) - (k == 0   ? x * 6
                                                                                       : k == 1 ? y * 25
                                                                                                : 128)));
        EXPECT_LE(worst, c.maxDiff);
    }
    // Few colours: kept exactly at every palette depth.
    QImage two(9, 3, QImage::Format_RGB32);
    two.fill(qRgb(10, 20, 30));
    two.setPixel(4, 1, qRgb(200, 100, 50));
    for (int bpp : {1, 4, 8}) {
        const CDibImage img = FromQImage(two, bpp);
        // Red 200, green 100, blue 50 read as a COLORREF; the fill colour red 10, green 20, blue
        // 30 reads as 0x1E140A.
        EXPECT_EQ(img.GetPixel(4, 1), 0x3264C8u) << bpp;
        EXPECT_EQ(img.GetPixel(0, 0), 0x1E140Au) << bpp;
    }
    // Grey pictures get a grey table.
    QImage grey(5, 1, QImage::Format_Grayscale8);
    for (int x = 0; x < 5; ++x)
        grey.scanLine(0)[x] = uchar(x * 60);
    // A grey source at 8 bits gets the 256-entry grey ramp, so the table entry equals the grey
    // level and x = 3 (grey 180) reads back as 0xB4B4B4.
    const CDibImage g8 = FromQImage(grey, 8);
    RGBQUAD e[256];
    g8.GetColorTable(0, 256, e);
    for (int i = 0; i < 256; ++i)
        ASSERT_TRUE(e[i].rgbRed == i && e[i].rgbGreen == i && e[i].rgbBlue == i) << i;
    EXPECT_EQ(g8.GetPixel(3, 0), 0xB4B4B4u);
    // A null QImage gives a null picture at any depth.
    EXPECT_TRUE(FromQImage(QImage(), 24).IsNull());
}

TEST(DibImage, WrapBitsPaintsIntoTheBitmapItself)
{
    CDibImage buf;
    ASSERT_TRUE(buf.Create(10, 6, 32, true));
    // Only a top-down 32-bit bitmap can be wrapped, since its rows run down in memory as a
    // QImage's do; the view shares the buffer instead of copying it.
    QImage view = WrapBits(buf);
    ASSERT_FALSE(view.isNull());
    EXPECT_EQ(view.constBits(), buf.GetBits());
    view.setPixel(3, 4, qRgb(1, 2, 3));
    // qRgb(1, 2, 3) painted through the view reads back as red 1, green 2, blue 3 in the bitmap.
    EXPECT_EQ(buf.GetPixel(3, 4), 0x030201u);
    CDibImage bottomUp;
    ASSERT_TRUE(bottomUp.Create(10, 6, 32));
    // A bottom-up bitmap, or one at 24 bits, gives a null QImage instead of a view with the wrong
    // layout.
    EXPECT_TRUE(WrapBits(bottomUp).isNull());
    CDibImage rgb;
    ASSERT_TRUE(rgb.Create(10, 6, 24, true));
    EXPECT_TRUE(WrapBits(rgb).isNull());
}

TEST(DibImage, ColorTableStaysInsideItsEntries)
{
    CDibImage img;
    ASSERT_TRUE(img.Create(4, 4, 4));
    RGBQUAD in[20];
    for (int i = 0; i < 20; ++i)
        in[i] = Q(i, i, i);
    // A 4-bit table has 16 entries, so starting at 10 only entries 10 to 15 take in[0] to in[5].
    img.SetColorTable(10, 20, in); // only 6 entries fit
    RGBQUAD out[20] = {};
    for (auto &q : out)
        q = Q(99, 99, 99);
    // Reading from 10 fills out[0] to out[5] with 0 to 5 and leaves out[6] onwards as they were.
    img.GetColorTable(10, 20, out);
    EXPECT_EQ(out[5].rgbRed, 5);
    EXPECT_EQ(out[6].rgbRed, 99) << "entries past the table are left alone";
    // Entry 0 was never set and still reads black.
    img.GetColorTable(0, 1, out);
    EXPECT_EQ(out[0].rgbRed, 0);
    CDibImage rgb;
    ASSERT_TRUE(rgb.Create(4, 4, 24));
    // A 24-bit bitmap has no table; setting and getting one must do nothing, and the maximum
    // number of entries stays 0.
    rgb.SetColorTable(0, 20, in);
    rgb.GetColorTable(0, 1, out);
    EXPECT_EQ(rgb.GetMaxColorTableEntries(), 0);
}

// ---- files ----

namespace {

struct Trip
{
    Kind kind;
    const char *ext;
    int loadedBpp;
    // A trip is exact when every pixel's colour comes back unchanged.
    bool exact;       // every pixel's colour comes back
    double meanLimit; // else the mean channel difference stays below this
};

// What each format does to each kind: 16-bit pictures come back as 24 bits from BMP and PNG,
// opaque 32-bit comes back 32 from BMP but 24 from PNG, GIF brings every colour kind down to 8
// bits, and JPEG keeps only grey at 8 bits.
const Trip kTrips[] = {
    {Kind::Mono, "bmp", 1, true, 0},
    {Kind::Pal4, "bmp", 4, true, 0},
    {Kind::Pal8, "bmp", 8, true, 0},
    {Kind::Grey8, "bmp", 8, true, 0},
    {Kind::Rgb16, "bmp", 24, true, 0},
    {Kind::Rgb24, "bmp", 24, true, 0},
    {Kind::Argb32, "bmp", 32, true, 0},
    {Kind::Rgb32, "bmp", 32, true, 0},

    {Kind::Mono, "png", 1, true, 0},
    {Kind::Pal4, "png", 4, true, 0},
    {Kind::Pal8, "png", 8, true, 0},
    {Kind::Grey8, "png", 8, true, 0},
    {Kind::Rgb16, "png", 24, true, 0},
    {Kind::Rgb24, "png", 24, true, 0},
    {Kind::Argb32, "png", 32, true, 0},
    {Kind::Rgb32, "png", 24, true, 0},

    {Kind::Mono, "gif", 1, true, 0},
    {Kind::Pal4, "gif", 4, true, 0},
    {Kind::Pal8, "gif", 8, true, 0},
    {Kind::Grey8, "gif", 8, true, 0},
    // Several hundred colours: a median-cut palette.
    {Kind::Rgb16, "gif", 8, false, 8},
    {Kind::Rgb24, "gif", 8, false, 8},
    {Kind::Argb32, "gif", 8, false, 8},
    {Kind::Rgb32, "gif", 8, false, 8},

    // Lossy, with colour subsampling blurring the edges of saturated blocks.
    {Kind::Mono, "jpg", 24, false, 20},
    {Kind::Pal4, "jpg", 24, false, 12},
    {Kind::Pal8, "jpeg", 24, false, 12},
    {Kind::Grey8, "jpg", 8, false, 3},
    {Kind::Rgb16, "jpg", 24, false, 4},
    {Kind::Rgb24, "jpg", 24, false, 4},
    {Kind::Argb32, "jpg", 24, false, 4},
    {Kind::Rgb32, "jpg", 24, false, 4},
};

} // namespace

TEST_F(DibFiles, SaveAndLoadAtEveryDepth)
{
    for (const Trip &t : kTrips) {
        // kKinds is indexed by the kind's value, which is why its rows follow the enum.
        const KindInfo &info = kKinds[int(t.kind)];
        SCOPED_TRACE(testing::Message() << info.name << " as ." << t.ext);
        const CDibImage img = MakePicture(t.kind);
        // The kind's number and the extension name each file, so no trip reads another trip's
        // file; the ".jpeg" row checks the long extension too.
        const QString path = Path(QStringLiteral("pic-%1.%2").arg(int(t.kind)).arg(QLatin1String(t.ext)));
        ASSERT_TRUE(WriteImageFile(img, path));
        const CDibImage back = ReadOk(path);
        ASSERT_FALSE(back.IsNull());
        ASSERT_EQ(back.GetWidth(), img.GetWidth());
        ASSERT_EQ(back.GetHeight(), img.GetHeight());
        EXPECT_EQ(back.GetBPP(), t.loadedBpp);
        // Top-down, the rows in the order Qt's decoders deliver them, so that they decode in place.
        EXPECT_GT(back.GetPitch(), 0);
        // Alpha comes back only from a 32-bit file of the alpha kind; an opaque 32-bit BMP reads
        // back as 32 bits without alpha.
        EXPECT_EQ(back.HasAlpha(), t.loadedBpp == 32 && t.kind == Kind::Argb32);
        int worst;
        double mean;
        Compare(img, back, &worst, &mean);
        if (t.exact)
            EXPECT_EQ(worst, 0);
        else
            EXPECT_LT(mean, t.meanLimit);
        // When a palette picture keeps its depth, its colour table and its index bytes must both
        // come back unchanged, not only its colours.
        if (t.exact && info.bpp <= 8 && back.GetBPP() == info.bpp) {
            // The table comes back in its order, so the pixel bytes are the same too.
            const int n = 1 << info.bpp;
            std::vector<RGBQUAD> a(static_cast<size_t>(n)), b(static_cast<size_t>(n));
            img.GetColorTable(0, unsigned(n), a.data());
            back.GetColorTable(0, unsigned(n), b.data());
            for (int i = 0; i < n; ++i) {
                EXPECT_EQ(a[size_t(i)].rgbRed, b[size_t(i)].rgbRed) << i;
                EXPECT_EQ(a[size_t(i)].rgbGreen, b[size_t(i)].rgbGreen) << i;
                EXPECT_EQ(a[size_t(i)].rgbBlue, b[size_t(i)].rgbBlue) << i;
            }
            // Only whole bytes of each row are compared: 37 pixels at 1 bit give 4 bytes and at 4
            // bits 18, so the pixels of a last partly used byte are checked by Compare alone.
            for (int y = 0; y < img.GetHeight(); ++y)
                ASSERT_EQ(std::memcmp(img.GetPixelAddress(0, y), back.GetPixelAddress(0, y),
                                      size_t(img.GetWidth() * info.bpp / 8)),
                          0)
                    << "row " << y;
        }
        // Alpha is compared byte by byte at offset 3, because Compare looks only at the colour
        // channels.
        if (back.HasAlpha()) {
            for (int y = 0; y < img.GetHeight(); ++y)
                for (int x = 0; x < img.GetWidth(); ++x)
                    ASSERT_EQ(static_cast<const uint8_t *>(back.GetPixelAddress(x, y))[3],
                              static_cast<const uint8_t *>(img.GetPixelAddress(x, y))[3])
                        << x << "," << y;
        }
    }
}

TEST_F(DibFiles, SavingTheSamePictureTwiceGivesTheSameBytes)
{
    // The same 8-bit palette picture written twice under each format must give identical files,
    // byte for byte.
    for (const char *ext : {"bmp", "png", "gif", "jpg"}) {
        const CDibImage img = MakePicture(Kind::Pal8);
        const QString a = Path(QStringLiteral("a.") + QLatin1String(ext));
        const QString b = Path(QStringLiteral("b.") + QLatin1String(ext));
        ASSERT_TRUE(WriteImageFile(img, a));
        ASSERT_TRUE(WriteImageFile(img, b));
        QFile fa(a), fb(b);
        ASSERT_TRUE(fa.open(QIODevice::ReadOnly));
        ASSERT_TRUE(fb.open(QIODevice::ReadOnly));
        EXPECT_EQ(fa.readAll(), fb.readAll()) << ext;
    }
}

// Files written by other programs (here Qt's own writers) keep the depth a user expects.
TEST_F(DibFiles, DecodedDepthFollowsTheFile)
{
    struct Case
    {
        const char *name;
        QImage::Format format;
        const char *ext;
        int colours;
        int bpp;
        bool alpha;
    };
    const Case cases[] = {
        {"mono png", QImage::Format_Mono, "png", 2, 1, false},
        {"indexed png", QImage::Format_Indexed8, "png", 200, 8, false},
        {"grey png", QImage::Format_Grayscale8, "png", 0, 8, false},
        {"16-bit grey png", QImage::Format_Grayscale16, "png", 0, 24, false},
        {"16-bit colour png", QImage::Format_RGBX64, "png", 0, 24, false},
        {"16-bit colour png with alpha", QImage::Format_RGBA64, "png", 0, 32, true},
        {"rgb png", QImage::Format_RGB32, "png", 0, 24, false},
        {"argb png", QImage::Format_ARGB32, "png", 0, 32, true},
        {"mono bmp", QImage::Format_Mono, "bmp", 2, 1, false},
        {"indexed bmp", QImage::Format_Indexed8, "bmp", 200, 8, false},
        {"rgb bmp", QImage::Format_RGB32, "bmp", 0, 24, false},
        {"grey jpeg", QImage::Format_Grayscale8, "jpg", 0, 8, false},
        {"rgb jpeg", QImage::Format_RGB32, "jpg", 0, 24, false},
        {"indexed gif", QImage::Format_Indexed8, "gif", 200, 8, false},
        {"mono tiff", QImage::Format_Mono, "tif", 2, 1, false},
        {"rgb ppm", QImage::Format_RGB32, "ppm", 0, 24, false},
        {"grey pgm", QImage::Format_Grayscale8, "pgm", 0, 8, false},
        {"mono pbm", QImage::Format_Mono, "pbm", 2, 1, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Qt names its writers "jpeg" and "tiff"; a format this Qt cannot write is skipped rather
        // than failed.
        if (!QImageWriter::supportedImageFormats().contains(c.ext == std::string("jpg")   ? "jpeg"
                                                            : c.ext == std::string("tif") ? "tiff"
                                                                                          : c.ext))
            continue;
        QImage q(21, 7, c.format);
        // Indexed cases get a black and white table for two colours, or 200 scattered colours,
        // with pixel (x + y) mod the count.
        if (c.colours) {
            QList<QRgb> table;
            for (int i = 0; i < c.colours; ++i)
                table.append(c.colours == 2 ? (i ? qRgb(255, 255, 255) : qRgb(0, 0, 0))
                                            : qRgb(i, 255 - i, (i * 7) % 256));
            q.setColorTable(table);
            for (int y = 0; y < q.height(); ++y)
                for (int x = 0; x < q.width(); ++x)
                    q.setPixel(x, y, uint((x + y) % c.colours));
        } else {
            // Colour cases: red 12 per column up to 240, green 30 per row up to 180, and alpha
            // falling from 255 to 235, so formats that keep alpha store real transparency.
            for (int y = 0; y < q.height(); ++y)
                for (int x = 0; x < q.width(); ++x)
                    q.setPixelColor(x, y, QColor(x * 12, y * 30, 100, 255 - x));
        }
        const QString path =
            Path(QStringLiteral("qt-%1.%2")
                     .arg(QString::fromLatin1(c.name).replace(u' ', u'-'), QLatin1String(c.ext)));
        ASSERT_TRUE(q.save(path));
        const CDibImage img = ReadOk(path);
        ASSERT_FALSE(img.IsNull());
        EXPECT_EQ(img.GetBPP(), c.bpp);
        EXPECT_EQ(img.HasAlpha(), c.alpha);
        EXPECT_EQ(img.GetWidth(), 21);
        // An 8-bit grey file has no table of its own and must get the grey ramp, entry 77 being
        // grey 77.
        if (c.bpp == 8 && c.colours == 0) {
            RGBQUAD e[256];
            img.GetColorTable(0, 256, e);
            EXPECT_TRUE(e[77].rgbRed == 77 && e[77].rgbGreen == 77 && e[77].rgbBlue == 77) << "grey table";
        }
        // At (5, 3) the source has red 60 and green 90; 8 levels of slack cover JPEG's loss, and
        // grey formats are left out because their pixels are no longer these colours.
        if ((c.bpp == 24 || c.bpp == 32) && !q.isGrayscale()) {
            const COLORREF px = img.GetPixel(5, 3);
            EXPECT_NEAR(Channel(px, 0), 60, 8);
            EXPECT_NEAR(Channel(px, 1), 90, 8);
        }
    }
}

TEST_F(DibFiles, LoadFailuresTellWhatKeptThePictureOut)
{
    QFile text(Path(QStringLiteral("notes.png")));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("This is not a picture.\r\n");
    text.close();
    QFile empty(Path(QStringLiteral("empty.bmp")));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    QFile cut(Path(QStringLiteral("cut.bmp")));
    ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
    // A BMP signature and the start of the file-size field, six bytes and nothing after.
    cut.write("BM\x10\x00\x00\x00", 6);
    cut.close();
    const QString locked = Path(QStringLiteral("locked.png"));
    ASSERT_TRUE(WriteImageFile(MakePicture(Kind::Rgb24), locked));
    // With no permissions the file exists and is a file but cannot be opened for reading.
    ASSERT_TRUE(QFile::setPermissions(locked, QFileDevice::Permissions()));
    const QString pipe = Path(QStringLiteral("pipe.bmp"));
    // A FIFO is neither a regular file nor openable without blocking, so it must be refused as
    // NotAFile.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);

    struct Case
    {
        QString path;
        ErrorKind kind;
    } cases[] = {
        {Path(QStringLiteral("notes.png")), ErrorKind::CannotDecode},
        {Path(QStringLiteral("empty.bmp")), ErrorKind::CannotDecode},
        {Path(QStringLiteral("cut.bmp")), ErrorKind::CannotDecode},
        {Path(QStringLiteral("missing.png")), ErrorKind::CannotOpen},
        {QString(), ErrorKind::CannotOpen},
        {locked, ErrorKind::CannotOpen},
        {dir.path(), ErrorKind::NotAFile},
        {pipe, ErrorKind::NotAFile},
    };
    // The locked file fails to open only when the process cannot read past file modes; when that
    // cannot be arranged the test is skipped instead of expecting CannotOpen.
    savetest::BoundByFileModes bound;
    if (!bound.Ready())
        GTEST_SKIP() << "cannot give up the rights to read any file: " << bound.Why();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        const Result<CDibImage> r = ReadImageFile(c.path);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().kind, c.kind) << Why(r);
        // The error carries the path in its encoded file-name form, the empty path as an empty
        // string.
        EXPECT_EQ(r.error().path, QFile::encodeName(c.path).toStdString());
        // Only a want of memory shows another code than the general failure.
        EXPECT_FALSE(IsMemoryShortage(r.error()));
        // The check before decoding refuses what cannot be opened and lets the rest through.
        const Result<void> checked = CheckImageFile(c.path);
        // CheckImageFile only asks whether the file can be opened and read, so every file that
        // merely fails to decode passes it.
        if (c.kind == ErrorKind::CannotDecode) {
            EXPECT_TRUE(checked) << Why(checked);
        } else {
            ASSERT_FALSE(checked);
            EXPECT_EQ(checked.error().kind, c.kind);
        }
    }
}

TEST_F(DibFiles, SaveFailuresSayWhyAndKeepTheOldFile)
{
    const CDibImage img = MakePicture(Kind::Rgb24);
    // No extension, an unknown one, a double extension ending in .bak, and icons and vectors,
    // which are not written: each refused as NotSupported without creating the file.
    for (const char *name : {"picture.txt", "picture", "picture.ico", "picture.svg", "picture.png.bak"}) {
        const QString path = Path(QLatin1String(name));
        const Result<void> r = WriteImageFile(img, path);
        ASSERT_FALSE(r) << name;
        EXPECT_EQ(r.error().kind, ErrorKind::NotSupported) << name;
        EXPECT_FALSE(QFile::exists(path)) << name;
    }
    // A folder that does not exist gives CannotWrite with this exact reason text.
    const Result<void> nowhere = WriteImageFile(img, Path(QStringLiteral("no/such/folder/x.png")));
    ASSERT_FALSE(nowhere);
    EXPECT_EQ(nowhere.error().kind, ErrorKind::CannotWrite);
    EXPECT_EQ(nowhere.error().why, "The folder or the file was not found.");
    // A null picture cannot be saved in any format.
    const Result<void> null = WriteImageFile(CDibImage(), Path(QStringLiteral("null.png")));
    ASSERT_FALSE(null);
    EXPECT_EQ(null.error().kind, ErrorKind::NotSupported);

    // GIF sizes are 16-bit: the save fails and the file already there stays as it was.
    const QString keep = Path(QStringLiteral("keep.gif"));
    ASSERT_TRUE(WriteImageFile(img, keep));
    QFile f(keep);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray before = f.readAll();
    f.close();
    CDibImage wide;
    // 70000 pixels is wider than the 65535 a 16-bit GIF size field holds.
    ASSERT_TRUE(wide.Create(70000, 1, 8));
    const Result<void> tooWide = WriteImageFile(wide, keep);
    ASSERT_FALSE(tooWide);
    EXPECT_EQ(tooWide.error().kind, ErrorKind::NotSupported);
    // The refusal is about the format, not memory, so it must not read as a memory shortage.
    EXPECT_FALSE(IsMemoryShortage(tooWide.error()));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The earlier file's bytes are unchanged, so a refused save never truncates or overwrites the
    // file already there.
    EXPECT_EQ(f.readAll(), before);
}

TEST_F(DibFiles, ExtensionsAreMatchedInAnyCase)
{
    const CDibImage img = MakePicture(Kind::Pal4);
    struct Case
    {
        const char *name;
        const char *magic;
    };
    // The format chosen from the extension in any letter case, checked by the file's first bytes:
    // BMP for .dib too, JPEG for .jpe, and a little-endian TIFF header for .tif.
    const Case cases[] = {{"UP.BMP", "BM"},       {"x.Png", "\x89PNG"},  {"x.GIF", "GIF8"},
                          {"x.JPEG", "\xFF\xD8"}, {"x.jpe", "\xFF\xD8"}, {"x.tif", "II*"},
                          {"x.dib", "BM"}};
    for (const Case &c : cases) {
        const QString path = Path(QLatin1String(c.name));
        ASSERT_TRUE(WriteImageFile(img, path)) << c.name;
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_TRUE(f.read(4).startsWith(QByteArray(c.magic))) << c.name;
    }
}

TEST(DibImporterFilter, ListsDecodersWithoutIconsOrVectors)
{
    const Result<QString> listed = GetImporterFilterString();
    ASSERT_TRUE(listed) << Why(listed);
    const QString filter = *listed;
    // Windows' order for the well-known formats, then the rest alphabetically.
    EXPECT_TRUE(filter.startsWith(QStringLiteral("BMP (*.bmp;*.dib)|*.bmp;*.dib|JPEG (*.jpg;*.jpeg;*.jpe")))
        << filter.toStdString();
    EXPECT_LT(filter.indexOf(QStringLiteral("|JPEG (")),
              filter.indexOf(QStringLiteral("|GIF (*.gif)|*.gif|")));
    EXPECT_LT(filter.indexOf(QStringLiteral("|GIF (")),
              filter.indexOf(QStringLiteral("|PNG (*.png)|*.png|")));
    // Every other decoder Qt has is offered.
    const QStringList skipped = {QStringLiteral("ico"), QStringLiteral("icns"), QStringLiteral("cur"),
                                 QStringLiteral("svg"), QStringLiteral("svgz"), QStringLiteral("pdf")};
    // Each reader format this Qt has, other than icons, vectors and PDF, must appear as a pattern
    // followed by '|' or ';'.
    for (const QByteArray &f : QImageReader::supportedImageFormats()) {
        const QString ext = QString::fromLatin1(f).toLower();
        if (!skipped.contains(ext)) {
            EXPECT_TRUE(filter.contains(QStringLiteral("*.") + ext + u'|') ||
                        filter.contains(QStringLiteral("*.") + ext + u';'))
                << ext.toStdString();
        }
    }
    EXPECT_TRUE(filter.endsWith(QStringLiteral("||")));
    EXPECT_TRUE(filter.contains(QStringLiteral("|PNG (*.png)|*.png|")));
    // Dropping the closing "||" leaves alternating names and pattern lists, so the count must be
    // even.
    const QStringList parts = filter.left(filter.size() - 2).split(u'|');
    ASSERT_EQ(parts.size() % 2, 0);
    for (qsizetype i = 0; i < parts.size(); i += 2) {
        // "Name (patterns)" followed by the same patterns.
        EXPECT_TRUE(parts[i].endsWith(QStringLiteral(" (") + parts[i + 1] + u')')) << parts[i].toStdString();
        for (const QString &pattern : parts[i + 1].split(u';')) {
            EXPECT_TRUE(pattern.startsWith(QStringLiteral("*."))) << pattern.toStdString();
            // No icon, vector, PDF or metafile pattern, and no catch-all "*.*".
            for (const char *bad :
                 {"*.ico", "*.icns", "*.cur", "*.svg", "*.svgz", "*.pdf", "*.emf", "*.wmf", "*.*"})
                EXPECT_NE(pattern, QLatin1String(bad));
        }
    }
    // A second call gives exactly the same string.
    const Result<QString> again = GetImporterFilterString();
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, filter);
}

TEST_F(DibFiles, EveryListedExtensionOpens)
{
    // A picture saved under each name the filter offers and Qt can write comes back.
    const Result<QString> listed = GetImporterFilterString();
    ASSERT_TRUE(listed) << Why(listed);
    const QString filter = *listed;
    const QImage q = ToQImage(MakePicture(Kind::Rgb24));
    // Extensions are tried only when the filter offers them; each is saved through Qt, not through
    // this program's writer.
    for (const char *ext : {"bmp", "dib", "jpg", "jpe", "jfif", "png", "gif", "tif", "ppm", "webp"}) {
        if (!filter.contains(QStringLiteral("*.") + QLatin1String(ext) + u'|') &&
            !filter.contains(QStringLiteral("*.") + QLatin1String(ext) + u';'))
            continue;
        const QString path = Path(QStringLiteral("any.") + QLatin1String(ext));
        // Qt's writer names: .dib is a BMP, .jpe and .jfif are JPEG.
        const QByteArray format = QByteArray(ext) == "dib"                                ? "bmp"
                                  : QByteArray(ext) == "jpe" || QByteArray(ext) == "jfif" ? "jpeg"
                                                                                          : QByteArray(ext);
        if (!QImageWriter::supportedImageFormats().contains(format))
            continue;
        ASSERT_TRUE(q.save(path, format.constData())) << ext;
        // 37 is MakePicture's default width.
        EXPECT_EQ(ReadOk(path).GetWidth(), 37) << ext;
    }
}

TEST(DibHeader32, FieldsAndMasks)
{
    BITMAPINFOHEADER h;
    // A leftover value, so the test shows InitDibHeader32 clears the field to 0.
    h.biSizeImage = 77;
    InitDibHeader32(&h, 640, 480);
    EXPECT_EQ(h.biSize, 40u);
    EXPECT_EQ(h.biWidth, 640);
    EXPECT_EQ(h.biHeight, 480);
    EXPECT_EQ(h.biPlanes, 1);
    EXPECT_EQ(h.biBitCount, 32);
    // Compression 3 is BI_BITFIELDS: the pixel layout is given by the three masks below.
    EXPECT_EQ(h.biCompression, 3u);
    EXPECT_EQ(h.biSizeImage, 0u);
    EXPECT_EQ(h.biClrUsed, 0u);
    uint32_t m[3] = {};
    InitBitfieldMasks(m);
    // Red, green and blue masks of a 32-bit pixel stored blue, green, red, unused.
    EXPECT_EQ(m[0], 0xFF0000u);
    EXPECT_EQ(m[1], 0xFF00u);
    EXPECT_EQ(m[2], 0xFFu);
}

TEST(DibImage, BitmapToDibSectionMakesA32BitCopy)
{
    for (const KindInfo &k : kKinds) {
        const CDibImage img = MakePicture(k.kind);
        // Every depth turns into a bottom-up 32-bit copy with exactly the same colours.
        const CDibImage sec = BitmapToDibSection(img);
        ASSERT_FALSE(sec.IsNull()) << k.name;
        EXPECT_EQ(sec.GetBPP(), 32);
        EXPECT_LT(sec.GetPitch(), 0);
        int worst;
        double mean;
        Compare(img, sec, &worst, &mean);
        EXPECT_EQ(worst, 0) << k.name;
    }
    // A null picture gives a null copy.
    EXPECT_TRUE(BitmapToDibSection(CDibImage()).IsNull());
}

// ---- GIF files from other writers ----

namespace {

struct GifFrame
{
    // The frame's place and size on the logical screen; it may lie partly outside it.
    int left, top, width, height;
    bool interlace;
    std::vector<GifColorType> localMap; // empty: the global map
};

// Writes a GIF with giflib directly: frame pixels (x + 2y) mod the map size.
QByteArray WriteTestGif(const QString &path, int sw, int sh, int bg, const std::vector<GifColorType> &global,
                        const GifFrame &f, bool extensions)
{
    int err = 0;
    // false means the file is overwritten if it exists, so each case can reuse the same name.
    GifFileType *gif = EGifOpenFileName(QFile::encodeName(path).constData(), false, &err);
    EXPECT_NE(gif, nullptr);
    // giflib map objects take a power-of-two count; every map built here has 2, 4, 16 or 256
    // entries.
    ColorMapObject *gmap = global.empty() ? nullptr : GifMakeMapObject(int(global.size()), global.data());
    // GIF89a, the version that allows the extension blocks written below.
    EGifSetGifVersion(gif, true);
    // Colour resolution 8 and background index bg; an empty global map writes none.
    EXPECT_EQ(EGifPutScreenDesc(gif, sw, sh, 8, bg, gmap), GIF_OK);
    if (extensions) {
        // A graphics control block naming index 1 transparent, plus a comment block: a reader must
        // step over both, and the expected colours still give index 1 its map colour.
        GraphicsControlBlock gcb{};
        gcb.TransparentColor = 1;
        GifByteType ext[4];
        EGifGCBToExtension(&gcb, ext);
        EXPECT_EQ(EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, ext), GIF_OK);
        EXPECT_EQ(EGifPutComment(gif, "made for a test"), GIF_OK);
    }
    ColorMapObject *lmap =
        f.localMap.empty() ? nullptr : GifMakeMapObject(int(f.localMap.size()), f.localMap.data());
    EXPECT_EQ(EGifPutImageDesc(gif, f.left, f.top, f.width, f.height, f.interlace, lmap), GIF_OK);
    // Pixel values wrap at the size of whichever map the frame uses.
    const int colours = int(f.localMap.empty() ? global.size() : f.localMap.size());
    std::vector<GifByteType> line(static_cast<size_t>(f.width));
    auto putRow = [&](int y) {
        for (int x = 0; x < f.width; ++x)
            line[size_t(x)] = GifByteType((x + 2 * y) % colours);
        EXPECT_EQ(EGifPutLine(gif, line.data(), f.width), GIF_OK);
    };
    if (f.interlace) {
        // The four GIF passes: every eighth row from 0, every eighth from 4, every fourth from 2,
        // every second from 1; a 9-row frame is written as rows 0, 8, 4, 2, 6, 1, 3, 5, 7.
        static const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
        for (int pass = 0; pass < 4; ++pass)
            for (int y = start[pass]; y < f.height; y += step[pass])
                putRow(y);
    } else {
        for (int y = 0; y < f.height; ++y)
            putRow(y);
    }
    EXPECT_EQ(EGifCloseFile(gif, &err), GIF_OK);
    if (gmap)
        GifFreeMapObject(gmap);
    if (lmap)
        GifFreeMapObject(lmap);
    // The written bytes are returned so callers can cut the file at chosen lengths.
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

// n entries whose red and blue move with the salt; for n = 4 and salt 3, entry 1 is red 53, green
// 225, blue 10; for 256 entries the byte values wrap.
std::vector<GifColorType> GifMap(int n, int salt)
{
    std::vector<GifColorType> map;
    for (int i = 0; i < n; ++i)
        map.push_back(
            GifColorType{GifByteType(i * 50 + salt), GifByteType(255 - i * 30), GifByteType(i * 7 + salt)});
    return map;
}

} // namespace

TEST_F(DibFiles, GifFramesMapsAndInterlace)
{
    struct Case
    {
        const char *name;
        int globalColours;
        GifFrame frame;
        int bpp;
        bool extensions;
    };
    // A 5 x 9 interlaced frame inside a 9 x 11 screen with 4 colours (read as 4 bits), a
    // whole-screen frame of 256 colours (8 bits), a whole-screen frame with its own 2-colour map
    // (1 bit), and a 7 x 7 frame at (6, 8) that only partly fits the screen (4 bits).
    const Case cases[] = {
        {"interlaced frame inside the screen", 4, {2, 1, 5, 9, true, {}}, 4, false},
        {"plain full frame, 256 colours", 256, {0, 0, 9, 11, false, {}}, 8, true},
        {"two-colour local map over a 256-colour global one",
         256,
         {0, 0, 9, 11, false, GifMap(2, 9)},
         1,
         false},
        {"frame sticking out of the screen", 16, {6, 8, 7, 7, false, {}}, 4, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto global = GifMap(c.globalColours, 3);
        const QString path = Path(QStringLiteral("frame.gif"));
        // Background index 3 on a 9 x 11 screen.
        WriteTestGif(path, 9, 11, 3, global, c.frame, c.extensions);
        const CDibImage img = ReadOk(path);
        ASSERT_FALSE(img.IsNull());
        EXPECT_EQ(img.GetWidth(), 9);
        EXPECT_EQ(img.GetHeight(), 11);
        EXPECT_EQ(img.GetBPP(), c.bpp);
        // The frame's own map when it has one, else the global map.
        const auto &map = c.frame.localMap.empty() ? global : c.frame.localMap;
        auto colour = [](const GifColorType &g) { return COLORREF(g.Red | g.Green << 8 | g.Blue << 16); };
        for (int y = 0; y < 11; ++y) {
            for (int x = 0; x < 9; ++x) {
                const int fx = x - c.frame.left, fy = y - c.frame.top;
                const bool inFrame = fx >= 0 && fy >= 0 && fx < c.frame.width && fy < c.frame.height;
                // Inside the frame the written value; outside it the background index 3 read
                // through the same map, wrapping at its size.
                const COLORREF expect = inFrame ? colour(map[size_t((fx + 2 * fy) % int(map.size()))])
                                                : colour(map[3 % map.size()]);
                ASSERT_EQ(img.GetPixel(x, y), expect) << x << "," << y;
            }
        }
    }
}

TEST_F(DibFiles, CutGifIsRefused)
{
    const QString path = Path(QStringLiteral("whole.gif"));
    // Four colours on a 40 x 30 screen give a 12-byte map after the 13 bytes of signature and
    // screen descriptor.
    const QByteArray whole = WriteTestGif(path, 40, 30, 0, GifMap(4, 1), {0, 0, 40, 30, false, {}}, false);
    const CDibImage img = ReadOk(path);
    ASSERT_FALSE(img.IsNull());
    // Cut in the header, the colour map, the frame header and the raster.
    for (qsizetype len : {qsizetype(6), qsizetype(13), qsizetype(30), whole.size() / 2, whole.size() - 6}) {
        const QString cut = Path(QStringLiteral("cut.gif"));
        QFile f(cut);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(whole.left(len));
        f.close();
        const Result<CDibImage> r = ReadImageFile(cut);
        ASSERT_FALSE(r) << len;
        // Every cut file is refused as undecodable, not read as a partial picture.
        EXPECT_EQ(r.error().kind, ErrorKind::CannotDecode) << len;
    }
}

namespace {

QByteArray Bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out.append(char(v));
    return out;
}

// A PNG of colour type `type` and `depth` bits per sample, pixel values (x + y) mod the number of
// values (palette entries or grey levels).
QByteArray HandMadePng(int w, int h, int type, int depth, int paletteEntries)
{
    // The PNG signature, eight bytes.
    QByteArray out("\x89PNG\r\n\x1a\n", 8);
    QByteArray ihdr;
    // Width and height as big-endian 32-bit numbers.
    for (uint32_t v : {uint32_t(w), uint32_t(h)})
        ihdr += Bytes({int(v >> 24), int(v >> 16 & 0xFF), int(v >> 8 & 0xFF), int(v & 0xFF)});
    // Bit depth, colour type, then 0 for compression, filter and interlace.
    ihdr += Bytes({depth, type, 0, 0, 0});
    PngChunk(out, "IHDR", ihdr);
    // Colour type 3 is a palette image, so it needs a PLTE chunk; entry i is red i * 60, green 200
    // - i * 40, blue i * 15.
    if (type == 3) {
        QByteArray plte;
        for (int i = 0; i < paletteEntries; ++i)
            plte += Bytes({i * 60, 200 - i * 40, i * 15});
        PngChunk(out, "PLTE", plte);
    }
    QByteArray raw;
    // Samples are packed, so a row of 11 pixels at 2 bits is 22 bits, 3 bytes.
    const int rowBytes = (w * depth + 7) / 8;
    for (int y = 0; y < h; ++y) {
        // One extra leading byte per row, the filter type, left 0 for none.
        QByteArray row(rowBytes + 1, '\0');
        for (int x = 0; x < w; ++x) {
            const int v = (x + y) % (type == 3 ? paletteEntries : 1 << depth);
            const int bit = x * depth;
            // Samples fill a byte from its high bits down: at 2 bits pixel 5 starts at bit 10,
            // byte 1 of the samples, shifted left by 8 - 2 - 2 = 4.
            row[1 + bit / 8] = char(uint8_t(row[1 + bit / 8]) | v << (8 - depth - bit % 8));
        }
        raw += row;
    }
    // qCompress puts a 4-byte length before the zlib stream; mid(4) leaves the stream that IDAT
    // must hold.
    PngChunk(out, "IDAT", qCompress(raw).mid(4));
    PngChunk(out, "IEND", QByteArray());
    return out;
}

} // namespace

TEST_F(DibFiles, PngSampleDepthsFromOtherWriters)
{
    struct Case
    {
        const char *name;
        int type, depth, entries, bpp;
    };
    // Grey and palette PNGs at 1, 2 and 4 bits: 1 and 4 bits keep their depth, 2 bits, which a DIB
    // cannot hold, come back as 8.
    const Case cases[] = {
        {"grey, 1 bit", 0, 1, 0, 1},     {"grey, 2 bits", 0, 2, 0, 8},    {"grey, 4 bits", 0, 4, 0, 4},
        {"palette, 2 bits", 3, 2, 4, 8}, {"palette, 4 bits", 3, 4, 5, 4}, {"palette, 1 bit", 3, 1, 2, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = Path(QStringLiteral("hand.png"));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(HandMadePng(11, 3, c.type, c.depth, c.entries));
        f.close();
        const CDibImage img = ReadOk(path);
        ASSERT_FALSE(img.IsNull());
        EXPECT_EQ(img.GetBPP(), c.bpp);
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < 11; ++x) {
                const int v = (x + y) % (c.type == 3 ? c.entries : 1 << c.depth);
                COLORREF expect;
                if (c.type == 0) {
                    // Grey levels are stretched to 0 to 255: at 2 bits value 2 becomes 2 * 255 / 3
                    // = 170.
                    const int g = v * 255 / ((1 << c.depth) - 1);
                    expect = COLORREF(g | g << 8 | g << 16);
                } else {
                    // The same formula as the hand-made PLTE chunk.
                    expect = COLORREF((v * 60) | (200 - v * 40) << 8 | (v * 15) << 16);
                }
                ASSERT_EQ(img.GetPixel(x, y), expect) << x << "," << y;
            }
        }
    }
}

// ---- pictures the memory cannot hold, and files that are no files ----

namespace {

// Sets the picture memory budget for a scope.
struct Budget
{
    // The budget holds only for the scope and is set back to 0 when it ends, so the next test
    // starts from that setting.
    explicit Budget(uint64_t bytes) { SetPictureMemoryBudget(bytes); }
    ~Budget() { SetPictureMemoryBudget(0); }
};

// A small picture's file, its header's size fields made to say w x h.
QByteArray Resized(const char *format, int w, int h)
{
    QImage small(16, 16, QImage::Format_RGB32);
    small.fill(qRgb(200, 210, 220));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // GIF goes through this program's own writer from an 8-bit copy; the other formats through
    // Qt's writers.
    const bool written = QByteArray(format) == "gif" ? WriteGif(FromQImage(small, 8), &buffer).ok()
                                                     : small.save(&buffer, format);
    EXPECT_TRUE(written) << format;
    // Writes the low 16 bits of v in the given byte order; a place outside the file is left alone.
    auto put16 = [&](qsizetype at, int v, bool bigEndian) {
        if (at < 0 || at + 2 > bytes.size())
            return;
        bytes[at] = char(bigEndian ? v >> 8 : v);
        bytes[at + 1] = char(bigEndian ? v : v >> 8);
    };
    // A BMP's info header holds width at byte 18 and height at byte 22, little-endian 32-bit
    // fields whose upper bytes are already 0 for the 16 x 16 source.
    if (bytes.startsWith("BM")) {
        put16(18, w, false);
        put16(22, h, false);
    } else if (bytes.startsWith("GIF8")) {
        put16(6, w, false);
        put16(8, h, false);
    } else {
        // JPEG: the frame header after its marker, length and sample precision.
        const qsizetype sof = bytes.indexOf("\xFF\xC0");
        EXPECT_GT(sof, 0);
        put16(sof + 5, h, true);
        put16(sof + 7, w, true);
    }
    return bytes;
}

// A w x h colour PNG cut short after its first few rows: what a reader sees before the pixels.
QByteArray PngHeader(int w, int h)
{
    QByteArray out("\x89PNG\r\n\x1a\n", 8);
    QByteArray ihdr;
    for (uint32_t v : {uint32_t(w), uint32_t(h)})
        ihdr += Bytes({int(v >> 24), int(v >> 16 & 0xFF), int(v >> 8 & 0xFF), int(v & 0xFF)});
    // Eight bits per sample, colour type 2, RGB without palette.
    ihdr += Bytes({8, 2, 0, 0, 0});
    PngChunk(out, "IHDR", ihdr);
    // Only one row of data (a filter byte and 3 bytes a pixel), far less than the header promises.
    PngChunk(out, "IDAT", qCompress(QByteArray(3 * w + 1, '\0')).mid(4));
    PngChunk(out, "IEND", QByteArray());
    return out;
}

} // namespace

TEST_F(DibFiles, BudgetHoldsTwoCopiesAndTheDecodersPicture)
{
    // 100 x 100 opaque colour: two 24-bit copies of 30000 bytes and Qt's 32-bit picture of 40000.
    const QString path = Path(QStringLiteral("photo.png"));
    QImage q(100, 100, QImage::Format_RGB32);
    q.fill(qRgb(10, 200, 30));
    ASSERT_TRUE(q.save(path));
    // The intake for 100 x 100 read as 24 bits with a 32-bit decoder picture, exactly the sum
    // described above.
    EXPECT_EQ(PictureIntakeBytes(100, 100, 24, 32), 100000u);
    {
        // A budget of exactly the intake is enough; one byte less is refused.
        Budget exact(100000);
        EXPECT_TRUE(CheckImageFile(path));
        const CDibImage img = ReadOk(path);
        ASSERT_FALSE(img.IsNull());
        EXPECT_EQ(img.GetBPP(), 24);
        // The last pixel proves the whole picture was decoded.
        EXPECT_EQ(img.GetPixel(99, 99), COLORREF(10 | 200 << 8 | 30 << 16));
    }
    {
        Budget tooSmall(99999);
        const Result<void> checked = CheckImageFile(path);
        ASSERT_FALSE(checked);
        EXPECT_EQ(checked.error().kind, ErrorKind::TooLarge);
        // Too large for the budget counts as a memory shortage, unlike the other failure kinds.
        EXPECT_TRUE(IsMemoryShortage(checked.error()));
        const Result<CDibImage> read = ReadImageFile(path);
        ASSERT_FALSE(read);
        // Reading is refused for the same reason as the check, not left to fail later.
        EXPECT_EQ(read.error().kind, ErrorKind::TooLarge);
    }
}

TEST_F(DibFiles, BudgetKeepsRoomUnderTheProcesssOwnLimitForItsThreads)
{
    // An address-space limit 1 GB above what the process maps now: the budget stays below it by
    // at least a stack for each of Qt's drawing threads, and a picture that the limit would hold
    // but not with those threads is refused from its header, as one too large for the machine.
    const ProcessMemory now = ReadProcessMemory();
    if (now.addressUsed > uint64_t(1) << 40)
        GTEST_SKIP() << "this test program maps too much already (a sanitizer's shadow memory)";
    // One GiB of address space above what the process maps now.
    const uint64_t headroom = uint64_t(1) << 30;
    size_t stack = 0;
    pthread_attr_t attr;
    // The default stack size for new threads, the room the budget must leave per drawing thread.
    ASSERT_EQ(pthread_getattr_default_np(&attr), 0);
    pthread_attr_getstacksize(&attr, &stack);
    pthread_attr_destroy(&attr);
    const QString path = Path(QStringLiteral("grey.png"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(BlackGreyPng(16384, 20000)); // three copies of 312.5 MB: just under 1 GB
    }
    // The picture alone fits the headroom, so a refusal can only come from the room kept for
    // thread stacks.
    ASSERT_LT(PictureIntakeBytes(16384, 20000, 8, 8), headroom);
    // Lowers the address-space limit for the scope; the budget read next is derived under it.
    SoftLimit limit(RLIMIT_AS, now.addressUsed + headroom);
    ASSERT_TRUE(limit.Ok());
    const uint64_t budget = PictureMemoryBudget();
    // The budget plus one default stack for each of Qt's ideal thread count stays within the
    // headroom.
    EXPECT_LE(budget + uint64_t(QThread::idealThreadCount()) * stack, headroom);
    const Result<void> checked = CheckImageFile(path);
    ASSERT_FALSE(checked);
    EXPECT_EQ(checked.error().kind, ErrorKind::TooLarge);
}

TEST_F(DibFiles, HugePicturesAreRefusedFromTheirHeaders)
{
    // Small files that promise pictures far beyond the budget: refused before any decoding.
    Budget budget(uint64_t(1) << 30);
    struct Case
    {
        const char *name;
        QByteArray bytes;
    };
    // Each file is small but its header promises a picture far beyond the budget; the GIF asks for
    // the largest size 16 bits hold.
    const Case cases[] = {
        {"huge.png", PngHeader(30000, 30000)},
        {"huge.bmp", Resized("bmp", 16384, 16384)}, // Qt reads no larger bitmap files
        {"huge.jpg", Resized("jpeg", 30000, 30000)},
        {"huge.gif", Resized("gif", 65535, 65535)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = Path(QLatin1String(c.name));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.bytes);
        f.close();
        const Result<void> checked = CheckImageFile(path);
        ASSERT_FALSE(checked);
        // Both the check and the read must refuse from the header, before any decoding.
        EXPECT_EQ(checked.error().kind, ErrorKind::TooLarge);
        const Result<CDibImage> read = ReadImageFile(path);
        ASSERT_FALSE(read);
        EXPECT_EQ(read.error().kind, ErrorKind::TooLarge);
    }
}

TEST_F(DibFiles, APipeIsRefusedAtOnce)
{
    // Opening a pipe for reading waits for a writer; the loader must not.
    const QString pipe = Path(QStringLiteral("pipe.png"));
    const QByteArray name = QFile::encodeName(pipe);
    // A FIFO in the test folder; the folder itself is the second path tried.
    ASSERT_EQ(::mkfifo(name.constData(), 0600), 0);
    for (const QString &path : {pipe, dir.path()}) {
        SCOPED_TRACE(path.toStdString());
        // On another thread, so that an open which waits for a writer cannot hang the test;
        // success is reported as Invalid, a kind neither path should give.
        auto load = std::async(std::launch::async, [path] {
            const Result<CDibImage> read = ReadImageFile(path);
            const Result<void> check = CheckImageFile(path);
            return std::pair<ErrorKind, ErrorKind>(read ? ErrorKind::Invalid : read.error().kind,
                                                   check ? ErrorKind::Invalid : check.error().kind);
        });
        // Thirty seconds is far beyond a refusal made without opening.
        if (load.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
            ADD_FAILURE() << "the load waits on the pipe";
            // A writer coming and going lets each waiting open go on, so that the test ends.
            do {
                // A non-blocking open for writing succeeds only while a reader waits on the FIFO,
                // and opening then closing lets that reader's open return.
                if (const int w = ::open(name.constData(), O_WRONLY | O_NONBLOCK); w >= 0)
                    ::close(w);
            } while (load.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready);
        }
        const auto [read, check] = load.get();
        // The pipe and the folder must both be refused as NotAFile by the read and by the check.
        EXPECT_EQ(read, ErrorKind::NotAFile);
        EXPECT_EQ(check, ErrorKind::NotAFile);
    }
}
