/*
 * Tests the line intersection and the two picture rectifications, the four-point mapping and the
 * affine deskew, mostly by comparing them with FourPointByPixel and AffineByPixel, the plain
 * per-pixel forms written here. A rectification takes a source view, a target view of the same
 * size and depth, the points, and optionally a progress callback and a poll. It returns a
 * RectifyPass that holds the rows written and whether the poll stopped the pass. Under ThreadCount
 * 1 and 4 the results must match the plain forms byte for byte. ColorAt, FirstDifferentRow and
 * whole-memory comparisons read the results back.
 */
#include "core/pictures/DibPixel.h"
#include "core/pictures/Rectify.h"
#include "core/pictures/RowTeam.h"
#include "support/ThreadCount.h"

#include "raw_bitmap.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>

namespace {

// Colour of a pixel as blue, green, red.
struct Bgr
{
    int b, g, r;
    friend bool operator==(const Bgr &, const Bgr &) = default;
};
std::ostream &operator<<(std::ostream &os, const Bgr &c)
{
    return os << "(" << c.b << "," << c.g << "," << c.r << ")";
}

// At 24 and 32 bits the first three bytes of the pixel are the colour. At 1, 4 and 8 bits the
// pixel is an index into the colour table, with the leftmost pixel in the high bits. At 1 bit, x =
// 10 is bit 5 of byte 1; at 4 bits, x = 3 is the low nibble of byte 1.
Bgr ColorAt(const RawBitmap &img, int x, int y)
{
    const uint8_t *row = img.Row(y);
    if (img.bpp >= 24) {
        const uint8_t *p = row + x * (img.bpp / 8);
        return {p[0], p[1], p[2]};
    }
    const unsigned index = img.bpp == 1   ? (row[x / 8] >> (7 - x % 8)) & 1
                           : img.bpp == 4 ? (x % 2 ? row[x / 2] & 15 : row[x / 2] >> 4)
                                          : row[x];
    const RGBQUAD &q = img.colors[index];
    return {q.rgbBlue, q.rgbGreen, q.rgbRed};
}

const Bgr kWhite{255, 255, 255};

// A 24-bit picture whose pixel (x, y) is (x, y, x ^ y) in its low bits.
RawBitmap Coordinates(int w, int h)
{
    // Each channel keeps only its low 8 bits, so x = 300 is stored as 44, which matches
    // CoordinateColor's & 255.
    RawBitmap img(w, h, 24);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            uint8_t *p = img.Row(y) + 3 * x;
            p[0] = uint8_t(x);
            p[1] = uint8_t(y);
            p[2] = uint8_t(x ^ y);
        }
    }
    return img;
}

Bgr CoordinateColor(int x, int y)
{
    return {x & 255, y & 255, (x ^ y) & 255};
}

// The four-point mapping written the plain way: every pixel intersects its two lines.
// Colours at 24 and 32 bits (the fourth byte kept).
void FourPointByPixel(const RawBitmap &src, RawBitmap &dst, const Point c[4])
{
    const int w = src.width, h = src.height, bytes = src.bpp / 8;
    // The border is a twelfth of the shorter side. For 100 × 80, d = min(8, 6) = 6, which leaves
    // an inner 88 × 68 area for the quadrilateral; for 10 × 10, d = 0.
    const int d = std::min(w / 12, h / 12), iw = w - 2 * d, ih = h - 2 * d;
    // A null source means white. Only three bytes are written, so at 32 bits the target's fourth
    // byte stays as it was.
    auto put = [&](int x, int y, const uint8_t *from) {
        uint8_t *p = dst.Row(y) + x * bytes;
        static const uint8_t white[3] = {255, 255, 255};
        if (!from)
            from = white;
        p[0] = from[0];
        p[1] = from[1];
        p[2] = from[2];
    };
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            if (y < d || y >= h - d || x < d || x >= w - d)
                put(x, y, nullptr);
        }
    }
    // The corners run left top, right top, right bottom, left bottom.
    const Point lt = c[0], rt = c[1], rb = c[2], lb = c[3];
    // For inner row j, l and r lie j/ih of the way down the left and right edges; for inner column
    // i, t and b lie i/iw of the way along the top and bottom edges, and each offset is truncated
    // by int(). The pixel is taken from where line t–b meets line l–r. For (50, 40) at 100 × 80, i
    // = 44 and j = 34 give l = (12, 40), r = (87, 40), t = (49, 10) and b = (49, 70), so the pixel
    // comes from (49, 40).
    for (int j = 0; j < ih; ++j) {
        const Point l(lt.x + int(j * (double(lb.x - lt.x) / ih)), lt.y + int(j * (double(lb.y - lt.y) / ih)));
        const Point r(rt.x + int(j * (double(rb.x - rt.x) / ih)), rt.y + int(j * (double(rb.y - rt.y) / ih)));
        for (int i = 0; i < iw; ++i) {
            const Point t(lt.x + int(i * (double(rt.x - lt.x) / iw)),
                          lt.y + int(i * (double(rt.y - lt.y) / iw)));
            const Point b(lb.x + int(i * (double(rb.x - lb.x) / iw)),
                          lb.y + int(i * (double(rb.y - lb.y) / iw)));
            Point p;
            // The pixel is white where the lines don't meet, or where they meet outside the
            // source.
            if (IntersectLines(t.x, t.y, b.x, b.y, l.x, l.y, r.x, r.y, &p) && p.x >= 0 && p.x < w &&
                p.y >= 0 && p.y < h)
                put(d + i, d + j, src.Row(p.y) + p.x * bytes);
            else
                put(d + i, d + j, nullptr);
        }
    }
}

