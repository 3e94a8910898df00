// The graph frame under the mouse in graph mode, in the running program: a press inside
// selects it and drags it, a press on a corner of the selected frame resizes it, a press
// elsewhere deselects it; the rubber frame inverts what lies under it and stops at the
// picture's edges; the release stores the frame in image pixels. The frame and its corner
// squares are where the graph painter left them.
#include "test_view_in_frame.h"

namespace {

using V = CKurvexView;

class GraphFrame : public ViewInFrameTest
{
  protected:
    void SetUp() override
    {
        ViewInFrameTest::SetUp();
        if (HasFatalFailure())
            return;
        SetPicture(Picture(300, 200));
        ASSERT_TRUE(Commands()->ExecuteCommand(ID_SHOW_GRAPH));
        View()->OnZoom(ID_ZOOM_200);
        View()->ScrollToPosition(Point(0, 0));
        SetFrame(Rect(50, 40, 150, 120));
    }

    // The graph's frame in image pixels, painted: the painter leaves the frame and its corner
    // squares (left-top, right-top, left-bottom, right-bottom) on the screen for the mouse.
    void SetFrame(const Rect &frame)
    {
        GraphData graph = View()->m_graph;
        graph.rcGraph = frame;
        View()->m_graph = graph;
        Painted();
    }
    void Painted() { Render(); }

    void Drag(QPoint from, std::initializer_list<QPoint> moves, QPoint release)
    {
        QTest::mousePress(Port(), Qt::LeftButton, Qt::NoModifier, from);
        for (QPoint m : moves)
            QTest::mouseMove(Port(), m);
        QTest::mouseRelease(Port(), Qt::LeftButton, Qt::NoModifier, release);
    }
};

bool Inverted(QRgb now, QRgb before)
{
    return (now & 0xFFFFFF) == (~before & 0xFFFFFF);
}

} // namespace

TEST_F(GraphFrame, APressInsideSelectsAndTheDragMovesTheFrame)
{
    ASSERT_FALSE(View()->m_graphFrame.bSelected);
    QTest::mousePress(Port(), Qt::LeftButton, Qt::NoModifier, QPoint(150, 150));
    EXPECT_TRUE(View()->m_graphFrame.bSelected);
    EXPECT_TRUE(View()->m_graphFrame.bMoving);
    EXPECT_EQ(View()->m_graphFrame.ptAnchor, Point(100 - 150, 80 - 150));
    EXPECT_EQ(View()->m_graphFrame.ptMouse, Point(150, 150));
    QTest::mouseMove(Port(), QPoint(170, 160));
    QTest::mouseMove(Port(), QPoint(180, 170));
    // The release stores the frame as last drawn, wherever the button comes up.
    QTest::mouseRelease(Port(), Qt::LeftButton, Qt::NoModifier, QPoint(181, 175));
    EXPECT_EQ(View()->m_graph.rcGraph, Rect(65, 50, 165, 130));
    EXPECT_TRUE(View()->m_graphFrame.bSelected);
    EXPECT_FALSE(View()->m_graphFrame.bMoving);
    EXPECT_EQ(View()->Tools().Owner(MK_LBUTTON), nullptr);
}

