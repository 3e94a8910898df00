// The mouse tools on a small fake host instead of the view: each tool's gestures, the models
// it changes, the cursors it asks for and the services it calls, with no window at all.
#include "core/calibration/PointEditing.h"
#include "support/DialogScript.h"
#include "view/GraphFrameTool.h"
#include "view/HandleDragTool.h"
#include "view/PanTool.h"
#include "view/PointsTool.h"
#include "view/ViewToolHost.h"

#include <QRegion>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace {

// The view as a tool sees it, kept in plain fields; the calls are counted.
struct FakeHost : IViewToolHost
{
    ViewPlacement place{ZoomMapping(ZOOM_100), Point(0, 0), Size(640, 480), Size(640, 480)};
    int display = DISPLAY_PROCESSING;
    int pointMode = POINT_MODE_ARRANGE;
    int transform = TRANSFORM_AFFINE;
    bool processing = true;
    HandleDragState drag; // the handle tool's state: what DraggedHandle answers
    CCalibration calib;
    HandleRects handles;
    PickedPoints points;
    GraphData graph;
    AxisSettings axes{0, 1, 0, 1, false, false};
    ViewCursors cursors;
    QCursor cursor{Qt::WaitCursor};
    bool barsShown = true;

    int repaints = 0, refreshes = 0;
    std::vector<QRegion> regions;
    std::optional<Point> selected;
    std::optional<Point> scrolledTo;

    FakeHost()
    {
        calib.SetDefaultPositions(640, 480); // box 160 .. 480 x 120 .. 360
        calib.RefreshBox();
        UpdateHandles();
    }
    void UpdateHandles() { handles = ComputeHandleRects(calib, place.zoom); }

    ViewPlacement Placement() const override { return place; }
    int DisplayMode() const override { return display; }
    int PointMode() const override { return pointMode; }
    int TransformType() const override { return transform; }
    bool HasProcessingPicture() const override { return processing; }
    int DraggedHandle() const override { return drag.nDragHandle; }
    CCalibration &Calibration() override { return calib; }
    const HandleRects &Handles() const override { return handles; }
    PickedPoints &Points() override { return points; }
    GraphData &Graph() override { return graph; }
    void Repaint() override { ++repaints; }
    void RepaintClient(const QRegion &region) override { regions.push_back(region); }
    void RefreshPointsTable() override
    {
        ++refreshes;
        points = TabulatePickedPoints(points.ptRaw, calib.Box(), axes);
    }
    void SelectPoint(Point pixel) override { selected = pixel; }
    void ScrollTo(Point position) override
    {
        scrolledTo = position;
        place.scroll = position;
    }
    bool ScrollBarsShown() const override { return barsShown; }
    const ViewCursors &Cursors() const override { return cursors; }
    QCursor Cursor() const override { return cursor; }
    void SetCursor(const QCursor &c) override { cursor = c; }
};

ViewMouseContext Ctx(FakeHost &host, Point client, unsigned button, unsigned flags = 0)
{
    ViewMouseContext ctx(host);
    ctx.point = client;
    ctx.L = host.place.ScreenPoint(client);
    ctx.button = button;
    ctx.nFlags = flags;
    return ctx;
}

Qt::CursorShape Shape(const std::optional<QCursor> &c)
{
    return c ? c->shape() : Qt::BlankCursor;
}

int UsedSlots(const PickedPoints &p)
{
    return CountUsedSlots(p.ptRaw);
}

} // namespace