// The affine deskew written the plain way, through the pixel accessors.
void AffineByPixel(const RawBitmap &src, RawBitmap &dst, const Point a[4])
{
    // The points are the Y-axis point, the origin, the X-axis point and the centre.
    const Point yAxis = a[0], o = a[1], xAxis = a[2], c = a[3];
    // For a vertical direction the angle is a rounded quarter turn, signed like dy; otherwise atan
    // gives it.
    auto angle = [](int dx, int dy) {
        return dx != 0 ? std::atan(double(dy) / dx) : dy >= 0 ? 1.570796326794895 : -1.570796326794895;
    };
    const double a1 = -angle(xAxis.x - o.x, xAxis.y - o.y);
    double a2 = -angle(o.x - yAxis.x, o.y - yAxis.y);
    // An angle above zero is moved down by a rounded half turn, so a2 is never positive.
    if (a2 > 0)
        a2 = a2 - 3.14159265358979;
    const double c1 = std::cos(a1), s1 = std::sin(a1), c2 = std::cos(a2), s2 = std::sin(a2);
    RawBitmap &out = dst;
    // Each target pixel (i, j) comes from the centre plus its offset (u, v), turned by the two
    // angles and truncated toward zero by int(). With the default points, a1 = 0 and a2 is minus
    // the rounded quarter turn, whose cosine is tiny and positive. So u = 10, v = −10 gives 10
    // less a sliver, which truncates to 9: that is the one-column shift the tests expect.
    for (int j = 0; j < src.height; ++j) {
        const int v = j - c.y;
        for (int i = 0; i < src.width; ++i) {
            const int u = i - c.x;
            const int sx = c.x + int(u * c1 + v * c2);
            const int sy = c.y + int(-u * s1 - v * s2);
            // value and mask start at zero, so a source point outside the picture writes zero.
            uint8_t value[4] = {}, mask[4] = {};
            if (sx >= 0 && sx < src.width && sy >= 0 && sy < src.height)
                GetDibPixel(src.Pitch(), sx, sy, src.bpp, src.Bits(), value, mask);
            SetDibPixel(out.Pitch(), i, j, value, mask, out.bpp, out.Bits());
        }
    }
}

// Compares the tables entry by entry, reserved byte included; tables of different lengths count as
// different.
bool SameTable(const RawBitmap &a, const RawBitmap &b)
{
    return std::equal(a.colors.begin(), a.colors.end(), b.colors.begin(), b.colors.end(),
                      [](const RGBQUAD &p, const RGBQUAD &q) {
                          return p.rgbBlue == q.rgbBlue && p.rgbGreen == q.rgbGreen && p.rgbRed == q.rgbRed &&
                                 p.rgbReserved == q.rgbReserved;
                      });
}

