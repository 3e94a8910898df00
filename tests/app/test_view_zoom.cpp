// Zoom, conversions, scroll sizes, the centre-keeping zoom change and the zoom commands.
#include "res/Resources.h"
#include "test_models.h"
#include "test_view_support.h"

#include <gtest/gtest.h>

using namespace viewtest;
using V = CKurvexView;

struct ConvCase
{
    int zoom;
    int value;
    int toScreen;
    int toImage;
};

// Each row converts one value both ways at one zoom index, and every fraction is cut toward zero
// rather than rounded down. At 25 %, ImageToScreen gives 7 / 4 = 1.75 -> 1 and -5 / 4 = -1.25 ->
// -1, while ScreenToImage multiplies, 7 -> 28. At 200 % the roles swap: ScreenToImage gives -1 / 2
// = -0.5 -> 0 and -5 / 2 -> -2. Fill converts one to one, like 100 %.
TEST(ViewConversions, TruncateTowardZeroAtEveryZoom)
{
    const ConvCase cases[] = {
        {V::ZOOM_25, 7, 1, 28},         {V::ZOOM_25, -1, 0, -4},     {V::ZOOM_25, -5, -1, -20},
        {V::ZOOM_25, 4, 1, 16},         {V::ZOOM_50, -1, 0, -2},     {V::ZOOM_50, 5, 2, 10},
        {V::ZOOM_50, -3, -1, -6},       {V::ZOOM_100, -7, -7, -7},   {V::ZOOM_100, 123, 123, 123},
        {V::ZOOM_200, -1, -2, 0},       {V::ZOOM_200, 5, 10, 2},     {V::ZOOM_200, -5, -10, -2},
        {V::ZOOM_400, 3, 12, 0},        {V::ZOOM_400, 9, 36, 2},     {V::ZOOM_800, 7, 56, 0},
        {V::ZOOM_800, -7, -56, 0},      {V::ZOOM_800, -9, -72, -1},  {V::ZOOM_1600, 33, 528, 2},
        {V::ZOOM_3200, -33, -1056, -1}, {V::ZOOM_3200, 64, 2048, 2}, {V::ZOOM_FILL, -9, -9, -9},
        {V::ZOOM_FILL, 500, 500, 500},
    };
    ViewHost host;
    // A picture must be loaded, because OnZoom without one keeps ZOOM_100.
    host.SetPicture(MakePicture(100, 80, 24));
    for (const ConvCase &c : cases) {
        // The zoom command ids are taken to be consecutive from ID_ZOOM_25, in the order of the
        // ZOOM_ indices. The ASSERT stops the loop at once if that mapping fails.
        host.v().OnZoom(ID_ZOOM_25 + c.zoom);
        ASSERT_EQ(host.v().m_nZoomIndex, c.zoom);
        // Both conversions work in place, so each one gets its own copy of the input.
        int s = c.value, i = c.value;
        host.v().ImageToScreen(s);
        host.v().ScreenToImage(i);
        EXPECT_EQ(s, c.toScreen) << "zoom " << c.zoom << " value " << c.value;
        EXPECT_EQ(i, c.toImage) << "zoom " << c.zoom << " value " << c.value;
    }
    // Points and rectangles convert member by member.
    host.v().OnZoom(ID_ZOOM_25);
    // At 25 %, (-5, 9) becomes (-1.25, 2.25), which truncates to (-1, 2).
    Point pt(-5, 9);
    host.v().ImageToScreenPt(pt);
    EXPECT_EQ(pt, Point(-1, 2));
    // Each edge is divided on its own: -1 -> 0, 3 -> 0, 8 -> 2 and 13 -> 3, so the rectangle is
    // not widened to cover partly covered pixels.
    Rect rc(-1, 3, 8, 13);
    host.v().ImageToScreenRect(rc);
    EXPECT_EQ(rc, Rect(0, 0, 2, 3));
    host.v().OnZoom(ID_ZOOM_800);
    // At 800 %, -7 / 8 truncates to 0 and 17 / 8 to 2.
    Point sp(-7, 17);
    host.v().ScreenToImagePt(sp);
    EXPECT_EQ(sp, Point(0, 2));
}

