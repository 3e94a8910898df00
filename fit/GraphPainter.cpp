#include "fit/GraphPainter.h"

#include "core/fit/CurveRuns.h"
#include "core/fit/GraphLayout.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QString>
#include <algorithm>
#include <cmath>

namespace {

const QColor kMinorGrid(150, 150, 150);
const QColor kDecadeGrid(80, 80, 80);
const QColor kHandle(255, 0, 0);

QPen LinePen(const QColor &color)
{
    QPen pen(color, 1);
    pen.setCosmetic(true);
    pen.setCapStyle(Qt::FlatCap);
    return pen;
}

// A font whose cell (ascent, descent and leading) is about height logical units, as the
// label font is asked for by its cell height.
QFont LabelFont(QPaintDevice *device, int height)
{
    QFont font(QStringLiteral("MS UI Gothic"));
    font.setStyleHint(QFont::SansSerif);
    font.setWeight(QFont::Normal);
    font.setPixelSize(height);
    const int cell = QFontMetrics(font, device).height();
    if (cell > height)
        font.setPixelSize(std::max(1, height * height / cell));
    return font;
}

// Liang-Barsky: cuts the segment (x0, y0) - (x1, y1) to the box; false when nothing is left.
// An end inside the box is kept exactly.
bool ClipSegment(double &x0, double &y0, double &x1, double &y1, double left, double top, double right,
                 double bottom)
{
    double t0 = 0.0, t1 = 1.0;
    const double dx = x1 - x0, dy = y1 - y0;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {x0 - left, right - x0, y0 - top, bottom - y0};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0.0) {
            if (q[i] < 0.0)
                return false;
            continue;
        }
        const double r = q[i] / p[i];
        if (p[i] < 0.0) {
            if (r > t1)
                return false;
            if (r > t0)
                t0 = r;
        } else {
            if (r < t0)
                return false;
            if (r < t1)
                t1 = r;
        }
    }
    const double ax = x0, ay = y0;
    if (t1 < 1.0) {
        x1 = ax + t1 * dx;
        y1 = ay + t1 * dy;
    }
    if (t0 > 0.0) {
        x0 = ax + t0 * dx;
        y0 = ay + t0 * dy;
    }
    return true;
}

// The fitted curve through the graph points. Points are placed in double precision and
// truncated; a segment toward a point far outside is cut near the frame first, and a point
// that cannot be placed (not finite) breaks the curve.
void DrawCurve(QPainter &dc, const GraphPaintInput &in, const GraphAxis &ax, const GraphAxis &ay,
               const Rect &frame)
{
    const double left = frame.left - 2.0, top = frame.top - 2.0;
    const double right = frame.right + 2.0, bottom = frame.bottom + 2.0;
    const GraphData &g = in.graph;
    const int n = g.nGraphCount > 100 ? 100 : g.nGraphCount;
    double px[100], py[100];
    for (int i = 0; i < n; ++i) {
        px[i] = std::trunc(GraphMapX(ax, g.dX[i], frame));
        py[i] = std::trunc(GraphMapY(ay, g.dY[i], frame));
    }
    const auto placed = [&](int i) { return std::isfinite(px[i]) && std::isfinite(py[i]); };
    for (const CurveRun &run : SplitCurveRuns(n, placed))
        for (int i = run.nFirst + 1; i < run.nFirst + run.nCount; ++i) {
            double x0 = px[i - 1], y0 = py[i - 1], x1 = px[i], y1 = py[i];
            if (ClipSegment(x0, y0, x1, y1, left, top, right, bottom))
                dc.drawLine(QLineF(std::trunc(x0), std::trunc(y0), std::trunc(x1), std::trunc(y1)));
        }
}

void DrawLabel(QPainter &dc, const QFontMetrics &fm, const QString &text, Point anchor, GraphLabel which,
               int pictureWidth)
{
    const Size extent(fm.horizontalAdvance(text), fm.height());
    const Point at = GraphLabelOrigin(which, anchor, extent, pictureWidth);
    // Black text on an opaque white ground, as on a fresh device context.
    const QRect box(at.x, at.y, extent.cx, extent.cy);
    dc.fillRect(box, Qt::white);
    dc.setPen(Qt::black);
    dc.drawText(box, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
}

constexpr int kDrawLimit = 1 << 24;

} // namespace

