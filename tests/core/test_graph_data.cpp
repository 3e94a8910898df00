// The graph points of a fit, their pixels, the "Data" page rows and the CSV export text.
#include "core/fit/CurveRuns.h"
#include "core/fit/FitRun.h"
#include "core/fit/GraphCsv.h"
#include "core/fit/GraphData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>
#include <vector>

namespace {

// A straight line y = a0 + a1 x fitted on unscaled values.
FitRunContext Line(double a0, double a1, double xMin, double xMax, double yMin, double yMax, int n)
{
    FitRunContext ctx;
    ctx.nBasisType = BASIS_POLY;
    ctx.Axes() = AxisSettings{xMin, xMax, yMin, yMax, false, false};
    ctx.nGraphPoints = n;
    ctx.nCoefCount = 2;
    ctx.dCoef[0] = a0;
    ctx.dCoef[1] = a1;
    ctx.pfnBasis = PowerBasis;
    return ctx;
}

} // namespace

TEST(GraphData, PixelTruncatesAndKeepsNonNumbersDefined)
{
    struct Case
    {
        double v;
        int want;
    } cases[] = {
        {12.75, 12},
        {-0.5, 0},
        {-7.9, -7},
        {2147483647.5, INT_MAX},
        {-2147483648.9, INT_MIN},
        {2147483648.0, INT_MIN},
        {-3e9, INT_MIN},
        {NAN, INT_MIN},
        {INFINITY, INT_MIN},
        {-INFINITY, INT_MIN},
    };
    for (const Case &c : cases)
        EXPECT_EQ(GraphPixel(c.v), c.want) << c.v;
}

TEST(CurveRuns, SplitWherePointsHaveNoPlace)
{
    struct Case
    {
        const char *placed; // one letter a point: x has a place, . has none
        std::vector<std::pair<int, int>> runs;
    } cases[] = {
        {"", {}},
        {"....", {}},
        {"xxxx", {{0, 4}}},
        {".xxx", {{1, 3}}},
        {"xxx.", {{0, 3}}},
        {"xx..xxx", {{0, 2}, {4, 3}}},
        {"x.x.x", {{0, 1}, {2, 1}, {4, 1}}},
        {"..xx.x..xxx.", {{2, 2}, {5, 1}, {8, 3}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.placed);
        const std::string placed = c.placed;
        const std::vector<CurveRun> runs =
            SplitCurveRuns(int(placed.size()), [&](int i) { return placed[std::size_t(i)] == 'x'; });
        ASSERT_EQ(runs.size(), c.runs.size());
        for (std::size_t k = 0; k < runs.size(); ++k) {
            EXPECT_EQ(runs[k].nFirst, c.runs[k].first) << k;
            EXPECT_EQ(runs[k].nCount, c.runs[k].second) << k;
        }
    }
}

// The graph data's pixels: INT_MIN in either coordinate is a point without a place; every
// other value, -1 and the int range's ends among them, is a position.
TEST(CurveRuns, GraphPixelsWithoutAPlaceAreThoseOfIntMin)
{
    EXPECT_TRUE(GraphPixelPlaced(0, 0));
    EXPECT_TRUE(GraphPixelPlaced(-1, -1));
    EXPECT_TRUE(GraphPixelPlaced(INT_MIN + 1, INT_MAX));
    EXPECT_FALSE(GraphPixelPlaced(INT_MIN, 5));
    EXPECT_FALSE(GraphPixelPlaced(5, INT_MIN));
    EXPECT_FALSE(GraphPixelPlaced(GraphPixel(NAN), GraphPixel(1.0)));

    // log10(x) on an x axis from 0: the point at x = 0 has no y pixel, the others do.
    FitRunContext ctx = Line(0, 0, 0, 4, 0, 14, 5);
    ctx.nBasisType = BASIS_FORMULA;
    ctx.nCoefCount = 1;
    ctx.dCoef[0] = 1;
    ctx.pfnBasis = [](double x, double *out, int) { out[0] = std::log10(x); };
    const GraphData g = BuildGraphData(ctx, {20, 220, 160, 20});
    ASSERT_EQ(g.nGraphCount, 5);
    const std::vector<CurveRun> runs =
        SplitCurveRuns(g.nGraphCount, [&](int i) { return GraphPixelPlaced(g.nPixelX[i], g.nPixelY[i]); });
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].nFirst, 1);
    EXPECT_EQ(runs[0].nCount, 4);
}

