#include "core/fit/GraphData.h"

#include "core/base/CFormat.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

int GraphPixel(double v)
{
    // The test is written so that a NaN fails it.
    if (!(v > -2147483649.0 && v < 2147483648.0))
        return INT_MIN;
    return static_cast<int>(v);
}

double GraphModelValue(const FitRunContext &ctx, double u)
{
    double p[kFitMaxCoef > kFormulaBoxes ? kFitMaxCoef : kFormulaBoxes] = {};
    const int ma = ctx.nCoefCount;
    if (ctx.pfnBasis)
        ctx.pfnBasis(u, p, ma);
    double y;
    if (ctx.nBasisType == BASIS_EXP_POLY) {
        // s exp(a0 + a1 x + a2 x^2 + ...), one exponential of the whole sum: good coefficients
        // can be large and of opposite sign (a0 near -900 with x in years, or those of a high
        // degree), and single factors such as e^a0 then overflow or underflow while the curve
        // itself is of moderate size. The terms cancel one another: they are summed in long
        // double, where it is wider, and a0 comes last.
        long double exponent = 0.0L;
        for (int j = 1; j < ma; ++j)
            exponent += static_cast<long double>(ctx.dCoef[j]) * p[j];
        exponent += ctx.dCoef[0];
        y = ctx.nSign * std::exp(static_cast<double>(exponent));
    } else {
        y = 0.0;
        for (int j = 0; j < ma; ++j)
            y = y + ctx.dCoef[j] * p[j];
    }
    return y;
}

GraphData BuildGraphData(const FitRunContext &ctx, const CalibrationBox &box)
{
    GraphData g;
    g.axes = ctx.Axes();
    const int n = std::clamp(ctx.nGraphPoints, 0, kFitMaxPoints);
    g.nGraphCount = n;
    g.rcGraph = Rect(box.nXMin, box.nYMax, box.nXMax, box.nYMin);
    g.bGridX = g.bGridY = true;

    const double xs = ctx.dXScale, ys = ctx.dYScale, L = ctx.dXShift;
    const double x0 = ctx.bXLog ? std::log10(ctx.dXMin) : ctx.dXMin;
    const double x1 = ctx.bXLog ? std::log10(ctx.dXMax) : ctx.dXMax;
    const double y0 = ctx.bYLog ? std::log10(ctx.dYMin) : ctx.dYMin;
    const double y1 = ctx.bYLog ? std::log10(ctx.dYMax) : ctx.dYMax;
    // Differences of box edges as ints (wide enough for any two ints), then as doubles.
    const double boxW = static_cast<double>(static_cast<int64_t>(box.nXMax) - box.nXMin);
    const double boxH = static_cast<double>(static_cast<int64_t>(box.nYMin) - box.nYMax);
    const bool noLogX = ctx.bXLog && !(ctx.dXMin > 0.0);
    const bool noLogY = ctx.bYLog && !(ctx.dYMin > 0.0);
    const int steps = n > 1 ? n - 1 : 1;

    for (int i = 0; i < n; ++i) {
        const double t = x0 + ((x1 - x0) * i) / steps;
        const double u = (t + L) / xs;
        const double y = GraphModelValue(ctx, u);
        const double xv = u * xs - L;
        const double Y = y * ys;
        g.dX[i] = ctx.bXLog ? std::pow(10.0, xv) : xv;
        g.dY[i] = ctx.bYLog ? std::pow(10.0, Y) : Y;
        g.nPixelX[i] = noLogX ? -1 : GraphPixel((xv - x0) / (x1 - x0) * boxW + box.nXMin);
        g.nPixelY[i] = noLogY ? -1 : GraphPixel(box.nYMin - (Y - y0) / (y1 - y0) * boxH);
    }
    return g;
}

std::array<std::string, 3> GraphDataRow(int i, double x, double y)
{
    return {CFormat("%d", i), CFormat("%f", x), CFormat("%f", y)};
}

std::vector<std::array<std::string, 3>> GraphDataRows(const GraphData &graph)
{
    std::vector<std::array<std::string, 3>> rows;
    rows.reserve(graph.nGraphCount);
    for (int i = 0; i < graph.nGraphCount; ++i)
        rows.push_back(GraphDataRow(i, graph.dX[i], graph.dY[i]));
    return rows;
}