// Up to 100 % the scroll total is the zoomed picture less one, so 1000 at 50 % gives 500 - 1 =
// 499. From 200 % up it is the exact multiple, with the magnification equal to the factor. Fill
// takes the client size with magnification 1.
TEST(ViewZoom, ScrollTotalsAndMagnificationPerZoom)
{
    struct Case
    {
        int id;
        Size total;
        int mag;
    };
    ViewHost host(300, 200);
    host.SetPicture(MakePicture(1000, 800, 24));
    const Case cases[] = {
        {ID_ZOOM_25, Size(249, 199), 1},        {ID_ZOOM_50, Size(499, 399), 1},
        {ID_ZOOM_100, Size(999, 799), 1},       {ID_ZOOM_200, Size(2000, 1600), 2},
        {ID_ZOOM_400, Size(4000, 3200), 4},     {ID_ZOOM_800, Size(8000, 6400), 8},
        {ID_ZOOM_1600, Size(16000, 12800), 16}, {ID_ZOOM_3200, Size(32000, 25600), 32},
        {ID_ZOOM_FILL, Size(300, 200), 1},
    };
    for (const Case &c : cases) {
        host.v().OnZoom(c.id);
        EXPECT_EQ(host.v().m_nZoomIndex, c.id - ID_ZOOM_25);
        EXPECT_EQ(host.v().GetTotalSize(), c.total) << c.id;
        EXPECT_EQ(host.v().m_nMagX, c.mag) << c.id;
        EXPECT_EQ(host.v().m_nMagY, c.mag) << c.id;
        // The horizontal limit is the total less the 300-pixel client, never below zero. At 100 %
        // that is 999 - 300 = 699; at 25 %, 249 is below 300, so the limit is 0.
        EXPECT_EQ(host.v().GetScrollLimitH(), std::max(0, c.total.cx - 300)) << c.id;
    }
}

TEST(ViewZoom, NothingWithoutPictureAndRepeatedZoomKeepsScroll)
{
    ViewHost host(300, 200);
    // Without a picture the command changes nothing: the index stays at ZOOM_100 and the total
    // stays empty.
    host.v().OnZoom(ID_ZOOM_400);
    EXPECT_EQ(host.v().m_nZoomIndex, V::ZOOM_100);
    EXPECT_EQ(host.v().GetTotalSize(), Size(0, 0));

    host.SetPicture(MakePicture(1000, 800, 24));
    host.v().OnZoom(ID_ZOOM_400);
    host.ScrollTo(1234, 987);
    // Choosing the zoom already in force is expected to skip the centre-keeping scroll, which
    // would otherwise move the position.
    host.v().OnZoom(ID_ZOOM_400); // the same zoom again: nothing moves
    EXPECT_EQ(host.v().GetScrollPosition(), Point(1234, 987));
}

TEST(ViewZoom, FillAgainFollowsTheClientSize)
{
    ViewHost host(300, 200);
    host.SetPicture(MakePicture(1000, 800, 24));
    host.v().OnZoom(ID_ZOOM_FILL);
    EXPECT_EQ(host.v().GetTotalSize(), Size(300, 200));
    // Only Fill recomputes the total on a resize. At 100 % the total stays 999 x 799 and the limit
    // becomes 999 - 350 = 649.
    host.view->resize(400, 250); // resizing in Fill applies Fill again
    EXPECT_EQ(host.v().GetTotalSize(), Size(400, 250));
    host.v().OnZoom(ID_ZOOM_100);
    host.view->resize(350, 220); // in another zoom only the bars follow
    EXPECT_EQ(host.v().GetTotalSize(), Size(999, 799));
    EXPECT_EQ(host.v().GetScrollLimitH(), 999 - 350);
}

