// StretchDib: placement of magnified pixels, reductions that keep thin dark lines, clipping.
#include "platform/Stretch.h"

#include "core/pictures/RowTeam.h"
#include "support/FailAllocation.h"
#include "support/ThreadCount.h"

#include <QImage>

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <random>

namespace {

// Draws a large reduction until helpers of the team have drawn some of it (they may wake
// after the calling thread has taken every row, so one pass proves nothing); false when
// none ever does.
bool DrawnPartlyElsewhere(const std::function<void()> &draw)
{
    // Snapshot of the off-thread band counter; any later change means some band was drawn by a
    // helper rather than the calling thread.
    const uint64_t before = StretchBandsOffThread();
    // Up to 50 draws give the helpers many chances to take a band before the test gives up.
    for (int pass = 0; pass < 50; ++pass) {
        draw();
        if (StretchBandsOffThread() != before)
            return true;
    }
    return false;
}

// Fill colour of every test canvas; a pixel that still holds it after a call was not written by
// StretchDib.
constexpr QRgb kUntouched = 0xFF123456;

QImage Canvas(int w, int h, QImage::Format f = QImage::Format_RGB32)
{
    QImage img(w, h, f);
    img.fill(kUntouched);
    return img;
}

// 0xFFRRGGBB of a source pixel.
QRgb Shown(const CDibImage &img, int x, int y)
{
    const COLORREF c = img.GetPixel(x, y);
    // COLORREF keeps red in the low byte, green in the next and blue in the third, so the channels
    // are unpacked and put back in Qt's order with full alpha.
    return qRgb(int(c & 0xFF), int(c >> 8 & 0xFF), int(c >> 16 & 0xFF));
}

CDibImage Pattern(int w, int h, int bpp)
{
    CDibImage img;
    EXPECT_TRUE(img.Create(w, h, bpp));
    if (bpp <= 8) {
        // Indexed depths get a full palette of 2^bpp entries, e.g. 16 for 4 bpp, each entry with a
        // different colour.
        const int n = 1 << bpp;
        std::vector<RGBQUAD> t(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i)
            t[size_t(i)] = RGBQUAD{uint8_t(i * 29), uint8_t(255 - i * 7), uint8_t(i * 113), 0};
        img.SetColorTable(0, unsigned(n), t.data());
        // Entry (x * 5 + y * 3) % n makes neighbouring pixels differ; at 1 bpp pixel (1, 0) takes
        // entry 5 % 2 = 1 and pixel (0, 1) takes 3 % 2 = 1.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                img.SetPixelRGB(x, y, t[size_t((x * 5 + y * 3) % n)].rgbRed,
                                t[size_t((x * 5 + y * 3) % n)].rgbGreen,
                                t[size_t((x * 5 + y * 3) % n)].rgbBlue);
        return img;
    }
    // Direct-colour depths take channels computed from the coordinates, wrapped to a byte by the
    // uint8_t casts.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.SetPixelRGB(x, y, uint8_t(x * 23 + y), uint8_t(y * 41), uint8_t(x * y * 3 + 8));
    return img;
}

// Every pixel except column lineX and row lineY is set white; those two keep what Create left,
// which the reduction test expects to read as black.
CDibImage WhiteWithLines(int w, int h, int lineX, int lineY, int bpp = 24)
{
    CDibImage img;
    EXPECT_TRUE(img.Create(w, h, bpp));
    if (bpp <= 8) {
        // Indexed depths get a two-entry palette, black at index 0 and white at index 1, so both
        // colours of the picture exist.
        RGBQUAD t[2] = {{0, 0, 0, 0}, {255, 255, 255, 0}};
        img.SetColorTable(0, 2, t);
    }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (x != lineX && y != lineY)
                img.SetPixelRGB(x, y, 255, 255, 255);
    return img;
}

// Random pixels, mostly set bits, so that an AND of many of them still tells them apart.
CDibImage Noise(int w, int h, int bpp)
{
    CDibImage img;
    EXPECT_TRUE(img.Create(w, h, bpp));
    // Seeding with the depth keeps each depth's noise the same from run to run.
    std::mt19937 rng{unsigned(bpp)};
    if (bpp == 8) {
        RGBQUAD t[256];
        for (auto &q : t)
            q = RGBQUAD{uint8_t(rng() | rng()), uint8_t(rng() | rng()), uint8_t(rng() | rng()), 0};
        img.SetColorTable(0, 256, t);
    }
    for (int y = 0; y < h; ++y) {
        uint8_t *row = img.WritableBits().Row(y);
        // Raw bytes per row are w * bpp / 8, e.g. 4100 * 3 for 24 bpp; 8 bpp stores random palette
        // indices, other depths OR two draws so about three bits in four are set.
        for (int i = 0; i < w * bpp / 8; ++i)
            row[i] = uint8_t(bpp == 8 ? rng() : rng() | rng());
    }
    return img;
}

} // namespace

