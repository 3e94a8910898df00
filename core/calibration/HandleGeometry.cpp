/*
 * Turns calibration points into the screen rectangles used to draw their handles and to hit-test
 * them. PixelScreenRect maps an image pixel through the zoom and sizes it by the magnification,
 * and InflateHandleRect widens it to a clickable 8 x 8. ComputeHandleRects does this for all
 * twelve points at once, and HitTestHandles then tests only the four rectangles that the display
 * mode shows. Sums are widened to 64 bits or saturated so that huge zoomed positions do not
 * overflow.
 */
#include "core/calibration/HandleGeometry.h"

#include "core/base/SatInt.h"

#include <cstdint>

namespace {

void InflateSpan(int &lo, int &hi)
{
    // A span wider than 8 keeps its size.
    if (int64_t(hi) - lo > 8)
        return;
    // The new 8-wide span is centred on the old one: for lo = 10 and hi = 11, l = 10 - (10 - 11 +
    // 9) / 2 = 6, which gives 6 .. 14. A zero-width span at 10 gives the same result, because 9 /
    // 2 truncates to 4.
    const int64_t l = int64_t(lo) - (int64_t(lo) - hi + 9) / 2;
    lo = SatInt(l);
    hi = SatInt(l + 8);
}

} // namespace

void InflateHandleRect(Rect &rc)
{
    InflateSpan(rc.left, rc.right);
    InflateSpan(rc.top, rc.bottom);
}

Rect PixelScreenRect(Point imagePixel, const ZoomMapping &zoom)
{
    // The image pixel's top-left screen pixel; its far edges add the magnification and stop at
    // INT_MAX.
    const Point s = zoom.ImageToScreen(imagePixel);
    return Rect(s.x, s.y, SatAdd(s.x, zoom.Mag()), SatAdd(s.y, zoom.Mag()));
}

Rect HandleScreenRect(Point imagePixel, const ZoomMapping &zoom)
{
    Rect rc = PixelScreenRect(imagePixel, zoom);
    InflateHandleRect(rc);
    return rc;
}

Point RectCenter(const Rect &rc)
{
    // The sums are taken in 64 bits, so edges near INT_MAX do not overflow before the halving.
    return Point(int((int64_t(rc.left) + rc.right) / 2), int((int64_t(rc.top) + rc.bottom) / 2));
}

Rect HandleRects::Of(int handleId) const
{
    if (handleId >= HANDLE_LEFT_TOP && handleId <= HANDLE_LEFT_BOTTOM)
        return m_rcCornerHandle[handleId - HANDLE_LEFT_TOP];
    if (handleId >= HANDLE_Y_AXIS && handleId <= HANDLE_ROTATION_CENTER)
        return m_rcAffineHandle[handleId - HANDLE_Y_AXIS];
    if (handleId >= HANDLE_XMIN && handleId <= HANDLE_YMAX)
        return m_rcMarkerHandle[handleId - HANDLE_XMIN];
    return Rect();
}

HandleRects ComputeHandleRects(const CCalibration &calibration, const ZoomMapping &zoom)
{
    HandleRects rects;
    // The three arrays follow the same index order as CCalibration's point arrays, so Of and
    // HandlePoint resolve any id to matching entries.
    for (int i = 0; i < 4; ++i) {
        rects.m_rcCornerHandle[i] = HandleScreenRect(calibration.m_ptCorner[i], zoom);
        rects.m_rcAffineHandle[i] = HandleScreenRect(calibration.m_ptAffine[i], zoom);
        rects.m_rcMarkerHandle[i] = HandleScreenRect(calibration.m_ptScaleMarker[i], zoom);
    }
    return rects;
}

int HitTestHandles(const HandleRects &rects, int displayMode, int transformType, Point L)
{
    int first = HANDLE_NONE;
    if (displayMode == DISPLAY_SOURCE) {
        // A type no command knows (a points file may hold one) shows no handles to hit.
        if (transformType == TRANSFORM_4POINT_MAPPING)
            first = HANDLE_LEFT_TOP;
        else if (transformType == TRANSFORM_AFFINE)
            first = HANDLE_Y_AXIS;
    } else if (displayMode == DISPLAY_PROCESSING)
        first = HANDLE_XMIN;
    // DISPLAY_GRAPH, an unknown mode and an unknown transform type all end here.
    if (first == HANDLE_NONE)
        return HANDLE_NONE;
    // When handles overlap, the lowest id among the four wins.
    for (int id = first; id < first + 4; ++id)
        if (rects.Of(id).PtInRect(L))
            return id;
    return HANDLE_NONE;
}