TEST(GraphData, PointsSpanTheAxesAndLandInTheBox)
{
    const CalibrationBox box = {100, 500, 400, 50};
    // y = 1 + 2x on x 0 .. 10, y 0 .. 40: two points at the axis ends.
    const FitRunContext line = Line(1, 2, 0, 10, 0, 40, 2);
    GraphData g = BuildGraphData(line, box);
    ASSERT_EQ(g.nGraphCount, 2);
    EXPECT_EQ(g.rcGraph, Rect(100, 50, 500, 400));
    // The axis settings travel whole; a fitted graph has its grid lines.
    EXPECT_EQ(g.axes, line.Axes());
    EXPECT_TRUE(g.bGridX);
    EXPECT_TRUE(g.bGridY);
    EXPECT_EQ(g.dX[0], 0);
    EXPECT_EQ(g.dX[1], 10);
    EXPECT_EQ(g.dY[0], 1);
    EXPECT_EQ(g.dY[1], 21);
    EXPECT_EQ(g.nPixelX[0], 100);
    EXPECT_EQ(g.nPixelX[1], 500);
    // 400 - 1/40 * 350 = 391.25 and 400 - 21/40 * 350 = 216.25
    EXPECT_EQ(g.nPixelY[0], 391);
    EXPECT_EQ(g.nPixelY[1], 216);

    // Above y max the curve leaves the box upward: pixels above its top, not clamped.
    g = BuildGraphData(Line(50, 0, 0, 10, 0, 40, 3), box);
    EXPECT_LT(g.nPixelY[1], 50);

    // Log x from 1 to 100 with N = 3: 1, 10, 100 at the box's left, middle and right.
    FitRunContext ctx = Line(0, 0, 1, 100, 0, 1, 3);
    ctx.nBasisType = BASIS_EXP_POLY;
    ctx.dCoef[0] = std::log(0.5); // y = 0.5
    ctx.bXLog = true;
    g = BuildGraphData(ctx, box);
    EXPECT_DOUBLE_EQ(g.dX[0], 1);
    EXPECT_DOUBLE_EQ(g.dX[1], 10);
    EXPECT_DOUBLE_EQ(g.dX[2], 100);
    EXPECT_EQ(g.nPixelX[0], 100);
    EXPECT_EQ(g.nPixelX[1], 300);
    EXPECT_EQ(g.nPixelX[2], 500);
    EXPECT_DOUBLE_EQ(g.dY[1], 0.5);
    EXPECT_EQ(g.nPixelY[1], 225);

    // A log axis without a positive minimum has no pixel: -1.
    ctx = Line(1, 0, 1, 100, 0, 10, 2);
    ctx.bYLog = true;
    g = BuildGraphData(ctx, box);
    EXPECT_EQ(g.nPixelY[0], -1);
    EXPECT_EQ(g.nPixelX[0], 100);

    // A model that overflows: infinite values, the pixel of a non-number.
    g = BuildGraphData(Line(1e308, 1e308, 0, 10, 0, 1, 2), box);
    EXPECT_TRUE(std::isinf(g.dY[1]));
    EXPECT_EQ(g.nPixelY[1], INT_MIN);
}

// The exponential polynomial A0 exp(a1 x) exp(a2 x^2) ... is one exponential of the sum: with
// large coefficients of opposite sign single factors overflow to infinity or underflow to 0
// (whose product is NaN) while the curve itself is of moderate size.
TEST(GraphData, ExponentialPolynomialIsOneExponentialOfTheSum)
{
    FitRunContext ctx = Line(0, 0, 0, 2, 0, 1e10, 5);
    ctx.nBasisType = BASIS_EXP_POLY;
    ctx.nCoefCount = 4;
    ctx.nSign = -1;
    const double a[] = {std::log(3.0), -800, 1000, -300};
    std::copy(a, a + 4, ctx.dCoef);
    const GraphData g = BuildGraphData(ctx, CalibrationBox{0, 100, 100, 0});
    ASSERT_EQ(g.nGraphCount, 5);
    for (int i = 0; i < 5; ++i) {
        const long double x = 0.5L * i;
        const long double want = -3 * std::exp(-800 * x + 1000 * x * x - 300 * x * x * x);
        EXPECT_EQ(g.dX[i], double(x));
        EXPECT_NEAR(g.dY[i], double(want), 1e-13 * std::fabs(double(want))) << "x = " << double(x);
    }
    // At x = 1 the factors are e^-800 (0 in double), e^1000 (infinite) and e^-300.
    EXPECT_TRUE(std::isfinite(g.dY[2]));
    EXPECT_NE(g.nPixelY[2], INT_MIN);
}

TEST(GraphData, RowsAndCsvText)
{
    const GraphData g = BuildGraphData(Line(0.5, -0.25, 0, 2, -1, 1, 3), CalibrationBox{0, 10, 10, 0});
    const auto rows = GraphDataRows(g);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], (std::array<std::string, 3>{"0", "0.000000", "0.500000"}));
    EXPECT_EQ(rows[1], (std::array<std::string, 3>{"1", "1.000000", "0.250000"}));
    EXPECT_EQ(rows[2], (std::array<std::string, 3>{"2", "2.000000", "0.000000"}));

    const std::string report = "\r\nBasis Function :  y = A0 + A1*x\r\n\r\n        n = 1  \r\n\r\n"
                               "        A0  = 5.000000E-001 \r\n        A1  = -2.500000E-001 \r\n";
    EXPECT_EQ(GraphCsvText(report, g.nGraphCount, g.dX, g.dY),
              "\r\nBasis Function :\r\n  y =, A0 + A1*x\r\n\r\n        n =, 1  \r\n\r\n"
              "        A0  =, 5.000000E-001 \r\n        A1  =, -2.500000E-001 \r\n"
              "\r\nNo,x,y\r\n"
              "0,0.000000,0.500000\r\n1,1.000000,0.250000\r\n2,2.000000,0.000000\r\n");

    struct Case
    {
        const char *report, *want;
    } cases[] = {
        {"plain", "plain\r\nNo,x,y\r\n"},
        {"a::b==c", "a:\r\n:\r\nb=,=,c\r\nNo,x,y\r\n"},
        // A colon's own line break gets no comma, an equals sign's comma no line break.
        {":=", ":\r\n=,\r\nNo,x,y\r\n"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(GraphCsvText(c.report, 0, nullptr, nullptr), c.want) << c.report;
}
