// The client rectangles a drag repaints: they must hold every pixel its feedback draws (or
// trails stay on the screen), stay a thin band along sloped lines, and cope with the far
// positions of a huge picture at a high zoom.
#include "core/calibration/RepaintCover.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>

namespace {

bool Covered(const std::vector<Rect> &rects, Point p)
{
    for (const Rect &r : rects)
        if (r.PtInRect(p))
            return true;
    return false;
}

int64_t Area(const std::vector<Rect> &rects)
{
    int64_t a = 0;
    for (const Rect &r : rects)
        a += int64_t(r.Width()) * r.Height();
    return a;
}

} // namespace

TEST(RepaintCover, ASegmentIsCoveredAlongItsWholeLengthByAThinBand)
{
    const Size client(800, 600);
    struct Case
    {
        Point a, b, scroll;
    };
    const Case cases[] = {
        {Point(10, 10), Point(790, 590), Point(0, 0)},             // the diagonal
        {Point(700, 20), Point(30, 500), Point(0, 0)},             // the other way
        {Point(5000, 3000), Point(5400, 3100), Point(4800, 2900)}, // scrolled
        {Point(100, 300), Point(700, 300), Point(0, 0)},           // level
        {Point(400, 0), Point(400, 600), Point(0, 0)},             // upright, to the client's edge
        {Point(3, 3), Point(3, 3), Point(0, 0)},                   // a single pixel
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.a.x << "," << c.a.y << " - " << c.b.x << "," << c.b.y);
        const std::vector<Rect> cover = CoverSegment(c.a, c.b, c.scroll, client);
        ASSERT_FALSE(cover.empty());
        const double dx = c.b.x - c.a.x, dy = c.b.y - c.a.y;
        const int steps = int(std::max(std::abs(dx), std::abs(dy))) * 4 + 1;
        for (int k = 0; k <= steps; ++k) {
            const double t = double(k) / steps;
            // Any pixel a line drawer may pick: either side of the exact position.
            for (double ox : {-0.5, 0.0, 0.5})
                for (double oy : {-0.5, 0.0, 0.5}) {
                    const Point p(int(std::floor(c.a.x + dx * t + ox)) - c.scroll.x,
                                  int(std::floor(c.a.y + dy * t + oy)) - c.scroll.y);
                    if (p.x >= 0 && p.y >= 0 && p.x < client.cx && p.y < client.cy) {
                        EXPECT_TRUE(Covered(cover, p)) << p.x << "," << p.y;
                    }
                }
        }
        for (const Rect &r : cover) {
            EXPECT_GE(r.left, 0);
            EXPECT_GE(r.top, 0);
            EXPECT_LE(r.right, client.cx);
            EXPECT_LE(r.bottom, client.cy);
        }
    }
    // The diagonal's band is a small part of its bounding box, which is the whole client.
    EXPECT_LT(Area(CoverSegment(Point(0, 0), Point(799, 599), Point(0, 0), client)), 800 * 600 / 10);
}

TEST(RepaintCover, FarPositionsAreCutToTheClientInAFewPieces)
{
    const Size client(640, 480);
    // Wholly outside: nothing.
    EXPECT_TRUE(CoverSegment(Point(INT_MAX - 10, 5), Point(INT_MAX, 400), Point(0, 0), client).empty());
    EXPECT_TRUE(CoverSegment(Point(-5, -100), Point(700, -3), Point(0, 0), client).empty());
    // From far off across the client: only the part on show, in pieces of its length there.
    const std::vector<Rect> across =
        CoverSegment(Point(INT_MIN / 2, 240), Point(INT_MAX / 2, 240), Point(0, 0), client);
    ASSERT_FALSE(across.empty());
    EXPECT_LT(across.size(), 40u);
    EXPECT_TRUE(Covered(across, Point(0, 240)));
    EXPECT_TRUE(Covered(across, Point(639, 240)));
    EXPECT_TRUE(Covered(CoverSegment(Point(2000000000, 2000000100), Point(2000000300, 2000000100),
                                     Point(2000000000, 2000000000), client),
                        Point(150, 100)));
}

TEST(RepaintCover, AFrameIsCoveredOnItsOutlineOnly)
{
    const Size client(400, 300);
    const Rect frame(50, 40, 250, 200);
    const std::vector<Rect> cover = CoverFrame(frame, Point(10, 20), client);
    for (const Point p : {Point(40, 20), Point(239, 20), Point(40, 179), Point(239, 179), Point(140, 20),
                          Point(40, 100), Point(239, 100), Point(140, 179)})
        EXPECT_TRUE(Covered(cover, p)) << p.x << "," << p.y;
    EXPECT_FALSE(Covered(cover, Point(140, 100)));
    EXPECT_LT(Area(cover), 200 * 160 / 4);

    EXPECT_EQ(CoverRect(Rect(-50, -50, 30, 20), Point(0, 0), client), Rect(0, 0, 31, 21));
    EXPECT_TRUE(CoverRect(Rect(5, 5, 3, 9), Point(0, 0), client).IsRectEmpty()); // no frame
    EXPECT_TRUE(CoverRect(Rect(500, 5, 600, 9), Point(0, 0), client).IsRectEmpty());
}
