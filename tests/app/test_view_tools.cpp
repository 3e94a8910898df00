// The mouse handlers hand their messages to the registered tools: the point in screen
// pixels, fresh handle rectangles and box, the tools' order and claims, the left button
// silent in Fill and without a picture, cursors and rubber feedback. Real mouse events on
// the view's window.
#include "res/Resources.h"
#include "test_view_support.h"
#include "view/ViewTool.h"

#include <QTest>

#include <gtest/gtest.h>

#include <string>

using namespace viewtest;
using V = CKurvexView;

namespace {

struct Seen
{
    std::string what; // "press", "move", "release"
    unsigned button;
    unsigned flags;
    Point point, L;
    bool claimedBefore;
    CalibrationBox box;
    Rect xminHandle;
};

// Records what it is given; claims presses of the buttons it is told to.
class RecordingTool : public CViewTool
{
  public:
    explicit RecordingTool(std::vector<Seen> *log, unsigned claimsButtons = 0)
        : claims(claimsButtons), m_log(log)
    {
    }

    bool OnPress(ViewMouseContext &ctx) override
    {
        Record("press", ctx);
        return (ctx.button & claims) != 0;
    }
    void OnMove(ViewMouseContext &ctx) override { Record("move", ctx); }
    void OnRelease(ViewMouseContext &ctx) override { Record("release", ctx); }
    std::optional<QCursor> CursorAt(const ViewMouseContext &ctx) const override
    {
        if (cursorOver.PtInRect(ctx.L))
            return QCursor(cursor);
        return std::nullopt;
    }
    void PaintFeedback(QPainter &dc) const override
    {
        if (!feedback.IsRectEmpty())
            dc.fillRect(ToQRect(feedback), QColor(0, 200, 0));
    }

    unsigned claims; // the buttons whose presses it claims
    Rect cursorOver;
    Qt::CursorShape cursor = Qt::SizeAllCursor;
    Rect feedback;

  private:
    void Record(const char *what, const ViewMouseContext &ctx)
    {
        m_log->push_back({what, ctx.button, ctx.nFlags, ctx.point, ctx.L, ctx.claimedBy != nullptr,
                          ctx.host.Calibration().Box(), ctx.host.Handles().m_rcMarkerHandle[0]});
    }
    std::vector<Seen> *m_log;
};

struct ToolHost : ViewHost
{
    std::vector<Seen> log;
    RecordingTool *first = nullptr;
    RecordingTool *second = nullptr;
    ToolHost() : ViewHost(200, 150)
    {
        // The dispatch alone: the view's own tools would claim the right button first.
        v().Tools().Clear();
        first = static_cast<RecordingTool *>(v().AddTool(std::make_unique<RecordingTool>(&log, MK_LBUTTON)));
        second = static_cast<RecordingTool *>(
            v().AddTool(std::make_unique<RecordingTool>(&log, MK_LBUTTON | MK_RBUTTON)));
    }
    QWidget *Port() { return view->viewport(); }
};

} // namespace

TEST(ViewTools, PressMoveReleaseReachTheToolsInScreenPixels)
{
    ToolHost h;
    h.SetPicture(MakePicture(1000, 800, 24));
    h.v().OnZoom(ID_ZOOM_200);
    h.ScrollTo(300, 120);
    // A marker moved since the last paint: the handlers refresh handles and box first.
    ChangeCalibration(h.v(), [](CCalibration &cal) { cal.m_ptScaleMarker[0] = Point(400, 500); });
    const Rect xmin = HandleScreenRect(Point(400, 500), ZoomMapping(ZOOM_200));

    QTest::mousePress(h.Port(), Qt::LeftButton, Qt::ShiftModifier, QPoint(20, 30));
    QTest::mouseMove(h.Port(), QPoint(25, 34));
    QTest::mouseRelease(h.Port(), Qt::LeftButton, Qt::NoModifier, QPoint(26, 35));

    // Both tools are offered the press in order; the first claims it, the second sees that.
    ASSERT_EQ(h.log.size(), 4u);
    EXPECT_EQ(h.log[0].what, "press");
    EXPECT_FALSE(h.log[0].claimedBefore);
    EXPECT_EQ(h.log[1].what, "press");
    EXPECT_TRUE(h.log[1].claimedBefore);
    EXPECT_EQ(h.log[0].button, unsigned(MK_LBUTTON));
    EXPECT_EQ(h.log[0].flags, unsigned(MK_LBUTTON | MK_SHIFT));
    EXPECT_EQ(h.log[0].point, Point(20, 30));
    EXPECT_EQ(h.log[0].L, Point(320, 150));
    EXPECT_EQ(h.log[0].box.nXMin, 400);
    EXPECT_EQ(h.log[0].xminHandle, xmin);
    // Only the owner of the gesture follows it.
    EXPECT_EQ(h.log[2].what, "move");
    EXPECT_EQ(h.log[2].L, Point(325, 154));
    EXPECT_EQ(h.log[2].button, 0u);
    EXPECT_EQ(h.log[3].what, "release");
    EXPECT_EQ(h.log[3].L, Point(326, 155));
    EXPECT_EQ(h.v().Tools().Owner(MK_LBUTTON), nullptr);
    // After the release moves reach nobody.
    QTest::mouseMove(h.Port(), QPoint(40, 40));
    EXPECT_EQ(h.log.size(), 4u);
}

