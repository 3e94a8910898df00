// The paint routine checked on pixels: the picture at every zoom, background strips, grid,
// overlays, Fill, reduction that keeps thin lines, and printing.
#include "kit/DialogHook.h"
#include "platform/Stretch.h"
#include "res/Resources.h"
#include "test_models.h"
#include "test_view_support.h"
#include "view/PicturePainter.h"
#include "view/ScreenDraw.h"

#include <QDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QPdfWriter>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <climits>

using namespace viewtest;
using V = CKurvexView;

namespace {

// A picture whose every pixel tells its place: red = x, green = y, blue = x ^ y (mod 256).
QImage Gradient(int w, int h)
{
    QImage q(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            q.setPixel(x, y, qRgb(x & 0xFF, y & 0xFF, (x ^ y) & 0xFF));
    return q;
}

QRgb At(const QImage &q, int x, int y)
{
    return q.pixel(x, y) | 0xFF000000u;
}

} // namespace

TEST(ViewPaint, NoPictureShowsTheBackground)
{
    ViewHost host(120, 90);
    const QImage img = host.Render();
    EXPECT_EQ(CountColour(img, img.rect(), kBg), 120 * 90);
}

TEST(ViewPaint, GraphModeErasesAndHandsOver)
{
    ViewHost host(120, 90);
    host.SetPicture(MakePicture(80, 60, 24, 0xFF00FF00));
    V &v = host.v();
    host.Show(V::DISPLAY_GRAPH);
    ASSERT_EQ(v.m_nGraphCount, 0);
    const QRgb base = v.palette().color(QPalette::Base).rgb() | 0xFF000000u;
    // Before any fit: the window's own background and the black outline of the picture's
    // area; the picture itself is not shown in graph mode.
    const QImage blank = host.Render();
    EXPECT_EQ(CountColour(blank, QRect(0, 0, 80, 60), 0xFF000000), 2 * 80 + 2 * 58);
    EXPECT_EQ(CountColour(blank, blank.rect(), base), 120 * 90 - (2 * 80 + 2 * 58));
    EXPECT_EQ(CountColour(blank, blank.rect(), 0xFF00FF00), 0);

    // A graph at 200 %: the frame of image pixels (10, 5) - (40, 35) lands at (20, 10) - (80, 70).
    v.OnZoom(ID_ZOOM_200);
    GraphData graph;
    graph.rcGraph = Rect(10, 5, 40, 35);
    graph.axes = AxisSettings{0, 1, 0, 1, false, false};
    graph.bGridX = true;
    graph.bGridY = false;
    graph.nGraphCount = 2;
    graph.dX[0] = graph.dY[0] = 0;
    graph.dX[1] = graph.dY[1] = 1;
    v.m_graph = graph;
    host.ScrollTo(0, 0);
    // Painted, then selected by a click inside the frame (which stores it where it was).
    host.Render();
    QTest::mouseClick(v.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(30, 60));
    ASSERT_TRUE(v.m_graphFrame.bSelected);
    ASSERT_EQ(v.m_graph.rcGraph, Rect(10, 5, 40, 35));
    QImage img = host.Render();
    EXPECT_EQ(v.m_graphFrame.rcScreen, Rect(20, 10, 80, 70));
    EXPECT_EQ(v.m_graphFrame.rcHandle[3], Rect(77, 67, 84, 74));
    EXPECT_EQ(Rgb(img, 50, 10), 0xFF000000u); // top edge of the frame
    EXPECT_EQ(Rgb(img, 26, 40), 0xFF969696u); // second vertical grid line
    EXPECT_EQ(Rgb(img, 50, 40), 0xFF000000u); // the diagonal curve
    EXPECT_EQ(Rgb(img, 60, 40), base);        // inside the frame, off the curve
    EXPECT_EQ(Rgb(img, 81, 71), 0xFFFF0000u); // a handle of the selected frame
    EXPECT_EQ(Rgb(img, 0, 50), 0xFF000000u);  // left edge of the 160 x 120 outline

    // Scrolled, the frame moves on the screen but keeps its view coordinates.
    host.ScrollTo(10, 6);
    img = host.Render();
    EXPECT_EQ(v.m_graphFrame.rcScreen, Rect(20, 10, 80, 70));
    EXPECT_EQ(Rgb(img, 40, 4), 0xFF000000u);
    EXPECT_EQ(Rgb(img, 40, 34), 0xFF000000u);

    // Without a processing picture the graph mode shows the background colour.
    v.m_imgProcess.Destroy();
    const QImage empty = host.Render();
    EXPECT_EQ(CountColour(empty, empty.rect(), kBg), 120 * 90);
}

TEST(ViewPaint, WithoutDocumentNothingIsDrawn)
{
    ViewHost host(120, 90, false);
    host.SetPicture(MakePicture(50, 40, 24, 0xFF00FF00));
    const QImage img = host.Render();
    EXPECT_EQ(CountColour(img, img.rect(), 0xFF00FF00), 0);
    EXPECT_EQ(CountColour(img, img.rect(), kBg), 0);
}

TEST(ViewPaint, StripsBesideASmallPictureStayBackground)
{
    ViewHost host(200, 150);
    host.SetPicture(MakePicture(50, 40, 24));
    // Labels and the rotation cross would run past the picture: the clip keeps them in.
    CCalibration cal = host.v().m_calib;
    cal.m_ptAffine[2] = Point(48, 38);
    cal.m_ptAffine[3] = Point(45, 20);
    cal.m_ptScaleMarker[1] = Point(49, 39);
    host.v().m_calib = cal;
    for (int mode : {V::DISPLAY_SOURCE, V::DISPLAY_PROCESSING}) {
        host.Show(mode);
        const QImage img = host.Render();
        EXPECT_EQ(CountColour(img, QRect(50, 0, 150, 150), kBg), 150 * 150) << mode;
        EXPECT_EQ(CountColour(img, QRect(0, 40, 200, 110), kBg), 200 * 110) << mode;
        EXPECT_GT(CountColour(img, QRect(0, 0, 50, 40), kWhite), 0) << mode;
        EXPECT_GT(CountColour(img, QRect(0, 0, 50, 40), kRed), 0) << mode;
    }
}

TEST(ViewPaint, PictureLandsOnTheRightPixelsAtEveryZoom)
{
    ViewHost host(160, 120);
    host.SetPicture(FromQ(Gradient(1000, 800)));
    host.Show(V::DISPLAY_PROCESSING); // markers are far from the top-left
    struct Case
    {
        int id;
        Point scroll;
    };
    const Case cases[] = {
        {ID_ZOOM_100, Point(123, 45)}, {ID_ZOOM_200, Point(301, 77)}, {ID_ZOOM_400, Point(13, 21)},
        {ID_ZOOM_800, Point(13, 21)},  {ID_ZOOM_1600, Point(100, 7)}, {ID_ZOOM_3200, Point(95, 33)},
    };
    for (const Case &c : cases) {
        host.v().OnZoom(c.id);
        host.Show(V::DISPLAY_PROCESSING);
        host.ScrollTo(c.scroll.x, c.scroll.y);
        ASSERT_EQ(host.v().GetScrollPosition(), c.scroll);
        const QImage img = host.Render();
        const int m = host.v().m_nMagX;
        for (Point cl : {Point(0, 0), Point(1, 2), Point(17, 9), Point(60, 40), Point(159, 119)}) {
            const int ix = (cl.x + c.scroll.x) / m, iy = (cl.y + c.scroll.y) / m;
            EXPECT_EQ(At(img, cl.x, cl.y), qRgb(ix & 0xFF, iy & 0xFF, (ix ^ iy) & 0xFF))
                << "zoom " << c.id << " client " << cl.x << "," << cl.y;
        }
    }
}

TEST(ViewPaint, ReductionAndsTheFoldedPixels)
{
    ViewHost host(160, 120);
    host.SetPicture(FromQ(Gradient(1000, 800)));
    host.Show(V::DISPLAY_PROCESSING);
    for (int f : {2, 4}) {
        host.v().OnZoom(f == 4 ? ID_ZOOM_25 : ID_ZOOM_50);
        host.Show(V::DISPLAY_PROCESSING);
        host.ScrollTo(5, 3);
        const QImage img = host.Render();
        for (Point cl : {Point(0, 0), Point(3, 7), Point(11, 2)}) {
            unsigned r = 0xFF, g = 0xFF, b = 0xFF;
            for (int y = (cl.y + 3) * f; y < (cl.y + 4) * f; ++y)
                for (int x = (cl.x + 5) * f; x < (cl.x + 6) * f; ++x) {
                    r &= x & 0xFF;
                    g &= y & 0xFF;
                    b &= (x ^ y) & 0xFF;
                }
            EXPECT_EQ(At(img, cl.x, cl.y), qRgb(r, g, b)) << f << " " << cl.x << "," << cl.y;
        }
    }
}

TEST(ViewPaint, ReducedZoomsPaintWhatTheStretchOfThePictureGives)
{
    // Colours that vary in every bit, and thin dark lines that the AND must keep.
    QImage q = Gradient(1237, 997);
    for (int y = 0; y < q.height(); ++y)
        q.setPixel(601, y, qRgb(10, 20, 30));
    for (int x = 0; x < q.width(); ++x)
        q.setPixel(x, 333, qRgb(40, 0, 90));
    const Size client(160, 120);
    for (int bpp : {1, 4, 8, 16, 24, 32}) {
        const CDibImage img = FromQ(q, bpp);
        ASSERT_FALSE(img.IsNull()) << bpp;
        CPicturePainter painter;
        for (int f : {2, 4}) {
            const ZoomMapping zoom(f == 4 ? ZOOM_25 : ZOOM_50);
            const Point last(q.width() / f - client.cx - 1, q.height() / f - client.cy - 1);
            for (Point scroll : {Point(0, 0), Point(5, 3), Point(77, 41), last}) {
                SCOPED_TRACE(testing::Message()
                             << bpp << " bits by " << f << " at " << scroll.x << "," << scroll.y);
                QImage got(client.cx, client.cy, QImage::Format_RGB32);
                got.fill(0xFF123456);
                QPainter dc(&got);
                dc.translate(-scroll.x, -scroll.y);
                painter.PaintPicture(dc, img, zoom, client, scroll, false, QSize(200, 200),
                                     Rect(Point(0, 0), client));
                dc.end();
                // The paint before the reduced copies: the picture's blocks stretched directly.
                QImage want(client.cx, client.cy, QImage::Format_RGB32);
                want.fill(0xFF123456);
                StretchDib(
                    img,
                    Rect(scroll.x * f, scroll.y * f, (scroll.x + client.cx) * f, (scroll.y + client.cy) * f),
                    want, Rect(0, 0, client.cx, client.cy), StretchMode::AndScans);
                int wrong = 0;
                for (int y = 0; y < client.cy; ++y)
                    for (int x = 0; x < client.cx; ++x)
                        wrong += got.pixel(x, y) != want.pixel(x, y);
                EXPECT_EQ(wrong, 0);
            }
        }
    }
}

TEST(ViewPaint, PictureChangedShowsPixelsWrittenInPlace)
{
    ViewHost host(120, 90);
    host.SetPicture(MakePicture(400, 300, 24));
    host.v().OnTransformType4Point();
    host.v().OnZoom(ID_ZOOM_25);
    EXPECT_EQ(At(host.Render(), 30, 30), kWhite);
    // A transform writes the picture in place; the reduced copy must not show the old pixels.
    host.v().m_imgSource.SetPixelRGB(121, 122, 0, 0, 0);
    host.v().PictureChanged();
    EXPECT_EQ(At(host.Render(), 30, 30), 0xFF000000u);
    EXPECT_EQ(At(host.Render(), 31, 30), kWhite);
}

TEST(ViewPaint, AChangedPictureIsFoldedAgainIntoTheSameMemory)
{
    const auto plain = [](int w, int h, QRgb colour) {
        QImage q(w, h, QImage::Format_RGB32);
        q.fill(colour);
        return FromQ(q);
    };
    const auto first = [](const CDibImage *c) { return *reinterpret_cast<const uint32_t *>(c->GetBits()); };
    CPicturePainter painter;
    CDibImage img = plain(400, 300, 0xFFC0D0E0u);
    const CDibImage *copy = painter.ReducedCopy(img, 2);
    ASSERT_TRUE(copy);
    const uint8_t *memory = copy->GetBits();
    EXPECT_EQ(first(copy), 0xFFC0D0E0u);
    // Written in place, as a transform does: the next fold uses the same memory.
    img.SetPixelRGB(1, 1, 0, 0, 0);
    painter.PictureChanged();
    copy = painter.ReducedCopy(img, 2);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->GetBits(), memory);
    EXPECT_EQ(first(copy), 0xFF000000u);
    // Another picture of another size in the same object: a copy of its own size.
    img = plain(100, 60, 0xFF808080u);
    painter.PictureChanged();
    copy = painter.ReducedCopy(img, 2);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->GetWidth(), 50);
    EXPECT_EQ(copy->GetHeight(), 30);
    EXPECT_EQ(first(copy), 0xFF808080u);
}