TEST_F(GraphFrame, TheCornersOfTheSelectedFrameResizeIt)
{
    struct Case
    {
        const char *name;
        int handle;
        QPoint press, to;
        Point anchor;
        Rect stored;
    };
    // The frame stands at (100, 80) - (300, 240) on the screen.
    const Case cases[] = {
        {"left-top", 0, {101, 79}, {60, 50}, {300, 240}, {30, 25, 150, 120}},
        {"right-top", 1, {299, 82}, {360, 40}, {100, 240}, {50, 20, 180, 120}},
        {"left-bottom", 2, {98, 243}, {120, 300}, {300, 80}, {60, 40, 150, 150}},
        {"right-bottom", 3, {301, 241}, {401, 301}, {100, 80}, {50, 40, 200, 150}},
        {"right-bottom over its anchor", 3, {300, 240}, {50, 40}, {100, 80}, {25, 20, 50, 40}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SetFrame(Rect(50, 40, 150, 120));
        SelectGraphFrame();
        QTest::mousePress(Port(), Qt::LeftButton, Qt::NoModifier, c.press);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(View()->m_graphFrame.bCornerDrag[i], i == c.handle) << i;
        EXPECT_FALSE(View()->m_graphFrame.bMoving);
        EXPECT_EQ(View()->m_graphFrame.ptAnchor, c.anchor);
        QTest::mouseMove(Port(), c.to);
        QTest::mouseRelease(Port(), Qt::LeftButton, Qt::NoModifier, c.to);
        EXPECT_EQ(View()->m_graph.rcGraph, c.stored);
        for (bool drag : View()->m_graphFrame.bCornerDrag)
            EXPECT_FALSE(drag);
        EXPECT_TRUE(View()->m_graphFrame.bSelected);
    }
}

TEST_F(GraphFrame, CornersAreOnlyTestedOnceSelectedAndAPressElsewhereDeselects)
{
    // The left-top square reaches into the frame: unselected, a press there moves.
    QTest::mouseClick(Port(), Qt::LeftButton, Qt::NoModifier, QPoint(101, 81));
    EXPECT_TRUE(View()->m_graphFrame.bSelected);
    EXPECT_EQ(View()->m_graph.rcGraph, Rect(50, 40, 150, 120));
    QTest::mousePress(Port(), Qt::LeftButton, Qt::NoModifier, QPoint(101, 81));
    EXPECT_TRUE(View()->m_graphFrame.bCornerDrag[0]);
    QTest::mouseRelease(Port(), Qt::LeftButton, Qt::NoModifier, QPoint(101, 81));
    EXPECT_EQ(View()->m_graph.rcGraph, Rect(50, 40, 150, 120));

    // Outside: deselected, no gesture, the frame stays.
    QTest::mousePress(Port(), Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
    EXPECT_FALSE(View()->m_graphFrame.bSelected);
    EXPECT_EQ(View()->Tools().Owner(MK_LBUTTON), nullptr);
    QTest::mouseMove(Port(), QPoint(150, 150));
    QTest::mouseRelease(Port(), Qt::LeftButton, Qt::NoModifier, QPoint(150, 150));
    EXPECT_EQ(View()->m_graph.rcGraph, Rect(50, 40, 150, 120));

    // Outside graph mode the frame is no target.
    ASSERT_TRUE(Commands()->ExecuteCommand(ID_SHOW_PROCESSING_IMAGE));
    QTest::mouseClick(Port(), Qt::LeftButton, Qt::NoModifier, QPoint(150, 150));
    EXPECT_FALSE(View()->m_graphFrame.bSelected);
}

TEST_F(GraphFrame, AFrameWiderThanTheIntRangeIsStoredAgainByAClick)
{
    // A calibration box read from a points file becomes such a frame with the next fit.
    View()->OnZoom(ID_ZOOM_100);
    View()->ScrollToPosition(Point(0, 0));
    const Rect wide(-1500000000, -1400000000, 1500000000, 1600000000);
    SetFrame(wide);
    QTest::mouseClick(Port(), Qt::LeftButton, Qt::NoModifier, QPoint(150, 150));
    EXPECT_TRUE(View()->m_graphFrame.bSelected);
    EXPECT_EQ(View()->m_graph.rcGraph, wide);
}

TEST_F(GraphFrame, AClickWithoutMovingStoresTheFrameAgainThroughTheZoom)
{
    // At 25 % the frame goes through screen pixels: its edges land on multiples of 4.
    View()->OnZoom(ID_ZOOM_25);
    View()->ScrollToPosition(Point(0, 0));
    SetFrame(Rect(101, 102, 303, 205));
    ASSERT_EQ(View()->m_graphFrame.rcScreen, Rect(25, 25, 75, 51));
    QTest::mouseClick(Port(), Qt::LeftButton, Qt::NoModifier, QPoint(50, 40));
    EXPECT_EQ(View()->m_graph.rcGraph, Rect(100, 100, 300, 204));
}

TEST_F(GraphFrame, TheRubberFrameStopsAtThePicturesEdges)
{
    // The picture's extent is 600 x 400 screen pixels.
    SelectGraphFrame();
    Drag(QPoint(301, 241), {QPoint(350, 300), QPoint(650, 310), QPoint(360, 400), QPoint(0, 320)},
         QPoint(0, 320));
    EXPECT_EQ(View()->m_graph.rcGraph, Rect(50, 40, 175, 150));

    Painted();
    Drag(QPoint(150, 150), {QPoint(160, 170), QPoint(170, 0), QPoint(180, -20)}, QPoint(180, -20));
    EXPECT_EQ(View()->m_graph.rcGraph, Rect(55, 50, 180, 160));
}

TEST_F(GraphFrame, TheRubberFrameInvertsThePaintedGraph)
{
    // What the mouse hit-tests comes from the paint itself.
    const QImage before = Render();
    ASSERT_EQ(View()->m_graphFrame.rcScreen, Rect(100, 80, 300, 240));
    ASSERT_EQ(View()->m_graphFrame.rcHandle[3], Rect(297, 237, 304, 244));

    QTest::mousePress(Port(), Qt::LeftButton, Qt::NoModifier, QPoint(150, 150));
    QTest::mouseMove(Port(), QPoint(160, 150));
    // The frame moved 10 to the right: its outline runs from (110, 80) to (310, 240), both
    // included, as the painter draws it. The new outline is inverted, and so is the old
    // one: the painted outline is erased that way.
    const QImage moved = Render();
    for (QPoint p : {QPoint(110, 160), QPoint(310, 160), QPoint(100, 160), QPoint(300, 160), QPoint(305, 80),
                     QPoint(105, 80), QPoint(305, 240), QPoint(105, 240)})
        EXPECT_TRUE(Inverted(moved.pixel(p), before.pixel(p))) << p.x() << "," << p.y();
    // Where the two share the top and bottom rows the inversions cancel.
    for (QPoint p : {QPoint(200, 80), QPoint(200, 240), QPoint(200, 160), QPoint(105, 79), QPoint(110, 241),
                     QPoint(309, 160), QPoint(299, 160)})
        EXPECT_EQ(moved.pixel(p), before.pixel(p)) << p.x() << "," << p.y();

    QTest::mouseRelease(Port(), Qt::LeftButton, Qt::NoModifier, QPoint(160, 150));
    EXPECT_EQ(View()->m_graph.rcGraph, Rect(55, 40, 155, 120));
    // Painted anew at its place, nothing inverted left behind.
    const QImage after = Render();
    EXPECT_EQ(View()->m_graphFrame.rcScreen, Rect(110, 80, 310, 240));
    EXPECT_EQ(after.pixel(110, 160), before.pixel(100, 160));
    EXPECT_EQ(after.pixel(100, 160), before.pixel(95, 160));
    EXPECT_EQ(after.pixel(200, 80), before.pixel(200, 80));
    // Selected now: the painter shows the corner squares in red.
    EXPECT_EQ(after.pixel(310, 240) | 0xFF000000u, 0xFFFF0000u);
}

TEST_F(GraphFrame, APressedCornerTurnsWhiteInARedFrame)
{
    SelectGraphFrame();
    QTest::mousePress(Port(), Qt::LeftButton, Qt::NoModifier, QPoint(300, 240));
    const QImage img = Render();
    // The right-bottom square (297, 237) - (304, 244).
    EXPECT_EQ(img.pixel(300, 240) | 0xFF000000u, 0xFFFFFFFFu);
    for (QPoint p : {QPoint(297, 237), QPoint(303, 243), QPoint(300, 237), QPoint(297, 240)})
        EXPECT_EQ(img.pixel(p) | 0xFF000000u, 0xFFFF0000u) << p.x() << "," << p.y();
    QTest::mouseRelease(Port(), Qt::LeftButton, Qt::NoModifier, QPoint(300, 240));
}
