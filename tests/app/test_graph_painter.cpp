// The graph painter on pixels: frame, linear and decade grids, labels, the curve clipped to
// the frame, handles, the image outline, printing, and frames or values it cannot place.
#include "core/calibration/ZoomMapping.h"
#include "fit/GraphPainter.h"

#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

constexpr QRgb kWhite = 0xFFFFFFFF, kBlack = 0xFF000000, kMinor = 0xFF969696, kDecade = 0xFF505050,
               kRed = 0xFFFF0000;

struct Graph
{
    GraphPaintInput in;

    Graph()
    {
        in.graph.rcGraph = Rect(50, 30, 250, 130); // 200 x 100
        in.graph.axes = AxisSettings{0, 10, 0, 5, false, false};
        in.graph.bGridX = in.graph.bGridY = true;
        in.nZoomIndex = ZOOM_100;
        in.client = Size(320, 200);
        in.sourceImageSize = Size(300, 180);
    }
    void Points(const std::vector<double> &px, const std::vector<double> &py)
    {
        ASSERT_LE(px.size(), 100u);
        ASSERT_EQ(px.size(), py.size());
        in.graph.nGraphCount = int(px.size());
        std::copy(px.begin(), px.end(), in.graph.dX);
        std::copy(py.begin(), py.end(), in.graph.dY);
    }
    QImage Render(GraphPaintOutput *out = nullptr, QSize size = QSize(320, 200)) const
    {
        QImage img(size, QImage::Format_RGB32);
        img.fill(Qt::white);
        QPainter p(&img);
        const GraphPaintOutput o = PaintGraph(p, in);
        p.end();
        if (out)
            *out = o;
        return img;
    }
};

QRgb At(const QImage &img, int x, int y)
{
    return img.pixel(x, y) | 0xFF000000u;
}

int Count(const QImage &img, const QRect &r, QRgb colour)
{
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            n += At(img, x, y) == colour;
    return n;
}

int CountNot(const QImage &img, const QRect &r, QRgb colour)
{
    return (r.width() * r.height()) - Count(img, r, colour);
}

} // namespace

TEST(GraphPainter, FrameLinearGridAndImageOutline)
{
    Graph g;
    GraphPaintOutput out;
    const QImage img = g.Render(&out);
    EXPECT_EQ(out.rcGraphScreen, Rect(50, 30, 250, 130));
    EXPECT_EQ(out.rcGraphHandle[3], Rect(247, 127, 254, 134));

    // The outline runs on all four edges, right and bottom included.
    for (int x : {50, 120, 250})
        EXPECT_EQ(At(img, x, 30), kBlack) << x;
    EXPECT_EQ(At(img, 250, 80), kBlack);
    EXPECT_EQ(At(img, 120, 130), kBlack);
    EXPECT_EQ(At(img, 50, 80), kBlack);
    // Vertical lines every 20 pixels from the left edge, horizontal ones every 10 from the top;
    // horizontal lines pass over vertical ones.
    for (int i = 1; i < 10; ++i) {
        EXPECT_EQ(At(img, 50 + 20 * i, 35), kMinor) << i;
        EXPECT_EQ(At(img, 55, 30 + 10 * i), kMinor) << i;
    }
    EXPECT_EQ(At(img, 61, 35), kWhite);
    EXPECT_EQ(At(img, 55, 36), kWhite);
    // Nothing outside the frame but the image outline: no graph, no labels.
    EXPECT_EQ(CountNot(img, QRect(60, 140, 200, 30), kWhite), 0);
    EXPECT_EQ(At(img, 0, 0), kBlack);
    EXPECT_EQ(At(img, 299, 100), kBlack);
    EXPECT_EQ(At(img, 150, 179), kBlack);
    EXPECT_EQ(At(img, 300, 100), kWhite);
    EXPECT_EQ(At(img, 150, 180), kWhite);

    // No grid when the flags are off; no outline without a picture.
    g.in.graph.bGridX = g.in.graph.bGridY = false;
    g.in.sourceImageSize = Size();
    const QImage bare = g.Render();
    EXPECT_EQ(Count(bare, QRect(51, 31, 199, 99), kMinor), 0);
    EXPECT_EQ(At(bare, 0, 0), kWhite);
}

TEST(GraphPainter, DecadeGridOnLogAxes)
{
    Graph g;
    g.in.graph.axes.bXLog = g.in.graph.axes.bYLog = true;
    g.in.graph.axes.dXMin = 1; // two decades over 200 pixels
    g.in.graph.axes.dXMax = 100;
    g.in.graph.axes.dYMin = 0.1; // one decade over 100 pixels
    g.in.graph.axes.dYMax = 1;
    const QImage img = g.Render();
    // Decade lines where the decades start, minor lines at log10(j) of a decade.
    EXPECT_EQ(At(img, 150, 35), kDecade);
    EXPECT_EQ(At(img, 50 + 30, 35), kMinor);  // log10(2) * 100
    EXPECT_EQ(At(img, 150 + 95, 35), kMinor); // log10(9) * 100
    EXPECT_EQ(At(img, 55, 99), kMinor);       // trunc(130 - log10(2) * 100)
    // A log axis whose minimum is not positive has no grid at all.
    g.in.graph.axes.dXMin = 0;
    g.in.graph.axes.dYMin = -1;
    const QImage none = g.Render();
    EXPECT_EQ(Count(none, QRect(51, 31, 199, 99), kMinor) + Count(none, QRect(51, 31, 199, 99), kDecade), 0);
}