// A paint asked for part of the client draws there what the whole paint draws, and leaves
// the rest alone: at every kind of zoom, the reduced copies, the grid and Fill among them.
TEST(ViewPaint, APartialPaintDrawsWhatTheWholePaintDrawsThere)
{
    const CDibImage img = FromQ(Gradient(731, 517), 24);
    const Size client(160, 120);
    struct Case
    {
        int zoom;
        bool grid;
        Point scroll;
    };
    const Case cases[] = {
        {ZOOM_25, false, Point(9, 4)},   {ZOOM_50, false, Point(33, 17)}, {ZOOM_100, false, Point(101, 57)},
        {ZOOM_200, false, Point(7, 3)},  {ZOOM_800, true, Point(45, 13)}, {ZOOM_3200, true, Point(100, 90)},
        {ZOOM_FILL, false, Point(0, 0)},
    };
    const Rect parts[] = {Rect(0, 0, 1, 1), Rect(13, 7, 61, 90), Rect(150, 100, 160, 120),
                          Rect(40, 0, 41, 120)};
    for (const Case &c : cases) {
        const auto paint = [&](CPicturePainter &painter, const Rect &dirty) {
            QImage out(client.cx, client.cy, QImage::Format_RGB32);
            out.fill(0xFFFF00FFu);
            QPainter dc(&out);
            dc.translate(-c.scroll.x, -c.scroll.y);
            if (c.zoom == ZOOM_FILL)
                painter.PaintFill(dc, img, client, c.scroll, dirty);
            else
                painter.PaintPicture(dc, img, ZoomMapping(c.zoom), client, c.scroll, c.grid, QSize(200, 200),
                                     dirty);
            dc.end();
            return out;
        };
        CPicturePainter wholePainter;
        const QImage whole = paint(wholePainter, Rect(Point(0, 0), client));
        for (const Rect &part : parts) {
            SCOPED_TRACE(testing::Message() << "zoom " << c.zoom << " part " << part.left << "," << part.top);
            // A painter of its own: Fill's kept stretch must not stand in for the work.
            CPicturePainter painter;
            const QImage got = paint(painter, part);
            int wrong = 0;
            for (int y = 0; y < client.cy; ++y)
                for (int x = 0; x < client.cx; ++x) {
                    const bool inside = part.PtInRect(Point(x, y));
                    wrong += At(got, x, y) != (inside ? At(whole, x, y) : 0xFFFF00FFu);
                }
            EXPECT_EQ(wrong, 0);
        }
    }
}