TEST(ViewZoom, ZoomKeepsTheCentrePoint)
{
    ViewHost host(300, 200);
    host.SetPicture(MakePicture(1000, 800, 24));
    host.ScrollTo(400, 300);
    // centre of the client at 100 %: (400 + 150, 300 + 100)
    EXPECT_EQ(host.v().GetCenterImagePoint(), Point(550, 400));
    // The new scroll puts the old centre back in the middle: 550 * 4 - 150 = 2050 and 400 * 4 -
    // 100 = 1500.
    host.v().OnZoom(ID_ZOOM_400);
    EXPECT_EQ(host.v().GetScrollPosition(), Point(550 * 4 - 150, 400 * 4 - 100));
    EXPECT_EQ(host.v().GetCenterImagePoint(), Point(550, 400));
    host.v().OnZoom(ID_ZOOM_200);
    EXPECT_EQ(host.v().GetCenterImagePoint(), Point(550, 400));

    // Near the edge the scroll range stops it.
    host.ScrollTo(0, 0);
    host.v().OnZoom(ID_ZOOM_3200);
    const Point c = host.v().GetCenterImagePoint();
    // From the top-left corner the centre at 3200 % is derived the same way, and std::max shows
    // that a negative result stops at 0.
    EXPECT_EQ(host.v().GetScrollPosition(), Point(std::max(0, c.x * 32 - 150), std::max(0, c.y * 32 - 100)));

    // At 25 % the picture (250 x 200) is not wider than the client: the centre is W/2 there.
    host.v().OnZoom(ID_ZOOM_25);
    EXPECT_EQ(host.v().GetCenterImagePoint().x, 500);
    EXPECT_EQ(host.v().GetScrollPosition().x, 0);
    host.v().OnZoom(ID_ZOOM_FILL);
    // In Fill the whole picture is visible, so the centre is half of 1000 x 800.
    EXPECT_EQ(host.v().GetCenterImagePoint(), Point(500, 400));
}

TEST(ViewZoom, UpDownTable)
{
    ViewHost host(300, 200);
    host.SetPicture(MakePicture(100, 80, 24));
    struct Case
    {
        int from;
        int up;
        int down;
    };
    // Up doubles and Down halves. Each is clamped at its end of the range: 25 % stays under Down
    // and 3200 % under Up. From Fill both commands go to 100 %.
    const Case cases[] = {
        {V::ZOOM_25, V::ZOOM_50, V::ZOOM_25},      {V::ZOOM_50, V::ZOOM_100, V::ZOOM_25},
        {V::ZOOM_100, V::ZOOM_200, V::ZOOM_50},    {V::ZOOM_200, V::ZOOM_400, V::ZOOM_100},
        {V::ZOOM_400, V::ZOOM_800, V::ZOOM_200},   {V::ZOOM_800, V::ZOOM_1600, V::ZOOM_400},
        {V::ZOOM_1600, V::ZOOM_3200, V::ZOOM_800}, {V::ZOOM_3200, V::ZOOM_3200, V::ZOOM_1600},
        {V::ZOOM_FILL, V::ZOOM_100, V::ZOOM_100},
    };
    for (const Case &c : cases) {
        host.v().OnZoom(ID_ZOOM_25 + c.from);
        host.v().OnZoomUp();
        EXPECT_EQ(host.v().m_nZoomIndex, c.up) << "up from " << c.from;
        host.v().OnZoom(ID_ZOOM_25 + c.from);
        host.v().OnZoomDown();
        EXPECT_EQ(host.v().m_nZoomIndex, c.down) << "down from " << c.from;
    }
}

TEST(ViewZoom, UpdateHandlersThroughTheMessageMap)
{
    ViewHost host(300, 200);
    // The update is routed through OnCmdMsg with a CmdUI, and true means the view's map handles
    // the id. The lambda returns the CmdUI so the test can read its enable and check state.
    auto state = [&](int id) {
        kit::CmdUI ui(id);
        EXPECT_TRUE(host.v().OnCmdMsg(id, &ui)) << id;
        return ui;
    };
    // With no picture every zoom, grid, new and save command is disabled. Only Open stays enabled.
    for (int id : {ID_ZOOM_25, ID_ZOOM_100, ID_ZOOM_FILL, ID_ZOOM_UP, ID_ZOOM_DOWN, ID_GRID, ID_FILE_NEW,
                   ID_FILE_SAVE, ID_FILE_SAVE_AS})
        EXPECT_FALSE(state(id).IsEnabled()) << id;
    EXPECT_TRUE(state(ID_FILE_OPEN).IsEnabled());

    host.SetPicture(MakePicture(100, 80, 24));
    for (int id : {ID_ZOOM_25, ID_ZOOM_100, ID_ZOOM_FILL, ID_ZOOM_UP, ID_ZOOM_DOWN, ID_GRID, ID_FILE_NEW,
                   ID_FILE_SAVE, ID_FILE_SAVE_AS})
        EXPECT_TRUE(state(id).IsEnabled()) << id;
    // The check mark follows m_nZoomIndex, so only the active zoom is checked.
    EXPECT_EQ(state(ID_ZOOM_100).Check(), true);
    EXPECT_EQ(state(ID_ZOOM_400).Check(), false);
    EXPECT_EQ(state(ID_GRID).Check(), false);

    // Commands run through the map too.
    EXPECT_TRUE(host.v().OnCmdMsg(ID_ZOOM_400, nullptr));
    EXPECT_EQ(host.v().m_nZoomIndex, V::ZOOM_400);
    EXPECT_EQ(state(ID_ZOOM_400).Check(), true);
    EXPECT_EQ(state(ID_ZOOM_100).Check(), false);
    host.v().OnCmdMsg(ID_GRID, nullptr);
    EXPECT_TRUE(host.v().m_bGrid);
    EXPECT_EQ(state(ID_GRID).Check(), true);
    // The grid switch survives an intake.
    host.SetPicture(MakePicture(10, 10, 24));
    EXPECT_TRUE(host.v().m_bGrid);
}