TEST(GraphPainter, LabelsAndTheCurveClippedToTheFrame)
{
    Graph g;
    g.in.graph.bGridX = g.in.graph.bGridY = false;
    // A line from the bottom-left corner to (8, 10): it leaves the frame through the top.
    g.Points({0, 4, 8}, {0, 5, 10});
    const QImage img = g.Render();
    // Labels: under the left and right edges and left of the frame.
    EXPECT_GT(CountNot(img, QRect(20, 131, 60, 40), kWhite), 10);
    EXPECT_GT(CountNot(img, QRect(220, 131, 60, 40), kWhite), 10);
    EXPECT_GT(CountNot(img, QRect(1, 120, 48, 20), kWhite), 10);
    EXPECT_GT(CountNot(img, QRect(1, 20, 48, 20), kWhite), 10);
    // The curve inside: point 1 at (130, 30) half way; the segment starts at the corner.
    EXPECT_EQ(At(img, 90, 80), kBlack);
    EXPECT_EQ(At(img, 110, 55), kBlack);
    // Nothing above the frame: the part beyond y max is clipped.
    EXPECT_EQ(CountNot(img, QRect(100, 1, 120, 28), kWhite), 0);
}

TEST(GraphPainter, ALabelCutAtThePicturesEdgeMovesInsideAndShowsItsWholeNumber)
{
    // A frame near the left or right edge of a 300 x 180 picture (its image area on screen,
    // the bitmap of the saved graph image) would put a label partly off the picture: "10.000000"
    // would read "0.000000". Each label is compared with the same label painted clear of the
    // edges; the painting goes over a coloured ground so that the label's white box shows.
    constexpr QRgb kGround = 0xFF8080C0;
    const QSize picture(300, 180);
    const auto paint = [&](const Rect &frame) {
        Graph g;
        g.in.graph.bGridX = g.in.graph.bGridY = false;
        g.in.graph.axes = AxisSettings{10, 20, 0, 10, false, false}; // "10.000000" .. "20.000000"
        g.in.graph.rcGraph = frame;
        g.Points({15}, {5}); // labels, and a curve of one point: nothing drawn
        QImage img(picture, QImage::Format_RGB32);
        img.fill(kGround);
        QPainter p(&img);
        PaintGraph(p, g.in);
        return img;
    };
    // The label's white box within area.
    const auto whiteBox = [](const QImage &img, const QRect &area) {
        QRect box;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                if (At(img, x, y) == kWhite)
                    box |= QRect(x, y, 1, 1);
        return box;
    };
    struct Case
    {
        const char *name;
        Rect clear, atEdge; // frames
        QRect area;         // where the label is, and no other
        bool left;          // moved to the left edge, else to the right one
    } cases[] = {
        {"y max", Rect(150, 40, 250, 140), Rect(4, 40, 250, 140), QRect(0, 25, 149, 30), true},
        {"y min", Rect(150, 40, 250, 140), Rect(0, 40, 250, 140), QRect(0, 128, 149, 20), true},
        {"x min", Rect(150, 40, 250, 140), Rect(10, 40, 250, 140), QRect(0, 147, 200, 32), true},
        {"x max", Rect(50, 40, 200, 140), Rect(50, 40, 295, 140), QRect(100, 147, 200, 32), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QImage clear = paint(c.clear), atEdge = paint(c.atEdge);
        const QRect label = whiteBox(clear, c.area);
        ASSERT_FALSE(label.isEmpty());
        ASSERT_GT(label.left(), 0);
        ASSERT_LT(label.right(), picture.width() - 1);
        // Its first digit shows where it is clear of the edges.
        const QRect firstDigit(label.left(), label.top(), label.width() / 6, label.height());
        ASSERT_GT(CountNot(clear, firstDigit, kWhite), 3);
        // At the edge: the whole label just inside the picture, pixel for pixel the same (the
        // picture's one-pixel outline runs over the box's outer column).
        const QRect moved = c.left ? label.translated(-label.left(), 0)
                                   : label.translated(picture.width() - 1 - label.right(), 0);
        const int outline = c.left ? 0 : picture.width() - 1;
        int differ = 0;
        for (int y = label.top(); y <= label.bottom(); ++y)
            for (int x = 0; x < label.width(); ++x)
                if (moved.left() + x != outline)
                    differ += At(atEdge, moved.left() + x, y) != At(clear, label.left() + x, y);
        EXPECT_EQ(differ, 0);
        EXPECT_EQ(At(atEdge, outline, label.top()), kBlack);
    }
}

TEST(GraphPainter, HandlesOnlyWhenSelectedAndNotInFill)
{
    Graph g;
    g.in.bGraphSelected = true;
    GraphPaintOutput out;
    QImage img = g.Render(&out);
    for (const Rect &h : out.rcGraphHandle)
        EXPECT_EQ(Count(img, QRect(h.left, h.top, 7, 7), kRed), 49);

    g.in.nZoomIndex = ZOOM_FILL;
    img = g.Render(&out);
    // Fill: the central half of the client area, whatever the frame holds; no handles.
    EXPECT_EQ(out.rcGraphScreen, Rect(80, 50, 240, 150));
    EXPECT_EQ(Count(img, img.rect(), kRed), 0);
    EXPECT_EQ(At(img, 80, 100), kBlack);

    g.in.nZoomIndex = ZOOM_200;
    g.Render(&out);
    EXPECT_EQ(out.rcGraphScreen, Rect(100, 60, 500, 260));
}

TEST(GraphPainter, PrintingLaysTheFrameOutOnThePage)
{
    Graph g;
    g.in.bPrinting = true;
    g.in.bGraphSelected = true;
    g.in.rcPrint = Rect(0, 0, 480, 660);
    g.in.graph.rcGraph = Rect(0, 0, 400, 300);
    GraphPaintOutput out;
    const QImage img = g.Render(&out, QSize(480, 660));
    // margin 80, width 320, height 320 * 0.75 = 240
    EXPECT_EQ(out.rcGraphScreen, Rect(80, 80, 400, 320));
    EXPECT_EQ(At(img, 80, 200), kBlack);
    EXPECT_EQ(At(img, 400, 200), kBlack);
    // Handles are printed; the image outline is not.
    EXPECT_EQ(At(img, 80, 80), kRed);
    EXPECT_EQ(At(img, 0, 0), kWhite);
}

TEST(GraphPainter, PrintsIntoAPdfWithTheLargeFont)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QPdfWriter pdf(dir.filePath(QStringLiteral("graph.pdf")));
    Graph g;
    g.Points({0, 10}, {0, 5});
    g.in.bPrinting = true;
    QPainter p(&pdf);
    g.in.rcPrint = Rect(0, 0, pdf.width(), pdf.height());
    const QFont before = p.font();
    const GraphPaintOutput out = PaintGraph(p, g.in);
    // The painter's own state comes back.
    EXPECT_EQ(p.font(), before);
    EXPECT_FALSE(p.hasClipping());
    p.end();
    EXPECT_GT(out.rcGraphScreen.left, 0);
    EXPECT_GT(out.rcGraphScreen.right, out.rcGraphScreen.left);
}