// Fill stretches once: later paints show the kept stretch until the picture changes (as a
// transform reports it) or the client takes another size.
TEST(ViewPaint, FillKeepsItsStretchUntilThePictureOrTheClientChanges)
{
    CDibImage img = FromQ(Gradient(300, 200), 24);
    CPicturePainter painter;
    const auto fill = [&](Size client) {
        QImage out(client.cx, client.cy, QImage::Format_RGB32);
        QPainter dc(&out);
        painter.PaintFill(dc, img, client, Point(0, 0), Rect(Point(0, 0), client));
        return out;
    };
    const auto stretched = [&](Size client) {
        QImage want(client.cx + 3, client.cy + 3, QImage::Format_RGB32);
        StretchDib(img, Rect(0, 0, 300, 200), want, Rect(0, 0, client.cx + 3, client.cy + 3),
                   Rect(Point(0, 0), client), StretchMode::AndScans);
        return want.copy(0, 0, client.cx, client.cy);
    };
    const Size small(147, 95), large(211, 170);
    EXPECT_EQ(fill(small), stretched(small));
    // Written in place without a word: the kept stretch is what shows.
    const QImage before = fill(small);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 300; ++x)
            img.SetPixelRGB(x, y, 0, 0, 0);
    EXPECT_EQ(fill(small), before);
    // Told, it stretches again; so does another client size.
    painter.PictureChanged();
    EXPECT_EQ(CountColour(fill(small), QRect(0, 0, 147, 95), 0xFF000000u), 147 * 95);
    for (int y = 0; y < 200; ++y)
        img.SetPixelRGB(150, y, 255, 255, 255);
    EXPECT_EQ(fill(large), stretched(large));
}

