// Screen rectangles of the calibration handles and picked points, and the order in which a
// click tests them. Screen pixels are positions in the whole zoomed picture (client point
// plus scroll position); they saturate at the int range for huge pictures.
#pragma once

#include "core/base/Geometry.h"
#include "core/calibration/CalibrationState.h"
#include "core/calibration/ZoomMapping.h"

// At least 8 x 8: an extent of 8 or less becomes 8 around the old one's middle (a 1-pixel
// rectangle at x gives x - 4 .. x + 4, right exclusive); a larger extent stays.
void InflateHandleRect(Rect &rc);

// The screen pixels that image pixel (x, y) covers: magnification-sized, 1 x 1 at 25 % and
// 50 %, where several image pixels share it.
Rect PixelScreenRect(Point imagePixel, const ZoomMapping &zoom);

// The handle of an image pixel: its screen rectangle widened to at least 8 x 8.
Rect HandleScreenRect(Point imagePixel, const ZoomMapping &zoom);

// Integer mean of the edges, truncated toward zero, without overflow.
Point RectCenter(const Rect &rc);

struct HandleRects
{
    Rect m_rcCornerHandle[4];
    Rect m_rcAffineHandle[4];
    Rect m_rcMarkerHandle[4];

    // The rectangle of a handle; an empty one for HANDLE_NONE and other values.
    Rect Of(int handleId) const;
};

HandleRects ComputeHandleRects(const CCalibration &calibration, const ZoomMapping &zoom);

// The handle under the screen point L among those the display mode shows, tested in the
// fixed order (corners or affine points by the transform type in DISPLAY_SOURCE, none there
// for another type, markers in DISPLAY_PROCESSING, none in DISPLAY_GRAPH); the first
// containing L wins. HANDLE_NONE if none.
int HitTestHandles(const HandleRects &rects, int displayMode, int transformType, Point L);
