// Where the graph painter puts frame, handles, grid lines, labels and points.
#include "core/fit/GraphLayout.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <vector>

namespace {

std::vector<int> Positions(const std::vector<GraphGridLine> &lines, bool decades)
{
    std::vector<int> v;
    for (const GraphGridLine &g : lines)
        if (g.bDecade == decades)
            v.push_back(g.pos);
    return v;
}

} // namespace

TEST(GraphLayout, ScreenFrameFollowsTheZoomAndFillTakesTheCentre)
{
    const Rect graph(10, 20, 110, 70);
    EXPECT_EQ(GraphScreenFrame(graph, ZoomMapping(ZOOM_100), Size(800, 600)), graph);
    EXPECT_EQ(GraphScreenFrame(graph, ZoomMapping(ZOOM_200), Size(800, 600)), Rect(20, 40, 220, 140));
    EXPECT_EQ(GraphScreenFrame(graph, ZoomMapping(ZOOM_25), Size(800, 600)), Rect(2, 5, 27, 17));
    EXPECT_EQ(GraphScreenFrame(graph, ZoomMapping(ZOOM_FILL), Size(801, 603)), Rect(200, 150, 601, 453));
}

TEST(GraphLayout, PrintFrameKeepsTheShapeInsideTheMargin)
{
    struct Case
    {
        const char *name;
        Rect screen, page, want;
    } cases[] = {
        {"tall page", Rect(0, 0, 400, 300), Rect(0, 0, 4800, 6600), Rect(800, 800, 4000, 3200)},
        {"wide page", Rect(0, 0, 400, 300), Rect(0, 0, 6600, 4800), Rect(800, 800, 5066, 4000)},
        // A frame the mouse squeezed flat has no aspect: nothing divides by its width or height.
        {"no width", Rect(50, 0, 50, 300), Rect(0, 0, 4800, 6600), Rect(800, 800, 800, 5800)},
        {"no height", Rect(0, 40, 400, 40), Rect(0, 0, 4800, 6600), Rect(800, 800, 4000, 800)},
        {"nothing", Rect(5, 5, 5, 5), Rect(0, 0, 4800, 6600), Rect(800, 800, 800, 800)},
    };
    for (const Case &c : cases)
        EXPECT_EQ(GraphPrintFrame(c.screen, c.page), c.want) << c.name;
}

TEST(GraphLayout, HandlesAreSevenPixelSquaresOnTheCorners)
{
    Rect h[4];
    GraphHandleRects(Rect(10, 20, 110, 70), h);
    EXPECT_EQ(h[0], Rect(7, 17, 14, 24));
    EXPECT_EQ(h[1], Rect(107, 17, 114, 24));
    EXPECT_EQ(h[2], Rect(7, 67, 14, 74));
    EXPECT_EQ(h[3], Rect(107, 67, 114, 74));
}

TEST(GraphLayout, LinearGridHasTenLinesFromTheLeftAndTopEdges)
{
    const GraphAxis lin = MakeGraphAxis(false, 0, 1);
    EXPECT_EQ(Positions(GraphGridX(lin, Rect(0, 0, 100, 50)), false),
              (std::vector<int>{0, 10, 20, 30, 40, 50, 60, 70, 80, 90}));
    EXPECT_EQ(Positions(GraphGridY(lin, Rect(0, 5, 100, 55)), false),
              (std::vector<int>{5, 10, 15, 20, 25, 30, 35, 40, 45, 50}));
}

TEST(GraphLayout, DecadeGrid)
{
    // 0.5 .. 200: decades 10^-1 .. 10^3, four of them.
    const GraphAxis ax = MakeGraphAxis(true, 0.5, 200);
    EXPECT_TRUE(ax.bDecades);
    EXPECT_EQ(ax.nLow, -1);
    EXPECT_EQ(ax.nHigh, 3);
    const Rect frame(0, 0, 400, 400);
    const std::vector<GraphGridLine> x = GraphGridX(ax, frame);
    ASSERT_EQ(x.size(), 36u);
    EXPECT_EQ(Positions(x, true), (std::vector<int>{0, 100, 200, 300}));
    // Per decade: 2 .. 9 at log10(j) of a decade's width, then the decade line.
    EXPECT_EQ(x[0].pos, 30);
    EXPECT_EQ(x[7].pos, 95);
    EXPECT_TRUE(x[8].bDecade);
    EXPECT_EQ(x[9].pos, 130);
    // y decades count upward from the bottom edge.
    const std::vector<GraphGridLine> y = GraphGridY(ax, frame);
    EXPECT_EQ(Positions(y, true), (std::vector<int>{400, 300, 200, 100}));
    EXPECT_EQ(y[0].pos, 369);

    EXPECT_EQ(GraphAxisLabel(ax, false), "0.100000");
    EXPECT_EQ(GraphAxisLabel(ax, true), "1000.000000");
    // The curve of 0.5 starts at about 17.5 % of the width.
    EXPECT_EQ(int(GraphMapX(ax, 0.5, frame)), 69);
}

