// The geometry of editing with the mouse, without any window: which picked point a click
// hits, which slots a delete rectangle frees, where a dragged handle may go and the
// rubber-band lines that follow it. Screen pixels are positions in the whole zoomed picture
// (client point plus scroll position).
#pragma once

#include "core/base/Geometry.h"
#include "core/calibration/HandleGeometry.h"
#include "core/calibration/ZoomMapping.h"

#include <span>
#include <vector>

// The lowest free slot (x below 0), or -1 when every slot is used.
int FirstFreeSlot(std::span<const Point> slots);

// The lowest used slot whose handle (its pixel's screen rectangle widened to at least 8 x 8)
// holds the screen point L, or -1. Free slots have no handle and are never hit.
int SlotAtScreenPoint(std::span<const Point> slots, Point L, const ZoomMapping &zoom);

// Frees every used slot whose pixel lies between the image pixels a and b, both ends of
// either range included, and returns how many were freed.
int FreeSlotsBetween(std::span<Point> slots, Point a, Point b);

// The rectangle spanned by two points, normalised: left <= right, top <= bottom.
Rect NormalizedRect(Point a, Point b);

// A screen point held within a picture extent (SW x SH screen pixels): 0 .. SW - 1 and
// 0 .. SH - 1.
Point ClampToExtent(Point L, Size extent);

// A screen point strictly inside a picture extent: 0 < x < SW and 0 < y < SH.
bool StrictlyInside(Point L, Size extent);

struct ScreenSegment
{
    Point from, to;
    friend constexpr bool operator==(const ScreenSegment &a, const ScreenSegment &b)
    {
        return a.from == b.from && a.to == b.to;
    }
};

// The rubber-band lines of a handle dragged to the screen point L: to the centres of the
// neighbouring handles for the corners and the affine axis points, a cross of 16 each way
// for the rotation centre, a line across the whole extent for a scale marker. None for
// HANDLE_NONE or an unknown id.
std::vector<ScreenSegment> RubberBandLines(int handleId, const HandleRects &rects, Point L, Size extent);
