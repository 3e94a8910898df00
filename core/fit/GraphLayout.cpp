/*
 * Computes where the graph painter puts the frame, handles, grid lines, points and labels, from
 * values only. The painter takes the screen frame (or the print frame derived from it) and one
 * GraphAxis per direction from MakeGraphAxis. It then asks for grid lines, point positions and
 * labels against that axis and frame. The axis flags bDecades and bMappable decide whether decade
 * grids and mapped points exist at all. Edge differences are taken in 64-bit integers so that
 * distant int edges cannot overflow.
 */
#include "core/fit/GraphLayout.h"

#include "core/base/SatInt.h"

#include "core/base/CFormat.h"

#include <cmath>
#include <limits>

namespace {

// Truncates toward zero, for example -2.7 to -2; 3e9 gives INT_MAX and -3e9 INT_MIN.
int Trunc(double v)
{
    // Not std::clamp: NaN would pass it; here it goes to the top end.
    if (!(v > -2147483649.0 && v < 2147483648.0))
        return v < 0 ? std::numeric_limits<int>::min() : std::numeric_limits<int>::max();
    return static_cast<int>(v);
}

} // namespace

Rect GraphScreenFrame(const Rect &rcGraph, ZoomMapping zoom, Size client)
{
    // Example: an 800 x 600 client area gives the frame 200,150 .. 600,450, whatever rcGraph
    // holds.
    if (zoom.Index() == ZOOM_FILL) {
        Rect rc(0, 0, client.cx, client.cy);
        rc.InflateRect(-(client.cx / 4), -(client.cy / 4));
        return rc;
    }
    return zoom.ImageToScreen(rcGraph);
}

Rect GraphPrintFrame(const Rect &screenFrame, const Rect &rcPrint)
{
    const int PW = rcPrint.right, PH = rcPrint.bottom;
    // c is a sixth of the smaller page side: a 1200 x 1800 page gives c = 200 and a box of 800 x
    // 1400.
    const int c = PW / 6 < PH / 6 ? PW / 6 : PH / 6;
    int w = PW - 2 * c, h = PH - 2 * c;
    const long long fw = static_cast<long long>(screenFrame.right) - screenFrame.left;
    const long long fh = static_cast<long long>(screenFrame.bottom) - screenFrame.top;
    if (fw <= 0 || fh <= 0) {
        // No aspect to keep: the missing extent stays 0 and the other takes the page.
        if (fw <= 0)
            w = 0;
        if (fh <= 0)
            h = 0;
    } else if (w != 0) {
        // g is height over width. With the 800 x 1400 box and a 400 x 300 frame, g = 0.75. Since
        // 1.75 is not below it, h = 600.
        const double g = static_cast<double>(fh) / static_cast<double>(fw);
        if (static_cast<double>(h) / w < g)
            w = Trunc(h / g);
        else
            h = Trunc(w * g);
    }
    return Rect(c, c, c + w, c + h);
}

void GraphHandleRects(const Rect &frame, Rect handles[4])
{
    const Point corners[4] = {Point(frame.left, frame.top), Point(frame.right, frame.top),
                              Point(frame.left, frame.bottom), Point(frame.right, frame.bottom)};
    // Each square runs from corner-3 to corner+4; the saturating sums keep corners near the int
    // limits from wrapping.
    for (int i = 0; i < 4; ++i)
        handles[i] = Rect(SatSub(corners[i].x, 3), SatSub(corners[i].y, 3), SatAdd(corners[i].x, 4),
                          SatAdd(corners[i].y, 4));
}

GraphAxis MakeGraphAxis(bool bLog, double dMin, double dMax)
{
    GraphAxis a;
    a.bLog = bLog;
    a.dMin = dMin;
    a.dMax = dMax;
    const bool finite = std::isfinite(dMin) && std::isfinite(dMax);
    if (!bLog) {
        a.bMappable = finite && std::isfinite(dMax - dMin) && dMax != dMin;
        return a;
    }
    // A logarithmic axis without finite positive ends keeps bDecades and bMappable false.
    if (finite && dMin > 0.0 && dMax > 0.0) {
        // Finite positive doubles have logarithms between -324 and 309.
        a.nLow = static_cast<int>(std::floor(std::log10(dMin)));
        a.nHigh = static_cast<int>(std::ceil(std::log10(dMax)));
        // Ends such as 10 and 10 give equal decades, so the axis has no grid and places no points.
        a.bDecades = a.nLow < a.nHigh;
        a.bMappable = a.bDecades;
    }
    return a;
}

