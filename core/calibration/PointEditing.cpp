/*
 * Answers the mouse-editing questions on plain values: spans of point slots, handle rectangles
 * from HandleGeometry, and a picture extent in screen pixels. The slot searches scan upward from
 * index 0, so the lowest matching slot wins. FreeSlotsBetween works in image pixels, while the hit
 * test, the clamping and the rubber bands work in screen pixels. No state is kept between calls.
 */
#include "core/calibration/PointEditing.h"

#include "core/base/SatInt.h"
#include "core/calibration/PointsTable.h"
#include "core/calibration/ViewTypes.h"

#include <algorithm>

int FirstFreeSlot(std::span<const Point> slots)
{
    // An empty span gives -1.
    for (size_t k = 0; k < slots.size(); ++k)
        if (!IsSlotUsed(slots[k]))
            return int(k);
    return -1;
}

int SlotAtScreenPoint(std::span<const Point> slots, Point L, const ZoomMapping &zoom)
{
    for (size_t k = 0; k < slots.size(); ++k)
        if (IsSlotUsed(slots[k]) && HandleScreenRect(slots[k], zoom).PtInRect(L))
            return int(k);
    return -1;
}

int FreeSlotsBetween(std::span<Point> slots, Point a, Point b)
{
    // The corners may come in any order, so a drag toward the upper left frees the same pixels as
    // one toward the lower right.
    const int left = std::min(a.x, b.x), right = std::max(a.x, b.x);
    const int top = std::min(a.y, b.y), bottom = std::max(a.y, b.y);
    int freed = 0;
    for (Point &pt : slots) {
        if (IsSlotUsed(pt) && pt.x >= left && pt.x <= right && pt.y >= top && pt.y <= bottom) {
            // A freed slot takes the free marker, so FirstFreeSlot can hand it out again.
            pt = Point(-1, -1);
            ++freed;
        }
    }
    return freed;
}

Rect NormalizedRect(Point a, Point b)
{
    return Rect(std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y));
}

Point ClampToExtent(Point L, Size extent)
{
    // For an extent of 0 the bound would be -1; max keeps it at 0, since std::clamp needs an upper
    // bound that is not below the lower one.
    return Point(std::clamp(L.x, 0, std::max(0, extent.cx - 1)),
                 std::clamp(L.y, 0, std::max(0, extent.cy - 1)));
}

bool StrictlyInside(Point L, Size extent)
{
    return L.x > 0 && L.x < extent.cx && L.y > 0 && L.y < extent.cy;
}

std::vector<ScreenSegment> RubberBandLines(int handleId, const HandleRects &rects, Point L, Size extent)
{
    // Each line runs from the dragged point to the centre of another handle's current rectangle.
    const auto to = [&](int other) { return ScreenSegment{L, RectCenter(rects.Of(other))}; };
    switch (handleId) {
    case HANDLE_LEFT_TOP:
        return {to(HANDLE_LEFT_BOTTOM), to(HANDLE_RIGHT_TOP)};
    case HANDLE_RIGHT_TOP:
        return {to(HANDLE_LEFT_TOP), to(HANDLE_RIGHT_BOTTOM)};
    case HANDLE_RIGHT_BOTTOM:
        return {to(HANDLE_RIGHT_TOP), to(HANDLE_LEFT_BOTTOM)};
    case HANDLE_LEFT_BOTTOM:
        return {to(HANDLE_LEFT_TOP), to(HANDLE_RIGHT_BOTTOM)};
    case HANDLE_Y_AXIS:
    case HANDLE_X_AXIS:
        return {to(HANDLE_ORIGIN)};
    case HANDLE_ORIGIN:
        return {to(HANDLE_Y_AXIS), to(HANDLE_X_AXIS)};
    case HANDLE_ROTATION_CENTER:
        // Saturating steps keep the 16-pixel arms at the int limits instead of letting them wrap.
        return {{Point(SatSub(L.x, 16), L.y), Point(SatAdd(L.x, 16), L.y)},
                {Point(L.x, SatSub(L.y, 16)), Point(L.x, SatAdd(L.y, 16))}};
    case HANDLE_XMIN:
    case HANDLE_XMAX:
        // A vertical line through L spans the extent's full height for the X markers; a horizontal
        // line spans its full width for the Y markers.
        return {{Point(L.x, 0), Point(L.x, extent.cy)}};
    case HANDLE_YMIN:
    case HANDLE_YMAX:
        return {{Point(0, L.y), Point(extent.cx, L.y)}};
    default:
        return {};
    }
}
