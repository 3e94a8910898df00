/*
 * Tests kit::StatusBar and kit::ProgressWnd. The fixture gives the bar a text provider, sets six
 * panes by id and fixes three widths. The tests then check lookups by id and index, inserting and
 * removing panes, attaching a control, the message pane's prompts and idle text, and how a long
 * message spreads over blank panes. Controls handed to the bar are deleted through deferred
 * deletion, so tests flush DeferredDelete events before checking their QPointer guards. The last
 * test covers the progress control's range clamping, step and wrap.
 */
#include "kit/ProgressWnd.h"
#include "kit/StatusBar.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QMainWindow>
#include <QPointer>
#include <QStatusTipEvent>
#include <gtest/gtest.h>

namespace {

// Ids of the two application panes and of the progress pane, which is added only by some tests.
// The provider answers for 400 to 402.
constexpr int POS = 400, COLOR = 401, PROGRESS = 402;
// Thirty-two blanks: the initial text of the application panes, and the text that counts as
// showing nothing when a long message spreads.
const QString kBlanks(32, u' ');

class StatusBarTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // Gives each pane its first text by id. Other ids get an empty string, yet the separator
        // and key indicators still come out as Ready, CAP, NUM and SCRL, as the first test checks.
        bar.SetTextProvider([](int id) { return id >= 400 && id <= 402 ? kBlanks : QString(); });
        ASSERT_TRUE(bar.SetIndicators({kit::ID_SEPARATOR, POS, COLOR, kit::ID_INDICATOR_CAPS,
                                       kit::ID_INDICATOR_NUM, kit::ID_INDICATOR_SCRL}));
        // Widths are set through the index found from the id, because an inserted pane shifts
        // every index after it.
        bar.SetPaneWidth(bar.CommandToIndex(kit::ID_SEPARATOR), 200);
        bar.SetPaneWidth(bar.CommandToIndex(POS), 200);
        bar.SetPaneWidth(bar.CommandToIndex(COLOR), 150);
        bar.resize(1000, 24);
    }
    // Pane ids in index order, compared against expected lists after inserts and removals.
    std::vector<int> Ids() const
    {
        std::vector<int> ids;
        for (int i = 0; i < bar.GetPaneCount(); ++i)
            ids.push_back(bar.GetPaneID(i));
        return ids;
    }
    kit::StatusBar bar;
};

TEST_F(StatusBarTest, PanesByIdWithTheirTexts)
{
    // The separator pane has id 0, and the three key indicator ids follow in order.
    const std::vector<int> expected{0, POS, COLOR, 0xE701, 0xE702, 0xE703};
    EXPECT_EQ(Ids(), expected);
    struct Case
    {
        int id, index;
        QString text;
    };
    const Case cases[] = {
        {kit::ID_SEPARATOR, 0, QStringLiteral("Ready")},
        {POS, 1, kBlanks},
        {COLOR, 2, kBlanks},
        {kit::ID_INDICATOR_CAPS, 3, QStringLiteral("CAP")},
        {kit::ID_INDICATOR_NUM, 4, QStringLiteral("NUM")},
        {kit::ID_INDICATOR_SCRL, 5, QStringLiteral("SCRL")},
        {PROGRESS, -1, QString()},
        {12345, -1, QString()},
    };
    for (const auto &c : cases) {
        // Ids without a pane, including PROGRESS before it is added, give index -1, and
        // GetPaneText(-1) returns an empty string.
        EXPECT_EQ(bar.CommandToIndex(c.id), c.index) << c.id;
        EXPECT_EQ(bar.GetPaneText(c.index), c.text) << c.id;
    }
    EXPECT_EQ(bar.GetPaneWidth(1), 200);
    EXPECT_EQ(bar.GetPaneWidth(2), 150);
    // Out of range answers nothing and changes nothing.
    EXPECT_EQ(bar.GetPaneID(6), -1);
    EXPECT_EQ(bar.GetPaneID(-1), -1);
    EXPECT_EQ(bar.GetPaneWidth(9), -1);
    EXPECT_FALSE(bar.SetPaneText(6, QStringLiteral("x")));
    EXPECT_EQ(bar.GetPaneControl(6), nullptr);
    // A text is kept unchanged, however long.
    const QString longText = QStringLiteral("X: 123456789012345678901234567890  Y: 1.500000E+000");
    EXPECT_TRUE(bar.SetPaneText(bar.CommandToIndex(POS), longText));
    EXPECT_EQ(bar.GetPaneText(1), longText);
    // The width stays at the 200 set in SetUp; a longer text does not widen the pane.
    EXPECT_EQ(bar.GetPaneWidth(1), 200);
}

