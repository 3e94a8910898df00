// The client rectangles that hold what a drag's feedback draws, so that a move repaints
// those alone instead of the whole view. Screen pixels in (any size, far off the client at a
// high zoom), client pixels out, cut to the client area and grown by a pixel on every side.
#pragma once

#include "core/base/Geometry.h"

#include <vector>

// The rectangle rc.
Rect CoverRect(const Rect &rc, Point scroll, Size client);
// The one-pixel outline of frame.
std::vector<Rect> CoverFrame(const Rect &frame, Point scroll, Size client);
// A line from a to b, in short pieces, so that a sloped line covers a thin band rather than
// its bounding box.
std::vector<Rect> CoverSegment(Point a, Point b, Point scroll, Size client);