TEST(StretchDib, OneToOneCopiesEveryDepth)
{
    for (int bpp : {1, 4, 8, 16, 24, 32}) {
        SCOPED_TRACE(bpp);
        const CDibImage src = Pattern(19, 6, bpp);
        QImage dst = Canvas(19, 6);
        // Equal source and destination rectangles: each depth must come out pixel for pixel.
        StretchDib(src, Rect(0, 0, 19, 6), dst, Rect(0, 0, 19, 6));
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 19; ++x)
                ASSERT_EQ(dst.pixel(x, y), Shown(src, x, y)) << x << "," << y;
    }
}

TEST(StretchDib, MagnificationReplicatesLikeGdi)
{
    struct Case
    {
        Rect src, dst;
    };
    const Case cases[] = {
        {Rect(0, 0, 3, 2), Rect(0, 0, 12, 8)},                  // 400 %
        {Rect(1, 1, 4, 3), Rect(5, 2, 29, 18)},                 // 800 %, placed at (5, 2)
        {Rect(0, 0, 3, 3), Rect(0, 0, 7, 5)},                   // uneven factors
        {Rect(2, 0, 5, 4), Rect(0, 0, 3 * 32 + 1, 4 * 32 + 1)}, // 3200 % plus one pixel
    };
    const CDibImage src = Pattern(8, 5, 24);
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.dst.Width() << "x" << c.dst.Height());
        QImage dst = Canvas(140, 140);
        StretchDib(src, c.src, dst, c.dst);
        for (int y = 0; y < 140; ++y) {
            for (int x = 0; x < 140; ++x) {
                if (!c.dst.PtInRect(Point(x, y))) {
                    ASSERT_EQ(dst.pixel(x, y), kUntouched) << x << "," << y;
                    continue;
                }
                // Expected source pixel by floor mapping; for 3 -> 7 columns, x = 2 gives 2 * 3 /
                // 7 = 0 and x = 3 gives 9 / 7 = 1.
                const int sx = c.src.left + (x - c.dst.left) * c.src.Width() / c.dst.Width();
                const int sy = c.src.top + (y - c.dst.top) * c.src.Height() / c.dst.Height();
                // A destination pixel whose source falls past the picture must stay untouched
                // rather than repeat an edge pixel.
                if (sx >= src.GetWidth() || sy >= src.GetHeight())
                    ASSERT_EQ(dst.pixel(x, y), kUntouched) << x << "," << y;
                else
                    ASSERT_EQ(dst.pixel(x, y), Shown(src, sx, sy)) << x << "," << y;
            }
        }
    }
    // At 400 % source pixel 1 covers destination pixels 4 to 7 exactly.
    QImage dst = Canvas(12, 1);
    // 3 -> 12 columns is a factor of 4, so destination x maps to source x / 4.
    StretchDib(src, Rect(0, 0, 3, 1), dst, Rect(0, 0, 12, 1));
    for (int x = 0; x < 12; ++x)
        EXPECT_EQ(dst.pixel(x, 0), Shown(src, x / 4, 0)) << x;
}

