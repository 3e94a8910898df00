// The geometry of editing with the mouse: which point a click hits, which slots a delete
// rectangle frees, where a dragged handle may go, and its rubber-band lines.
#include "core/calibration/PointEditing.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Makes 100 free slots, marked (-1, -1), and fills only the listed ones.
std::vector<Point> Slots(std::initializer_list<std::pair<int, Point>> used)
{
    std::vector<Point> slots(100, Point(-1, -1));
    for (const auto &[k, pt] : used)
        slots[size_t(k)] = pt;
    return slots;
}

TEST(PointEditing, ClickHitsTheLowestUsedSlotWhoseHandleHoldsIt)
{
    // Each case gives the zoom, the screen point L of the click and the slot expected, -1 for
    // none.
    const struct
    {
        const char *what;
        std::vector<Point> slots;
        int zoom;
        Point L;
        int slot;
    } cases[] = {
        // A free slot is no pixel (-1, -1): the picture's top-left corner takes clicks.
        {"free slots near the top-left corner", Slots({}), ZOOM_100, {0, 0}, -1},
        {"free slots beside a used one", Slots({{5, {0, 0}}}), ZOOM_100, {1, 1}, 5},
        {"the 8 x 8 handle's left-top", Slots({{0, {300, 200}}}), ZOOM_100, {296, 196}, 0},
        {"the 8 x 8 handle's right-bottom", Slots({{0, {300, 200}}}), ZOOM_100, {303, 203}, 0},
        {"just right of the handle", Slots({{0, {300, 200}}}), ZOOM_100, {304, 200}, -1},
        {"just above the handle", Slots({{0, {300, 200}}}), ZOOM_100, {300, 195}, -1},
        {"two handles: the lower slot", Slots({{7, {300, 200}}, {3, {302, 201}}}), ZOOM_100, {301, 200}, 3},
        {"800 %: the pixel's own block", Slots({{2, {100, 50}}}), ZOOM_800, {807, 407}, 2},
        {"800 %: the next block", Slots({{2, {100, 50}}}), ZOOM_800, {808, 400}, -1},
        {"25 %: four pixels share a screen pixel", Slots({{1, {403, 200}}}), ZOOM_25, {100, 50}, 1},
    };
    // At 100 % the 8 x 8 handle of a point p covers screen p - 4 through p + 3. At 800 %, pixel
    // (100, 50) fills screen 800..807 by 400..407, so 808 lies outside. At 25 %, screen x 100
    // stands for pixels 400..403.
    for (const auto &c : cases)
        EXPECT_EQ(SlotAtScreenPoint(c.slots, c.L, ZoomMapping(c.zoom)), c.slot) << c.what;

    // The lowest slot with a negative x is the first free one, here slot 2 between the used slots
    // 1 and 3.
    EXPECT_EQ(FirstFreeSlot(Slots({{0, {1, 1}}, {1, {2, 2}}, {3, {3, 3}}})), 2);
    std::vector<Point> full(100, Point(4, 4));
    // With every slot used there is no free one, giving -1.
    EXPECT_EQ(FirstFreeSlot(full), -1);
    full[99] = Point(-1, 7); // x below 0 is free, whatever y
    EXPECT_EQ(FirstFreeSlot(full), 99);
}

TEST(PointEditing, DeleteRectangleIncludesItsBorderRowsAndColumns)
{
    std::vector<Point> slots(100, Point(-1, -1));
    // Twenty points on columns 19, 20, 21, 23, 24 and rows 9, 10, 12, 13, stored row by row in
    // slots 0 to 19.
    int k = 0;
    for (int y : {9, 10, 12, 13})
        for (int x : {19, 20, 21, 23, 24})
            slots[size_t(k++)] = Point(x, y);
    // Corners in either order: columns 20..23 and rows 10..12, both ends included.
    for (auto [a, b] : {std::pair{Point(20, 10), Point(23, 12)}, std::pair{Point(23, 10), Point(20, 12)}}) {
        std::vector<Point> s = slots;
        // Columns 20, 21 and 23 on rows 10 and 12 fall inside, so six points are freed and
        // counted. Slot 7 holds (21, 10) and is one of them.
        EXPECT_EQ(FreeSlotsBetween(s, a, b), 6);
        for (const Point &pt : s) {
            // Freed slots read (-1, -1), so only the points left behind are checked.
            if (pt.x >= 0) {
                EXPECT_FALSE(pt.x >= 20 && pt.x <= 23 && pt.y >= 10 && pt.y <= 12) << pt.x << "," << pt.y;
            }
        }
        EXPECT_EQ(s[7], Point(-1, -1));
    }
    std::vector<Point> s = slots;
    // A rectangle over no point frees nothing and leaves the slots unchanged.
    EXPECT_EQ(FreeSlotsBetween(s, Point(0, 0), Point(5, 5)), 0);
    EXPECT_EQ(s, slots);
}

