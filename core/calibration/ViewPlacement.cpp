/*
 * Answers questions about one view state held as plain fields: zoom, scroll position, client size
 * and picture size. Both pixel lookups go through ClientToImageUnclamped; PixelAt rejects points
 * off the client or off the picture, and PixelClampedAt moves them to the nearest edge pixel
 * instead.
 */
#include "core/calibration/ViewPlacement.h"

#include "core/base/SatInt.h"
#include "core/calibration/ViewGeometry.h"

#include <algorithm>

Size ViewPlacement::Extent() const
{
    return Size(zoom.ImageToScreen(picture.cx), zoom.ImageToScreen(picture.cy));
}

Point ViewPlacement::ScreenPoint(Point c) const
{
    return Point(SatAdd(c.x, scroll.x), SatAdd(c.y, scroll.y));
}

std::optional<Point> ViewPlacement::PixelAt(Point c) const
{
    // A point outside the client area gives none, even where the mapping would reach a picture
    // pixel.
    if (!HasPicture() || !Rect(Point(0, 0), client).PtInRect(c))
        return std::nullopt;
    const Point p = ClientToImageUnclamped(zoom, c, scroll, client, picture);
    if (p.x < 0 || p.x >= picture.cx || p.y < 0 || p.y >= picture.cy)
        return std::nullopt;
    return p;
}

std::optional<Point> ViewPlacement::PixelClampedAt(Point c) const
{
    if (!HasPicture())
        return std::nullopt;
    const Point p = ClientToImageUnclamped(zoom, c, scroll, client, picture);
    // HasPicture was checked first, so picture.cx - 1 and picture.cy - 1 are at least 0 and each
    // clamp's bounds are ordered.
    return Point(std::clamp(p.x, 0, picture.cx - 1), std::clamp(p.y, 0, picture.cy - 1));
}
