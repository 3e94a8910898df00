/*
 * Checks the Esc poll against a live Qt window. PollEscKey takes in pending input and answers true
 * while an Esc press is down, or if one was pressed since the last poll. It drops other keyboard
 * and mouse input but still lets paints and timers run. The fixture points the posted keys at its
 * line edit, the Recorder tallies which event types reach it, and a button counts clicks. Later
 * tests check nested ScopedEscPoll replacements and the formula machine stopping a run through the
 * poll.
 */
#include "core/formula/Formula.h"
#include "platform/EscPoll.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QWidget>
#include <gtest/gtest.h>
#include <map>

namespace {

// A widget that counts what reaches it.
class Recorder : public QWidget
{
  public:
    // Tally per event type. The mouse test clears it just before polling, so only events delivered
    // during the poll are counted.
    std::map<QEvent::Type, int> seen;

  protected:
    // Counts every event before the base class handles it. Input that the poll drops never shows
    // here, while anything delivered is counted even if the widget ignores it.
    bool event(QEvent *e) override
    {
        ++seen[e->type()];
        return QWidget::event(e);
    }
};

class EscPollTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // With an interval of 0 every PollEscKey call takes input in, so the tests need not wait
        // between polls. The interval test overrides this.
        SetEscPollInterval(0);
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(edit = new QLineEdit);
        layout->addWidget(button = new QPushButton(QStringLiteral("Go")));
        layout->addWidget(recorder = new Recorder);
        recorder->setMinimumSize(40, 40);
        QObject::connect(button, &QPushButton::clicked, [this] { ++clicks; });
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        edit->setFocus();
        // Nothing left over from an earlier test.
        PostKey(QEvent::KeyRelease, Qt::Key_Escape);
        QApplication::processEvents();
        // This poll reads the state left by the processed release, so no Esc remembered from an
        // earlier test carries into this one.
        PollEscKey();
    }
    // Puts back an interval of 20 for whatever runs after this suite.
    void TearDown() override { SetEscPollInterval(20); }

    void PostKey(QEvent::Type type, int key, const QString &text = QString())
    {
        // The event is posted rather than sent, so it waits in the queue until a poll or
        // processEvents takes it in. That is what lets the poll see it.
        QCoreApplication::postEvent(edit, new QKeyEvent(type, key, Qt::NoModifier, text));
    }

    QWidget window;
    QLineEdit *edit = nullptr;
    QPushButton *button = nullptr;
    Recorder *recorder = nullptr;
    int clicks = 0;
};

} // namespace

TEST_F(EscPollTest, APressAnswersOnceAndAHeldKeyUntilItsRelease)
{
    // With nothing queued, the poll answers false.
    EXPECT_FALSE(PollEscKey());
    PostKey(QEvent::KeyPress, Qt::Key_Escape);
    EXPECT_TRUE(PollEscKey());
    // The press stays recorded until a release is taken in, so repeated polls keep answering true.
    EXPECT_TRUE(PollEscKey()) << "still held";
    PostKey(QEvent::KeyRelease, Qt::Key_Escape);
    EXPECT_FALSE(PollEscKey());

    // Pressed and let go between two polls: seen once.
    PostKey(QEvent::KeyPress, Qt::Key_Escape);
    PostKey(QEvent::KeyRelease, Qt::Key_Escape);
    // The press and release are taken in together, yet the press still counts once. The following
    // poll sees no key held.
    EXPECT_TRUE(PollEscKey());
    EXPECT_FALSE(PollEscKey());
}