TEST(ViewPixels, PixelScreenRects)
{
    ViewHost host(300, 200);
    host.SetPicture(MakePicture(1000, 800, 24));
    // At 25 % four image pixels share one screen pixel, so x = 8..11 all map to the 1 x 1
    // rectangle at (8 / 4, 5 / 4) = (2, 1).
    host.v().OnZoom(ID_ZOOM_25);
    for (int x = 0; x < 4; ++x)
        EXPECT_EQ(host.v().GetPixelScreenRect(x + 8, 5), Rect(2, 1, 3, 2)) << x;
    host.v().OnZoom(ID_ZOOM_800);
    host.ScrollTo(84, 40);
    // At 800 % pixel (12, 6) covers 96..104 by 48..56. Subtracting the scroll (84, 40) gives
    // 12..20 by 8..16.
    EXPECT_EQ(host.v().GetPixelScreenRect(12, 6), Rect(96 - 84, 48 - 40, 104 - 84, 56 - 40));
    // Clipped to the client: partly left of it, and wholly outside.
    EXPECT_EQ(host.v().GetPixelScreenRect(10, 6), Rect(-4, 8, 4, 16));
    EXPECT_EQ(host.v().GetPixelScreenRectClipped(10, 6), Rect(0, 8, 4, 16));
    EXPECT_EQ(host.v().GetPixelScreenRectClipped(0, 0), Rect());
}

TEST(ViewPixels, ClientToImagePixelStrictAndClamped)
{
    ViewHost host(300, 200);
    // Without a picture both fail with (0, 0).
    Point p(7, 7);
    // With no picture both functions return false and still write (0, 0), overwriting the 7s.
    EXPECT_FALSE(host.v().ClientToImagePixel(Point(5, 5), p));
    EXPECT_EQ(p, Point(0, 0));
    p = Point(7, 7);
    EXPECT_FALSE(host.v().ClientToImagePixelClamped(Point(5, 5), p));
    EXPECT_EQ(p, Point(0, 0));

    host.SetPicture(MakePicture(100, 80, 24));
    host.v().OnZoom(ID_ZOOM_200);
    struct Case
    {
        Point client;
        bool strict;
        Point strictPx;
        Point clampedPx;
    };
    // At 200 % a 100 x 80 picture spans client 0..199 by 0..159, so (11, 5) gives (5, 2). The
    // strict function fails outside that span and writes (0, 0). The clamped one returns each
    // coordinate's nearest pixel: (200, 100) -> (99, 50) and (-1, 10) -> (0, 5).
    const Case cases[] = {
        {Point(0, 0), true, Point(0, 0), Point(0, 0)},
        {Point(11, 5), true, Point(5, 2), Point(5, 2)},
        {Point(199, 159), true, Point(99, 79), Point(99, 79)},
        {Point(200, 100), false, Point(0, 0), Point(99, 50)}, // beyond the picture's right edge
        {Point(299, 199), false, Point(0, 0), Point(99, 79)},
        {Point(300, 10), false, Point(0, 0), Point(99, 5)}, // the client's right edge is outside
        {Point(-1, 10), false, Point(0, 0), Point(0, 5)},
    };
    for (const Case &c : cases) {
        Point s(-9, -9), k(-9, -9);
        EXPECT_EQ(host.v().ClientToImagePixel(c.client, s), c.strict) << c.client.x << "," << c.client.y;
        EXPECT_EQ(s, c.strictPx) << c.client.x << "," << c.client.y;
        // With a picture loaded, the clamped form is expected to succeed for every client point.
        EXPECT_TRUE(host.v().ClientToImagePixelClamped(c.client, k));
        EXPECT_EQ(k, c.clampedPx) << c.client.x << "," << c.client.y;
    }
}

