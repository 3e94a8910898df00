// The calibration in one place: default positions, the box taken from the markers, the
// handle rectangles at every zoom and the order in which a click tests them.
#include "core/calibration/CalibrationState.h"
#include "core/calibration/HandleGeometry.h"

#include <climits>
#include <gtest/gtest.h>

TEST(CalibrationState, DefaultPositionsAtEighthsOfThePicture)
{
    struct Case
    {
        int w, h;
        Point corner[4], affine[4], marker[4];
    };
    const Case cases[] = {
        {100,
         80,
         {{12, 10}, {87, 10}, {87, 70}, {12, 70}},
         {{12, 10}, {12, 70}, {87, 70}, {50, 40}},
         {{25, 70}, {75, 70}, {12, 60}, {12, 20}}},
        {1, 1, {}, {}, {}},
        // 7 x W does not fit an int: the products are taken in 64 bits.
        {INT_MAX,
         70000000,
         {{268435455, 8750000}, {1879048191, 8750000}, {1879048191, 61250000}, {268435455, 61250000}},
         {{268435455, 8750000}, {268435455, 61250000}, {1879048191, 61250000}, {1073741823, 35000000}},
         {{536870911, 61250000}, {1610612735, 61250000}, {268435455, 52500000}, {268435455, 17500000}}},
    };
    for (const Case &c : cases) {
        CCalibration cal;
        cal.SetDefaultPositions(c.w, c.h);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(cal.m_ptCorner[i], c.corner[i]) << c.w << " corner " << i;
            EXPECT_EQ(cal.m_ptAffine[i], c.affine[i]) << c.w << " affine " << i;
            EXPECT_EQ(cal.m_ptScaleMarker[i], c.marker[i]) << c.w << " marker " << i;
        }
    }
}

TEST(CalibrationState, BoxIsTakenFromTheMarkersOnlyWhenRefreshed)
{
    CCalibration cal;
    cal.SetDefaultPositions(100, 80);
    EXPECT_EQ(cal.Box(), CalibrationBox{});
    cal.RefreshBox();
    EXPECT_EQ(cal.Box(), (CalibrationBox{25, 75, 60, 20}));
    EXPECT_EQ(CalibrationBoxFromMarkers(cal.m_ptScaleMarker), cal.Box());
    // Only the x of Xmin and Xmax and the y of Ymin and Ymax count.
    cal.m_ptScaleMarker[0] = Point(30, 1);
    cal.m_ptScaleMarker[2] = Point(99, 65);
    EXPECT_EQ(cal.Box().nXMin, 25);
    cal.RefreshBox();
    EXPECT_EQ(cal.Box(), (CalibrationBox{30, 75, 65, 20}));

    // Both edges belong to the box; Ymin is the lower edge.
    const CalibrationBox box = cal.Box();
    for (Point in : {Point(30, 20), Point(75, 65), Point(50, 40)})
        EXPECT_TRUE(box.Contains(in)) << in.x << "," << in.y;
    for (Point out : {Point(29, 40), Point(76, 40), Point(50, 19), Point(50, 66)})
        EXPECT_FALSE(box.Contains(out)) << out.x << "," << out.y;
}

TEST(CalibrationState, BoxFromAFileMovesOnlyTheCoordinateEachMarkerSets)
{
    CCalibration cal;
    cal.SetDefaultPositions(100, 80);
    cal.SetBoxAndMarkers(CalibrationBox{5, 95, 70, 10});
    EXPECT_EQ(cal.Box(), (CalibrationBox{5, 95, 70, 10}));
    EXPECT_EQ(cal.m_ptScaleMarker[0], Point(5, 70));
    EXPECT_EQ(cal.m_ptScaleMarker[1], Point(95, 70));
    EXPECT_EQ(cal.m_ptScaleMarker[2], Point(12, 70));
    EXPECT_EQ(cal.m_ptScaleMarker[3], Point(12, 10));
    // Taken from the markers again, the box is the same.
    cal.RefreshBox();
    EXPECT_EQ(cal.Box(), (CalibrationBox{5, 95, 70, 10}));
}

TEST(CalibrationState, HandlePointsByHandleId)
{
    CCalibration cal;
    cal.SetDefaultPositions(100, 80);
    for (int id = HANDLE_LEFT_TOP; id <= HANDLE_YMAX; ++id) {
        Point *p = cal.HandlePoint(id);
        ASSERT_NE(p, nullptr) << id;
        const Point *expected = id < 4   ? &cal.m_ptCorner[id]
                                : id < 8 ? &cal.m_ptAffine[id - 4]
                                         : &cal.m_ptScaleMarker[id - 8];
        EXPECT_EQ(p, expected) << id;
    }
    EXPECT_EQ(cal.HandlePoint(HANDLE_NONE), nullptr);
    EXPECT_EQ(cal.HandlePoint(12), nullptr);
}