TEST(ViewTools, LeftButtonIsSilentInFillAndWithoutAPicture)
{
    ToolHost h;
    QTest::mouseClick(h.Port(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    EXPECT_TRUE(h.log.empty());

    h.SetPicture(MakePicture(100, 80, 24));
    h.v().OnZoom(ID_ZOOM_FILL);
    QTest::mouseClick(h.Port(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    EXPECT_TRUE(h.log.empty());
    // The right button is the tools' own business there.
    QTest::mousePress(h.Port(), Qt::RightButton, Qt::NoModifier, QPoint(10, 10));
    ASSERT_EQ(h.log.size(), 2u);
    EXPECT_EQ(h.log[1].button, unsigned(MK_RBUTTON));
    EXPECT_EQ(h.v().Tools().Owner(MK_RBUTTON), h.second);
    QTest::mouseRelease(h.Port(), Qt::RightButton, Qt::NoModifier, QPoint(12, 10));
    ASSERT_EQ(h.log.size(), 3u);
    EXPECT_EQ(h.log[2].what, "release");

    h.v().OnZoom(ID_ZOOM_100);
    QTest::mousePress(h.Port(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    EXPECT_EQ(h.log.size(), 5u);
    EXPECT_EQ(h.v().Tools().Owner(MK_LBUTTON), h.first);
    QTest::mouseRelease(h.Port(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
}

TEST(ViewTools, AnUnclaimedPressKeepsAGestureWhoseReleaseWasMissed)
{
    ToolHost h;
    h.SetPicture(MakePicture(100, 80, 24));
    h.v().OnLButtonDown(MK_LBUTTON, Point(10, 10));
    ASSERT_EQ(h.v().Tools().Owner(MK_LBUTTON), h.first);
    // The release went elsewhere; a press nobody claims leaves the gesture going on.
    h.first->claims = 0;
    h.second->claims = MK_RBUTTON;
    h.v().OnLButtonDown(MK_LBUTTON, Point(20, 10));
    EXPECT_EQ(h.v().Tools().Owner(MK_LBUTTON), h.first);
    // A right-button gesture besides it: both owners follow a move, each once.
    h.v().OnRButtonDown(MK_LBUTTON | MK_RBUTTON, Point(3, 3));
    EXPECT_EQ(h.v().Tools().Owner(MK_RBUTTON), h.second);
    h.log.clear();
    h.v().OnMouseMove(MK_LBUTTON | MK_RBUTTON, Point(11, 12));
    ASSERT_EQ(h.log.size(), 2u);
    EXPECT_EQ(h.log[0].what, "move");
    EXPECT_EQ(h.log[1].what, "move");
    // A new claim takes the button over.
    h.second->claims = MK_LBUTTON;
    h.v().OnLButtonDown(MK_LBUTTON | MK_RBUTTON, Point(30, 10));
    EXPECT_EQ(h.v().Tools().Owner(MK_LBUTTON), h.second);
    h.log.clear();
    h.v().OnRButtonUp(MK_LBUTTON, Point(11, 12));
    h.v().OnLButtonUp(0, Point(11, 12));
    ASSERT_EQ(h.log.size(), 2u);
    EXPECT_EQ(h.log[0].button, unsigned(MK_RBUTTON));
    EXPECT_EQ(h.log[1].button, unsigned(MK_LBUTTON));
    EXPECT_EQ(h.v().Tools().Owner(MK_LBUTTON), nullptr);
    EXPECT_EQ(h.v().Tools().Owner(MK_RBUTTON), nullptr);
}

TEST(ViewTools, CursorFromTheFirstToolThatHasOne)
{
    ToolHost h;
    h.SetPicture(MakePicture(300, 200, 24));
    h.first->cursorOver = Rect(0, 0, 50, 50);
    h.first->cursor = Qt::SizeAllCursor;
    h.second->cursorOver = Rect(0, 0, 100, 100);
    h.second->cursor = Qt::CrossCursor;
    QTest::mouseMove(h.Port(), QPoint(20, 20));
    EXPECT_TRUE(QTest::qWaitFor([&] { return h.Port()->cursor().shape() == Qt::SizeAllCursor; }))
        << h.Port()->cursor().shape();
    QTest::mouseMove(h.Port(), QPoint(70, 70));
    EXPECT_TRUE(QTest::qWaitFor([&] { return h.Port()->cursor().shape() == Qt::CrossCursor; }))
        << h.Port()->cursor().shape();
    // Nobody has an opinion: the cursor stays as it is.
    QTest::mouseMove(h.Port(), QPoint(150, 120));
    EXPECT_TRUE(QTest::qWaitFor([&] { return h.Port()->cursor().shape() == Qt::CrossCursor; }))
        << h.Port()->cursor().shape();
}

TEST(ViewTools, FeedbackIsPaintedOverThePictureInScreenPixels)
{
    ToolHost h;
    h.SetPicture(MakePicture(1000, 800, 24));
    h.ScrollTo(100, 50);
    h.second->feedback = Rect(110, 60, 120, 65);
    const QImage img = h.Render();
    EXPECT_EQ(CountColour(img, QRect(10, 10, 10, 5), qRgb(0, 200, 0)), 50);
    EXPECT_EQ(CountColour(img, img.rect(), qRgb(0, 200, 0)), 50);
}