TEST_F(StatusBarTest, ProgressPaneAtIndexOneMovesThePositionPane)
{
    // Inserting at index 1 shifts POS and every later pane one place right. The new pane takes its
    // text from the provider.
    ASSERT_TRUE(bar.AddPane(PROGRESS, 1));
    const std::vector<int> expected{0, PROGRESS, POS, COLOR, 0xE701, 0xE702, 0xE703};
    EXPECT_EQ(Ids(), expected);
    EXPECT_EQ(bar.CommandToIndex(PROGRESS), 1);
    EXPECT_EQ(bar.CommandToIndex(POS), 2);
    EXPECT_EQ(bar.GetPaneText(1), kBlanks);

    // The position pane is still found by its id.
    bar.SetPaneText(bar.CommandToIndex(POS), QStringLiteral("12, 34"));
    EXPECT_EQ(bar.GetPaneText(2), QStringLiteral("12, 34"));
    EXPECT_EQ(bar.GetPaneText(1), kBlanks);

    auto *progress = new kit::ProgressWnd;
    QPointer<kit::ProgressWnd> guard(progress);
    bar.SetPaneWidth(bar.CommandToIndex(PROGRESS), 80);
    // true asks the bar to delete the control when its pane is removed, as the next test confirms.
    ASSERT_TRUE(bar.SetPaneControl(progress, PROGRESS, true));
    EXPECT_EQ(bar.GetPaneControl(1), progress);
    EXPECT_EQ(bar.GetPaneWidth(1), 80);
    bar.show();
    QCoreApplication::processEvents();
    // Geometry is compared only after show and event processing, when the layout has placed the
    // control.
    const QRect pane = bar.GetItemRect(1);
    const QRect ctl(progress->mapTo(&bar, QPoint(0, 0)), progress->size());
    EXPECT_TRUE(pane.contains(ctl)) << "control outside its pane";
    // The control fills at least 70 of its 80-pixel pane.
    EXPECT_GE(ctl.width(), 70);

    ASSERT_TRUE(bar.RemovePane(PROGRESS));
    EXPECT_EQ(Ids(), (std::vector<int>{0, POS, COLOR, 0xE701, 0xE702, 0xE703}));
    EXPECT_EQ(bar.GetPaneText(1), QStringLiteral("12, 34"));
    // The owner may delete the control at once; the bar's own deletion is then dropped.
    delete progress;
    // Flushing the pending deletions must not touch the control the test already deleted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull());
}

TEST_F(StatusBarTest, ControlIsDestroyedByTheBarWhenAskedTo)
{
    ASSERT_TRUE(bar.AddPane(PROGRESS, 1));
    QPointer<kit::ProgressWnd> owned = new kit::ProgressWnd;
    ASSERT_TRUE(bar.SetPaneControl(owned, PROGRESS, true));
    ASSERT_TRUE(bar.RemovePane(PROGRESS));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(owned.isNull());

    ASSERT_TRUE(bar.AddPane(PROGRESS, 1));
    auto *kept = new kit::ProgressWnd;
    ASSERT_TRUE(bar.SetPaneControl(kept, PROGRESS, false));
    ASSERT_TRUE(bar.RemovePane(PROGRESS));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // With false, removing the pane hands the control back without a parent, so the caller must
    // delete it.
    EXPECT_EQ(kept->parent(), nullptr);
    delete kept;
}