TEST(ViewPaint, ScreenDrawingReachesFarPositionsWithoutLosingThem)
{
    // Positions of a huge picture at 3200 %: lines from far outside still cross the device
    // where they should, the end point of a straight line is left out, a rectangle is clipped.
    QImage img(100, 80, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter dc(&img);
    dc.translate(-1000, -2000); // the scroll origin
    dc.setPen(QPen(Qt::black, 0));
    {
        CScreenDraw draw(dc, Size(100, 80));
        draw.LineTo(INT_MIN, 2010, INT_MAX, 2010);    // a whole row
        draw.LineTo(1050, -2000000000LL, 1050, 2040); // a column down to row 39
        draw.LineTo(-2000000000LL + 1000, -2000000000LL + 2000, 2000000000LL + 1000, 2000000000LL + 2000);
        draw.FillRect(Rect(1090, INT_MIN, INT_MAX, INT_MAX), Qt::red);
        draw.FrameRect(Rect(INT_MIN, INT_MIN, 1020, 2070), Qt::blue);
        draw.Text(INT_MAX, INT_MAX, QStringLiteral("far"));
    }
    // The painter's translation is back.
    EXPECT_EQ(dc.worldTransform().dx(), -1000);
    dc.end();
    for (int x = 0; x < 90; ++x)
        EXPECT_EQ(img.pixel(x, 10), (x == 19 ? 0xFF0000FFu : 0xFF000000u)) << x;
    EXPECT_EQ(img.pixel(50, 39), 0xFF000000u);
    EXPECT_EQ(img.pixel(50, 40), 0xFFFFFFFFu);
    // The diagonal y = x crosses the device; a pixel of it on each side of the row.
    EXPECT_EQ(img.pixel(5, 5), 0xFF000000u);
    EXPECT_EQ(img.pixel(60, 60), 0xFF000000u);
    EXPECT_EQ(img.pixel(60, 61), 0xFFFFFFFFu);
    EXPECT_EQ(CountColour(img, QRect(90, 0, 10, 80), 0xFFFF0000u), 800);
    // The frame's right edge at column 19, its bottom at row 69; its far edges are off the device.
    EXPECT_EQ(img.pixel(19, 30), 0xFF0000FFu);
    EXPECT_EQ(img.pixel(10, 69), 0xFF0000FFu);
    EXPECT_EQ(img.pixel(0, 30), 0xFFFFFFFFu);
}

TEST(ViewPaint, ThinBlackLineSurvivesAt25Percent)
{
    QImage q(400, 300, QImage::Format_RGB32);
    q.fill(Qt::white);
    for (int y = 0; y < 300; ++y)
        q.setPixel(201, y, qRgb(0, 0, 0));
    for (int x = 0; x < 400; ++x)
        q.setPixel(x, 103, qRgb(0, 0, 0));
    for (int bpp : {1, 8, 24}) {
        ViewHost host(200, 150);
        host.SetPicture(FromQ(q, bpp));
        host.Show(V::DISPLAY_PROCESSING);
        host.v().OnZoom(ID_ZOOM_25);
        const QImage img = host.Render();
        for (int y : {3, 30, 40, 48})
            EXPECT_EQ(At(img, 50, y), 0xFF000000u) << bpp << " row " << y;
        for (int x : {30, 40, 45, 70})
            EXPECT_EQ(At(img, x, 25), 0xFF000000u) << bpp << " column " << x;
        EXPECT_EQ(At(img, 52, 30), kWhite);
    }
}

TEST(ViewPaint, GridFrom800PercentOnly)
{
    ViewHost host(160, 120);
    host.SetPicture(MakePicture(100, 100, 24));
    host.v().OnGrid();
    ASSERT_TRUE(host.v().m_bGrid);
    for (int id : {ID_ZOOM_25, ID_ZOOM_50, ID_ZOOM_100, ID_ZOOM_200, ID_ZOOM_400}) {
        host.v().OnZoom(id);
        const QImage img = host.Render();
        EXPECT_EQ(CountColour(img, img.rect(), kBlue), 0) << id;
    }
    host.v().OnZoom(ID_ZOOM_800);
    host.ScrollTo(0, 0);
    QImage img = host.Render();
    // Lines 8 apart, the first at the origin, in the blue and white pattern.
    for (int x : {0, 8, 16, 80}) {
        for (int y = 1; y < 80; ++y) {
            if (y % 8) {
                EXPECT_EQ(At(img, x, y), ((x + y) & 1) ? kWhite : kBlue) << x << "," << y;
            }
        }
    }
    for (int x : {3, 12, 85})
        EXPECT_EQ(At(img, x, 5), kWhite) << x;
    for (int y : {0, 8, 40})
        EXPECT_EQ(At(img, 5, y), ((5 + y) & 1) ? kWhite : kBlue) << y;

    // Scrolled off the pixel edges, the lines stay on the image pixels' edges.
    host.ScrollTo(13, 21);
    img = host.Render();
    for (int y = 1; y < 60; ++y) {
        if ((y + 21) % 8) {
            EXPECT_NE(
                CountColour(img, QRect(3, y, 1, 1), kBlue) + CountColour(img, QRect(3, y, 1, 1), kWhite), 0);
        }
    }
    EXPECT_EQ(At(img, 3, 5) == kBlue || At(img, 3, 5) == kWhite, true);
    int blueCol3 = 0, blueCol4 = 0;
    for (int y = 0; y < 60; ++y) {
        if ((y + 21) % 8 == 0)
            continue; // a horizontal line
        blueCol3 += At(img, 3, y) == kBlue;
        blueCol4 += At(img, 4, y) == kBlue;
    }
    EXPECT_GT(blueCol3, 20);
    EXPECT_EQ(blueCol4, 0);

    // Fill draws the picture alone, grid or not.
    host.v().OnZoom(ID_ZOOM_FILL);
    img = host.Render();
    EXPECT_EQ(CountColour(img, img.rect(), kWhite), 160 * 120);
}

TEST(ViewPaint, FillShowsOnlyThePicture)
{
    ViewHost host(170, 110);
    host.SetPicture(MakePicture(100, 80, 24, 0xFF336699));
    host.GridOn();
    host.v().m_points = PointsInSlots({{0, Point(50, 40)}});
    host.v().m_graph = CurveThrough({Point(0, 0), Point(99, 79)});
    host.v().OnZoom(ID_ZOOM_FILL);
    for (int mode : {V::DISPLAY_SOURCE, V::DISPLAY_PROCESSING}) {
        host.Show(mode);
        const QImage img = host.Render();
        EXPECT_EQ(CountColour(img, img.rect(), 0xFF336699), 170 * 110) << mode;
    }
    // A reduced picture in Fill keeps thin lines too.
    QImage q(400, 300, QImage::Format_RGB32);
    q.fill(Qt::white);
    for (int y = 0; y < 300; ++y)
        q.setPixel(201, y, qRgb(0, 0, 0));
    host.SetPicture(FromQ(q));
    host.v().OnZoom(ID_ZOOM_FILL);
    const QImage img = host.Render();
    EXPECT_EQ(CountColour(img, img.rect(), 0xFF000000), 110);
}

TEST(ViewPaint, HandlesAt100And1600Percent)
{
    {
        ViewHost host(300, 200);
        host.SetPicture(MakePicture(200, 160, 24));
        // Y-Axis (25, 20): the 8 x 8 square from 4 left and above to 4 right and below.
        const QImage img = host.Render();
        EXPECT_EQ(CountColour(img, QRect(21, 16, 8, 8), kRed), 64);
        EXPECT_EQ(At(img, 20, 20), kWhite);
        EXPECT_EQ(At(img, 29, 18), kWhite);
        EXPECT_EQ(At(img, 23, 15), kWhite);
        EXPECT_EQ(host.v().m_handles.m_rcAffineHandle[0], Rect(21, 16, 29, 24));
        // The calibration box follows the markers on every paint.
        const CalibrationBox &box = host.v().m_calib.Box();
        EXPECT_EQ(box.nXMin, 50);
        EXPECT_EQ(box.nXMax, 150);
        EXPECT_EQ(box.nYMin, 120);
        EXPECT_EQ(box.nYMax, 40);
    }
    {
        ViewHost host(300, 200);
        host.SetPicture(MakePicture(40, 30, 24));
        host.v().OnZoom(ID_ZOOM_1600);
        host.ScrollTo(0, 0);
        // Y-Axis (5, 3): the pixel's own 16 x 16 block.
        const QImage img = host.Render();
        EXPECT_EQ(host.v().m_handles.m_rcAffineHandle[0], Rect(80, 48, 96, 64));
        EXPECT_EQ(CountColour(img, QRect(80, 48, 16, 16), kRed), 256);
        EXPECT_EQ(At(img, 79, 50), kWhite);
        EXPECT_EQ(At(img, 96, 50), kWhite);
        EXPECT_EQ(At(img, 85, 47), kWhite);
        // Scrolled: the handles are in logical coordinates, the picture moves with them.
        host.ScrollTo(30, 20);
        const QImage moved = host.Render();
        EXPECT_EQ(host.v().m_handles.m_rcAffineHandle[0], Rect(80, 48, 96, 64));
        EXPECT_EQ(CountColour(moved, QRect(50, 28, 16, 16), kRed), 256);
    }
}

TEST(ViewPaint, FourPointCornersAndLabels)
{
    ViewHost host(400, 300);
    host.SetPicture(MakePicture(400, 300, 24));
    host.v().OnTransformType4Point();
    const QImage img = host.Render();
    const QFontMetrics fm(host.v().font());
    // Corners (50, 37), (350, 37), (350, 262), (50, 262) filled.
    for (Point p : {Point(50, 37), Point(350, 37), Point(350, 262), Point(50, 262)})
        EXPECT_EQ(CountColour(img, QRect(p.x - 4, p.y - 4, 8, 8), kRed), 64) << p.x << "," << p.y;
    // The closed line between their centres.
    EXPECT_EQ(At(img, 200, 37), kRed);
    EXPECT_EQ(At(img, 50, 150), kRed);
    EXPECT_EQ(At(img, 350, 150), kRed);
    EXPECT_EQ(At(img, 200, 262), kRed);
    // "Left-Top" ends at the handle's left edge, "Right-Top" starts at its right edge.
    const int wLT = fm.horizontalAdvance(QStringLiteral("Left-Top"));
    const int wRT = fm.horizontalAdvance(QStringLiteral("Right-Top"));
    const auto inked = [&](const QRect &r) { return r.width() * r.height() - CountColour(img, r, kWhite); };
    EXPECT_GT(inked(QRect(46 - wLT, 41, wLT, fm.height())), 0);
    EXPECT_EQ(inked(QRect(54, 41, wLT, fm.height())), 0);
    EXPECT_GT(inked(QRect(354, 41, wRT, fm.height())), 0);
    EXPECT_EQ(inked(QRect(346 - wRT, 41, wRT, fm.height())), 0);
    // Nothing above the labels' tops but the lines.
    EXPECT_EQ(CountColour(img, QRect(0, 0, 400, 33), kRed), 0);
}

TEST(ViewPaint, AffineAxesCrossAndLabels)
{
    ViewHost host(400, 300);
    host.SetPicture(MakePicture(400, 300, 24));
    const QImage img = host.Render();
    const QFontMetrics fm(host.v().font());
    // Y-Axis (50, 37), Origin (50, 262), X-Axis (350, 262), Rotation-Center (200, 150).
    for (Point p : {Point(50, 37), Point(50, 262), Point(350, 262), Point(200, 150)})
        EXPECT_EQ(CountColour(img, QRect(p.x - 4, p.y - 4, 8, 8), kRed), 64) << p.x << "," << p.y;
    EXPECT_EQ(At(img, 50, 150), kRed);   // Y-Axis to Origin
    EXPECT_EQ(At(img, 200, 262), kRed);  // Origin to X-Axis
    EXPECT_EQ(At(img, 200, 37), kWhite); // no line closes the figure
    EXPECT_EQ(At(img, 350, 150), kWhite);
    // The cross: 16 pixels each way from the centre, the end points left out.
    EXPECT_EQ(At(img, 184, 150), kRed);
    EXPECT_EQ(At(img, 215, 150), kRed);
    EXPECT_EQ(At(img, 183, 150), kWhite);
    EXPECT_EQ(At(img, 200, 134), kRed);
    EXPECT_EQ(At(img, 200, 165), kRed);
    EXPECT_EQ(At(img, 200, 133), kWhite);
    EXPECT_EQ(At(img, 200, 166), kWhite);
    // Each label on its side of its handle, its top at the handle's bottom.
    struct Label
    {
        const char *text;
        int left, right, bottom; // the handle
        bool rightAligned;
    };
    const Label labels[] = {{"Y-Axis", 46, 54, 41, true},
                            {"Origin", 46, 54, 266, true},
                            {"X-Axis", 346, 354, 266, false},
                            {"Rotation-Center", 196, 204, 154, false}};
    const auto inked = [&](const QRect &r) { return r.width() * r.height() - CountColour(img, r, kWhite); };
    for (const Label &l : labels) {
        SCOPED_TRACE(l.text);
        const int w = fm.horizontalAdvance(QString::fromLatin1(l.text));
        const QRect left(l.left - w, l.bottom, w, fm.height()), right(l.right, l.bottom, w, fm.height());
        EXPECT_GT(inked(l.rightAligned ? left : right), 0);
        EXPECT_EQ(inked(l.rightAligned ? right : left), 0);
        // Nothing just above the label's top beside the handle.
        EXPECT_EQ(inked(l.rightAligned ? QRect(l.left - w, l.bottom - 3, w - 2, 2)
                                       : QRect(l.right + 2, l.bottom - 3, w, 2)),
                  0);
    }
}

TEST(ViewPaint, ProcessingMarkersLabelsPointsSelectionAndCurve)
{
    ViewHost host(450, 320);
    host.SetPicture(MakePicture(400, 300, 24));
    CKurvexView &v = host.v();
    host.Show(V::DISPLAY_PROCESSING);
    // Column and row 0 drawn like any other.
    v.m_points = PointsInSlots({{5, Point(200, 150)}, {6, Point(0, 0)}});
    QImage img = host.Render();
    const QFontMetrics fm(v.font());

    // Markers: Xmin (100, 262), Xmax (300, 262), Ymin (50, 225), Ymax (50, 75).
    EXPECT_EQ(At(img, 100, 10), kRed); // vertical lines over the whole height
    EXPECT_EQ(At(img, 300, 290), kRed);
    EXPECT_EQ(At(img, 390, 225), kRed); // horizontal lines over the whole width
    EXPECT_EQ(At(img, 10, 75), kRed);
    EXPECT_EQ(At(img, 420, 75), kBg); // but not into the strip
    EXPECT_EQ(CountColour(img, QRect(96, 258, 8, 8), kRed), 64);
    const int wX = fm.horizontalAdvance(QStringLiteral("Xmin"));
    const auto inked = [&](const QRect &r) { return r.width() * r.height() - CountColour(img, r, kWhite); };
    EXPECT_GT(inked(QRect(104, 266, wX, fm.height())), 0);
    EXPECT_EQ(inked(QRect(96 - wX, 266, wX - 1, fm.height())), 0);
    const int wY = fm.horizontalAdvance(QStringLiteral("Ymin"));
    EXPECT_GT(inked(QRect(46 - wY, 229, wY, fm.height())), 0);
    EXPECT_EQ(inked(QRect(55, 229, wY, fm.height())), 0);

    // A point: framed 8 x 8 square with a cross of 12 each way.
    EXPECT_EQ(At(img, 196, 146), kRed);
    EXPECT_EQ(At(img, 203, 153), kRed);
    EXPECT_EQ(At(img, 198, 148), kWhite);
    EXPECT_EQ(At(img, 188, 150), kRed);
    EXPECT_EQ(At(img, 211, 150), kRed);
    EXPECT_EQ(At(img, 213, 150), kWhite);
    EXPECT_EQ(At(img, 200, 138), kRed);
    EXPECT_EQ(At(img, 0, 0), kRed); // the point at (0, 0)
    // Not selected: no outer frame, no arrowheads.
    EXPECT_EQ(At(img, 194, 144), kWhite);
    EXPECT_EQ(At(img, 200, 59), kWhite);

    v.ToolHost().SelectPoint(Point(200, 150));
    img = host.Render();
    EXPECT_EQ(At(img, 194, 144), kRed); // the frame inflated by a quarter each side
    EXPECT_EQ(At(img, 205, 155), kRed);
    EXPECT_EQ(At(img, 200, 71), kRed);  // apex 4 above the Ymax line
    EXPECT_EQ(At(img, 200, 59), kRed);  // base 16 above it
    EXPECT_EQ(At(img, 200, 229), kRed); // below the Ymin line
    EXPECT_EQ(At(img, 96, 150), kRed);  // left of Xmin
    EXPECT_EQ(At(img, 316, 150), kRed); // right of Xmax

    // A selection that is not a picked point, or (0, 0), highlights nothing.
    for (Point sel : {Point(201, 150), Point(0, 0)}) {
        v.ToolHost().SelectPoint(sel);
        img = host.Render();
        EXPECT_EQ(At(img, 194, 144), kWhite);
        EXPECT_EQ(At(img, 200, 59), kWhite);
        EXPECT_EQ(At(img, 316, 150), kWhite);
    }

    // The fitted curve, clipped to the picture.
    v.m_graph = CurveThrough({Point(0, 20), Point(600, 20)});
    img = host.Render();
    EXPECT_EQ(At(img, 150, 20), kRed);
    EXPECT_EQ(At(img, 399, 20), kRed);
    EXPECT_EQ(At(img, 420, 20), kBg);
    // Never over the source picture.
    host.Show(V::DISPLAY_SOURCE);
    img = host.Render();
    EXPECT_EQ(At(img, 150, 20), kWhite);
}

// A graph point without a place (a pixel of INT_MIN) breaks the curve: no line runs toward
// it, the runs on either side are drawn, and a point alone between two gaps draws nothing.
TEST(ViewPaint, ProcessingCurveBreaksAtPointsWithoutAPlace)
{
    ViewHost host(450, 320);
    host.SetPicture(MakePicture(400, 300, 24));
    CKurvexView &v = host.v();
    host.Show(V::DISPLAY_PROCESSING);
    // The third point has both pixels undefined, as for a value that is not a number.
    v.m_graph = CurveThrough(
        {{20, 250}, {80, 250}, {INT_MIN, INT_MIN}, {150, 250}, {250, 250}, {330, INT_MIN}, {350, 100}});
    const QImage img = host.Render();
    v.m_graph = GraphData();
    const QImage without = host.Render();
    // What the curve adds: the two runs on row 250 and nothing else, no line toward a point
    // without a place, none over the gap, no dot for the point alone at (350, 100).
    int added = 0, offRuns = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            if (Rgb(img, x, y) == Rgb(without, x, y))
                continue;
            ++added;
            const bool onRuns = y == 250 && ((x >= 20 && x <= 80) || (x >= 150 && x <= 250));
            offRuns += onRuns ? 0 : 1;
        }
    EXPECT_EQ(offRuns, 0);
    EXPECT_EQ(CountColour(img, QRect(20, 250, 61, 1), kRed), 61);
    EXPECT_EQ(CountColour(img, QRect(150, 250, 101, 1), kRed), 101);
    EXPECT_GT(added, 150);
}

