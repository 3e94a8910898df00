/*
 * Tests the integer geometry helpers. It covers MulDiv's half-away-from-zero rounding and its -1
 * failure result, Rect with exclusive right and bottom edges, and emptiness, centre, inflate,
 * offset, normalize, intersect and union. It also checks conversion to and from QRect and QPoint.
 * A Rect is left, top, right, bottom, so Rect(10, 20, 30, 40) is 20 by 20.
 */
#include "platform/QtGeometry.h"

#include <climits>
#include <gtest/gtest.h>

namespace {

struct MulDivCase
{
    // Each case reads a * b / c == expected.
    int a, b, c, expected;
};

TEST(MulDiv, RoundsHalfAwayFromZeroAndReportsFailureAsMinusOne)
{
    // Traced examples: 22 * 1 / 4 = 5.5 rounds away from zero to 6, and 7 * 1 / -2 = -3.5 gives
    // -4. The product is formed wide enough that 100000 * 100000 works. A result outside int, or a
    // zero divisor, yields -1.
    const MulDivCase cases[] = {
        {1, 1, 2, 1},   // 0.5 up
        {-1, 1, 2, -1}, // -0.5 away from zero
        {1, -1, 2, -1},
        {-1, -1, 2, 1},
        {3, 1, 2, 2}, // 1.5
        {5, 1, 4, 1}, // 1.25
        {6, 1, 4, 2}, // 1.5
        {-6, 1, 4, -2},
        {7, 1, -2, -4}, // -3.5 with a negative divisor
        {-7, 1, -2, 4},
        {1, 1, 3, 0}, // 0.333
        {2, 1, 3, 1}, // 0.667
        {-2, 1, 3, -1},
        {20, 1, 4, 5},
        {21, 1, 4, 5}, // 5.25
        {22, 1, 4, 6}, // 5.5: a quarter of a 22-pixel strip
        {0, 5, 7, 0},
        {100000, 100000, 100000, 100000}, // the product needs 64 bits
        {INT_MAX, 2, 2, INT_MAX},
        {INT_MIN, 1, 1, INT_MIN},
        {INT_MAX, 2, 1, -1}, // does not fit an int
        {INT_MIN, -1, 1, -1},
        {INT_MIN, 2, 1, -1},
        {1, 1, 0, -1}, // division by zero
        {0, 0, 0, -1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.expected) << c.a << " * " << c.b << " / " << c.c;
}

TEST(Rect, RightAndBottomAreExclusive)
{
    // Right 30 and bottom 40 lie outside the rectangle, so the width is 30 - 10 = 20.
    const Rect rc(10, 20, 30, 40);
    EXPECT_EQ(rc.Width(), 20);
    EXPECT_EQ(rc.Height(), 20);
    struct
    {
        Point pt;
        bool inside;
    } cases[] = {
        {{10, 20}, true}, {{29, 39}, true},  {{30, 20}, false}, {{10, 40}, false},
        {{9, 25}, false}, {{15, 19}, false}, {{29, 20}, true},  {{30, 40}, false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(PtInRect(rc, c.pt), c.inside) << c.pt.x << "," << c.pt.y;
        // The free function and the member must agree on every point.
        EXPECT_EQ(rc.PtInRect(c.pt), c.inside);
    }
    // A rectangle without area contains nothing, not even its corner.
    EXPECT_FALSE(PtInRect(Rect(5, 5, 5, 9), Point(5, 5)));
}

TEST(Rect, EmptinessAndCentre)
{
    EXPECT_TRUE(Rect().IsRectEmpty());
    EXPECT_TRUE(Rect(0, 0, 0, 10).IsRectEmpty());
    EXPECT_TRUE(Rect(0, 0, 10, 0).IsRectEmpty());
    // Left greater than right counts as empty.
    EXPECT_TRUE(Rect(10, 0, 5, 10).IsRectEmpty()); // reversed
    EXPECT_FALSE(Rect(0, 0, 1, 1).IsRectEmpty());
    // Null means all four are zero. Rect(0, 0, 0, 1) is empty but not null.
    EXPECT_TRUE(Rect().IsRectNull());
    EXPECT_FALSE(Rect(0, 0, 0, 1).IsRectNull());
    // (0 + 5) / 2 = 2 on each axis.
    EXPECT_EQ(Rect(0, 0, 5, 5).CenterPoint(), Point(2, 2));
    // The centre truncates toward zero, also for negative sums.
    EXPECT_EQ(Rect(-5, -5, 0, 0).CenterPoint(), Point(-2, -2));
    EXPECT_EQ(Rect(1, 2, 3, 4).TopLeft(), Point(1, 2));
    EXPECT_EQ(Rect(1, 2, 3, 4).BottomRight(), Point(3, 4));
    // Point plus Size gives right 1 + 3 = 4 and bottom 2 + 4 = 6.
    EXPECT_EQ(Rect(Point(1, 2), Size(3, 4)), Rect(1, 2, 4, 6));
}

TEST(Rect, InflateOffsetNormalize)
{
    Rect rc(10, 10, 20, 20);
    // Each side moves outward: left 10 - 2, right 20 + 2, top 10 - 3, bottom 20 + 3.
    InflateRect(rc, 2, 3);
    EXPECT_EQ(rc, Rect(8, 7, 22, 23));
    InflateRect(rc, -4, -4);
    EXPECT_EQ(rc, Rect(12, 11, 18, 19));
    // Deflating past the middle leaves an inverted, empty rectangle, as Windows does.
    InflateRect(rc, -10, 0);
    // Left 12 + 10 = 22 and right 18 - 10 = 8.
    EXPECT_EQ(rc, Rect(22, 11, 8, 19));
    EXPECT_TRUE(rc.IsRectEmpty());
    NormalizeRect(rc);
    // NormalizeRect swaps reversed edges, so left and right are back in order.
    EXPECT_EQ(rc, Rect(8, 11, 22, 19));
    OffsetRect(rc, -8, 1);
    EXPECT_EQ(rc, Rect(0, 12, 14, 20));
    EXPECT_TRUE(EqualRect(rc, Rect(0, 12, 14, 20)));
    EXPECT_FALSE(EqualRect(rc, Rect(0, 12, 14, 21)));
}

TEST(Rect, IntersectAndUnion)
{
    struct Case
    {
        Rect a, b;
        bool overlaps;
        Rect expected;
    };
    const Case cases[] = {
        {{0, 0, 10, 10}, {5, 5, 15, 15}, true, {5, 5, 10, 10}},
        {{0, 0, 10, 10}, {10, 0, 20, 10}, false, {0, 0, 0, 0}}, // touching edges share no pixel
        {{0, 0, 10, 10}, {0, 10, 10, 20}, false, {0, 0, 0, 0}},
        {{0, 0, 10, 10}, {2, 2, 3, 3}, true, {2, 2, 3, 3}},
        {{0, 0, 10, 10}, {20, 20, 30, 30}, false, {0, 0, 0, 0}},
        {{0, 0, 0, 0}, {0, 0, 10, 10}, false, {0, 0, 0, 0}},
        {{-5, -5, 5, 5}, {-10, 0, 0, 10}, true, {-5, 0, 0, 5}},
    };
    for (const auto &c : cases) {
        // dst starts non-zero, so each case shows that a failed intersection writes all zeros
        // instead of leaving dst as it was.
        Rect dst(1, 2, 3, 4);
        EXPECT_EQ(IntersectRect(dst, c.a, c.b), c.overlaps);
        EXPECT_EQ(dst, c.expected);
    }

    Rect u;
    EXPECT_TRUE(UnionRect(u, Rect(0, 0, 10, 10), Rect(20, 5, 30, 15)));
    EXPECT_EQ(u, Rect(0, 0, 30, 15));
    // An empty operand does not stretch the union.
    EXPECT_TRUE(UnionRect(u, Rect(100, 100, 100, 200), Rect(1, 1, 2, 2)));
    // The first operand has zero width, so the union is just the second rectangle.
    EXPECT_EQ(u, Rect(1, 1, 2, 2));
    u = Rect(1, 1, 2, 2);
    // With both operands empty, the result is false and u is set to the empty rect.
    EXPECT_FALSE(UnionRect(u, Rect(), Rect(5, 5, 5, 5)));
    EXPECT_EQ(u, Rect());
}

TEST(Rect, QtConversionKeepsExclusiveEdges)
{
    const Rect rc(3, 4, 13, 24);
    // The QRect keeps the width and height, and its right() is x + width - 1 = 12.
    const QRect q = ToQRect(rc);
    EXPECT_EQ(q.x(), 3);
    EXPECT_EQ(q.y(), 4);
    EXPECT_EQ(q.width(), 10);
    EXPECT_EQ(q.height(), 20);
    EXPECT_EQ(q.right(), 12); // QRect's right() is the last pixel
    EXPECT_EQ(q.bottom(), 23);
    EXPECT_EQ(FromQRect(q), rc);
    // A QRect from a corner to the same corner covers one pixel, so it becomes a 1-by-1 Rect.
    EXPECT_EQ(FromQRect(QRect(QPoint(0, 0), QPoint(0, 0))), Rect(0, 0, 1, 1));
    EXPECT_TRUE(ToQRect(Rect()).isEmpty());
    EXPECT_EQ(FromQPoint(ToQPoint(Point(-7, 9))), Point(-7, 9));
}

} // namespace
