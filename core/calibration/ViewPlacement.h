// Where the zoomed picture stands in the view's window at one moment: the zoom, the scroll
// position, the client size and the picture's size. The mouse tools and the view turn client
// points into image pixels through it, so that a tool needs nothing else of the window.
#pragma once

#include "core/base/Geometry.h"
#include "core/calibration/ZoomMapping.h"

#include <optional>

struct ViewPlacement
{
    ZoomMapping zoom;
    Point scroll; // screen pixel at the client area's top-left
    Size client;  // the client area
    Size picture; // the source picture, 0 x 0 without one

    bool HasPicture() const { return picture.cx > 0 && picture.cy > 0; }
    // The picture's extent in screen pixels at the zoom (Fill leaves it unscaled).
    Size Extent() const;
    // A client point in screen pixels: the point plus the scroll position, saturating.
    Point ScreenPoint(Point client) const;
    // The image pixel under a client point that lies in the client area and on the picture.
    std::optional<Point> PixelAt(Point client) const;
    // The image pixel under a client point, beside the picture its nearest edge pixel; none
    // without a picture.
    std::optional<Point> PixelClampedAt(Point client) const;
};