TEST(ToolsWithoutView, PointsToolAddsInTheBoxOnceAndSaysTheMode)
{
    FakeHost host;
    DeleteRectState state;
    CPointsTool tool(host, state);

    ViewMouseContext press = Ctx(host, Point(320, 240), MK_LBUTTON);
    EXPECT_FALSE(tool.OnPress(press)); // adding claims no gesture
    EXPECT_EQ(host.points.ptRaw[0], Point(320, 240));
    EXPECT_EQ(host.refreshes, 1);
    EXPECT_EQ(host.selected, Point(320, 240));
    EXPECT_EQ(Shape(press.cursor), Qt::CrossCursor);
    // The refresh left the table: one row, one fitting point at the box's middle.
    ASSERT_EQ(host.points.nFitCount, 1);
    EXPECT_EQ(host.points.dFitX[0], 0.5);

    // On the point's handle: nothing more.
    ViewMouseContext again = Ctx(host, Point(322, 243), MK_LBUTTON);
    tool.OnPress(again);
    EXPECT_EQ(UsedSlots(host.points), 1);
    EXPECT_EQ(host.refreshes, 1);
    // Outside the box: the arrow, nothing added.
    ViewMouseContext outside = Ctx(host, Point(100, 100), MK_LBUTTON);
    tool.OnPress(outside);
    EXPECT_EQ(Shape(outside.cursor), Qt::ArrowCursor);
    EXPECT_EQ(UsedSlots(host.points), 1);
    // While a handle is dragged a press adds nothing and asks for no cursor.
    host.drag.nDragHandle = HANDLE_XMIN;
    ViewMouseContext dragging = Ctx(host, Point(200, 200), MK_LBUTTON);
    tool.OnPress(dragging);
    EXPECT_EQ(UsedSlots(host.points), 1);
    EXPECT_FALSE(dragging.cursor);
    host.drag.nDragHandle = HANDLE_NONE;
    // Another display mode: not the points tool's business.
    host.display = DISPLAY_SOURCE;
    ViewMouseContext source = Ctx(host, Point(200, 200), MK_LBUTTON);
    tool.OnPress(source);
    EXPECT_EQ(UsedSlots(host.points), 1);
    EXPECT_EQ(Shape(tool.CursorAt(source)), Qt::ArrowCursor);
}

TEST(ToolsWithoutView, PointsToolSaysWhenEverySlotIsUsed)
{
    FakeHost host;
    DeleteRectState state;
    CPointsTool tool(host, state);
    for (int k = 0; k < PickedPoints::kSlots; ++k)
        host.points.ptRaw[k] = Point(161 + 3 * k, 121);
    DialogScript script;
    script.ExpectBox(QStringLiteral("Raw Points Count < 100(MAX)      "));
    ViewMouseContext press = Ctx(host, Point(320, 240), MK_LBUTTON);
    tool.OnPress(press);
    EXPECT_TRUE(script.Done());
    EXPECT_EQ(host.refreshes, 0);
    EXPECT_EQ(host.points.ptRaw[99], Point(161 + 3 * 99, 121));
}