TEST(GraphLayout, AxesThatCannotBeSpannedDrawNoDecadesAndPlaceNoPoint)
{
    const double inf = std::numeric_limits<double>::infinity(), nan = std::nan("");
    struct Case
    {
        const char *name;
        bool log;
        double lo, hi;
    } cases[] = {
        {"log, min 0", true, 0, 100},
        {"log, min negative", true, -1, 100},
        {"log, max infinite", true, 1, inf},
        {"log, min not a number", true, nan, 100},
        {"log, both ends the same power of ten", true, 100, 100},
        {"linear, infinite end", false, -inf, 1},
        {"linear, empty span", false, 2, 2},
    };
    const Rect frame(0, 0, 100, 100);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const GraphAxis a = MakeGraphAxis(c.log, c.lo, c.hi);
        EXPECT_FALSE(a.bMappable);
        EXPECT_TRUE(std::isnan(GraphMapX(a, 1.0, frame)));
        EXPECT_TRUE(std::isnan(GraphMapY(a, 1.0, frame)));
        if (c.log) {
            EXPECT_TRUE(GraphGridX(a, frame).empty());
            EXPECT_TRUE(GraphGridY(a, frame).empty());
        } else {
            EXPECT_EQ(GraphGridX(a, frame).size(), 10u);
        }
    }
    // Linear positions of a good axis; log ends from 1 to 100 span the whole width.
    const GraphAxis lin = MakeGraphAxis(false, -1, 1);
    EXPECT_DOUBLE_EQ(GraphMapX(lin, 0, frame), 50);
    EXPECT_DOUBLE_EQ(GraphMapY(lin, 0.5, frame), 25);
    const GraphAxis log = MakeGraphAxis(true, 1, 100);
    EXPECT_DOUBLE_EQ(GraphMapX(log, 1, frame), 0);
    EXPECT_DOUBLE_EQ(GraphMapX(log, 100, frame), 100);
    EXPECT_DOUBLE_EQ(GraphMapY(log, 10, frame), 50);
}

TEST(GraphLayout, PowersOfTenByMultiplication)
{
    EXPECT_EQ(PowerOfTen(0), 1.0);
    EXPECT_EQ(PowerOfTen(3), 1000.0);
    EXPECT_EQ(PowerOfTen(-2), 1.0 / 100.0);
}

TEST(GraphLayout, LabelsKeepTheirPlacesUnlessCutAtThePicturesLeftOrRightEdge)
{
    // A label 60 x 12 at its frame corner, on a picture 300 pixels wide.
    const Size extent(60, 12);
    struct Case
    {
        const char *name;
        GraphLabel which;
        Point anchor;
        int pictureWidth;
        Point want;
    } cases[] = {
        // Where they fit: x labels centred under their edge, y labels left of the frame.
        {"x min", GRAPH_LABEL_XMIN, Point(100, 80), 300, Point(70, 89)},
        {"x max", GRAPH_LABEL_XMAX, Point(200, 80), 300, Point(170, 89)},
        {"y min", GRAPH_LABEL_YMIN, Point(100, 80), 300, Point(33, 74)},
        {"y max", GRAPH_LABEL_YMAX, Point(100, 20), 300, Point(33, 14)},
        // Starting left of column 0: at column 0.
        {"y max, frame 4 in", GRAPH_LABEL_YMAX, Point(4, 20), 300, Point(0, 14)},
        {"y min, frame at 0", GRAPH_LABEL_YMIN, Point(0, 80), 300, Point(0, 74)},
        {"y min, just fits", GRAPH_LABEL_YMIN, Point(67, 80), 300, Point(0, 74)},
        {"x min, frame 29 in", GRAPH_LABEL_XMIN, Point(29, 80), 300, Point(0, 89)},
        {"x min, frame left of the picture", GRAPH_LABEL_XMIN, Point(-500, 80), 300, Point(0, 89)},
        // Ending past the right edge: ending there.
        {"x max, frame 29 from the edge", GRAPH_LABEL_XMAX, Point(271, 80), 300, Point(240, 89)},
        {"x max, just fits", GRAPH_LABEL_XMAX, Point(270, 80), 300, Point(240, 89)},
        {"x max, frame right of the picture", GRAPH_LABEL_XMAX, Point(900, 80), 300, Point(240, 89)},
        // No picture (a page): every label where it belongs.
        {"x max, no picture", GRAPH_LABEL_XMAX, Point(900, 80), 0, Point(870, 89)},
        {"y max, no picture", GRAPH_LABEL_YMAX, Point(4, 20), 0, Point(-63, 14)},
        // A picture narrower than the label: its start shows.
        {"x max, narrow picture", GRAPH_LABEL_XMAX, Point(40, 80), 50, Point(0, 89)},
        // Above or below the picture: the rows stay (the digits show, only cut across).
        {"y max above", GRAPH_LABEL_YMAX, Point(100, 2), 300, Point(33, -4)},
        // Far positions saturate instead of overflowing.
        {"far left and down", GRAPH_LABEL_XMIN, Point(INT_MIN, INT_MAX), 0, Point(INT_MIN, INT_MAX)},
        {"far left and down on a picture", GRAPH_LABEL_XMIN, Point(INT_MIN, INT_MAX), 300, Point(0, INT_MAX)},
        {"far right and up", GRAPH_LABEL_YMAX, Point(INT_MAX, INT_MIN), 0, Point(INT_MAX - 67, INT_MIN)},
    };
    for (const Case &c : cases)
        EXPECT_EQ(GraphLabelOrigin(c.which, c.anchor, extent, c.pictureWidth), c.want) << c.name;
}