TEST(ViewPaint, PaintBufferIsAlways32BitsSoColourFollowsAOneBitPicture)
{
    ViewHost host(120, 90);
    host.SetPicture(MakePicture(100, 80, 1));
    host.Render();
    host.SetPicture(MakePicture(100, 80, 24, 0xFF20A040));
    const QImage img = host.Render();
    EXPECT_EQ(At(img, 60, 5), 0xFF20A040u);
    EXPECT_EQ(host.v().PicturePainter().Buffer().GetBPP(), 32);
}

TEST(ViewPaint, LargeClientGrowsTheBuffer)
{
    // A client larger than the screen still gets every pixel composed.
    ViewHost host(2100, 1300);
    host.SetPicture(FromQ(Gradient(3000, 2000)));
    host.Show(V::DISPLAY_PROCESSING);
    host.v().OnZoom(ID_ZOOM_3200);
    host.Show(V::DISPLAY_PROCESSING);
    host.ScrollTo(64, 32);
    const QImage img = host.Render();
    EXPECT_EQ(At(img, 2099, 1299), qRgb(((2099 + 64) / 32) & 0xFF, ((1299 + 32) / 32) & 0xFF,
                                        (((2099 + 64) / 32) ^ ((1299 + 32) / 32)) & 0xFF));
}