TEST(ToolsWithoutView, PointsToolDeletesByClickAndByRectangle)
{
    FakeHost host;
    host.pointMode = POINT_MODE_DELETE;
    DeleteRectState state;
    CPointsTool tool(host, state);
    host.points.ptRaw[2] = Point(300, 200);
    host.points.ptRaw[5] = Point(305, 205);
    host.points.ptRaw[7] = Point(400, 300);
    host.points.ptRaw[9] = Point(50, 50);

    ViewMouseContext press = Ctx(host, Point(300, 200), MK_LBUTTON);
    EXPECT_TRUE(tool.OnPress(press)); // the rectangle is its gesture
    EXPECT_EQ(Shape(press.cursor), Qt::ForbiddenCursor);
    EXPECT_EQ(host.points.ptRaw[2], Point(-1, -1)); // one point per click, the lowest slot hit
    EXPECT_EQ(host.points.ptRaw[5], Point(305, 205));
    EXPECT_EQ(host.refreshes, 1);
    EXPECT_TRUE(state.bDeleteRect);
    EXPECT_EQ(state.ptStart, Point(300, 200));

    ViewMouseContext move = Ctx(host, Point(420, 320), 0, MK_LBUTTON);
    tool.OnMove(move);
    EXPECT_EQ(tool.DeleteFrame(), Rect(300, 200, 420, 320));
    // Only the outline is repainted.
    ASSERT_EQ(host.regions.size(), 1u);
    for (const QPoint p : {QPoint(300, 200), QPoint(419, 319), QPoint(300, 319), QPoint(360, 200)})
        EXPECT_TRUE(host.regions[0].contains(p)) << p.x() << "," << p.y();
    EXPECT_FALSE(host.regions[0].contains(QPoint(360, 260)));
    // Off the picture the frame stays, the end follows.
    ViewMouseContext off = Ctx(host, Point(700, 10), 0, MK_LBUTTON);
    tool.OnMove(off);
    EXPECT_EQ(tool.DeleteFrame(), Rect(300, 200, 420, 320));
    EXPECT_EQ(state.ptEnd, Point(700, 10));

    ViewMouseContext release = Ctx(host, Point(410, 310), MK_LBUTTON);
    tool.OnRelease(release);
    EXPECT_FALSE(state.bDeleteRect);
    EXPECT_FALSE(tool.DeleteFrame());
    EXPECT_EQ(host.points.ptRaw[5], Point(-1, -1));
    EXPECT_EQ(host.points.ptRaw[7], Point(-1, -1));
    EXPECT_EQ(host.points.ptRaw[9], Point(50, 50));
    EXPECT_EQ(host.refreshes, 2);
    EXPECT_EQ(host.points.rows.size(), 1u);

    // Under a dragged marker a click still deletes, and starts no rectangle.
    host.drag.nDragHandle = HANDLE_XMIN;
    ViewMouseContext onMarker = Ctx(host, Point(50, 50), MK_LBUTTON);
    EXPECT_FALSE(tool.OnPress(onMarker));
    EXPECT_EQ(host.points.ptRaw[9], Point(-1, -1));
    EXPECT_FALSE(state.bDeleteRect);
}

TEST(ToolsWithoutView, HandleDragHeldWithinThePictureAndDroppedThroughTheZoom)
{
    FakeHost host;
    host.place = ViewPlacement{ZoomMapping(ZOOM_200), Point(100, 600), Size(400, 300), Size(640, 480)};
    host.UpdateHandles();
    CHandleDragTool tool(host, host.drag);
    // The Xmin marker stands on pixel (160, 420): screen pixels 320 .. 321 x 840 .. 841.
    const Point onXmin(321 - 100, 841 - 600);
    EXPECT_EQ(Shape(tool.CursorAt(Ctx(host, onXmin, 0))), Qt::ArrowCursor);
    EXPECT_FALSE(tool.CursorAt(Ctx(host, Point(5, 5), 0)));

    ViewMouseContext press = Ctx(host, onXmin, MK_LBUTTON);
    ASSERT_TRUE(tool.OnPress(press));
    EXPECT_EQ(host.drag.nDragHandle, HANDLE_XMIN);
    EXPECT_EQ(host.repaints, 1);
    // A drag keeps whatever cursor the press left.
    EXPECT_EQ(Shape(tool.CursorAt(Ctx(host, Point(5, 5), 0))), Qt::WaitCursor);

    ViewMouseContext move = Ctx(host, Point(-50, -50), 0, MK_LBUTTON);
    tool.OnMove(move);
    EXPECT_EQ(host.drag.ptRubberLast, Point(50, 550));
    EXPECT_TRUE(host.drag.bRubberShown);
    // Scrolled on and moved past the picture's extent (1280 x 960): held at its last pixel.
    host.place.scroll = Point(1100, 900);
    ViewMouseContext past = Ctx(host, Point(399, 299), 0, MK_LBUTTON);
    tool.OnMove(past);
    EXPECT_EQ(host.drag.ptRubberLast, Point(1279, 959));
    // Moves repaint the band round the lines alone: the first line lay off the client, the
    // second runs down it at client x 179.
    EXPECT_EQ(host.repaints, 1);
    ASSERT_EQ(host.regions.size(), 1u);
    EXPECT_TRUE(host.regions[0].contains(QPoint(179, 0)));
    EXPECT_TRUE(host.regions[0].contains(QPoint(179, 58)));
    EXPECT_LE(host.regions[0].boundingRect().width(), 4);

    ViewMouseContext release = Ctx(host, Point(399, 299), MK_LBUTTON);
    tool.OnRelease(release);
    EXPECT_EQ(host.calib.m_ptScaleMarker[0], Point(639, 479));
    EXPECT_EQ(host.calib.m_ptScaleMarker[1], Point(480, 420));
    EXPECT_EQ(host.drag.nDragHandle, HANDLE_NONE);
    EXPECT_FALSE(host.drag.bRubberShown);

    // In Fill a drop has no pixel: the handle stays.
    host.place = ViewPlacement{ZoomMapping(ZOOM_100), Point(0, 0), Size(640, 480), Size(640, 480)};
    host.UpdateHandles();
    ViewMouseContext again = Ctx(host, Point(480, 420), MK_LBUTTON);
    ASSERT_TRUE(tool.OnPress(again));
    EXPECT_EQ(host.drag.nDragHandle, HANDLE_XMAX);
    host.place.zoom = ZoomMapping(ZOOM_FILL);
    ViewMouseContext fillRelease = Ctx(host, Point(10, 10), MK_LBUTTON);
    tool.OnRelease(fillRelease);
    EXPECT_EQ(host.calib.m_ptScaleMarker[1], Point(480, 420));
    EXPECT_EQ(host.drag.nDragHandle, HANDLE_NONE);
}