TEST_F(StatusBarTest, AddAndRemoveRefusals)
{
    struct Case
    {
        int id, index;
        bool ok;
    };
    const Case cases[] = {
        {POS, 1, false}, // id exists
        {kit::ID_INDICATOR_CAPS, 0, false},
        {PROGRESS, -1, false}, // index out of range
        {PROGRESS, 7, false},
        {PROGRESS, 1, true},
        {PROGRESS, 1, false}, // now it exists
        {PROGRESS, 2, false},
        {403, 7, true}, // appending at the count is allowed
    };
    for (const auto &c : cases)
        EXPECT_EQ(bar.AddPane(c.id, c.index), c.ok) << c.id << " at " << c.index;
    // Two successful adds to the six panes make eight.
    EXPECT_EQ(bar.GetPaneCount(), 8);
    EXPECT_EQ(bar.GetPaneID(7), 403);

    EXPECT_TRUE(bar.RemovePane(PROGRESS));
    EXPECT_FALSE(bar.RemovePane(PROGRESS)); // gone: every other pane stays
    EXPECT_EQ(bar.GetPaneCount(), 7);
    EXPECT_EQ(bar.CommandToIndex(POS), 1);
    // No PROGRESS pane exists any more, so attaching fails. The control was created with the bar
    // as parent, so it is deleted with the bar.
    EXPECT_FALSE(bar.SetPaneControl(new kit::ProgressWnd(&bar), PROGRESS, true));

    kit::StatusBar single;
    ASSERT_TRUE(single.SetIndicators({kit::ID_SEPARATOR}));
    EXPECT_FALSE(single.RemovePane(kit::ID_SEPARATOR)); // the last pane stays
    EXPECT_EQ(single.GetPaneCount(), 1);
    // A list with a repeated id is refused and leaves the existing pane in place.
    EXPECT_FALSE(single.SetIndicators({0, POS, POS}));
    EXPECT_EQ(single.GetPaneCount(), 1);
}

TEST_F(StatusBarTest, MessagePaneShowsPromptsAndIdleText)
{
    // setStatusBar takes ownership of sb, so the frame deletes it.
    QMainWindow frame;
    auto *sb = new kit::StatusBar;
    frame.setStatusBar(sb);
    ASSERT_TRUE(sb->SetIndicators({kit::ID_SEPARATOR, POS}));
    EXPECT_EQ(sb->GetPaneText(0), QStringLiteral("Ready"));

    // A hovered command sends its prompt as a status tip to the main window.
    QStatusTipEvent tip(QStringLiteral("Open an existing document"));
    // QMainWindow passes status tips to its status bar, which shows them in pane 0; an empty tip
    // brings back "Ready".
    QCoreApplication::sendEvent(&frame, &tip);
    EXPECT_EQ(sb->GetPaneText(0), QStringLiteral("Open an existing document"));
    QStatusTipEvent clear{QString()};
    QCoreApplication::sendEvent(&frame, &clear);
    EXPECT_EQ(sb->GetPaneText(0), QStringLiteral("Ready"));

    sb->SetIdleText(QStringLiteral("Idle"));
    EXPECT_EQ(sb->MessageText(), QStringLiteral("Idle"));
    // A shown message takes precedence over the idle text until clearMessage restores it.
    sb->showMessage(QStringLiteral("Working"));
    EXPECT_EQ(sb->MessageText(), QStringLiteral("Working"));
    sb->clearMessage();
    EXPECT_EQ(sb->MessageText(), QStringLiteral("Idle"));
}

