/*
 * Draws the red, one-pixel overlays over a picture that is already painted, in a painter that
 * carries the scroll origin. Each drawing call opens an OverlayScope, which sets pen, font and
 * transparent text and restores the painter afterwards. It then hands lines, fills and labels to
 * CScreenDraw, which takes 64-bit coordinates so that offsets near the int limits are passed
 * without overflow. The transform call draws either the four corners or the affine handles. The
 * processing call draws the scale markers, the used point slots, the selected point and then the
 * fitted curve, clipped to the picture.
 */
#include "view/OverlayPainter.h"

#include "core/fit/CurveRuns.h"
#include "view/ScreenDraw.h"

#include <QPainter>
#include <QPolygon>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

// Pen, font and transparent text for the overlays; the painter's settings come back after.
class OverlayScope
{
  public:
    OverlayScope(QPainter &dc, const QFont &font) : m_dc(dc)
    {
        dc.save();
        dc.setFont(font);
        // A cosmetic pen stays one device pixel wide under any painter transform.
        QPen pen(QColor::fromRgb(COverlayPainter::kOverlay), 1);
        pen.setCosmetic(true);
        dc.setPen(pen);
        dc.setBrush(Qt::NoBrush);
        dc.setBackgroundMode(Qt::TransparentMode);
    }
    // restore brings back the saved state, and then the background mode is forced to opaque,
    // whatever it was before the scope.
    ~OverlayScope()
    {
        m_dc.restore();
        m_dc.setBackgroundMode(Qt::OpaqueMode);
    }

  private:
    QPainter &m_dc;
};

} // namespace

COverlayPainter::COverlayPainter(QPainter &dc, Size device, const QFont &font)
    : m_dc(dc), m_device(device), m_font(font)
{
}

void COverlayPainter::DrawTransformHandles(const HandleRects &rects, int transformType)
{
    OverlayScope scope(m_dc, m_font);
    CScreenDraw draw(m_dc, m_device);
    const QColor red = QColor::fromRgb(kOverlay);
    if (transformType == TRANSFORM_4POINT_MAPPING) {
        const Rect *h = rects.m_rcCornerHandle;
        // The fifth point repeats the first, which closes the quadrilateral.
        const Point pts[5] = {RectCenter(h[0]), RectCenter(h[1]), RectCenter(h[2]), RectCenter(h[3]),
                              RectCenter(h[0])};
        draw.Polyline(pts, 5);
        for (int i = 0; i < 4; ++i)
            draw.FillRect(h[i], red);
        draw.Text(h[0].left, h[0].bottom, QStringLiteral("Left-Top"), true);
        draw.Text(h[1].right, h[1].bottom, QStringLiteral("Right-Top"));
        draw.Text(h[2].right, h[2].bottom, QStringLiteral("Right-Bottom"));
        draw.Text(h[3].left, h[3].bottom, QStringLiteral("Left-Bottom"), true);
        return;
    }
    if (transformType != TRANSFORM_AFFINE)
        return;
    const Rect *h = rects.m_rcAffineHandle;
    const Point pts[3] = {RectCenter(h[0]), RectCenter(h[1]), RectCenter(h[2])};
    draw.Polyline(pts, 3);
    for (int i = 0; i < 3; ++i)
        draw.FillRect(h[i], red);
    const Point c = RectCenter(h[3]);
    // The rotation centre gets a cross reaching 16 pixels each way; int64_t keeps c ± 16 from
    // overflowing int.
    draw.LineTo(int64_t(c.x) - 16, c.y, int64_t(c.x) + 16, c.y);
    draw.LineTo(c.x, int64_t(c.y) - 16, c.x, int64_t(c.y) + 16);
    draw.FillRect(h[3], red);
    draw.Text(h[0].left, h[0].bottom, QStringLiteral("Y-Axis"), true);
    draw.Text(h[1].left, h[1].bottom, QStringLiteral("Origin"), true);
    draw.Text(h[2].right, h[2].bottom, QStringLiteral("X-Axis"));
    draw.Text(h[3].right, h[3].bottom, QStringLiteral("Rotation-Center"));
}