TEST(StretchDib, ReductionKeepsThinDarkLines)
{
    // One-pixel black lines on white, placed where nearest-pixel sampling does not look.
    struct Case
    {
        int bpp;
        int n;
        int lineX, lineY;
    };
    // Each line sits where the first pixel of a span does not; at 40 -> 10 spans start at 0, 4, 8,
    // so 5 and 9 are skipped, and at 40 -> 13 they start at 0, 3, 6, 9, 12, so 7 and 10 are
    // skipped.
    const Case cases[] = {{24, 10, 5, 9}, {32, 10, 5, 9},  {8, 10, 6, 39}, {1, 10, 5, 9},
                          {4, 20, 5, 9},  {16, 20, 1, 39}, {24, 13, 7, 10}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.bpp << " bpp, 40 -> " << c.n);
        const CDibImage src = WhiteWithLines(40, 40, c.lineX, c.lineY, c.bpp);
        QImage anded = Canvas(c.n, c.n), dropped = Canvas(c.n, c.n);
        StretchDib(src, Rect(0, 0, 40, 40), anded, Rect(0, 0, c.n, c.n), StretchMode::AndScans);
        StretchDib(src, Rect(0, 0, 40, 40), dropped, Rect(0, 0, c.n, c.n), StretchMode::ColorOnColor);
        // A destination pixel d holds a line when the line lies in its span [d * 40 / n, (d + 1) *
        // 40 / n); for n = 13 and d = 2 that is [6, 9), which holds 7.
        auto holds = [&](int d, int line) { return d * 40 / c.n <= line && line < (d + 1) * 40 / c.n; };
        for (int y = 0; y < c.n; ++y) {
            for (int x = 0; x < c.n; ++x) {
                const bool onLine = holds(x, c.lineX) || holds(y, c.lineY);
                ASSERT_EQ(anded.pixel(x, y), onLine ? qRgb(0, 0, 0) : qRgb(255, 255, 255)) << x << "," << y;
                // ColorOnColor reads only the first pixel of each span, which for these cases is
                // always white.
                ASSERT_EQ(dropped.pixel(x, y), qRgb(255, 255, 255)) << "nearest pixel misses the line";
            }
        }
    }
}

TEST(StretchDib, ReductionAndsTheColourValues)
{
    CDibImage src;
    ASSERT_TRUE(src.Create(2, 2, 24));
    src.SetPixelRGB(0, 0, 0xF0, 0xFF, 0x0F);
    src.SetPixelRGB(1, 0, 0x3C, 0xF0, 0xFF);
    src.SetPixelRGB(0, 1, 0xFF, 0x3F, 0xFF);
    src.SetPixelRGB(1, 1, 0xFF, 0xFF, 0x1E);
    QImage dst = Canvas(1, 1);
    StretchDib(src, Rect(0, 0, 2, 2), dst, Rect(0, 0, 1, 1));
    // With no mode argument the four pixels are ANDed per channel: red F0 & 3C & FF & FF = 30,
    // green FF & F0 & 3F & FF = 30, blue 0F & FF & FF & 1E = 0E.
    EXPECT_EQ(dst.pixel(0, 0), qRgb(0x30, 0x30, 0x0E));
    // Nearest takes the first pixel of each span.
    StretchDib(src, Rect(0, 0, 2, 2), dst, Rect(0, 0, 1, 1), StretchMode::ColorOnColor);
    // The first pixel of the 2 x 2 span is (0, 0), so its colour comes through unchanged.
    EXPECT_EQ(dst.pixel(0, 0), qRgb(0xF0, 0xFF, 0x0F));
}

TEST(StretchDib, UnevenReductionFoldsEachSourcePixelOnce)
{
    // 10 -> 4 columns: spans 0-1, 2-4, 5-6, 7-9 (floor(d * 10 / 4)).
    CDibImage src;
    ASSERT_TRUE(src.Create(10, 1, 24));
    for (int x = 0; x < 10; ++x)
        src.SetPixelRGB(x, 0, 255, 255, 255);
    // Span of each source column, from the span starts 0, 2, 5, 7 and end 10.
    const int spanOf[10] = {0, 0, 1, 1, 1, 2, 2, 3, 3, 3};
    for (int dark = 0; dark < 10; ++dark) {
        // A fresh clone per run, so exactly one pixel is dark and exactly one destination pixel
        // may turn black.
        CDibImage one = src.Clone();
        one.SetPixelRGB(dark, 0, 0, 0, 0);
        QImage dst = Canvas(4, 1);
        StretchDib(one, Rect(0, 0, 10, 1), dst, Rect(0, 0, 4, 1));
        for (int d = 0; d < 4; ++d)
            EXPECT_EQ(dst.pixel(d, 0), d == spanOf[dark] ? qRgb(0, 0, 0) : qRgb(255, 255, 255))
                << dark << " -> " << d;
    }
}