TEST(HandleGeometry, InflateKeepsHandlesAtLeastEightWithoutOverflow)
{
    struct Case
    {
        Rect in, out;
    };
    const Case cases[] = {
        {Rect(10, 20, 11, 21), Rect(6, 16, 14, 24)},
        {Rect(10, 20, 12, 22), Rect(7, 17, 15, 25)},
        {Rect(10, 20, 18, 28), Rect(10, 20, 18, 28)},
        {Rect(0, 0, 0, 0), Rect(-4, -4, 4, 4)},
        // saturated screen positions of a huge picture
        {Rect(INT_MAX, INT_MAX - 1, INT_MAX, INT_MAX), Rect(INT_MAX - 4, INT_MAX - 5, INT_MAX, INT_MAX)},
        {Rect(INT_MIN, INT_MIN, INT_MIN, INT_MIN), Rect(INT_MIN, INT_MIN, INT_MIN + 4, INT_MIN + 4)},
        {Rect(INT_MIN, 0, INT_MAX, 1), Rect(INT_MIN, -4, INT_MAX, 4)},
    };
    for (const Case &c : cases) {
        Rect rc = c.in;
        InflateHandleRect(rc);
        EXPECT_EQ(rc, c.out) << c.in.left << "," << c.in.top << "," << c.in.right << "," << c.in.bottom;
    }
}

TEST(HandleGeometry, PixelAndHandleRectanglesPerZoom)
{
    // At 25 % four image pixels share one screen pixel.
    for (int x = 8; x < 12; ++x)
        EXPECT_EQ(PixelScreenRect(Point(x, 5), ZoomMapping(ZOOM_25)), Rect(2, 1, 3, 2));
    EXPECT_EQ(HandleScreenRect(Point(25, 20), ZoomMapping(ZOOM_100)), Rect(21, 16, 29, 24));
    EXPECT_EQ(HandleScreenRect(Point(5, 3), ZoomMapping(ZOOM_1600)), Rect(80, 48, 96, 64));
    EXPECT_EQ(HandleScreenRect(Point(-1, -1), ZoomMapping(ZOOM_800)), Rect(-8, -8, 0, 0));
    // Beyond the int range the rectangle stays at its end instead of wrapping to the origin.
    const Rect far = HandleScreenRect(Point(0, 69999999), ZoomMapping(ZOOM_3200));
    EXPECT_EQ(far.top, INT_MAX - 4);
    EXPECT_EQ(far.bottom, INT_MAX);
    EXPECT_EQ(RectCenter(far).y, INT_MAX - 2);
    EXPECT_EQ(RectCenter(Rect(INT_MAX - 2, INT_MIN, INT_MAX, INT_MIN + 2)), Point(INT_MAX - 1, INT_MIN + 1));
    EXPECT_EQ(RectCenter(Rect(-5, -5, 0, 0)), Point(-2, -2));
}

TEST(HandleGeometry, HitTestFollowsTheModeAndTheFixedOrder)
{
    CCalibration cal;
    cal.SetDefaultPositions(100, 80);
    // Two corners on one pixel: the first in order wins.
    cal.m_ptCorner[2] = cal.m_ptCorner[1];
    const HandleRects rects = ComputeHandleRects(cal, ZoomMapping(ZOOM_100));
    EXPECT_EQ(rects.Of(HANDLE_ORIGIN), rects.m_rcAffineHandle[1]);
    EXPECT_TRUE(rects.Of(HANDLE_NONE).IsRectEmpty());
    struct Case
    {
        int mode, transform;
        Point L;
        int hit;
    };
    const Case cases[] = {
        {DISPLAY_SOURCE, TRANSFORM_4POINT_MAPPING, Point(87, 10), HANDLE_RIGHT_TOP},
        {DISPLAY_SOURCE, TRANSFORM_4POINT_MAPPING, Point(12, 70), HANDLE_LEFT_BOTTOM},
        // Y-Axis and the left-top corner share (12, 10): the transform type decides.
        {DISPLAY_SOURCE, TRANSFORM_4POINT_MAPPING, Point(12, 10), HANDLE_LEFT_TOP},
        {DISPLAY_SOURCE, TRANSFORM_AFFINE, Point(12, 10), HANDLE_Y_AXIS},
        {DISPLAY_SOURCE, TRANSFORM_AFFINE, Point(53, 43), HANDLE_ROTATION_CENTER},
        {DISPLAY_SOURCE, TRANSFORM_AFFINE, Point(54, 44), HANDLE_NONE}, // right and bottom are outside
        {DISPLAY_SOURCE, TRANSFORM_AFFINE, Point(25, 70), HANDLE_NONE}, // a marker is not shown here
        // A type no command knows (read from a points file) shows neither set of handles.
        {DISPLAY_SOURCE, 5, Point(12, 10), HANDLE_NONE},
        {DISPLAY_SOURCE, -1, Point(53, 43), HANDLE_NONE},
        {DISPLAY_PROCESSING, TRANSFORM_AFFINE, Point(25, 70), HANDLE_XMIN},
        {DISPLAY_PROCESSING, TRANSFORM_4POINT_MAPPING, Point(9, 17), HANDLE_YMAX},
        {DISPLAY_PROCESSING, TRANSFORM_AFFINE, Point(12, 10), HANDLE_NONE},
        {DISPLAY_GRAPH, TRANSFORM_AFFINE, Point(25, 70), HANDLE_NONE},
    };
    for (const Case &c : cases)
        EXPECT_EQ(HitTestHandles(rects, c.mode, c.transform, c.L), c.hit)
            << c.mode << " " << c.transform << " " << c.L.x << "," << c.L.y;
}