void COverlayPainter::DrawProcessing(const Processing &p)
{
    OverlayScope scope(m_dc, m_font);
    CScreenDraw draw(m_dc, m_device);
    const QColor red = QColor::fromRgb(kOverlay);
    const Rect *h = p.rects->m_rcMarkerHandle;
    // The marker lines run through the handle centres, x from handles 0 and 1 and y from handles 2
    // and 3, and each spans the whole zoomed picture.
    const int64_t xmin = RectCenter(h[0]).x, xmax = RectCenter(h[1]).x;
    const int64_t ymin = RectCenter(h[2]).y, ymax = RectCenter(h[3]).y;
    const int64_t sW = p.zoomed.cx, sH = p.zoomed.cy;
    draw.LineTo(xmin, 0, xmin, sH);
    draw.LineTo(xmax, 0, xmax, sH);
    draw.LineTo(0, ymin, sW, ymin);
    draw.LineTo(0, ymax, sW, ymax);
    for (int i = 0; i < 4; ++i)
        draw.FillRect(h[i], red);
    draw.Text(h[0].right, h[0].bottom, QStringLiteral("Xmin"));
    draw.Text(h[1].right, h[1].bottom, QStringLiteral("Xmax"));
    draw.Text(h[2].left, h[2].bottom, QStringLiteral("Ymin"), true);
    draw.Text(h[3].left, h[3].bottom, QStringLiteral("Ymax"), true);

    // Each used slot: its handle framed, a cross of 12 each way through its centre.
    bool selectedDrawn = false;
    for (int i = 0; i < p.rawCount; ++i) {
        const Point pt = p.raw[i];
        // A negative x marks a free slot, which is skipped.
        if (pt.x < 0)
            continue;
        const Rect rc = HandleScreenRect(pt, p.zoom);
        draw.FrameRect(rc, red);
        const Point c = RectCenter(rc);
        draw.LineTo(int64_t(c.x) - 12, c.y, int64_t(c.x) + 12, c.y);
        draw.LineTo(c.x, int64_t(c.y) - 12, c.x, int64_t(c.y) + 12);
        // The selection is decorated only when it matches a used slot.
        if (pt == p.selected)
            selectedDrawn = true;
    }
    // The selected point: a frame a quarter larger on each side and arrowheads on the marker lines.
    if (selectedDrawn && p.selected.x > 0 && p.selected.y > 0) {
        const Rect handle = HandleScreenRect(p.selected, p.zoom);
        // For an 8-pixel handle qw is 2, so the frame grows to 12 pixels wide; the grown edges are
        // clamped to the int range.
        const int64_t qw = (int64_t(handle.right) - handle.left) / 4,
                      qh = (int64_t(handle.bottom) - handle.top) / 4;
        const Rect rc(int(std::max<int64_t>(INT32_MIN, handle.left - qw)),
                      int(std::max<int64_t>(INT32_MIN, handle.top - qh)),
                      int(std::min<int64_t>(INT32_MAX, handle.right + qw)),
                      int(std::min<int64_t>(INT32_MAX, handle.bottom + qh)));
        draw.FrameRect(rc, red);
        const Point c = RectCenter(rc);
        const int64_t cx = c.x, cy = c.y;
        const auto arrow = [&](int64_t ax, int64_t ay, int64_t b1x, int64_t b1y, int64_t b2x, int64_t b2y) {
            draw.LineTo(ax, ay, b1x, b1y);
            draw.LineTo(b1x, b1y, b2x, b2y);
            draw.LineTo(b2x, b2y, ax, ay);
        };
        // Each triangle has its tip 4 pixels from a marker line and its base 12 pixels further out
        // and 16 wide, lined up with the centre of the selected point.
        arrow(cx, ymax - 4, cx - 8, ymax - 16, cx + 8, ymax - 16);
        arrow(cx, ymin + 4, cx - 8, ymin + 16, cx + 8, ymin + 16);
        arrow(xmin - 4, cy, xmin - 16, cy - 8, xmin - 16, cy + 8);
        arrow(xmax + 4, cy, xmax + 16, cy - 8, xmax + 16, cy + 8);
    }

    // The fitted curve, over the picture only, broken where a point has no place.
    draw.IntersectClip(0, 0, std::max<int64_t>(0, sW), std::max<int64_t>(0, sH));
    if (p.graphCount > 0 && p.graphX && p.graphY) {
        const auto placed = [&p](int i) { return GraphPixelPlaced(p.graphX[i], p.graphY[i]); };
        // SplitCurveRuns breaks the points into runs of consecutive placed points; a run with a
        // single point cannot make a line and is skipped.
        for (const CurveRun &run : SplitCurveRuns(p.graphCount, placed)) {
            if (run.nCount < 2)
                continue;
            std::vector<Point> pts(size_t(run.nCount));
            for (int k = 0; k < run.nCount; ++k) {
                const int i = run.nFirst + k;
                // The zoom scales each coordinate on its own, turning processing-image pixels into
                // screen pixels.
                pts[size_t(k)] = Point(p.zoom.ImageToScreen(p.graphX[i]), p.zoom.ImageToScreen(p.graphY[i]));
            }
            draw.Curve(pts.data(), run.nCount);
        }
    }
}