TEST(StretchDib, WritesOnlyInsideClipRectangleAndImage)
{
    const CDibImage src = Pattern(10, 10, 24);
    struct Case
    {
        Rect dst, clip;
        Rect written;
    };
    const Case cases[] = {
        {Rect(0, 0, 20, 20), Rect(3, 4, 9, 7), Rect(3, 4, 9, 7)},
        {Rect(5, 5, 25, 25), Rect(0, 0, 100, 100), Rect(5, 5, 16, 16)}, // cut by the 16 x 16 canvas
        {Rect(-6, -4, 14, 16), Rect(0, 0, 16, 16), Rect(0, 0, 14, 16)}, // starts left of the canvas
        {Rect(0, 0, 20, 20), Rect(30, 30, 40, 40), Rect()},             // clip outside
    };
    for (const Case &c : cases) {
        QImage dst = Canvas(16, 16);
        // These destinations are larger than the source, so even AndScans copies single pixels;
        // only the clip rectangle and the canvas edge limit what is written.
        StretchDib(src, Rect(0, 0, 10, 10), dst, c.dst, c.clip, StretchMode::AndScans);
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 16; ++x) {
                const bool in = c.written.PtInRect(Point(x, y));
                // Expected pixel by floor mapping from the unclipped destination; for the third
                // case x = 0 lies 6 pixels into a 20-wide rectangle, giving source column 6 * 10 /
                // 20 = 3.
                const QRgb expect = in ? Shown(src, (x - c.dst.left) * 10 / c.dst.Width(),
                                               (y - c.dst.top) * 10 / c.dst.Height())
                                       : kUntouched;
                ASSERT_EQ(dst.pixel(x, y), expect) << x << "," << y;
            }
        }
    }
}

TEST(StretchDib, SourceBeyondThePictureLeavesDestinationAlone)
{
    // A view asks for up to two magnified pixels past the picture's edge.
    const CDibImage src = Pattern(5, 4, 8);
    QImage dst = Canvas(40, 40);
    // Five source columns 3 to 7 over 40 pixels; the picture has only columns 3 and 4 and rows 2
    // and 3 in range, so x and y from 16 on stay untouched.
    StretchDib(src, Rect(3, 2, 8, 7), dst, Rect(0, 0, 40, 40)); // 800 %
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 40; ++x) {
            const int sx = 3 + x / 8, sy = 2 + y / 8;
            if (sx < 5 && sy < 4)
                ASSERT_EQ(dst.pixel(x, y), Shown(src, sx, sy));
            else
                ASSERT_EQ(dst.pixel(x, y), kUntouched) << x << "," << y;
        }
    }
    // Negative source origin: only the part that lies in the picture is drawn.
    QImage dst2 = Canvas(10, 10);
    // Five source pixels over ten is a factor of 2; destination 3 maps to source -1 and stays
    // untouched, destination 4 maps to 0 and destination 9 maps to 2.
    StretchDib(src, Rect(-2, -2, 3, 3), dst2, Rect(0, 0, 10, 10));
    EXPECT_EQ(dst2.pixel(3, 3), kUntouched);
    EXPECT_EQ(dst2.pixel(4, 4), Shown(src, 0, 0));
    EXPECT_EQ(dst2.pixel(9, 9), Shown(src, 2, 2));
}

TEST(StretchDib, AlphaCopiedOnlyIntoArgb)
{
    CDibImage src;
    ASSERT_TRUE(src.Create(2, 1, 32));
    src.SetHasAlpha(true);
    src.SetPixelRGB(0, 0, 10, 20, 30);
    // Sets the fourth byte of pixel 0, which the ARGB check below reads back as alpha 0x40.
    src.WritableBits().Row(0)[3] = 0x40;
    QImage argb = Canvas(2, 1, QImage::Format_ARGB32);
    StretchDib(src, Rect(0, 0, 2, 1), argb, Rect(0, 0, 2, 1));
    EXPECT_EQ(argb.pixel(0, 0), qRgba(10, 20, 30, 0x40));
    QImage rgb = Canvas(2, 1);
    StretchDib(src, Rect(0, 0, 2, 1), rgb, Rect(0, 0, 2, 1));
    EXPECT_EQ(rgb.pixel(0, 0), qRgb(10, 20, 30));
    // A source without alpha must give an opaque pixel even in an ARGB destination that held alpha
    // before.
    const CDibImage opaque = Pattern(2, 1, 24);
    StretchDib(opaque, Rect(0, 0, 2, 1), argb, Rect(0, 0, 2, 1));
    EXPECT_EQ(qAlpha(argb.pixel(1, 0)), 255);
}