int FirstDifferentRow(const RawBitmap &a, const RawBitmap &b)
{
    // Only the bytes that hold pixels are compared, rounded up to a whole byte: 99 pixels at 4
    // bits make 50 bytes. Row padding is left to the whole-memory checks.
    const size_t bytes = size_t((a.width * a.bpp + 7) / 8);
    for (int y = 0; y < a.height; ++y) {
        if (!std::equal(a.Row(y), a.Row(y) + bytes, b.Row(y)))
            return y;
    }
    return -1;
}

// Whether the pass wrote every row.
bool Completed(const Result<RectifyPass> &r)
{
    // A failed Result and a pass stopped by the poll both count as not completed.
    return r && !r->stopped;
}

} // namespace

// The cases fix these quirks: lines whose slopes share an integer part count as parallel even when
// they cross; the point is truncated toward zero and saturates at the int range; a miss sets the
// point to (0, 0).
TEST(IntersectLines, ExamplesAndQuirks)
{
    struct Case
    {
        int x1, y1, x2, y2, x3, y3, x4, y4;
        bool met;
        Point p;
    } cases[] = {
        {0, 0, 10, 10, 0, 10, 10, 0, true, {5, 5}},
        {0, 0, 1, 5, 0, 10, 10, 9, true, {1, 9}},
        {2, 0, 2, 9, 0, 3, 10, 8, true, {2, 4}},     // first line vertical
        {0, 3, 10, 8, 4, 0, 4, 9, true, {4, 5}},     // second line vertical
        {0, 0, 10, 5, 0, 10, 10, 2, false, {0, 0}},  // slopes 0.5 and -0.8: both integer part 0
        {1, 0, 1, 9, 5, 0, 5, 9, false, {0, 0}},     // two vertical lines
        {0, 0, 10, 25, 0, 5, 10, 34, false, {0, 0}}, // slopes 2.5 and 2.9 cross, but count as parallel
        {0, 0, 10, 20, 0, 30, 10, 5, true, {6, 13}},
        {0, 0, 4, -4, 0, -9, 2, -1, true, {1, -1}}, // (1.8, -1.8) truncated toward zero
        // Nearly parallel: the point lies far beyond the int range and saturates.
        {0, 0, 1, 1, 0, -2000000000, 2000000000, -1, true, {INT_MIN, INT_MIN}},
    };
    for (const Case &c : cases) {
        // Starting from (7, 7) shows that a miss still writes the point.
        Point p(7, 7);
        EXPECT_EQ(IntersectLines(c.x1, c.y1, c.x2, c.y2, c.x3, c.y3, c.x4, c.y4, &p), c.met)
            << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2 << " with " << c.x3 << "," << c.y3;
        EXPECT_EQ(p, c.p) << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2 << " with " << c.x3 << ","
                          << c.y3 << " gives " << p.x << "," << p.y;
    }
}

TEST(FourPoint, DefaultCornersOfA100By80Picture)
{
    const RawBitmap src = Coordinates(100, 80);
    RawBitmap dst(100, 80, 24);
    const Point corners[4] = {{12, 10}, {87, 10}, {87, 70}, {12, 70}};
    std::vector<int> reports;
    // Progress must start at 0, rise strictly and stay below 100.
    const Result<RectifyPass> r =
        TransformFourPoint(src.ConstView(), dst.View(), corners, [&](int p) { reports.push_back(p); });
    ASSERT_TRUE(Completed(r));
    EXPECT_EQ(r->rows, 80);
    for (int y = 0; y < 80; ++y) {
        for (int x = 0; x < 100; ++x) {
            // With d = 6, the white border is six pixels wide on every side.
            if (y < 6 || y >= 74 || x < 6 || x >= 94) {
                EXPECT_EQ(ColorAt(dst, x, y), kWhite) << x << "," << y;
            }
        }
    }
    struct Sample
    {
        Point at, from;
    } samples[] = {{{6, 6}, {12, 10}}, {{50, 40}, {49, 40}}, {{93, 73}, {86, 69}}, {{93, 6}, {86, 10}}};
    // (93, 73) is inner pixel (87, 67). t.x = 12 + int(87 × 75 / 88) = 86 and l.y = 10 + int(67 ×
    // 60 / 68) = 69, so it comes from (86, 69).
    for (const Sample &s : samples)
        EXPECT_EQ(ColorAt(dst, s.at.x, s.at.y), CoordinateColor(s.from.x, s.from.y))
            << s.at.x << "," << s.at.y;
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.front(), 0);
    for (size_t i = 1; i < reports.size(); ++i)
        EXPECT_GT(reports[i], reports[i - 1]);
    EXPECT_LT(reports.back(), 100);
}