std::vector<GraphGridLine> GraphGridX(const GraphAxis &axis, const Rect &frame)
{
    std::vector<GraphGridLine> lines;
    // Edges far apart would overflow an int difference.
    const long long l = frame.left, W = static_cast<long long>(frame.right) - frame.left;
    if (!axis.bLog) {
        for (int i = 0; i < 10; ++i)
            lines.push_back({Trunc(W / 10.0 * i + l), false});
        return lines;
    }
    if (!axis.bDecades)
        return lines;
    const int nx = axis.nHigh - axis.nLow;
    // step is whole pixels per decade, so decade lines sit at multiples of step. Minor lines use
    // the exact W / nx. With W 1000 and nx 3, decades fall at 0, 333 and 666, and the first "2"
    // line at 100.
    const long long step = W / nx;
    lines.reserve(9 * nx);
    for (int k = 0; k < nx; ++k) {
        for (int j = 2; j <= 9; ++j)
            lines.push_back({Trunc(std::log10(j) * W / nx + static_cast<double>(step * k + l)), false});
        lines.push_back({Trunc(static_cast<double>(k * step + l)), true});
    }
    return lines;
}

std::vector<GraphGridLine> GraphGridY(const GraphAxis &axis, const Rect &frame)
{
    std::vector<GraphGridLine> lines;
    const long long t = frame.top, b = frame.bottom, H = b - t;
    if (!axis.bLog) {
        for (int i = 0; i < 10; ++i)
            lines.push_back({Trunc(H / 10.0 * i + t), false});
        return lines;
    }
    if (!axis.bDecades)
        return lines;
    const int ny = axis.nHigh - axis.nLow;
    const long long step = H / ny;
    lines.reserve(9 * ny);
    for (int k = 0; k < ny; ++k) {
        // Each decade starts step * k above the bottom edge; its minor lines lie above that base.
        const long long base = b - step * k;
        for (int j = 2; j <= 9; ++j)
            lines.push_back({Trunc(static_cast<double>(base) - std::log10(j) * H / ny), false});
        lines.push_back({Trunc(static_cast<double>(b - k * step)), true});
    }
    return lines;
}

double GraphMapX(const GraphAxis &axis, double X, const Rect &frame)
{
    // This also keeps the divisions below from using a zero span.
    if (!axis.bMappable)
        return std::numeric_limits<double>::quiet_NaN();
    const double W = static_cast<double>(static_cast<long long>(frame.right) - frame.left);
    if (axis.bLog)
        return (std::log10(X) - axis.nLow) / (axis.nHigh - axis.nLow) * W + frame.left;
    return (X - axis.dMin) / (axis.dMax - axis.dMin) * W + frame.left;
}

double GraphMapY(const GraphAxis &axis, double Y, const Rect &frame)
{
    if (!axis.bMappable)
        return std::numeric_limits<double>::quiet_NaN();
    const double H = static_cast<double>(static_cast<long long>(frame.bottom) - frame.top);
    if (axis.bLog)
        return (axis.nHigh - std::log10(Y)) / (axis.nHigh - axis.nLow) * H + frame.top;
    return (axis.dMax - Y) / (axis.dMax - axis.dMin) * H + frame.top;
}

Point GraphLabelOrigin(GraphLabel which, Point anchor, Size extent, int pictureWidth)
{
    // 64-bit sums keep anchor minus or plus extents from overflowing before SatInt narrows them.
    const int64_t cx = extent.cx, cy = extent.cy;
    int64_t x = 0, y = 0;
    if (which == GRAPH_LABEL_XMIN || which == GRAPH_LABEL_XMAX) {
        x = anchor.x - cx / 2;
        y = anchor.y + (3 * cy) / 4;
    } else {
        // Example: a y label 80 wide starts 10 + 80 pixels left of the anchor.
        x = anchor.x - cx / 8 - cx;
        y = anchor.y - cy / 2;
    }
    if (pictureWidth > 0) {
        // The right edge is tested first, so a label wider than the picture ends at column 0.
        if (x + cx > pictureWidth)
            x = pictureWidth - cx;
        if (x < 0)
            x = 0;
    }
    return Point(SatInt(x), SatInt(y));
}

double PowerOfTen(int n)
{
    double p = 1.0;
    for (int i = 0; i < (n < 0 ? -n : n); ++i)
        p *= 10.0;
    return n < 0 ? 1.0 / p : p;
}

std::string GraphAxisLabel(const GraphAxis &axis, bool bMax)
{
    // Decade axes label their decade ends: ends 0.05 and 200 read "0.010000" and "1000.000000".
    if (axis.bLog && axis.bDecades)
        return CFormat("%f", PowerOfTen(bMax ? axis.nHigh : axis.nLow));
    return CFormat("%f", bMax ? axis.dMax : axis.dMin);
}