GraphPaintOutput PaintGraph(QPainter &dc, const GraphPaintInput &in)
{
    GraphPaintOutput out;
    dc.save();
    dc.setRenderHint(QPainter::Antialiasing, false);
    dc.setRenderHint(QPainter::TextAntialiasing, true);
    dc.setBrush(Qt::NoBrush);

    const ZoomMapping zoom(in.nZoomIndex);
    const Point outline = zoom.ImageToScreen(Point(in.sourceImageSize.cx, in.sourceImageSize.cy));
    const GraphData &g = in.graph;
    Rect frame = GraphScreenFrame(g.rcGraph, zoom, in.client);
    const QFont font = LabelFont(dc.device(), in.bPrinting ? 72 : 12);
    if (in.bPrinting)
        frame = GraphPrintFrame(frame, in.rcPrint);
    dc.setFont(font);

    out.rcGraphScreen = frame;
    GraphHandleRects(frame, out.rcGraphHandle);
    // Qt's raster engine works far inside the int range; a frame beyond it (markers from a
    // hostile points file, a huge picture at 3200 %) is drawn within that range instead.
    frame = Rect(
        std::clamp(frame.left, -kDrawLimit, kDrawLimit), std::clamp(frame.top, -kDrawLimit, kDrawLimit),
        std::clamp(frame.right, -kDrawLimit, kDrawLimit), std::clamp(frame.bottom, -kDrawLimit, kDrawLimit));

    const int l = frame.left, t = frame.top, r = frame.right, b = frame.bottom;
    const GraphAxis ax = MakeGraphAxis(g.axes.bXLog, g.axes.dXMin, g.axes.dXMax);
    const GraphAxis ay = MakeGraphAxis(g.axes.bYLog, g.axes.dYMin, g.axes.dYMax);
    const QPen minor = LinePen(kMinorGrid), decade = LinePen(kDecadeGrid), black = LinePen(Qt::black);

    // Minor lines of a decade first, then its decade line; vertical lines under horizontal.
    if (g.bGridX)
        for (const GraphGridLine &g : GraphGridX(ax, frame)) {
            dc.setPen(g.bDecade ? decade : minor);
            dc.drawLine(g.pos, t, g.pos, b);
        }
    if (g.bGridY)
        for (const GraphGridLine &g : GraphGridY(ay, frame)) {
            dc.setPen(g.bDecade ? decade : minor);
            dc.drawLine(l, g.pos, r, g.pos);
        }

    dc.setPen(black);
    const QPoint corners[5] = {QPoint(l, t), QPoint(r, t), QPoint(r, b), QPoint(l, b), QPoint(l, t)};
    dc.drawPolyline(corners, 5);

    if (g.nGraphCount > 0) {
        const QFontMetrics fm(font, dc.device());
        // The labels stay whole on the picture: the image area on screen and in the export
        // (the client area in Fill, whose picture fills it). A page keeps them where they are.
        const int pictureWidth = in.bPrinting ? 0 : in.nZoomIndex == ZOOM_FILL ? in.client.cx : outline.x;
        DrawLabel(dc, fm, QString::fromLatin1(GraphAxisLabel(ax, false)), Point(l, b), GRAPH_LABEL_XMIN,
                  pictureWidth);
        DrawLabel(dc, fm, QString::fromLatin1(GraphAxisLabel(ax, true)), Point(r, b), GRAPH_LABEL_XMAX,
                  pictureWidth);
        DrawLabel(dc, fm, QString::fromLatin1(GraphAxisLabel(ay, false)), Point(l, b), GRAPH_LABEL_YMIN,
                  pictureWidth);
        DrawLabel(dc, fm, QString::fromLatin1(GraphAxisLabel(ay, true)), Point(l, t), GRAPH_LABEL_YMAX,
                  pictureWidth);

        // The clip leaves out the frame's right column and bottom row.
        dc.save();
        dc.setClipRect(QRect(l, t, r - l > 0 ? r - l : 0, b - t > 0 ? b - t : 0), Qt::IntersectClip);
        dc.setPen(black);
        DrawCurve(dc, in, ax, ay, frame);
        dc.restore();
    }

    if (in.nZoomIndex != ZOOM_FILL && in.bGraphSelected) {
        Rect handles[4];
        GraphHandleRects(frame, handles);
        for (const Rect &h : handles)
            dc.fillRect(QRect(h.left, h.top, h.right - h.left, h.bottom - h.top), kHandle);
    }

    if (!in.bPrinting && outline.x > 0 && outline.y > 0) {
        // A one-pixel line just inside the image area.
        dc.fillRect(QRect(0, 0, outline.x, 1), Qt::black);
        dc.fillRect(QRect(0, outline.y - 1, outline.x, 1), Qt::black);
        dc.fillRect(QRect(0, 0, 1, outline.y), Qt::black);
        dc.fillRect(QRect(outline.x - 1, 0, 1, outline.y), Qt::black);
    }
    dc.restore();
    return out;
}