TEST(FourPoint, SmallPictureHasNoBorder)
{
    const RawBitmap src = Coordinates(10, 10);
    RawBitmap dst(10, 10, 24);
    const Point corners[4] = {{0, 0}, {9, 0}, {9, 9}, {0, 9}};
    ASSERT_TRUE(Completed(TransformFourPoint(src.ConstView(), dst.View(), corners)));
    // iw = ih = 10 and the step is 0.9: inner pixel 9 comes from 8.
    EXPECT_EQ(ColorAt(dst, 0, 0), CoordinateColor(0, 0));
    EXPECT_EQ(ColorAt(dst, 9, 9), CoordinateColor(8, 8));
    // 5 × 0.9 = 4.5 and 2 × 0.9 = 1.8 truncate to 4 and 1.
    EXPECT_EQ(ColorAt(dst, 5, 2), CoordinateColor(4, 1));
}

TEST(FourPoint, HoistedAndThreadedFormIsBitIdenticalToThePlainOne)
{
    // A fixed seed keeps the random corners the same on every run.
    std::mt19937 rng(2024);
    const int w = 1000, h = 700;
    RawBitmap src(w, h, 24);
    src.Randomize(5);
    auto random = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    std::vector<std::array<Point, 4>> quads = {
        {{{120, 90}, {870, 90}, {870, 610}, {120, 610}}},   // upright: every column line is vertical
        {{{500, 350}, {500, 350}, {500, 350}, {500, 350}}}, // one point: nothing meets
        {{{0, 0}, {999, 40}, {960, 699}, {30, 650}}},
        {{{-400, -300}, {1500, -100}, {1300, 1200}, {-200, 900}}}, // mostly outside the picture
        {{{300, 0}, {999, 300}, {700, 699}, {0, 400}}},            // turned by 45 degrees
        {{{100, 100}, {900, 130}, {880, 160}, {120, 140}}},        // flat: many slopes below 1
    };
    for (int k = 0; k < 6; ++k) {
        quads.push_back({{{random(-200, 600), random(-200, 400)},
                          {random(400, 1200), random(-200, 400)},
                          {random(400, 1200), random(300, 900)},
                          {random(-200, 600), random(300, 900)}}});
    }
    // The result must not depend on the thread count.
    for (int threads : {1, 4}) {
        ThreadCount count(threads);
        for (const auto &q : quads) {
            RawBitmap want(w, h, 24), got(w, h, 24);
            want.Randomize(9);
            // Both targets start from the same random bytes, so the final whole-memory check also
            // shows that the pass changes no byte the plain form leaves alone.
            got.mem = want.mem;
            FourPointByPixel(src, want, q.data());
            ASSERT_TRUE(Completed(TransformFourPoint(src.ConstView(), got.View(), q.data())));
            EXPECT_EQ(FirstDifferentRow(got, want), -1)
                << threads << " threads, corners " << q[0].x << "," << q[0].y << " " << q[1].x << ","
                << q[1].y << " " << q[2].x << "," << q[2].y << " " << q[3].x << "," << q[3].y;
            EXPECT_TRUE(got.mem == want.mem) << "row padding";
        }
    }
}

