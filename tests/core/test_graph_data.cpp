// The graph points of a fit, their pixels, the "Data" page rows and the CSV export text.
#include "fit/core/FitRun.h"
#include "fit/core/GraphCsv.h"
#include "fit/core/GraphData.h"

#include <gtest/gtest.h>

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
    ctx.dXMin = xMin;
    ctx.dXMax = xMax;
    ctx.dYMin = yMin;
    ctx.dYMax = yMax;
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

TEST(GraphData, PointsSpanTheAxesAndLandInTheBox)
{
    const CalibrationBox box = {100, 500, 400, 50};
    // y = 1 + 2x on x 0 .. 10, y 0 .. 40: two points at the axis ends.
    GraphData g = BuildGraphData(Line(1, 2, 0, 10, 0, 40, 2), box);
    ASSERT_EQ(g.nGraphCount, 2);
    EXPECT_EQ(g.rcGraph, Rect(100, 50, 500, 400));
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
    ctx.bXLog = 1;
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
    ctx.bYLog = 1;
    g = BuildGraphData(ctx, box);
    EXPECT_EQ(g.nPixelY[0], -1);
    EXPECT_EQ(g.nPixelX[0], 100);

    // A model that overflows: infinite values, the pixel of a non-number.
    g = BuildGraphData(Line(1e308, 1e308, 0, 10, 0, 1, 2), box);
    EXPECT_TRUE(std::isinf(g.dY[1]));
    EXPECT_EQ(g.nPixelY[1], INT_MIN);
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