TEST(ViewPixels, FillMapsByTheClientShare)
{
    ViewHost host(500, 200);
    host.SetPicture(MakePicture(1000, 300, 24));
    host.v().OnZoom(ID_ZOOM_FILL);
    struct Case
    {
        int cx;
        int ix;
    };
    // Fill scales each axis by its own share of the client. For x that is 1000 / 500, so client
    // 250 gives 500 and 499 gives 998; for y, 100 of 200 gives 150 of 300.
    for (const Case &c : {Case{0, 0}, Case{250, 500}, Case{499, 998}, Case{1, 2}}) {
        Point p;
        ASSERT_TRUE(host.v().ClientToImagePixel(Point(c.cx, 100), p));
        EXPECT_EQ(p, Point(c.ix, 150)) << c.cx;
    }
    Point p;
    // Client x = 500 is one past the client, so the strict form fails and the clamped form gives
    // the last column, 999.
    EXPECT_FALSE(host.v().ClientToImagePixel(Point(500, 100), p));
    EXPECT_TRUE(host.v().ClientToImagePixelClamped(Point(500, 100), p));
    EXPECT_EQ(p, Point(999, 150));
}

// 3000 pixels at 3200 % make a width of 96000, beyond 65535. Positions past 16 bits must survive
// both the slider drag and OnHScroll.
TEST(ViewScroll, ThumbReachesPositionsBeyond16Bits)
{
    ViewHost host(300, 200);
    host.SetPicture(MakePicture(3000, 50, 1));
    host.v().OnZoom(ID_ZOOM_3200);
    EXPECT_EQ(host.v().GetTotalSize().cx, 96000);
    QScrollBar *bar = host.v().horizontalScrollBar();
    bar->setSliderDown(true);
    bar->setSliderPosition(70001);
    bar->setSliderDown(false);
    EXPECT_EQ(host.v().GetScrollPosition().x, 70001);
    host.v().OnHScroll(95000);
    EXPECT_EQ(host.v().GetScrollPosition().x, 95000);
    // The paint follows the true position: pixel column 95000 / 32 = 2968 is at the left edge.
    EXPECT_EQ(host.v().GetPixelScreenRect(2968, 0).left, 2968 * 32 - 95000);
}

TEST(ViewHandles, InflateHandleRectTable)
{
    struct Case
    {
        Rect in;
        Rect out;
    };
    // Each axis is widened to at least 8 on its own. Width 1 grows by 4 on the left and 3 on the
    // right (10..11 -> 6..14); width 2 grows by 3 on each side, and width 4 by 2. Widths of 8 or
    // more are left alone. An empty rectangle at (0, 0) becomes -4..4.
    const Case cases[] = {
        {Rect(10, 20, 11, 21), Rect(6, 16, 14, 24)},  // 1 x 1 -> x-4 .. x+4
        {Rect(10, 20, 12, 22), Rect(7, 17, 15, 25)},  // 2 pixels: 3 out
        {Rect(10, 20, 14, 24), Rect(8, 18, 16, 26)},  // 4 pixels: 2 out
        {Rect(10, 20, 18, 28), Rect(10, 20, 18, 28)}, // 8: unchanged
        {Rect(10, 20, 26, 36), Rect(10, 20, 26, 36)}, // 16: the pixel's own block
        {Rect(10, 20, 26, 21), Rect(10, 16, 26, 24)}, // each direction on its own
        {Rect(-3, -3, -2, -2), Rect(-7, -7, 1, 1)},   {Rect(0, 0, 0, 0), Rect(-4, -4, 4, 4)},
    };
    for (const Case &c : cases) {
        Rect rc = c.in;
        CKurvexView::InflateHandleRect(rc);
        EXPECT_EQ(rc, c.out) << c.in.left << "," << c.in.top << "," << c.in.right << "," << c.in.bottom;
    }
}

