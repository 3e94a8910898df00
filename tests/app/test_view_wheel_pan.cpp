// The wheel and the right button on the view in the running program: one step per wheel
// message along the bar that is shown, Ctrl zooming about the pixel under the cursor, and
// the picture following the mouse while the right button is held. Real wheel and mouse
// events.
#include "test_view_in_frame.h"

namespace {

using V = CKurvexView;

class ViewWheel : public ViewInFrameTest
{
};

} // namespace

TEST_F(ViewWheel, OneStepPerMessageAlongTheBarShown)
{
    SetPicture(Picture(2000, 1500));
    ASSERT_TRUE(View()->horizontalScrollBar()->isVisible());
    ASSERT_TRUE(View()->verticalScrollBar()->isVisible());
    const QPoint at(40, 30);
    struct Case
    {
        const char *name;
        int zoomId;
        Qt::KeyboardModifiers mods;
        int dy, dx; // angle deltas of the message
        Point shift;
    };
    const Case cases[] = {
        {"down at 100 %", ID_ZOOM_100, Qt::NoModifier, -120, 0, {0, 8}},
        {"up at 100 %", ID_ZOOM_100, Qt::NoModifier, 120, 0, {0, -8}},
        {"a tiny step is a whole one", ID_ZOOM_100, Qt::NoModifier, -1, 0, {0, 8}},
        {"a large one too", ID_ZOOM_100, Qt::NoModifier, -960, 0, {0, 8}},
        {"down at 50 %", ID_ZOOM_50, Qt::NoModifier, -120, 0, {0, 8}},
        {"down at 800 %", ID_ZOOM_800, Qt::NoModifier, -120, 0, {0, 64}},
        {"Shift sideways at 800 %", ID_ZOOM_800, Qt::ShiftModifier, -120, 0, {64, 0}},
        {"Shift back at 100 %", ID_ZOOM_100, Qt::ShiftModifier, 120, 0, {-8, 0}},
        {"a sideways wheel", ID_ZOOM_200, Qt::NoModifier, 0, -120, {16, 0}},
        {"Ctrl and Shift together", ID_ZOOM_100, Qt::ControlModifier | Qt::ShiftModifier, -120, 0, {0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        View()->OnZoom(c.zoomId);
        View()->ScrollToPosition(Point(View()->GetScrollLimitH() / 2, View()->GetScrollLimitV() / 2));
        const Point before = Scroll();
        Wheel(Port(), at, c.dy, c.mods, c.dx);
        EXPECT_EQ(Scroll(), Point(before.x + c.shift.x, before.y + c.shift.y));
        EXPECT_EQ(View()->m_nZoomIndex, c.zoomId - ID_ZOOM_25);
    }

    // The steps stop at the ends of the range.
    View()->OnZoom(ID_ZOOM_100);
    View()->ScrollToPosition(Point(3, View()->GetScrollLimitV() - 5));
    Wheel(Port(), at, -120);
    EXPECT_EQ(Scroll(), Point(3, View()->GetScrollLimitV()));
    Wheel(Port(), at, 120, Qt::ShiftModifier);
    EXPECT_EQ(Scroll().x, 0);
}

TEST_F(ViewWheel, NoScrollingAlongAHiddenBarAndTheSameStepOverTheBars)
{
    // Narrower than the view: only the vertical bar is there.
    SetPicture(Picture(100, 3000));
    ASSERT_FALSE(View()->horizontalScrollBar()->isVisible());
    ASSERT_TRUE(View()->verticalScrollBar()->isVisible());
    View()->ScrollToPosition(Point(0, 500));
    Wheel(Port(), QPoint(20, 20), -120, Qt::ShiftModifier);
    EXPECT_EQ(Scroll(), Point(0, 500));
    Wheel(Port(), QPoint(20, 20), -120);
    EXPECT_EQ(Scroll(), Point(0, 508));
    // Over the bar itself the wheel steps as over the picture, not by the bar's own lines.
    QScrollBar *bar = View()->verticalScrollBar();
    Wheel(bar, QPoint(bar->width() / 2, bar->height() / 2), -120);
    EXPECT_EQ(Scroll(), Point(0, 516));
    Wheel(bar, QPoint(bar->width() / 2, bar->height() / 2), 120);
    EXPECT_EQ(Scroll(), Point(0, 508));

    // Smaller than the view both ways: nothing scrolls.
    SetPicture(Picture(50, 40));
    Wheel(Port(), QPoint(10, 10), -120);
    Wheel(Port(), QPoint(10, 10), -120, Qt::ShiftModifier);
    EXPECT_EQ(Scroll(), Point(0, 0));
}

TEST_F(ViewWheel, CtrlZoomsAndKeepsThePixelUnderTheCursor)
{
    SetPicture(Picture(2000, 1500));
    View()->ScrollToPosition(Point(300, 200));
    const QPoint at(150, 100);
    Point pixel;
    ASSERT_TRUE(View()->ClientToImagePixel(FromQPoint(at), pixel));
    ASSERT_EQ(pixel, Point(450, 300));

    const auto under = [&] {
        Point p;
        EXPECT_TRUE(View()->ClientToImagePixel(FromQPoint(at), p));
        return p;
    };
    Wheel(Port(), at, 120, Qt::ControlModifier);
    EXPECT_EQ(View()->m_nZoomIndex, V::ZOOM_200);
    EXPECT_EQ(Scroll(), Point(900 - 150, 600 - 100));
    EXPECT_EQ(under(), pixel);
    Wheel(Port(), at, 120, Qt::ControlModifier);
    EXPECT_EQ(View()->m_nZoomIndex, V::ZOOM_400);
    EXPECT_EQ(under(), pixel);
    for (int i = 0; i < 3; ++i)
        Wheel(Port(), at, -120, Qt::ControlModifier);
    EXPECT_EQ(View()->m_nZoomIndex, V::ZOOM_50);
    EXPECT_EQ(Scroll(), Point(225 - 150, 150 - 100));
    EXPECT_EQ(under(), pixel);
    // At 25 % the pixel would need a scroll position left of and above the picture: the
    // range ends first.
    Wheel(Port(), at, -120, Qt::ControlModifier);
    EXPECT_EQ(View()->m_nZoomIndex, V::ZOOM_25);
    EXPECT_EQ(Scroll(), Point(0, 0));
    EXPECT_EQ(under(), Point(600, 400));

    // No further down than 25 %, no further up than 3200 %, scrolling included.
    View()->ScrollToPosition(Point(3, 3));
    ASSERT_EQ(Scroll(), Point(3, 3));
    Wheel(Port(), at, -120, Qt::ControlModifier);
    EXPECT_EQ(View()->m_nZoomIndex, V::ZOOM_25);
    EXPECT_EQ(Scroll(), Point(3, 3));
    View()->OnZoom(ID_ZOOM_3200);
    View()->ScrollToPosition(Point(5000, 7000));
    Wheel(Port(), at, 120, Qt::ControlModifier);
    EXPECT_EQ(View()->m_nZoomIndex, V::ZOOM_3200);
    EXPECT_EQ(Scroll(), Point(5000, 7000));

    // Near the picture's corner the range ends before the pixel can stay.
    View()->OnZoom(ID_ZOOM_100);
    View()->ScrollToPosition(Point(0, 0));
    Wheel(Port(), QPoint(5, 4), 120, Qt::ControlModifier);
    EXPECT_EQ(View()->m_nZoomIndex, V::ZOOM_200);
    EXPECT_EQ(Scroll(), Point(5, 4));

    // From Fill either way leads to 100 %, about the pixel under the cursor.
    View()->OnZoom(ID_ZOOM_FILL);
    Point inFill;
    ASSERT_TRUE(View()->ClientToImagePixel(FromQPoint(at), inFill));
    Wheel(Port(), at, -120, Qt::ControlModifier);
    EXPECT_EQ(View()->m_nZoomIndex, V::ZOOM_100);
    EXPECT_EQ(under(), inFill);
}

TEST_F(ViewWheel, CtrlOffThePictureDoesNothing)
{
    SetPicture(Picture(60, 40));
    Wheel(Port(), QPoint(200, 150), 120, Qt::ControlModifier);
    EXPECT_EQ(View()->m_nZoomIndex, V::ZOOM_100);
    Wheel(Port(), QPoint(20, 15), 120, Qt::ControlModifier);
    EXPECT_EQ(View()->m_nZoomIndex, V::ZOOM_200);
    // Without a picture neither.
    SetPicture(CDibImage());
    Wheel(Port(), QPoint(20, 15), 120, Qt::ControlModifier);
    EXPECT_EQ(View()->m_nZoomIndex, V::ZOOM_100);
}

TEST_F(ViewWheel, TheRightButtonDragsThePicture)
{
    SetPicture(Picture(2000, 1500));
    View()->OnZoom(ID_ZOOM_200);
    View()->ScrollToPosition(Point(1000, 1000));
    QTest::mousePress(Port(), Qt::RightButton, Qt::NoModifier, QPoint(100, 100));
    EXPECT_EQ(View()->m_pan.ptAnchor, Point(100, 100));
    EXPECT_EQ(Port()->cursor().shape(), Qt::SizeAllCursor);
    QTest::mouseMove(Port(), QPoint(130, 90));
    EXPECT_EQ(Scroll(), Point(970, 1010));
    EXPECT_EQ(View()->m_pan.ptAnchor, Point(130, 90));
    QTest::mouseMove(Port(), QPoint(125, 95));
    EXPECT_EQ(Scroll(), Point(975, 1005));
    EXPECT_EQ(Port()->cursor().shape(), Qt::SizeAllCursor);
    QTest::mouseRelease(Port(), Qt::RightButton, Qt::NoModifier, QPoint(125, 95));
    EXPECT_EQ(View()->m_pan.ptAnchor, Point(-1, -1));
    EXPECT_EQ(Port()->cursor().shape(), Qt::ArrowCursor);
    // Without the button the mouse only moves.
    QTest::mouseMove(Port(), QPoint(10, 10));
    EXPECT_EQ(Scroll(), Point(975, 1005));
}

TEST_F(ViewWheel, PanningOnlyAlongWhereThePictureIsLarger)
{
    // Taller than the view but narrower: the picture moves up and down only.
    SetPicture(Picture(120, 3000));
    View()->ScrollToPosition(Point(0, 400));
    QTest::mousePress(Port(), Qt::RightButton, Qt::NoModifier, QPoint(50, 100));
    QTest::mouseMove(Port(), QPoint(60, 80));
    EXPECT_EQ(Scroll(), Point(0, 420));
    // Off the picture nothing moves and the anchor stays.
    QTest::mouseMove(Port(), QPoint(200, 50));
    EXPECT_EQ(Scroll(), Point(0, 420));
    EXPECT_EQ(View()->m_pan.ptAnchor, Point(60, 80));
    QTest::mouseMove(Port(), QPoint(60, 70));
    EXPECT_EQ(Scroll(), Point(0, 430));
    QTest::mouseRelease(Port(), Qt::RightButton, Qt::NoModifier, QPoint(60, 70));

    // Not in Fill.
    View()->OnZoom(ID_ZOOM_FILL);
    const Point fill = Scroll();
    QTest::mousePress(Port(), Qt::RightButton, Qt::NoModifier, QPoint(50, 100));
    EXPECT_EQ(View()->m_pan.ptAnchor, Point(50, 100));
    EXPECT_NE(Port()->cursor().shape(), Qt::SizeAllCursor);
    QTest::mouseMove(Port(), QPoint(60, 50));
    EXPECT_EQ(Scroll(), fill);
    QTest::mouseRelease(Port(), Qt::RightButton, Qt::NoModifier, QPoint(60, 50));
    EXPECT_EQ(View()->m_pan.ptAnchor, Point(-1, -1));
}