TEST(StretchDib, DegenerateCallsDrawNothing)
{
    const CDibImage src = Pattern(4, 4, 24);
    QImage dst = Canvas(8, 8);
    const QImage before = dst;
    // Zero-width source; the following calls use a negative-height destination, an inverted
    // source, a source wholly outside the 4 x 4 picture and an empty image.
    StretchDib(src, Rect(0, 0, 0, 4), dst, Rect(0, 0, 8, 8));
    StretchDib(src, Rect(0, 0, 4, 4), dst, Rect(0, 0, 8, -8));
    StretchDib(src, Rect(4, 4, 0, 0), dst, Rect(0, 0, 8, 8));
    StretchDib(src, Rect(10, 10, 14, 14), dst, Rect(0, 0, 8, 8));
    StretchDib(CDibImage(), Rect(0, 0, 4, 4), dst, Rect(0, 0, 8, 8));
    EXPECT_EQ(dst, before);
    // An RGB888 destination is left as it was by this call.
    QImage other(8, 8, QImage::Format_RGB888);
    other.fill(Qt::blue);
    const QImage otherBefore = other;
    StretchDib(src, Rect(0, 0, 4, 4), other, Rect(0, 0, 8, 8));
    EXPECT_EQ(other, otherBefore);
    QImage null;
    // A null destination must be accepted without drawing.
    StretchDib(src, Rect(0, 0, 4, 4), null, Rect(0, 0, 8, 8)); // no crash
}

TEST(StretchDib, LargeReductionMatchesPixelByPixelFold)
{
    // Just past the size that is shared out: four threads draw the same as one, and as a plain fold
    // of the colours.
    for (int bpp : {8, 16, 24, 32}) {
        SCOPED_TRACE(bpp);
        const CDibImage src = Noise(4100, 4000, bpp);
        const Rect s(0, 0, 4100, 4000), d(0, 0, 187, 151);
        QImage shared = Canvas(187, 151), alone = Canvas(187, 151);
        {
            // Four threads for this scope; the reduction must be shared with at least one helper.
            ThreadCount four(4);
            EXPECT_TRUE(DrawnPartlyElsewhere([&] { StretchDib(src, s, shared, d); }));
        }
        {
            ThreadCount one(1);
            // With one thread no band may be counted as drawn off the calling thread.
            const uint64_t before = StretchBandsOffThread();
            StretchDib(src, s, alone, d);
            EXPECT_EQ(StretchBandsOffThread(), before);
        }
        EXPECT_EQ(shared, alone);
        for (int y = 0; y < 151; ++y) {
            // Reference fold: each destination row ANDs source rows [y0, y1), with at least one
            // row; y = 0 covers rows 0 to 25, since 4000 / 151 = 26.
            const int y0 = y * 4000 / 151, y1 = std::max(y0 + 1, (y + 1) * 4000 / 151);
            for (int x = 0; x < 187; ++x) {
                const int x0 = x * 4100 / 187, x1 = std::max(x0 + 1, (x + 1) * 4100 / 187);
                QRgb v = 0xFFFFFFFF;
                for (int sy = y0; sy < y1; ++sy)
                    for (int sx = x0; sx < x1; ++sx)
                        v &= Shown(src, sx, sy);
                ASSERT_EQ(shared.pixel(x, y), v) << x << "," << y;
            }
        }
    }
}

TEST(StretchDib, ARowThatCannotBeHadLeavesTheWorkToFewerThreadsOrFailsCleanly)
{
    // Each thread folds into a row of its own (4100 columns of 3 bytes and 4 spare), all taken
    // on the calling thread before any is drawn. Without a helper's row the picture is drawn by
    // the threads that have one; without the calling thread's own the paint fails as a whole
    // with bad_alloc and draws nothing.
    const CDibImage src = Noise(4100, 4000, 24);
    const Rect s(0, 0, 4100, 4000), d(0, 0, 187, 151);
    // 4100 * 3 + 4 = 12304 bytes, the size each thread's fold row is allocated with.
    constexpr size_t kRow = 4100 * 3 + 4;
    ThreadCount four(4);
    QImage expected = Canvas(187, 151);
    StretchDib(src, s, expected, d);

    for (int helpersWithRows : {0, 1, 2}) {
        SCOPED_TRACE(helpersWithRows);
        QImage dst = Canvas(187, 151);
        const uint64_t before = StretchBandsOffThread();
        // Going by the cases here, 1 + helpersWithRows allocations of kRow succeed before one
        // fails: the calling thread's row plus that many helpers'.
        FailAllocation(kRow, 1 + helpersWithRows);
        StretchDib(src, s, dst, d);
        // The armed failure must have been hit during the draw, not left over for later
        // allocations.
        EXPECT_FALSE(AllocationFailurePending());
        EXPECT_EQ(dst, expected);
        // With no helper row the calling thread draws everything itself, so the off-thread counter
        // must not move.
        if (helpersWithRows == 0) {
            EXPECT_EQ(StretchBandsOffThread(), before) << "the calling thread alone";
        }
    }

    QImage dst = Canvas(187, 151);
    FailAllocation(kRow, 0);
    // With zero successes the calling thread's own row fails and the paint throws.
    EXPECT_THROW(StretchDib(src, s, dst, d), std::bad_alloc);
    EXPECT_FALSE(AllocationFailurePending());
    // A failed paint leaves the destination exactly as filled.
    EXPECT_EQ(dst, Canvas(187, 151));
}