TEST(ToolsWithoutView, GraphFrameMovesAndResizesInImagePixels)
{
    FakeHost host;
    host.display = DISPLAY_GRAPH;
    host.place = ViewPlacement{ZoomMapping(ZOOM_200), Point(0, 0), Size(400, 300), Size(640, 480)};
    GraphFrameState state;
    state.rcScreen = Rect(50, 40, 250, 200); // as the painter left it
    CGraphFrameTool tool(host, state);

    ViewMouseContext press = Ctx(host, Point(100, 100), MK_LBUTTON);
    ASSERT_TRUE(tool.OnPress(press));
    EXPECT_TRUE(state.bSelected);
    EXPECT_TRUE(state.bMoving);
    ViewMouseContext move = Ctx(host, Point(130, 110), 0, MK_LBUTTON);
    tool.OnMove(move);
    EXPECT_EQ(tool.RubberRect(), Rect(80, 50, 280, 210));
    EXPECT_FALSE(host.regions.empty()); // only the frames' area is repainted
    ViewMouseContext release = Ctx(host, Point(130, 110), MK_LBUTTON);
    tool.OnRelease(release);
    EXPECT_EQ(host.graph.rcGraph, Rect(40, 25, 140, 105));
    EXPECT_FALSE(state.bMoving);
    EXPECT_TRUE(state.bSelected);

    // The right-bottom handle of the selected frame resizes it about the left-top corner.
    state.rcHandle[3] = Rect(246, 196, 254, 204);
    ViewMouseContext corner = Ctx(host, Point(250, 200), MK_LBUTTON);
    ASSERT_TRUE(tool.OnPress(corner));
    EXPECT_TRUE(state.bCornerDrag[3]);
    EXPECT_EQ(state.ptAnchor, Point(50, 40));
    ViewMouseContext resize = Ctx(host, Point(300, 260), 0, MK_LBUTTON);
    tool.OnMove(resize);
    tool.OnRelease(resize);
    EXPECT_EQ(host.graph.rcGraph, Rect(25, 20, 150, 130));
    EXPECT_FALSE(state.bCornerDrag[3]);

    // A press beside the frame lets it go and claims nothing.
    const int repaints = host.repaints;
    ViewMouseContext beside = Ctx(host, Point(350, 280), MK_LBUTTON);
    EXPECT_FALSE(tool.OnPress(beside));
    EXPECT_FALSE(state.bSelected);
    EXPECT_EQ(host.repaints, repaints + 1);
    // In Fill the frame is not the mouse's.
    host.place.zoom = ZoomMapping(ZOOM_FILL);
    ViewMouseContext fill = Ctx(host, Point(100, 100), MK_LBUTTON);
    EXPECT_FALSE(tool.OnPress(fill));
    EXPECT_FALSE(state.bSelected);
}