TEST(FourPoint, IndexedAndSixteenBitTargetsTakeColours)
{
    // Source and target share size and depth but not their tables: every written pixel
    // takes the target table's nearest entry (the first of equals) to the source colour.
    const int w = 60, h = 48;
    const Point corners[4] = {{3, 2}, {57, 8}, {50, 45}, {6, 40}};
    for (int bpp : {1, 4, 8, 16, 32}) {
        RawBitmap src(w, h, bpp), dst(w, h, bpp);
        src.Randomize(uint32_t(bpp));
        dst.Randomize(uint32_t(bpp + 100));
        if (bpp <= 8) {
            for (size_t i = 0; i < dst.colors.size(); ++i) {
                // A grey ramp from 0 to 255: with 16 entries the step is 17, and with 2 entries
                // the table is black and white.
                const uint8_t g = uint8_t(i * 255 / (dst.colors.size() - 1));
                dst.colors[i] = RGBQUAD{g, g, g, 0};
            }
        }
        const RawBitmap before = dst;
        // What the colours come to: the same mapping over a 24-bit copy of the source.
        RawBitmap src24(w, h, 24), want24(w, h, 24);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                Bgr c;
                if (bpp == 16) {
                    const unsigned v = src.Row(y)[2 * x] | src.Row(y)[2 * x + 1] << 8;
                    // A 16-bit pixel holds three 5-bit fields with blue lowest. A field f widens
                    // to (f << 3) | (f >> 2), so 31 gives 255 and 1 gives 8.
                    auto expand = [](unsigned f) { return int((f << 3) | (f >> 2)); };
                    c = {expand(v & 31), expand((v >> 5) & 31), expand((v >> 10) & 31)};
                } else {
                    c = ColorAt(src, x, y);
                }
                uint8_t *p = src24.Row(y) + 3 * x;
                p[0] = uint8_t(c.b);
                p[1] = uint8_t(c.g);
                p[2] = uint8_t(c.r);
            }
        }
        // The expected colours come from the plain form at 24 bits, white border included.
        FourPointByPixel(src24, want24, corners);
        ASSERT_TRUE(Completed(TransformFourPoint(src.ConstView(), dst.View(), corners)));
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const Bgr want = ColorAt(want24, x, y);
                if (bpp <= 8) {
                    int best = 0, bestDist = INT_MAX;
                    for (size_t i = 0; i < dst.colors.size(); ++i) {
                        const RGBQUAD &q = dst.colors[i];
                        const int dist = (q.rgbBlue - want.b) * (q.rgbBlue - want.b) +
                                         (q.rgbGreen - want.g) * (q.rgbGreen - want.g) +
                                         (q.rgbRed - want.r) * (q.rgbRed - want.r);
                        // The strict less-than keeps the first of equally near entries.
                        if (dist < bestDist) {
                            bestDist = dist;
                            best = int(i);
                        }
                    }
                    const RGBQUAD &q = dst.colors[size_t(best)];
                    ASSERT_EQ(ColorAt(dst, x, y), (Bgr{q.rgbBlue, q.rgbGreen, q.rgbRed}))
                        << bpp << ": " << x << "," << y;
                } else if (bpp == 16) {
                    const unsigned v = dst.Row(y)[2 * x] | dst.Row(y)[2 * x + 1] << 8;
                    // A 16-bit target keeps the top five bits of each channel, so 255 packs as 31
                    // and 8 packs as 1.
                    const unsigned packed =
                        unsigned(want.r >> 3) << 10 | unsigned(want.g >> 3) << 5 | unsigned(want.b >> 3);
                    ASSERT_EQ(v, packed) << x << "," << y;
                } else {
                    ASSERT_EQ(ColorAt(dst, x, y), want) << x << "," << y;
                    ASSERT_EQ(dst.Row(y)[4 * x + 3], before.Row(y)[4 * x + 3])
                        << "fourth byte at " << x << "," << y;
                }
            }
        }
        EXPECT_TRUE(SameTable(dst, before)) << "the target keeps its table";
    }
}

TEST(FourPoint, CornersFarOutsideTheIntRangeStayDefined)
{
    const RawBitmap src = Coordinates(64, 48);
    RawBitmap dst(64, 48, 24);
    const Point corners[4] = {
        {INT_MIN, INT_MIN}, {INT_MAX, INT_MIN + 5}, {INT_MAX, INT_MAX}, {INT_MIN + 3, INT_MAX}};
    EXPECT_TRUE(Completed(TransformFourPoint(src.ConstView(), dst.View(), corners)));
    // Here d = min(5, 4) = 4, so (0, 0) lies in the border and stays white whatever the corners
    // are.
    EXPECT_EQ(ColorAt(dst, 0, 0), kWhite);
}