TEST(PointEditing, DraggedHandlesStayOnThePicture)
{
    const struct
    {
        Point L, held;
    } cases[] = {
        {{-60, -40}, {0, 0}}, {{700, 500}, {639, 479}}, {{639, 479}, {639, 479}},
        {{10, -1}, {10, 0}},  {{640, 20}, {639, 20}},
    };
    // Each coordinate is clamped to 0 .. extent - 1, so (700, 500) becomes (639, 479) on a 640 x
    // 480 picture.
    for (const auto &c : cases)
        EXPECT_EQ(ClampToExtent(c.L, Size(640, 480)), c.held) << c.L.x << "," << c.L.y;
}

// The rubber frames follow the cursor only strictly inside the extent: its first row and
// column and the pixels past its end are out.
TEST(PointEditing, StrictlyInsideTheExtent)
{
    const struct
    {
        Point L;
        bool inside;
    } cases[] = {
        {{1, 1}, true},     {{639, 479}, true}, {{0, 20}, false},  {{20, 0}, false},
        {{640, 20}, false}, {{20, 480}, false}, {{-5, -5}, false},
    };
    // For 640 x 480 this means x from 1 to 639 and y from 1 to 479.
    for (const auto &c : cases)
        EXPECT_EQ(StrictlyInside(c.L, Size(640, 480)), c.inside) << c.L.x << "," << c.L.y;
}

TEST(PointEditing, RubberBandLinesOfEveryHandle)
{
    // Handles whose centres are easy to read: handle h at (100 h, 10 h) .. (100 h + 8, 10 h + 8).
    HandleRects rects;
    // Handles 0 to 3 are the corners, 4 to 7 the affine handles and 8 to 11 the markers. The
    // expectations below rely on each HANDLE_ constant being the h whose rectangle is filled here.
    for (int h = 0; h < 12; ++h) {
        const Rect rc(100 * h, 10 * h, 100 * h + 8, 10 * h + 8);
        (h < 4   ? rects.m_rcCornerHandle[h]
         : h < 8 ? rects.m_rcAffineHandle[h - 4]
                 : rects.m_rcMarkerHandle[h - 8]) = rc;
    }
    // The centre of an 8 x 8 rectangle is its left-top plus 4.
    const auto c = [](int h) { return Point(100 * h + 4, 10 * h + 4); };
    const Point L(55, 66);
    const Size extent(640, 480);
    // A corner handle draws to its two neighbouring corners, an axis handle to the origin, and the
    // origin to both axes. The rotation centre gets a cross reaching 16 pixels each way around L
    // (39..71, 50..82). The limit markers get one line across the whole extent through L, and no
    // handle gets no line.
    const struct
    {
        int handle;
        std::vector<ScreenSegment> lines;
    } cases[] = {
        {HANDLE_LEFT_TOP, {{L, c(HANDLE_LEFT_BOTTOM)}, {L, c(HANDLE_RIGHT_TOP)}}},
        {HANDLE_RIGHT_TOP, {{L, c(HANDLE_LEFT_TOP)}, {L, c(HANDLE_RIGHT_BOTTOM)}}},
        {HANDLE_RIGHT_BOTTOM, {{L, c(HANDLE_RIGHT_TOP)}, {L, c(HANDLE_LEFT_BOTTOM)}}},
        {HANDLE_LEFT_BOTTOM, {{L, c(HANDLE_LEFT_TOP)}, {L, c(HANDLE_RIGHT_BOTTOM)}}},
        {HANDLE_Y_AXIS, {{L, c(HANDLE_ORIGIN)}}},
        {HANDLE_ORIGIN, {{L, c(HANDLE_Y_AXIS)}, {L, c(HANDLE_X_AXIS)}}},
        {HANDLE_X_AXIS, {{L, c(HANDLE_ORIGIN)}}},
        {HANDLE_ROTATION_CENTER, {{{39, 66}, {71, 66}}, {{55, 50}, {55, 82}}}},
        {HANDLE_XMIN, {{{55, 0}, {55, 480}}}},
        {HANDLE_XMAX, {{{55, 0}, {55, 480}}}},
        {HANDLE_YMIN, {{{0, 66}, {640, 66}}}},
        {HANDLE_YMAX, {{{0, 66}, {640, 66}}}},
        {HANDLE_NONE, {}},
    };
    for (const auto &cs : cases)
        EXPECT_EQ(RubberBandLines(cs.handle, rects, L, extent), cs.lines) << cs.handle;
}

} // namespace