TEST(ViewIntake, DefaultPositionsAndReset)
{
    ViewHost host(300, 200);
    // This state is set before any picture. The intake must reset the graph count and display
    // mode, but keep the raw point in slot 3 and the transform type.
    host.v().m_points = PointsInSlots({{3, Point(500, 600)}});
    GraphData graph;
    graph.nGraphCount = 7;
    host.v().m_graph = graph;
    host.v().OnTransformType4Point();
    host.Show(V::DISPLAY_PROCESSING);
    host.SetPicture(MakePicture(100, 80, 24));
    // The defaults follow the 100 x 80 picture. Markers sit at a quarter and three quarters of the
    // width (25, 75) and of the height (20, 60), and the fourth affine point is the centre (50,
    // 40).
    const Point corner[4] = {{12, 10}, {87, 10}, {87, 70}, {12, 70}};
    const Point affine[4] = {{12, 10}, {12, 70}, {87, 70}, {50, 40}};
    const Point marker[4] = {{25, 70}, {75, 70}, {12, 60}, {12, 20}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(host.v().m_calib.m_ptCorner[i], corner[i]) << i;
        EXPECT_EQ(host.v().m_calib.m_ptAffine[i], affine[i]) << i;
        EXPECT_EQ(host.v().m_calib.m_ptScaleMarker[i], marker[i]) << i;
    }
    EXPECT_EQ(host.v().GetTotalSize(), Size(99, 79));
    EXPECT_EQ(host.v().m_nGraphCount, 0);
    EXPECT_EQ(host.v().m_nDisplayMode, V::DISPLAY_SOURCE);
    EXPECT_EQ(host.v().m_nZoomIndex, V::ZOOM_100);
    // Kept across intakes.
    EXPECT_EQ(host.v().m_ptRaw[3], Point(500, 600));
    EXPECT_EQ(host.v().m_nTransformType, V::TRANSFORM_4POINT_MAPPING);

    host.v().OnZoom(ID_ZOOM_800);
    // A 1 x 1 picture puts every calibration point at (0, 0). Its total is 1 - 1 = 0, and the
    // earlier 800 % zoom is reset to magnification 1.
    host.SetPicture(MakePicture(1, 1, 8));
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(host.v().m_calib.m_ptCorner[i], Point(0, 0));
        EXPECT_EQ(host.v().m_calib.m_ptAffine[i], Point(0, 0));
        EXPECT_EQ(host.v().m_calib.m_ptScaleMarker[i], Point(0, 0));
    }
    EXPECT_EQ(host.v().GetTotalSize(), Size(0, 0));
    EXPECT_EQ(host.v().m_nMagX, 1);
}

TEST(ViewState, StartValues)
{
    ViewHost host(300, 200);
    CKurvexView &v = host.v();
    EXPECT_EQ(v.m_nDisplayMode, V::DISPLAY_SOURCE);
    EXPECT_EQ(v.m_nTransformType, V::TRANSFORM_AFFINE);
    EXPECT_EQ(v.m_nPointMode, V::POINT_MODE_ARRANGE);
    EXPECT_EQ(v.m_handleDrag.nDragHandle, V::HANDLE_NONE);
    // (-1, -1) is the unset value for the selection, the pan anchor and every raw point.
    EXPECT_EQ(v.m_ptSelected, Point(-1, -1));
    EXPECT_EQ(v.m_pan.ptAnchor, Point(-1, -1));
    for (const Point &p : v.m_ptRaw)
        EXPECT_EQ(p, Point(-1, -1));
    EXPECT_EQ(v.m_nGraphCount, 0);
    EXPECT_FALSE(v.m_bGrid);
    EXPECT_FALSE(v.m_bPixelInfo);
    EXPECT_TRUE(v.m_imgSource.IsNull());
    EXPECT_EQ(v.GetTotalSize(), Size(0, 0));
    EXPECT_EQ(v.m_nMagX, 1);
    // The paint buffer is a 32-bit bitmap of at least the screen's size.
    ASSERT_FALSE(v.PicturePainter().Buffer().IsNull());
    EXPECT_EQ(v.PicturePainter().Buffer().GetBPP(), 32);
    EXPECT_TRUE(v.acceptDrops());
}