TEST(StretchDib, LargeReductionMatchesPixelByPixelAnd)
{
    // Big enough that the rows are shared out; uneven ratios and a clip that cuts the middle.
    std::mt19937 rng(7);
    struct Case
    {
        int bpp;
        Rect src, dst, clip;
    };
    // Second case uses an offset source, uneven ratios and a clip that removes the top 100 and
    // bottom rows.
    const Case cases[] = {
        {24, Rect(0, 0, 6000, 3000), Rect(0, 0, 1500, 750), Rect(0, 0, 1500, 750)},
        {24, Rect(3, 5, 5999, 2997), Rect(1, 2, 1400, 733), Rect(0, 100, 1400, 600)},
        {32, Rect(0, 0, 6000, 3000), Rect(0, 0, 3000, 1500), Rect(0, 0, 3000, 1500)},
        {8, Rect(0, 0, 6000, 3000), Rect(0, 0, 1211, 697), Rect(0, 0, 1211, 697)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.bpp << " bpp");
        CDibImage src;
        ASSERT_TRUE(src.Create(6000, 3000, c.bpp));
        if (c.bpp == 8) {
            RGBQUAD t[256];
            for (int i = 0; i < 256; ++i)
                t[i] =
                    RGBQUAD{uint8_t(~(1 << (i % 8))), uint8_t(~(1 << (i / 8 % 8))), uint8_t(255 - i % 3), 0};
            src.SetColorTable(0, 256, t);
        }
        // Mostly set bits, so that an AND of many pixels still tells them apart.
        for (int y = 0; y < src.GetHeight(); ++y) {
            uint8_t *row = src.WritableBits().Row(y);
            const size_t n = size_t(src.GetWidth()) * size_t(c.bpp / 8);
            for (size_t i = 0; i < n; ++i)
                row[i] = c.bpp == 8 ? uint8_t(rng()) : uint8_t(~(1u << (rng() % 8)) | (rng() % 4 ? 0 : 0xFF));
        }
        // The canvas reaches two pixels past the destination so untouched pixels beyond its right
        // and bottom edges are checked too.
        QImage dst = Canvas(c.dst.right + 2, c.dst.bottom + 2);
        StretchDib(src, c.src, dst, c.dst, c.clip, StretchMode::AndScans);
        const int sw = c.src.Width(), sh = c.src.Height(), dw = c.dst.Width(), dh = c.dst.Height();
        for (int y = 0; y < dst.height(); ++y) {
            for (int x = 0; x < dst.width(); ++x) {
                if (!c.dst.PtInRect(Point(x, y)) || !c.clip.PtInRect(Point(x, y))) {
                    ASSERT_EQ(dst.pixel(x, y), kUntouched) << x << "," << y;
                    continue;
                }
                const int dx = x - c.dst.left, dy = y - c.dst.top;
                // Span of source columns for this destination column; in the second case dx = 0
                // gives x0 = 3 and x1 = 3 + 5996 / 1399 = 7.
                const int x0 = c.src.left + dx * sw / dw, x1 = c.src.left + (dx + 1) * sw / dw;
                const int y0 = c.src.top + dy * sh / dh, y1 = c.src.top + (dy + 1) * sh / dh;
                // All 24 colour bits set, so the first AND yields the first pixel unchanged.
                COLORREF v = 0xFFFFFF;
                // std::max keeps at least one source row and column when a span would be empty.
                for (int sy = y0; sy < std::max(y1, y0 + 1); ++sy)
                    for (int sx = x0; sx < std::max(x1, x0 + 1); ++sx)
                        v &= src.GetPixel(sx, sy);
                ASSERT_EQ(dst.pixel(x, y), qRgb(int(v & 0xFF), int(v >> 8 & 0xFF), int(v >> 16 & 0xFF)))
                    << x << "," << y;
            }
        }
    }
}