// A prompt wider than the message pane spreads over the panes right of it while they show
// nothing, and gives their places back when they show something again.
TEST_F(StatusBarTest, ALongMessageSpreadsOverBlankPanesOnly)
{
    bar.resize(800, 24);
    bar.show();
    // Width of the message pane with every pane shown, kept as the baseline for later checks.
    const int message = bar.GetItemRect(0).width();
    const QFontMetrics fm = bar.fontMetrics();
    // Width left for text inside a pane once kPanePadding is taken off both sides.
    auto room = [&](int index) { return bar.GetItemRect(index).width() - 2 * kit::StatusBar::kPanePadding; };
    auto shown = [&](int id) {
        return bar.findChild<QWidget *>(QStringLiteral("StatusPane%1").arg(id))->isVisible();
    };

    // as wide as the message pane and the position pane together: the colour pane stays
    const QString longer =
        QString(QLatin1Char('m')).repeated(1 + (message + 100) / fm.horizontalAdvance(QLatin1Char('m')));
    bar.SetMessageText(longer);
    // The message pane grew to hold the whole text by taking the blank position pane's place.
    EXPECT_GE(room(0), fm.horizontalAdvance(longer));
    EXPECT_FALSE(shown(POS));
    EXPECT_TRUE(shown(COLOR));
    EXPECT_TRUE(shown(kit::ID_INDICATOR_CAPS));

    // the position pane shows a text again: it takes its place back, the message is cut
    bar.SetPaneText(bar.CommandToIndex(POS), QStringLiteral(" X: 1,  Y: 2"));
    EXPECT_TRUE(shown(POS));
    // The message pane returns exactly to its baseline width.
    EXPECT_EQ(bar.GetItemRect(0).width(), message);
    // Blanks count as showing nothing, so the position pane is covered again while the long
    // message is still set.
    bar.SetPaneText(bar.CommandToIndex(POS), kBlanks);
    EXPECT_FALSE(shown(POS));

    // a short message leaves every pane in its place; widths are as set
    bar.SetMessageText(QStringLiteral("Ready"));
    EXPECT_TRUE(shown(POS));
    EXPECT_TRUE(shown(COLOR));
    EXPECT_EQ(bar.GetItemRect(0).width(), message);
    EXPECT_EQ(bar.GetPaneWidth(1), 200);
    EXPECT_EQ(bar.GetPaneWidth(2), 150);

    // the key indicators are never covered
    bar.SetMessageText(QString(QLatin1Char('m')).repeated(200));
    EXPECT_TRUE(shown(kit::ID_INDICATOR_CAPS));
    EXPECT_TRUE(shown(kit::ID_INDICATOR_NUM));
    // The message pane's right edge stays left of the caps indicator at index 3, however long the
    // text.
    EXPECT_LE(bar.GetItemRect(0).right(), bar.GetItemRect(3).left());
}

TEST(ProgressWnd, RangePositionAndStep)
{
    kit::ProgressWnd p;
    // Start at -1 so a GetRange that wrote nothing would show.
    int lo = -1, hi = -1;
    p.SetRange(0, 300);
    p.GetRange(lo, hi);
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 300);
    EXPECT_EQ(p.GetPos(), 0);
    // SetPos returns the previous position.
    EXPECT_EQ(p.SetPos(150), 0);
    EXPECT_EQ(p.GetPos(), 150);
    p.SetRange(0, 100); // the callers narrow the range after creating the control
    // Narrowing the range clamps the position from 150 down to 100.
    EXPECT_EQ(p.GetPos(), 100);
    // Below the range clamps to 0; the call returns the previous 100.
    EXPECT_EQ(p.SetPos(-5), 100);
    EXPECT_EQ(p.GetPos(), 0);
    p.SetPos(250);
    EXPECT_EQ(p.GetPos(), 100);
    // SetStep returns the step it replaces, 10 here.
    EXPECT_EQ(p.SetStep(1), 10);
    p.SetPos(99);
    // StepIt returns the position before stepping, 99, and moves to 100.
    EXPECT_EQ(p.StepIt(), 99);
    EXPECT_EQ(p.GetPos(), 100);
    p.StepIt(); // past the end starts over
    // From 100, a step of 1 would pass the top of 100, and the position comes out as 1.
    EXPECT_EQ(p.GetPos(), 1);
}

} // namespace