TEST(Rectify, RefusesPicturesThatDoNotMatch)
{
    const RawBitmap src = Coordinates(20, 10);
    const Point pts[4] = {{2, 1}, {2, 8}, {17, 8}, {10, 5}};
    struct Case
    {
        int w, h, bpp;
    } cases[] = {{21, 10, 24}, {20, 9, 24}, {20, 10, 32}};
    // In each case one of width, height and depth differs from the 20 × 10, 24-bit source.
    for (const Case &c : cases) {
        RawBitmap dst(c.w, c.h, c.bpp);
        for (const Result<RectifyPass> &r : {TransformFourPoint(src.ConstView(), dst.View(), pts),
                                             TransformAffine(src.ConstView(), dst.View(), pts)}) {
            ASSERT_FALSE(r);
            EXPECT_EQ(r.error().kind, ErrorKind::NotSupported);
        }
        // The target is still all zero, as it was made: a refused pass writes nothing.
        EXPECT_EQ(dst.mem, std::vector<uint8_t>(dst.mem.size(), 0));
    }
}

TEST(Affine, DefaultPointsShiftOneColumnWhereTheTinyCosineTips)
{
    const RawBitmap src = Coordinates(100, 80);
    // The intake's points; then the Y-axis point straight below the origin, whose angle
    // comes out the same through the rounded constants.
    const Point sets[2][4] = {{{12, 10}, {12, 70}, {87, 70}, {50, 40}},
                              {{12, 79}, {12, 10}, {87, 10}, {50, 40}}};
    // In the second set, o − yAxis = (0, −69) gives a2 above zero. The half-turn shift brings it
    // to the same value as in the first set.
    for (const auto &points : sets) {
        RawBitmap dst(100, 80, 24);
        const Result<RectifyPass> r = TransformAffine(src.ConstView(), dst.View(), points);
        ASSERT_TRUE(Completed(r));
        EXPECT_EQ(r->rows, 80);
        struct Sample
        {
            Point at, from;
        } samples[] = {
            {{60, 50}, {60, 50}}, // u > 0, v > 0: exact
            {{60, 30}, {59, 30}}, // u > 0, v < 0: one column left
            {{40, 50}, {41, 50}}, // u < 0, v > 0: one column right
            {{40, 30}, {40, 30}}, {{50, 10}, {50, 10}}, {{0, 79}, {1, 79}},
            {{99, 0}, {98, 0}},   {{0, 0}, {0, 0}},
        };
        // (0, 79) has u = −50 and v = 39, which gives −50 plus a sliver; that truncates toward
        // zero to −49, source column 1. (99, 0) has u = 49 and v = −40, which gives column 98.
        for (const Sample &s : samples)
            EXPECT_EQ(ColorAt(dst, s.at.x, s.at.y), CoordinateColor(s.from.x, s.from.y))
                << s.at.x << "," << s.at.y << " with the Y-axis point at " << points[0].y;
    }
}

TEST(Affine, QuarterTurnAndOutsidePixelsGoBlack)
{
    // The X axis points straight down and the Y axis to the left: source column 40 becomes
    // row 30, and what comes from outside the picture is zero.
    const RawBitmap src = Coordinates(100, 80);
    RawBitmap dst(100, 80, 24);
    // The random bytes show that pixels from outside the picture are written as zero, not skipped.
    dst.Randomize(1);
    // o − yAxis = (−50, 0) gives a2 = 0, and the vertical X axis gives a1 as minus the rounded
    // quarter turn. So sx = 40 + v and sy = 30 + u on the two lines checked.
    const Point points[4] = {{90, 30}, {40, 30}, {40, 70}, {40, 30}};
    ASSERT_TRUE(Completed(TransformAffine(src.ConstView(), dst.View(), points)));
    for (int i = 0; i < 100; ++i) {
        const int sy = 30 + (i - 40);
        const Bgr want = sy >= 0 && sy < 80 ? CoordinateColor(40, sy) : Bgr{0, 0, 0};
        EXPECT_EQ(ColorAt(dst, i, 30), want) << i;
    }
    for (int j = 0; j < 80; ++j) {
        const int sx = 40 + (j - 30);
        const Bgr want = sx >= 0 && sx < 100 ? CoordinateColor(sx, 30) : Bgr{0, 0, 0};
        EXPECT_EQ(ColorAt(dst, 40, j), want) << j;
    }
}