TEST(ToolsWithoutView, PanFollowsTheMouseAlongWhereThePictureIsLarger)
{
    FakeHost host;
    host.place = ViewPlacement{ZoomMapping(ZOOM_100), Point(100, 100), Size(400, 300), Size(1000, 800)};
    PanState state;
    CRightPanTool tool(host, state);

    ViewMouseContext press = Ctx(host, Point(200, 150), MK_RBUTTON, MK_RBUTTON);
    ASSERT_TRUE(tool.OnPress(press));
    EXPECT_EQ(Shape(press.cursor), Qt::SizeAllCursor);
    EXPECT_EQ(state.ptAnchor, Point(200, 150));
    ViewMouseContext move = Ctx(host, Point(190, 140), 0, MK_RBUTTON);
    tool.OnMove(move);
    EXPECT_EQ(host.scrolledTo, Point(110, 110));
    EXPECT_EQ(state.ptAnchor, Point(190, 140));
    EXPECT_EQ(host.repaints, 1);
    EXPECT_EQ(Shape(tool.CursorAt(move)), Qt::SizeAllCursor);

    // A picture narrower than the client area stays put sideways.
    host.place.picture = Size(300, 800);
    host.place.scroll = Point(0, 110);
    ViewMouseContext narrow = Ctx(host, Point(150, 120), 0, MK_RBUTTON);
    tool.OnMove(narrow);
    EXPECT_EQ(host.scrolledTo, Point(0, 130));
    // Off the picture nothing moves and the anchor stays.
    host.scrolledTo.reset();
    ViewMouseContext off = Ctx(host, Point(350, 100), 0, MK_RBUTTON);
    tool.OnMove(off);
    EXPECT_FALSE(host.scrolledTo);
    EXPECT_EQ(state.ptAnchor, Point(150, 120));

    ViewMouseContext release = Ctx(host, Point(150, 120), MK_RBUTTON);
    tool.OnRelease(release);
    EXPECT_EQ(Shape(release.cursor), Qt::ArrowCursor);
    EXPECT_EQ(state.ptAnchor, Point(-1, -1));
}

TEST(ToolsWithoutView, ThePressOnAMarkerInDeleteModeGoesThroughTheToolSet)
{
    FakeHost host;
    host.pointMode = POINT_MODE_DELETE;
    host.points.ptRaw[4] = Point(160, 420); // right under the Xmin marker
    DeleteRectState deleteState;
    GraphFrameState frameState;
    PanState panState;
    CViewToolSet tools;
    CViewTool *drag = tools.Add(std::make_unique<CHandleDragTool>(host, host.drag));
    tools.Add(std::make_unique<CPointsTool>(host, deleteState));
    tools.Add(std::make_unique<CGraphFrameTool>(host, frameState));
    tools.Add(std::make_unique<CRightPanTool>(host, panState));

    ViewMouseContext press = Ctx(host, Point(160, 420), MK_LBUTTON);
    tools.Press(press);
    // The marker is dragged, the point under it goes, no rectangle starts, and the cursor
    // the points tool asked for reaches the host.
    EXPECT_EQ(tools.Owner(MK_LBUTTON), drag);
    EXPECT_EQ(host.drag.nDragHandle, HANDLE_XMIN);
    EXPECT_EQ(host.points.ptRaw[4], Point(-1, -1));
    EXPECT_FALSE(deleteState.bDeleteRect);
    EXPECT_EQ(host.cursor.shape(), Qt::ForbiddenCursor);

    ViewMouseContext release = Ctx(host, Point(200, 400), MK_LBUTTON);
    tools.Release(release);
    EXPECT_EQ(host.calib.m_ptScaleMarker[0], Point(200, 400));
    EXPECT_EQ(tools.Owner(MK_LBUTTON), nullptr);
}
