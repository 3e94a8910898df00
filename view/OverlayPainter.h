// The overlays of the two picture modes, red and one pixel wide: the transform handles with
// their lines and labels on the source picture; the scale markers, the picked points, the
// selected point with its arrowheads and the fitted curve on the processing picture. Drawn
// in screen pixels over the picture the view has just put down.
#pragma once

#include "core/base/Geometry.h"
#include "core/calibration/HandleGeometry.h"
#include "core/calibration/ZoomMapping.h"

#include <QFont>

class QPainter;

class COverlayPainter
{
  public:
    // The overlay colour: RGB(255, 0, 0).
    static constexpr uint32_t kOverlay = 0xFFFF0000u;

    // dc carries the scroll origin; device is the client size; labels use font.
    COverlayPainter(QPainter &dc, Size device, const QFont &font);

    // DISPLAY_SOURCE: the four corners (four-point mapping) or the affine points; nothing
    // for another type.
    void DrawTransformHandles(const HandleRects &rects, int transformType);

    // DISPLAY_PROCESSING. zoomed: the picture's size in screen pixels. raw: the point slots
    // (x below 0 = free). graphX/graphY: the fitted curve in processing-image pixels, INT_MIN
    // where a point has no place.
    struct Processing
    {
        const HandleRects *rects = nullptr;
        ZoomMapping zoom;
        Size zoomed;
        const Point *raw = nullptr;
        int rawCount = 0;
        Point selected{-1, -1};
        const int *graphX = nullptr;
        const int *graphY = nullptr;
        int graphCount = 0;
    };
    void DrawProcessing(const Processing &p);

  private:
    QPainter &m_dc;
    Size m_device;
    QFont m_font;
};