TEST(Affine, EveryDepthMatchesThePixelAccessors)
{
    struct Points
    {
        Point p[4];
    } sets[] = {
        {{{12, 10}, {12, 70}, {87, 70}, {50, 40}}},  // defaults
        {{{30, 0}, {20, 60}, {80, 50}, {45, 35}}},   // rotated and sheared
        {{{25, 75}, {10, 10}, {10, -40}, {60, 20}}}, // upright axes the other way round
        {{{50, 5}, {47, 70}, {95, 62}, {0, 79}}},    // centre in a corner
        // Centre far away: the tiny cosine tips every column by one.
        {{{12, 10}, {12, 70}, {87, 70}, {2000000000, -2000000000}}},
    };
    for (int bpp : {1, 4, 8, 16, 24, 32}) {
        for (const Points &s : sets) {
            // 99 columns make 1-bit and 4-bit rows end partway through a byte.
            RawBitmap src(99, 80, bpp), want(99, 80, bpp);
            src.Randomize(uint32_t(bpp));
            want.Randomize(uint32_t(bpp * 3));
            // got starts as a copy of want's random bytes, so padding and untouched bytes can be
            // compared as whole memory.
            RawBitmap got = want;
            AffineByPixel(src, want, s.p);
            ASSERT_TRUE(Completed(TransformAffine(src.ConstView(), got.View(), s.p)));
            EXPECT_EQ(FirstDifferentRow(got, want), -1)
                << bpp << " bpp, centre " << s.p[3].x << "," << s.p[3].y;
            EXPECT_TRUE(got.mem == want.mem) << bpp << " bpp: padding";
            EXPECT_TRUE(SameTable(got, want)) << bpp << " bpp: the target keeps its own table";
        }
    }
}

TEST(Affine, StopsAfterTheRowThePollNames)
{
    const Point points[4] = {{300, 20}, {200, 650}, {950, 560}, {480, 350}};
    struct Case
    {
        int threads, w, h, stopAfter;
    } cases[] = {
        {1, 90, 70, 0},     {1, 90, 70, 33},   {1, 90, 70, 69},
        {4, 1000, 700, 37}, {4, 1000, 700, 0}, {4, 1000, 700, 698},
    };
    for (const Case &c : cases) {
        ThreadCount count(c.threads);
        RawBitmap src(c.w, c.h, 24), full(c.w, c.h, 24);
        src.Randomize(4);
        full.Randomize(6);
        RawBitmap got = full, old = full;
        AffineByPixel(src, full, points);
        int polls = 0;
        std::vector<int> reports;
        // The poll returns true on its call numbered stopAfter, counting from 0, and that call
        // follows row stopAfter. So rows 0 to stopAfter are written and the rest keep the old
        // bytes, even over four threads.
        const Result<RectifyPass> r = TransformAffine(
            src.ConstView(), got.View(), points, [&](int p) { reports.push_back(p); },
            [&] { return polls++ == c.stopAfter; });
        ASSERT_TRUE(r) << c.stopAfter;
        EXPECT_TRUE(r->stopped) << c.stopAfter;
        EXPECT_EQ(r->rows, c.stopAfter + 1);
        EXPECT_EQ(polls, c.stopAfter + 1) << "one poll after each row";
        const size_t bytes = size_t(c.w * 3);
        for (int y = 0; y < c.h; ++y) {
            const RawBitmap &want = y <= c.stopAfter ? full : old;
            ASSERT_TRUE(std::equal(got.Row(y), got.Row(y) + bytes, want.Row(y)))
                << c.threads << " threads, stop after " << c.stopAfter << ": row " << y;
        }
        ASSERT_FALSE(reports.empty());
        // The last report is the stop row as a percentage: 100 × 33 / 70 = 47.
        EXPECT_EQ(reports.back(), 100 * c.stopAfter / c.h);
    }
    // Without a stop every row is polled once.
    RawBitmap src(90, 70, 24), dst(90, 70, 24);
    int polls = 0;
    // ++polls < 0 never holds, so the pass runs to its end.
    const Result<RectifyPass> r =
        TransformAffine(src.ConstView(), dst.View(), points, {}, [&] { return ++polls < 0; });
    EXPECT_TRUE(Completed(r));
    EXPECT_EQ(polls, 70);
}