TEST_F(EscPollTest, KeysTypedDuringALoopAreDroppedButEscIsNoted)
{
    // The "user" types while the loop takes input in.
    QTimer::singleShot(0, edit, [this] {
        // The timer fires only once PollEscKey processes events, so these keys arrive while the
        // poll is taking input in.
        QTest::keyClicks(edit, QStringLiteral("abc"));
        QTest::keyClick(edit, Qt::Key_Escape);
    });
    EXPECT_TRUE(PollEscKey());
    // The letters were dropped and the edit stayed empty, but the Esc among them made the poll
    // answer true.
    EXPECT_EQ(edit->text(), QString());
    // Esc was pressed and released in the same slot, so nothing is held for this poll.
    EXPECT_FALSE(PollEscKey());

    // Outside a poll the same keys arrive, and an Esc there does not stop the next loop.
    QTest::keyClicks(edit, QStringLiteral("abc"));
    QTest::keyClick(edit, Qt::Key_Escape);
    EXPECT_EQ(edit->text(), QStringLiteral("abc"));
    // An Esc delivered outside a poll is not remembered for the next PollEscKey.
    EXPECT_FALSE(PollEscKey());
}

TEST_F(EscPollTest, MouseAndOtherInputDoNotReachTheWidgetsButPaintAndTimersDo)
{
    // The global point comes from mapToGlobal, so the events carry positions inside the recorder.
    const QPointF at(10, 10), global = recorder->mapToGlobal(QPoint(10, 10));
    auto post = [&](QEvent *e) { QCoreApplication::postEvent(recorder, e); };
    post(new QMouseEvent(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton,
                         Qt::NoModifier));
    post(new QMouseEvent(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton,
                         Qt::NoModifier));
    post(new QMouseEvent(QEvent::MouseButtonDblClick, at, global, Qt::LeftButton, Qt::LeftButton,
                         Qt::NoModifier));
    post(new QMouseEvent(QEvent::MouseMove, at, global, Qt::NoButton, Qt::NoButton, Qt::NoModifier));
    post(new QWheelEvent(at, global, QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                         Qt::NoScrollPhase, false));
    post(new QContextMenuEvent(QContextMenuEvent::Mouse, QPoint(10, 10), global.toPoint()));
    post(new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a")));
    bool timerRan = false;
    QTimer::singleShot(0, recorder, [&] { timerRan = true; });
    // A click made from inside the poll's event processing must not reach the button, which keeps
    // clicks at 0.
    QTimer::singleShot(0, button, [this] { QTest::mouseClick(button, Qt::LeftButton); });
    // Cleared after posting, because posting delivers nothing itself. This drops counts left over
    // from showing the window, which would spoil the Paint check.
    recorder->seen.clear();
    // Schedules a paint that the poll's event processing is expected to deliver.
    recorder->update();

    // Only an "a" key is queued, with no Esc, so the poll answers false while working through the
    // whole queue.
    EXPECT_FALSE(PollEscKey());

    const QEvent::Type input[] = {QEvent::MouseButtonPress,
                                  QEvent::MouseButtonRelease,
                                  QEvent::MouseButtonDblClick,
                                  QEvent::MouseMove,
                                  QEvent::Wheel,
                                  QEvent::ContextMenu,
                                  QEvent::KeyPress};
    for (QEvent::Type t : input)
        EXPECT_EQ(recorder->seen[t], 0) << "event type " << int(t);
    EXPECT_EQ(clicks, 0);
    EXPECT_TRUE(timerRan);
    // At least one paint is expected, not exactly one, since several update requests may be
    // merged.
    EXPECT_GE(recorder->seen[QEvent::Paint], 1);

    // Outside a poll the same input is delivered.
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
    post(new QMouseEvent(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton,
                         Qt::NoModifier));
    // Here processEvents does the work instead of a poll, so the press reaches the recorder
    // exactly once.
    QApplication::processEvents();
    EXPECT_EQ(recorder->seen[QEvent::MouseButtonPress], 1);
}

TEST_F(EscPollTest, InputIsTakenInAtMostOncePerInterval)
{
    // An interval of an hour. This first poll starts the interval, so a poll made within it takes
    // nothing in.
    SetEscPollInterval(3600 * 1000);
    PollEscKey();
    PostKey(QEvent::KeyPress, Qt::Key_Escape);
    // The press stays in the queue rather than being lost.
    EXPECT_FALSE(PollEscKey()) << "within the interval nothing is taken in";
    SetEscPollInterval(0);
    // Back at 0, the next poll takes in the press that waited.
    EXPECT_TRUE(PollEscKey());
    PostKey(QEvent::KeyRelease, Qt::Key_Escape);
    EXPECT_FALSE(PollEscKey());
}

TEST_F(EscPollTest, AStandInPollAnswersForItsLifetime)
{
    PostKey(QEvent::KeyPress, Qt::Key_Escape);
    {
        // From the expected list: the first three polls answer false and every later one true.
        ScopedEscPoll esc(EscAfterPolls(3));
        const bool want[] = {false, false, false, true, true};
        for (bool w : want)
            EXPECT_EQ(PollEscKey(), w);
        {
            // A nested replacement answers while it lives, and the outer one takes over again when
            // it ends.
            ScopedEscPoll never([] { return false; });
            EXPECT_FALSE(PollEscKey());
        }
        EXPECT_TRUE(PollEscKey()) << "the outer stand-in is back";
    }
    // The posted press was never taken in while the poll was replaced, so the real poll sees it
    // now.
    EXPECT_TRUE(PollEscKey()) << "the real poll again, with the press that waited";
    PostKey(QEvent::KeyRelease, Qt::Key_Escape);
    EXPECT_FALSE(PollEscKey());
}

TEST_F(EscPollTest, EscStopsAFormulaRun)
{
    // Six boxes evaluated at x: 1, x, up to x to the fifth.
    const char *const boxes[6] = {"1", "x", "x*x", "x*x*x", "x*x*x*x", "x*x*x*x*x"};
    JoinFormulaText(boxes);
    FormulaReset();
    FormulaCompile();
    ASSERT_EQ(FormulaErrorCount, 0);
    // The formula machine asks PollEscKey during runs. It is reset to nullptr at the end so later
    // tests run without it.
    FormulaSetAbortPoll(PollEscKey);
    double out[6] = {};
    // At x = 2 the last box gives 2^5 = 32.
    FormulaBasis(2.0, out, 6);
    EXPECT_FALSE(FormulaRunAborted);
    EXPECT_EQ(out[5], 32.0);

    // The machine asks the poll before every kFormulaPollEntries-th entry counted over runs:
    // it asked before the first entry above, so the press stops a run at entry
    // kFormulaPollEntries, the first of run kFormulaPollEntries / 32 from here.
    PostKey(QEvent::KeyPress, Qt::Key_Escape);
    int runs = 0;
    // The bound stops the loop one run past the expected one. If the poll never fires, the run
    // count check fails instead of the loop running forever.
    while (!FormulaRunAborted && runs <= kFormulaPollEntries / 32) {
        FormulaBasis(3.0, out, 6);
        ++runs;
    }
    EXPECT_TRUE(FormulaRunAborted);
    EXPECT_EQ(runs, kFormulaPollEntries / 32);
    EXPECT_STREQ(FormulaRunText, "[ABORT (key ESC)]\r\n");
    // The aborted run stopped before its first entry, so out still holds the previous run's 3^5 =
    // 243.
    EXPECT_EQ(out[5], 243.0);
    // While Esc is down every run stops before its first entry.
    FormulaBasis(4.0, out, 6);
    // Each abort appends another line to FormulaRunText.
    EXPECT_STREQ(FormulaRunText, "[ABORT (key ESC)]\r\n[ABORT (key ESC)]\r\n");
    // out[1] is still x = 3 from the earlier run, not 4.
    EXPECT_EQ(out[1], 3.0) << "stopped before its first entry";
    PostKey(QEvent::KeyRelease, Qt::Key_Escape);
    // This poll takes in the release so the Esc is no longer held.
    PollEscKey();
    FormulaSetAbortPoll(nullptr);
}