// Frames without width or height, axis ends that are not finite, and graph values that are
// not numbers: painted without dividing by zero, hanging or drawing outside the frame.
TEST(GraphPainter, UnplaceableFramesAndValuesAreGuarded)
{
    const double inf = std::numeric_limits<double>::infinity(), nan = std::nan("");
    struct Case
    {
        const char *name;
        Rect graph;
        bool xLog, yLog;
        double x0, x1, y0, y1;
        std::vector<double> x, y;
        bool printing;
    } cases[] = {
        {"zero width", Rect(100, 30, 100, 130), false, false, 0, 10, 0, 5, {0, 10}, {0, 5}, true},
        {"zero height", Rect(50, 80, 250, 80), true, true, 1, 100, 1, 10, {1, 100}, {1, 10}, true},
        {"infinite x max", Rect(50, 30, 250, 130), false, false, 0, inf, 0, 5, {0, 10}, {0, 5}, false},
        {"log ends not finite", Rect(50, 30, 250, 130), true, true, nan, inf, 1, inf, {1, 10}, {1, 5}, false},
        {"huge log range",
         Rect(50, 30, 250, 130),
         true,
         true,
         1e-300,
         1e300,
         1e-300,
         1e300,
         {1, 2},
         {1, 2},
         false},
        {"points not finite or far out",
         Rect(50, 30, 250, 130),
         false,
         false,
         0,
         10,
         0,
         5,
         {0, nan, 5, inf, 6, 1e300, 7, -1e300},
         {0, 1, 2, 3, 1e308, 2, -inf, 3},
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Graph g;
        g.in.graph.rcGraph = c.graph;
        g.in.graph.axes.bXLog = c.xLog;
        g.in.graph.axes.bYLog = c.yLog;
        g.in.graph.axes.dXMin = c.x0;
        g.in.graph.axes.dXMax = c.x1;
        g.in.graph.axes.dYMin = c.y0;
        g.in.graph.axes.dYMax = c.y1;
        g.in.bPrinting = c.printing;
        g.in.rcPrint = Rect(0, 0, 320, 200);
        g.in.sourceImageSize = Size();
        g.Points(c.x, c.y);
        GraphPaintOutput out;
        const QImage img = g.Render(&out);
        const Rect f = out.rcGraphScreen;
        EXPECT_GE(f.right, f.left);
        EXPECT_GE(f.bottom, f.top);
        // Black only on the frame, inside it, and in the label areas left of and under it.
        int outside = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                const bool frame = x >= f.left && x <= f.right && y >= f.top && y <= f.bottom;
                const bool labels = x < f.left || y > f.bottom;
                outside += !frame && !labels && At(img, x, y) == kBlack;
            }
        EXPECT_EQ(outside, 0);
    }
}