TEST(Affine, ReadsNoByteBeyondThePictureMemory)
{
    // Rows exactly as wide as their pixels, the picture's memory ending at a page nobody may
    // read: the rightmost column is read in every row (the centre is the top right pixel, so
    // left of it and below it the default axes take the column to the right).
    const long page = sysconf(_SC_PAGESIZE);
    for (int bpp : {8, 24, 32}) {
        for (bool topDown : {false, true}) {
            SCOPED_TRACE(testing::Message() << bpp << " bits, top-down " << topDown);
            const int w = 8, h = 40;
            RawBitmap plain(w, h, bpp, topDown);
            // There is no row padding here: 8 pixels at 8, 24 and 32 bits make 8, 24 and 32 bytes.
            ASSERT_EQ(plain.stride, w * bpp / 8);
            plain.Randomize(uint32_t(bpp));
            const size_t bytes = plain.mem.size();
            // span rounds the pixel bytes up to whole pages. The copy is placed so that it ends
            // where the PROT_NONE page begins, so any read past the last pixel byte faults.
            const size_t span = (bytes + size_t(page) - 1) / size_t(page) * size_t(page);
            void *map = mmap(nullptr, span + size_t(page), PROT_READ | PROT_WRITE,
                             MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            ASSERT_NE(map, MAP_FAILED);
            auto *guard = static_cast<uint8_t *>(map) + span;
            ASSERT_EQ(mprotect(guard, size_t(page), PROT_NONE), 0);
            uint8_t *start = guard - bytes;
            std::memcpy(start, plain.mem.data(), bytes);
            // The first row is at the block's start when top-down and in its last stride
            // otherwise; either way the block ends at the guard page.
            const uint8_t *bits = topDown ? start : start + bytes - size_t(plain.stride);
            const ConstDibBits fenced{
                bits, w, h, bpp, plain.Pitch(), plain.colors.data(), int(plain.colors.size())};
            const Point points[4] = {{w - 1, 0}, {w - 1, h - 1}, {w + 20, h - 1}, {w - 1, 0}};
            RawBitmap got(w, h, bpp, topDown), want(w, h, bpp, topDown);
            AffineByPixel(plain, want, points);
            EXPECT_TRUE(Completed(TransformAffine(fenced, got.View(), points)));
            EXPECT_EQ(FirstDifferentRow(got, want), -1);
            munmap(map, span + size_t(page));
        }
    }
}

TEST(Rectify, PollAndProgressStayOnTheCallingThread)
{
    // The window thread's poll processes its events: no helper may call it, nor the progress.
    ThreadCount count(8);
    const Point affine[4] = {{310, 40}, {250, 640}, {960, 600}, {500, 340}};
    const Point corners[4] = {{20, 10}, {980, 40}, {950, 690}, {5, 660}};
    RawBitmap src(1000, 700, 24), dst(1000, 700, 24);
    src.Randomize(3);
    const std::thread::id caller = std::this_thread::get_id();
    int elsewhere = 0, polls = 0, reports = 0;
    const auto progress = [&](int) {
        ++reports;
        // Each call made from a thread other than the caller is counted.
        elsewhere += std::this_thread::get_id() != caller;
    };
    const auto poll = [&] {
        ++polls;
        elsewhere += std::this_thread::get_id() != caller;
        return false;
    };
    EXPECT_TRUE(Completed(TransformAffine(src.ConstView(), dst.View(), affine, progress, poll)));
    // One poll per row, 700 in all.
    EXPECT_EQ(polls, 700);
    EXPECT_TRUE(Completed(TransformFourPoint(src.ConstView(), dst.View(), corners, progress)));
    EXPECT_GT(reports, 100);
    EXPECT_EQ(elsewhere, 0);
}

TEST(Affine, LargePictureOverThreadsMatchesThePlainForm)
{
    ThreadCount count(4);
    const Point points[4] = {{310, 40}, {250, 640}, {960, 600}, {500, 340}};
    // A packed 1-bit depth and 24 bits, both split over four threads, must each match the plain
    // form exactly.
    for (int bpp : {1, 24}) {
        RawBitmap src(1000, 700, bpp), want(1000, 700, bpp);
        src.Randomize(8);
        want.Randomize(12);
        RawBitmap got = want;
        AffineByPixel(src, want, points);
        ASSERT_TRUE(Completed(TransformAffine(src.ConstView(), got.View(), points)));
        EXPECT_EQ(FirstDifferentRow(got, want), -1) << bpp;
    }
}