// ---------------------------------------------------------------- printing

TEST(ViewPrint, PageGeometry)
{
    struct Case
    {
        Rect page;
        int W, H;
        Rect out;
    };
    const Case cases[] = {
        {Rect(0, 0, 4800, 6400), 1000, 500, Rect(300, 300, 4500, 2400)},
        {Rect(0, 0, 6400, 4800), 1000, 1000, Rect(300, 300, 4500, 4500)},
        {Rect(0, 0, 6400, 4800), 1000, 100, Rect(300, 300, 6100, 880)},
        {Rect(0, 0, 4800, 6400), 0, 500, Rect()},
        {Rect(0, 0, 15, 15), 10, 10, Rect(0, 0, 15, 15)},
        {Rect(0, 0, 0, 100), 10, 10, Rect()},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CKurvexView::PrintImageRect(c.page, c.W, c.H), c.out)
            << c.page.right << "x" << c.page.bottom;
}

TEST(ViewPrint, PrintDrawsThePictureAloneInsideTheMargin)
{
    ViewHost host(200, 150);
    QImage q(1000, 500, QImage::Format_RGB32);
    q.fill(qRgb(0, 0, 255));
    for (int y = 0; y < 500; ++y)
        q.setPixel(500, y, qRgb(0, 0, 0)); // a thin line survives the reduction
    host.SetPicture(FromQ(q));
    host.GridOn();
    host.v().m_points = PointsInSlots({{0, Point(10, 10)}});
    for (int mode : {V::DISPLAY_SOURCE, V::DISPLAY_PROCESSING}) {
        host.Show(mode);
        QImage page(480, 640, QImage::Format_RGB32);
        page.fill(Qt::white);
        QPainter dc(&page);
        host.v().OnPrint(&dc, Rect(0, 0, 480, 640));
        dc.end();
        EXPECT_EQ(host.v().m_rcPrint, Rect(0, 0, 480, 640));
        // margin 30, drawn 420 x 210, no overlays
        EXPECT_EQ(CountColour(page, QRect(30, 30, 420, 210), qRgb(0, 0, 255)), 420 * 210 - 210);
        EXPECT_EQ(CountColour(page, QRect(30, 30, 420, 210), qRgb(0, 0, 0)), 210);
        EXPECT_EQ(CountColour(page, page.rect(), kWhite), 480 * 640 - 420 * 210);
    }
    // An enlarged print (small picture on a big page) fills the area too.
    host.SetPicture(MakePicture(10, 20, 24, 0xFF00FF00));
    QImage page(320, 320, QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter dc(&page);
    host.v().OnPrint(&dc, Rect(0, 0, 320, 320));
    dc.end();
    EXPECT_EQ(CountColour(page, QRect(20, 20, 140, 280), 0xFF00FF00), 140 * 280);
    EXPECT_EQ(CountColour(page, page.rect(), kWhite), 320 * 320 - 140 * 280);
}

TEST(ViewPrint, NoPictureOrGraphModePrintsNothing)
{
    ViewHost host(200, 150);
    QImage page(160, 160, QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter dc(&page);
    host.v().OnPrint(&dc, Rect(0, 0, 160, 160));
    host.SetPicture(MakePicture(10, 10, 24, 0xFF000000));
    host.Show(V::DISPLAY_GRAPH);
    host.v().OnPrint(&dc, Rect(0, 0, 160, 160));
    dc.end();
    EXPECT_EQ(CountColour(page, page.rect(), kWhite), 160 * 160);
}

TEST(ViewPrint, PrintsToAPdfPrinterAndThroughTheCommand)
{
    QTemporaryDir dir;
    ViewHost host(200, 150);
    host.SetPicture(MakePicture(300, 200, 24, 0xFF808080));
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath(QStringLiteral("out.pdf")));
    ASSERT_TRUE(host.v().PrintTo(&printer));
    EXPECT_EQ(host.v().m_rcPrint, Rect(0, 0, printer.width(), printer.height()));
    EXPECT_GT(QFileInfo(dir.filePath(QStringLiteral("out.pdf"))).size(), 0);

    // The print command asks its dialog first; cancelled, nothing is printed.
    QPrinter &shared = CKurvexView::SharedPrinter();
    shared.setOutputFormat(QPrinter::PdfFormat);
    shared.setOutputFileName(dir.filePath(QStringLiteral("cmd.pdf")));
    int asked = 0;
    int answer = QDialog::Rejected;
    auto old = kit::SetDialogAnswerer([&](const kit::DialogCall &call) {
        EXPECT_EQ(call.kind, kit::DialogKind::Modal) << call.Describe().toStdString();
        ++asked;
        return answer == QDialog::Accepted ? kit::DialogReply::Accept() : kit::DialogReply::Reject();
    });
    // A page of another size printed last, so that the command's own page shows below.
    {
        QImage small(7, 7, QImage::Format_RGB32);
        QPainter dc(&small);
        host.v().OnPrint(&dc, Rect(0, 0, 7, 7));
    }
    EXPECT_TRUE(host.v().OnCmdMsg(ID_FILE_PRINT, nullptr));
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("cmd.pdf"))));
    answer = QDialog::Accepted;
    host.v().OnCmdMsg(ID_FILE_PRINT, nullptr);
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("cmd.pdf"))));
    EXPECT_EQ(host.v().m_rcPrint, Rect(0, 0, shared.width(), shared.height()));
    // Preview and page set-up open their dialogs through the same hook.
    host.v().OnCmdMsg(ID_FILE_PRINT_PREVIEW, nullptr);
    CKurvexView::DoPrintSetup(host.view.get());
    EXPECT_EQ(asked, 4);
    kit::SetDialogAnswerer(std::move(old));
}
