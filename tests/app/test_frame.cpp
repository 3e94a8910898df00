// The main frame: status panes and progress pane, text pages and help text, pages, layout,
// floating bars, the theme from the settings file, message boxes and the About box.
#include "test_shell_fixture.h"

#include "app/AboutDlg.h"
#include "kit/ProgressWnd.h"
#include "support/DialogScript.h"

#include <QAccessible>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QTimer>
#include <QToolBar>
#include <QWindow>
#include <functional>
#include <sys/stat.h>

namespace {
std::vector<int> PaneIds(kit::StatusBar *bar)
{
    std::vector<int> ids;
    for (int i = 0; i < bar->GetPaneCount(); ++i)
        ids.push_back(bar->GetPaneID(i));
    return ids;
}
const QString kBlanks32(32, ' ');

// A text as a Windows editor saves it in UTF-16, with its byte-order mark.
QByteArray Utf16(const QString &text, bool bigEndian)
{
    QByteArray bytes = bigEndian ? QByteArray("\xFE\xFF", 2) : QByteArray("\xFF\xFE", 2);
    for (QChar c : text) {
        const char lo = char(c.unicode() & 0xFF), hi = char(c.unicode() >> 8);
        bytes += bigEndian ? hi : lo;
        bytes += bigEndian ? lo : hi;
    }
    return bytes;
}
} // namespace

TEST_F(ShellTest, StatusPanesWithoutProgress)
{
    ASSERT_TRUE(Start());
    kit::StatusBar *bar = Frame()->m_wndStatusBar;
    const std::vector<int> ids = {ID_SEPARATOR,      ID_INDICATOR_POSITION, ID_INDICATOR_COLOR,
                                  ID_INDICATOR_CAPS, ID_INDICATOR_NUM,      ID_INDICATOR_SCRL};
    EXPECT_EQ(PaneIds(bar), ids);
    EXPECT_EQ(bar->GetPaneWidth(0), 200);
    EXPECT_EQ(bar->GetPaneWidth(1), 200);
    EXPECT_EQ(bar->GetPaneWidth(2), 150);
    EXPECT_EQ(bar->GetPaneText(1), kBlanks32);
    EXPECT_EQ(bar->GetPaneText(2), kBlanks32);
    EXPECT_EQ(bar->GetPaneText(3), "CAP");

    // texts are shown unchanged; a pane the bar does not have is left alone
    const QString longText = "X = 123456789012345678901234567890, Y = 42";
    Frame()->SetStatusPaneText(ID_INDICATOR_POSITION, longText);
    Frame()->SetStatusPaneText(ID_INDICATOR_COLOR, "R=1 G=2 B=3");
    Frame()->SetStatusPaneText(ID_INDICATOR_PROGRESS, "nowhere");
    EXPECT_EQ(bar->GetPaneText(1), longText);
    EXPECT_EQ(bar->GetPaneText(2), "R=1 G=2 B=3");
    EXPECT_EQ(bar->GetPaneWidth(1), 200);
    EXPECT_EQ(PaneIds(bar), ids);
    EXPECT_TRUE(m_boxes->calls.empty());

    // without a progress pane the progress calls do nothing
    Frame()->SetProgressRangePercent();
    Frame()->SetProgressPos(50);
    EXPECT_EQ(Frame()->m_pwndProgress, nullptr);
}

TEST_F(ShellTest, ProgressPaneComesAndGoesAtIndexOne)
{
    ASSERT_TRUE(Start());
    kit::StatusBar *bar = Frame()->m_wndStatusBar;
    const std::vector<int> before = PaneIds(bar);

    Frame()->ShowProgressPane();
    ASSERT_NE(Frame()->m_pwndProgress, nullptr);
    const std::vector<int> with = {ID_SEPARATOR,       ID_INDICATOR_PROGRESS, ID_INDICATOR_POSITION,
                                   ID_INDICATOR_COLOR, ID_INDICATOR_CAPS,     ID_INDICATOR_NUM,
                                   ID_INDICATOR_SCRL};
    EXPECT_EQ(PaneIds(bar), with);
    EXPECT_EQ(bar->GetPaneWidth(1), 80);
    EXPECT_EQ(bar->GetPaneControl(1), Frame()->m_pwndProgress);
    int lo = -1, hi = -1;
    Frame()->m_pwndProgress->GetRange(lo, hi);
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 300);
    EXPECT_EQ(Frame()->m_pwndProgress->GetPos(), 0);
    EXPECT_EQ(Frame()->m_pwndProgress->GetStep(), 1);

    Frame()->SetProgressRangePercent();
    Frame()->m_pwndProgress->GetRange(lo, hi);
    EXPECT_EQ(hi, 100);
    Frame()->SetProgressPos(37);
    EXPECT_EQ(Frame()->m_pwndProgress->GetPos(), 37);

    // the position pane is found by its id at its new index
    Frame()->SetStatusPaneText(ID_INDICATOR_POSITION, "X = 1, Y = 2");
    EXPECT_EQ(bar->GetPaneText(2), "X = 1, Y = 2");

    Frame()->HideProgressPane();
    EXPECT_EQ(Frame()->m_pwndProgress, nullptr);
    EXPECT_EQ(PaneIds(bar), before);
    EXPECT_EQ(bar->GetPaneText(1), "X = 1, Y = 2");
    EXPECT_TRUE(m_boxes->calls.empty());

    // and again: the pane can be shown a second time
    Frame()->ShowProgressPane();
    EXPECT_EQ(bar->CommandToIndex(ID_INDICATOR_PROGRESS), 1);
    Frame()->HideProgressPane();
    EXPECT_EQ(PaneIds(bar), before);
    EXPECT_TRUE(m_boxes->calls.empty());
}

// The fixed panes keep their widths and are cut off at the right in a narrow window; they
// never hold the window wider than the user makes it, not even when the progress pane comes.
TEST_F(ShellTest, StatusPanesDoNotHoldTheWindowWide)
{
    ASSERT_TRUE(Start());
    CMainFrame *f = Frame();
    kit::StatusBar *bar = f->m_wndStatusBar;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(f));
    // in the 800-pixel window every pane shows whole and the message pane takes the rest
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->GetItemRect(0).width() >= 200; }));
    const QRect position = bar->GetItemRect(1);
    EXPECT_GE(position.width(), 200);
    EXPECT_GE(bar->GetItemRect(0).width(), 200);
    EXPECT_LE(bar->GetItemRect(bar->GetPaneCount() - 1).right(), bar->width());
    EXPECT_GE(position.left(), bar->GetItemRect(0).right());

    f->resize(400, 500);
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->width() == 400; }));
    EXPECT_EQ(f->width(), 400);
    f->ShowProgressPane();
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->GetItemRect(1).width() >= 80; }));
    EXPECT_EQ(f->width(), 400);
    EXPECT_EQ(bar->GetItemRect(2).width(), position.width());
    EXPECT_GE(bar->GetItemRect(1).width(), 80);
    f->HideProgressPane();
    EXPECT_TRUE(m_boxes->calls.empty());
}

TEST_F(ShellTest, HidingWithoutAProgressPaneReportsIt)
{
    ASSERT_TRUE(Start());
    kit::StatusBar *bar = Frame()->m_wndStatusBar;
    const std::vector<int> before = PaneIds(bar);
    Frame()->HideProgressPane();
    ASSERT_EQ(m_boxes->calls.size(), 1u);
    EXPECT_EQ(m_boxes->calls[0].text,
              "Pane ProgressCtrl was not found in the status bar \nor must be at least one of them.");
    EXPECT_EQ(m_boxes->calls[0].type, unsigned(kit::MB_ICONERROR));
    EXPECT_EQ(m_boxes->calls[0].caption, "Kurvex");
    EXPECT_EQ(PaneIds(bar), before);
}

TEST_F(ShellTest, ARefusedProgressPaneIsReportedAndCleanedUpByHide)
{
    ASSERT_TRUE(Start());
    kit::StatusBar *bar = Frame()->m_wndStatusBar;
    // a pane with the progress id is there already, so the bar refuses a second one
    ASSERT_TRUE(bar->AddPane(ID_INDICATOR_PROGRESS, 3));
    Frame()->ShowProgressPane();
    ASSERT_EQ(m_boxes->calls.size(), 1u);
    EXPECT_EQ(m_boxes->calls[0].text,
              "Pane index out of range\nor pane with same ID already exists in the status bar");
    EXPECT_EQ(m_boxes->calls[0].type, unsigned(kit::MB_ICONERROR));
    EXPECT_NE(Frame()->m_pwndProgress, nullptr);
    EXPECT_EQ(bar->CommandToIndex(ID_INDICATOR_PROGRESS), 3);
    EXPECT_EQ(bar->GetPaneControl(3), nullptr);

    // the control works without a pane and goes with the next hide
    Frame()->SetProgressRangePercent();
    Frame()->SetProgressPos(10);
    Frame()->HideProgressPane();
    EXPECT_EQ(Frame()->m_pwndProgress, nullptr);
    EXPECT_EQ(m_boxes->calls.size(), 1u);
}

TEST_F(ShellTest, TextPagesStartWithTheirTexts)
{
    ASSERT_TRUE(Start());
    EXPECT_EQ(Frame()->m_wndModelEdit->GetWindowText(), "             \r\n    SVDFIT Model\r\n");
    EXPECT_EQ(Frame()->m_wndInfoEdit->GetWindowText(), "             \r\n    Info.\r\n");
    EXPECT_EQ(Frame()->m_wndHelpEdit->GetWindowText(), "             \r\n <help000.dat> is not found.\r\n");
    for (auto *edit : {Frame()->m_wndModelEdit, Frame()->m_wndInfoEdit, Frame()->m_wndHelpEdit}) {
        EXPECT_FALSE(edit->isReadOnly());
        EXPECT_EQ(edit->lineWrapMode(), QPlainTextEdit::NoWrap);
        EXPECT_EQ(edit->GetMargins().left(), 8);
        EXPECT_EQ(edit->GetMargins().right(), 8);
    }
    EXPECT_EQ(Frame()->m_wndModelEdit->GetBkColor(), QColor(200, 220, 255));
    EXPECT_EQ(Frame()->m_wndInfoEdit->GetBkColor(), QColor(255, 200, 200));
    EXPECT_EQ(Frame()->m_wndHelpEdit->GetBkColor(), QColor(216, 224, 92));

    // a long text goes in whole: there is no limit
    const QString big = QString(70000, 'a') + "\r\n";
    Frame()->m_wndInfoEdit->SetWindowText(big);
    EXPECT_EQ(Frame()->m_wndInfoEdit->GetWindowText(), big);
}

TEST_F(ShellTest, HelpTextFromTheProgramFolder)
{
    // Help with a micro sign, a superscript, a Euro sign and a character beyond 16 bits.
    const QByteArray kHelpUtf8 = "Help\r\nf0 = \xc2\xb5 * x\xc2\xb2; // \xe2\x82\xac \xf0\x9d\x91\xa5\r\n";
    struct Case
    {
        const char *name;
        bool write;
        QByteArray bytes;
        QString shown;
    };
    const Case cases[] = {
        {"missing", false, {}, "             \r\n <help000.dat> is not found.\r\n"},
        {"empty", true, {}, ""},
        {"text", true, "f0 = 1;\r\nf1 = x;\r\n", "f0 = 1;\r\nf1 = x;\r\n"},
        {"no final line end", true, "line one\r\nline two", "line one\r\nline two"},
        {"zero byte ends it", true, QByteArray("before\0after", 12), "before"},
        {"8-bit text", true, "\xb5m \xb0", QString::fromUtf8("\xc2\xb5m \xc2\xb0")},
        {"8-bit text that starts like no mark", true, "\xff\xff\xfe",
         QString::fromUtf8("\xc3\xbf\xc3\xbf\xc3\xbe")},
        {"UTF-8 without a mark", true, kHelpUtf8, QString::fromUtf8(kHelpUtf8)},
        {"UTF-8 with its mark", true, "\xEF\xBB\xBF" + kHelpUtf8, QString::fromUtf8(kHelpUtf8)},
        {"UTF-16 LE with its mark", true, Utf16(QString::fromUtf8(kHelpUtf8), false),
         QString::fromUtf8(kHelpUtf8)},
        {"UTF-16 BE with its mark", true, Utf16(QString::fromUtf8(kHelpUtf8), true),
         QString::fromUtf8(kHelpUtf8)},
        {"a zero character ends UTF-16", true, Utf16(QStringLiteral("before") + QChar(0) + "after", true),
         "before"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(Folder("help000.dat"));
        if (c.write)
            WriteFile(Folder("help000.dat"), c.bytes);
        ASSERT_TRUE(Start());
        auto *edit = Frame()->m_wndHelpEdit;
        EXPECT_EQ(edit->GetWindowText(), c.shown);
        if (c.write) { // the caret stands after the last character
            EXPECT_EQ(edit->GetCaretPos(), c.shown.size());
        }
        EXPECT_TRUE(m_boxes->calls.empty());
        m_app.reset();
    }
}

TEST_F(ShellTest, HelpNameThatIsNoPlainFile)
{
    // a folder, then a pipe that nobody writes: neither may block or fail the start
    ASSERT_TRUE(QDir(m_dir.path()).mkdir("help000.dat"));
    ASSERT_TRUE(Start());
    EXPECT_EQ(Frame()->m_wndHelpEdit->GetWindowText(), "             \r\n <help000.dat> is not found.\r\n");
    m_app.reset();
    ASSERT_TRUE(QDir(m_dir.path()).rmdir("help000.dat"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(Folder("help000.dat")).constData(), 0600), 0);
    ASSERT_TRUE(Start());
    EXPECT_EQ(Frame()->m_wndHelpEdit->GetWindowText(), "             \r\n <help000.dat> is not found.\r\n");
    EXPECT_TRUE(m_boxes->calls.empty());
}

// A help text over the limit shows its whole lines up to the limit and then says that the
// rest was left out; a line is never cut in two unless the text is one endless line.
TEST_F(ShellTest, HugeHelpTextShowsWholeLinesAndSaysTheRestWasLeftOut)
{
    const qint64 saved = CMainFrame::s_nHelpTextLimit;
    CMainFrame::s_nHelpTextLimit = 995;
    QByteArray lines;
    for (int i = 0; lines.size() < 5000; ++i)
        lines += "line " + QByteArray::number(i).rightJustified(4, '0') + "\r\n";
    const QString note =
        " [The rest of <help000.dat> is left out: this page shows at most 995 bytes of it.]\r\n";
    // 995 bytes of UTF-8 text ending inside the three bytes of a Euro sign
    const QByteArray euros = QByteArray(993, 'e') + "\xe2\x82\xac" + QByteArray(20, 'e');
    struct Case
    {
        const char *name;
        QByteArray bytes;
        QString shown;
    };
    const Case cases[] = {
        // 995 bytes end in line 90 (11 bytes a line): lines 0 to 89 are whole
        {"lines", lines, QString::fromLatin1(lines.left(90 * 11)) + note},
        {"one endless line", QByteArray(3000, 'x'), QString(995, 'x') + "\r\n" + note},
        {"a character across the limit", euros, QString(993, 'e') + "\r\n" + note},
        {"exactly at the limit", lines.left(995), QString::fromLatin1(lines.left(995))},
        {"a zero byte within the limit ends it", QByteArray("short\0", 6) + lines, "short"},
        // the mark and 993 bytes: an odd byte, then 496 characters, 45 lines of 11 and one more
        {"UTF-16 lines", Utf16(QString::fromLatin1(lines), false),
         QString::fromLatin1(lines.left(45 * 11)) + note},
        // the mark, 495 characters, then the two halves of one character across the limit
        {"a UTF-16 character across the limit",
         Utf16(QString(495, 'e') + QString::fromUtf8("\xf0\x9d\x91\xa5") + QString(20, 'e'), true),
         QString(495, 'e') + "\r\n" + note},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(Folder("help000.dat"), c.bytes);
        ASSERT_TRUE(Start());
        const QString shown = Frame()->m_wndHelpEdit->GetWindowText();
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(Frame()->m_wndHelpEdit->GetCaretPos(), shown.size());
        EXPECT_TRUE(m_boxes->calls.empty());
        m_app.reset();
    }
    CMainFrame::s_nHelpTextLimit = saved;
}

TEST_F(ShellTest, PagesOfBothBars)
{
    ASSERT_TRUE(Start());
    auto *list = Frame()->m_wndListTabs;
    ASSERT_EQ(list->PageCount(), 4);
    EXPECT_EQ(list->PageTitle(0), "Points");
    EXPECT_EQ(list->PageTitle(1), "BasisFunction");
    EXPECT_EQ(list->PageTitle(2), "Data");
    EXPECT_EQ(list->PageTitle(3), "About f0-f5");
    EXPECT_EQ(list->PageGet(0), Frame()->m_wndPointsPage);
    EXPECT_EQ(list->PageGet(1), Frame()->m_wndBasisPage);
    EXPECT_EQ(list->PageGet(2), Frame()->m_wndDataPage);
    EXPECT_EQ(list->PageGet(3), Frame()->m_wndHelpEdit);
    EXPECT_EQ(list->PageSelectionGet(), 0);
    EXPECT_EQ(Frame()->m_wndPointsPage->BkColor(), QColor(200, 220, 255));
    EXPECT_EQ(Frame()->m_wndBasisPage->BkColor(), QColor(255, 200, 200));
    EXPECT_EQ(Frame()->m_wndDataPage->BkColor(), QColor(255, 255, 160));
    EXPECT_FALSE(Frame()->m_wndPointsPage->IsSizeGripShown());

    auto *editor = Frame()->m_wndEditorTabs;
    ASSERT_EQ(editor->PageCount(), 2);
    EXPECT_EQ(editor->PageTitle(0), "SVDFIT Model");
    EXPECT_EQ(editor->PageTitle(1), "Info.");
    EXPECT_EQ(editor->PageSelectionGet(), 0);

    // the selected page shows its colour on the screen
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Frame()));
    struct Shown
    {
        int page;
        QColor colour;
    };
    for (const Shown &s : {Shown{0, QColor(200, 220, 255)}, Shown{1, QColor(255, 200, 200)},
                           Shown{2, QColor(255, 255, 160)}}) {
        list->PageSelectionSet(s.page);
        QWidget *page = list->PageGet(s.page);
        ASSERT_TRUE(QTest::qWaitFor([&] { return page->width() > 10; }));
        const QImage img = page->grab().toImage();
        // the margin above the controls
        EXPECT_EQ(img.pixelColor(img.width() / 2, 2), s.colour) << s.page;
    }
}

TEST_F(ShellTest, DockingLayout)
{
    ASSERT_TRUE(Start());
    CMainFrame *f = Frame();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(f));
    EXPECT_EQ(f->toolBarArea(f->m_wndToolBar), Qt::TopToolBarArea);
    EXPECT_EQ(f->toolBarArea(f->m_wndSizeBar), Qt::TopToolBarArea);
    EXPECT_EQ(f->toolBarArea(f->m_wndToolsBar), Qt::TopToolBarArea);
    // the Size Bar opens a row of its own below the main toolbar; the Tools Bar is right of it
    EXPECT_TRUE(f->toolBarBreak(f->m_wndSizeBar));
    EXPECT_FALSE(f->toolBarBreak(f->m_wndToolsBar));
    EXPECT_GT(f->m_wndSizeBar->y(), f->m_wndToolBar->y());
    EXPECT_EQ(f->m_wndToolsBar->y(), f->m_wndSizeBar->y());
    EXPECT_GE(f->m_wndToolsBar->x(), f->m_wndSizeBar->x() + f->m_wndSizeBar->width());

    EXPECT_EQ(f->dockWidgetArea(f->m_wndEditorBar), Qt::BottomDockWidgetArea);
    EXPECT_EQ(f->dockWidgetArea(f->m_wndListBar), Qt::RightDockWidgetArea);
    EXPECT_EQ(f->toolBarArea(f->m_wndThemeSwitcher), Qt::RightToolBarArea);
    EXPECT_FALSE(f->m_wndThemeSwitcher->isVisible());
    EXPECT_TRUE(f->m_wndEditorBar->isVisible());
    EXPECT_TRUE(f->m_wndListBar->isVisible());
    // the Editor bar runs along the whole bottom, the List Bar stands above it
    EXPECT_LE(f->m_wndListBar->geometry().bottom(), f->m_wndEditorBar->geometry().top());
    EXPECT_EQ(f->m_wndEditorBar->DesiredSize(), QSize(600, 160));
    EXPECT_EQ(f->m_wndListBar->DesiredSize(), QSize(320, 400));
    // the List Bar is wider where its pages need more room for their texts
    const int listWidth = std::max(320, f->m_wndListBar->sizeHint().width());
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return std::abs(f->m_wndEditorBar->height() - 160) <= 4 &&
               std::abs(f->m_wndListBar->width() - listWidth) <= 4;
    })) << f->m_wndEditorBar->height()
        << " " << f->m_wndListBar->width() << " " << listWidth;
}

TEST_F(ShellTest, ResizableBarsTakeTheSizeOfTheirState)
{
    ASSERT_TRUE(Start());
    kit::ControlBar *editor = Frame()->m_wndEditorBar;
    kit::ControlBar *list = Frame()->m_wndListBar;
    EXPECT_EQ(list->DesiredSizeHorizontal(), QSize(400, 320));
    EXPECT_EQ(list->DesiredSizeFloating(), QSize(400, 400));
    EXPECT_EQ(editor->DesiredSizeVertical(), QSize(160, 600));
    list->setFloating(true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return list->size() == QSize(400, 400); }));
    editor->setFloating(true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return editor->size() == QSize(600, 160); }));
    editor->setFloating(false);
    Frame()->addDockWidget(Qt::LeftDockWidgetArea, editor);
    // at least its width docked at a side, and room for its tabs' titles
    const int width = std::max(160, editor->sizeHint().width());
    EXPECT_TRUE(QTest::qWaitFor([&] { return std::abs(editor->width() - width) <= 4; })) << editor->width();
    EXPECT_EQ(editor->DesiredSize(), QSize(160, 600));
    for (int i = 0; i < Frame()->m_wndEditorTabs->PageCount(); ++i)
        EXPECT_EQ(Frame()->m_wndEditorTabs->TabTitleShown(i), Frame()->m_wndEditorTabs->PageTitle(i));
}

TEST_F(ShellTest, PointOverAFloatingBar)
{
    ASSERT_TRUE(Start());
    CMainFrame *f = Frame();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(f));
    const QPoint inEditor = f->m_wndEditorBar->mapToGlobal(f->m_wndEditorBar->rect().center());
    EXPECT_FALSE(f->IsPointOverFloatingBar(inEditor)); // docked

    f->m_wndEditorBar->setFloating(true);
    f->m_wndEditorBar->move(900, 600);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return f->m_wndEditorBar->frameGeometry().topLeft() == QPoint(900, 600); }));
    const QPoint floating = f->m_wndEditorBar->frameGeometry().center();
    EXPECT_TRUE(f->IsPointOverFloatingBar(floating));
    EXPECT_FALSE(f->IsPointOverFloatingBar(f->m_wndEditorBar->frameGeometry().bottomRight() + QPoint(5, 5)));
    f->m_wndEditorBar->hide();
    EXPECT_FALSE(f->IsPointOverFloatingBar(floating));

    // a floating toolbar counts while it is shown; the theme switcher is not asked
    QToolBar *size = f->m_wndSizeBar;
    f->removeToolBar(size);
    size->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    size->move(50, 900);
    size->show();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return size->isVisible() && size->frameGeometry().topLeft() == QPoint(50, 900); }));
    ASSERT_TRUE(size->isFloating());
    const QPoint overSize = size->frameGeometry().center();
    EXPECT_TRUE(f->IsPointOverFloatingBar(overSize));
    size->hide();
    EXPECT_FALSE(f->IsPointOverFloatingBar(overSize));
    QToolBar *themes = f->m_wndThemeSwitcher;
    f->removeToolBar(themes);
    themes->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    themes->move(600, 900);
    themes->show();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return themes->isVisible() && themes->frameGeometry().topLeft() == QPoint(600, 900); }));
    ASSERT_TRUE(themes->isFloating());
    EXPECT_FALSE(f->IsPointOverFloatingBar(themes->frameGeometry().center()));

    // the List Bar is not one of the bars asked
    f->m_wndListBar->setFloating(true);
    f->m_wndListBar->move(100, 700);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return f->m_wndListBar->frameGeometry().topLeft() == QPoint(100, 700); }));
    EXPECT_FALSE(f->IsPointOverFloatingBar(f->m_wndListBar->frameGeometry().center()));
}

TEST_F(ShellTest, ThemeFromTheSettingsFile)
{
    const QString lunaBlue = "CExtPaintManagerOffice2007_R2_LunaBlue";
    struct Case
    {
        const char *name;
        const char *ini; // nullptr: no file
        const char *theme;
        int initial;
    };
    const Case cases[] = {
        {"no file", nullptr, "CExtPaintManagerOffice2007_R2_LunaBlue", 10},
        {"slot 0 alone", "[UI_THEME]\r\nINITIAL_THEME=0\r\n", "CExtPaintManager", 0},
        {"slot 1 alone", "[UI_THEME]\r\nINITIAL_THEME=1\r\n", "CExtPaintManagerStudio2005", 1},
        {"slot 4 alone", "[UI_THEME]\r\nINITIAL_THEME=4\r\n", "CExtPaintManagerOffice2003", 4},
        {"slot 10 default has a doubled C", "[UI_THEME]\r\nINITIAL_THEME=10\r\n",
         "CExtPaintManagerOffice2007_R2_LunaBlue", 10},
        {"slot 3 default has a doubled C", "[UI_THEME]\r\nINITIAL_THEME=3\r\n",
         "CExtPaintManagerOffice2007_R2_LunaBlue", 3},
        {"slot 10 named",
         "[UI_THEME]\r\nINITIAL_THEME=10\r\nTHEME10=CExtPaintManagerOffice2007_R2_Obsidian\r\n",
         "CExtPaintManagerOffice2007_R2_Obsidian", 10},
        {"slot 10 named, no INITIAL_THEME",
         "[UI_THEME]\r\nTHEME10=CExtPaintManagerOffice2007_R2_Obsidian\r\n",
         "CExtPaintManagerOffice2007_R2_Obsidian", 10},
        {"other letter case",
         "[UI_THEME]\r\nINITIAL_THEME=10\r\nTHEME10=cextpaintmanageroffice2007_r2_obsidian\r\n",
         "CExtPaintManagerOffice2007_R2_LunaBlue", 10},
        {"slot 15", "[UI_THEME]\r\nINITIAL_THEME=15\r\nTHEME10=CExtPaintManagerOffice2007_R2_Obsidian\r\n",
         "CExtPaintManagerOffice2007_R2_LunaBlue", 15},
        {"slot -1", "[UI_THEME]\r\nINITIAL_THEME=-1\r\n", "CExtPaintManagerOffice2007_R2_LunaBlue", -1},
        {"K and i differ", "[UI_THEME]\r\nINITIAL_THEME=2\r\nTHEME2=CExtPaintManagerOffice2003\r\n",
         "CExtPaintManagerOffice2003", 2},
        {"section and keys in any case",
         "[ui_theme]\r\ninitial_theme=14\r\ntheme14=CExtPaintManagerOffice2007_Silver\r\n",
         "CExtPaintManagerOffice2007_Silver", 14},
        {"integer with trailing text", "[UI_THEME]\r\nINITIAL_THEME=1abc\r\n", "CExtPaintManagerStudio2005",
         1},
        {"other section", "[OTHER]\r\nINITIAL_THEME=0\r\n", "CExtPaintManagerOffice2007_R2_LunaBlue", 10},
        {"unknown name", "[UI_THEME]\r\nINITIAL_THEME=5\r\nTHEME5=NoSuchTheme\r\n",
         "CExtPaintManagerOffice2007_R2_LunaBlue", 5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(Folder("Kurvex.ini"));
        if (c.ini)
            WriteFile(Folder("Kurvex.ini"), c.ini);
        ASSERT_TRUE(Start());
        EXPECT_EQ(kit::CurrentThemeName(), QString::fromLatin1(c.theme));
        EXPECT_EQ(Frame()->m_nInitialTheme, c.initial);
        EXPECT_TRUE(m_boxes->calls.empty());
        m_app.reset();
        // the start-up theme is back before each case
        ASSERT_TRUE(kit::InstallTheme(lunaBlue));
        if (!c.ini) {
            EXPECT_FALSE(QFile::exists(Folder("Kurvex.ini")));
        }
    }
}

TEST_F(ShellTest, MessageBoxFunnel)
{
    // before any window: no owner, still the program's title
    m_app = std::make_unique<CKurvexApp>();
    m_boxes->answer = kit::IDNO;
    EXPECT_EQ(kit::AfxMessageBox("No window yet   \r\n", kit::MB_YESNO | kit::MB_ICONQUESTION, 7), kit::IDNO);
    ASSERT_EQ(m_boxes->calls.size(), 1u);
    EXPECT_EQ(m_boxes->calls[0].text, "No window yet   \r\n");
    EXPECT_EQ(m_boxes->calls[0].caption, "Kurvex");
    EXPECT_EQ(m_boxes->calls[0].type, unsigned(kit::MB_YESNO | kit::MB_ICONQUESTION));
    EXPECT_EQ(m_boxes->calls[0].helpId, 7u);
    EXPECT_EQ(m_boxes->calls[0].owner, nullptr);
    m_app.reset();

    // with the frame: owned by the active window, else by the main window
    ASSERT_TRUE(Start());
    m_boxes->answer = kit::IDOK;
    QApplication::setActiveWindow(nullptr);
    EXPECT_EQ(kit::AfxMessageBox("Owner test"), kit::IDOK);
    ASSERT_EQ(m_boxes->calls.size(), 2u);
    QWidget *owner = m_boxes->calls[1].owner;
    EXPECT_TRUE(owner == Frame() || owner == QApplication::activeWindow());
    EXPECT_EQ(m_boxes->calls[1].type, unsigned(kit::MB_OK));

    QWidget other;
    other.show();
    QApplication::setActiveWindow(&other);
    if (QApplication::activeWindow() == &other) {
        kit::AfxMessageBox("Active");
        EXPECT_EQ(m_boxes->calls.back().owner, &other);
    }
}

TEST_F(ShellTest, ThemedMessageBoxShowsPlainTextUnderTheProgramsTitle)
{
    ASSERT_TRUE(Start());
    DialogScript script;
    script.Expect(kit::DialogKind::MessageBox, kit::DialogReply::Run());
    QString title, text;
    // runs inside the box's own loop, where the box is up
    QTimer::singleShot(0, [&] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            title = box->windowTitle();
            text = box->text();
            QTest::mouseClick(box->button(QMessageBox::No), Qt::LeftButton);
        }
    });
    const int result = kit::AfxMessageBox("<b>Pane</b>\r\nsecond line", kit::MB_YESNO | kit::MB_DEFBUTTON2);
    EXPECT_EQ(result, kit::IDNO);
    EXPECT_EQ(title, "Kurvex");
    EXPECT_EQ(text, "<b>Pane</b>\nsecond line");
}

TEST_F(ShellTest, AboutBox)
{
    CAboutDlg dlg;
    EXPECT_EQ(dlg.windowTitle(), "About Kurvex");
    EXPECT_EQ(dlg.m_wndVersion->text(), "Kurvex Version 1.0");
    EXPECT_EQ(dlg.m_btnOk->text(), "OK");
    EXPECT_TRUE(dlg.m_btnOk->isDefault());
    EXPECT_FALSE(dlg.m_wndIcon->pixmap().isNull());
    EXPECT_FALSE(dlg.isSizeGripEnabled());

    // the command opens it modally through the dialog hook; OK closes it
    ASSERT_TRUE(Start());
    DialogScript script;
    script.ExpectModal("CAboutDlg", kit::DialogReply::Run());
    bool seen = false;
    QTimer::singleShot(0, [&] {
        if (auto *about = qobject_cast<CAboutDlg *>(QApplication::activeModalWidget())) {
            seen = true;
            QTest::mouseClick(about->m_btnOk, Qt::LeftButton);
        }
    });
    EXPECT_TRUE(Commands()->ExecuteCommand(ID_APP_ABOUT));
    EXPECT_TRUE(seen);
}

TEST_F(ShellTest, ViewFindsItsFrame)
{
    ASSERT_TRUE(Start());
    EXPECT_EQ(GetMainFrame(Frame()->GetActiveView()), Frame());
    EXPECT_EQ(GetMainFrame(Frame()->m_wndBasisPage), Frame());
    Frame()->m_wndListBar->setFloating(true);
    EXPECT_EQ(GetMainFrame(Frame()->m_wndDataPage), Frame());
    EXPECT_EQ(GetMainFrame(nullptr), nullptr);
    EXPECT_EQ(Frame()->GetActiveView()->GetDocument(), m_app->GetDocument());
}

TEST_F(ShellTest, PageColoursSurviveEveryTheme)
{
    ASSERT_TRUE(Start());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Frame()));
    auto viewportColour = [](CMainFrame::CExtNCSB_CExtEdit *edit) {
        const QImage img = edit->viewport()->grab().toImage();
        return img.pixelColor(img.width() - 3, img.height() - 3);
    };
    for (const QString &theme : kit::ThemeClassNames()) {
        SCOPED_TRACE(theme.toStdString());
        ASSERT_TRUE(kit::InstallTheme(theme));
        QApplication::processEvents();
        EXPECT_EQ(viewportColour(Frame()->m_wndModelEdit), QColor(200, 220, 255));
        Frame()->m_wndListTabs->PageSelectionSet(3);
        EXPECT_EQ(viewportColour(Frame()->m_wndHelpEdit), QColor(216, 224, 92));
        Frame()->m_wndListTabs->PageSelectionSet(1);
        const QImage page = Frame()->m_wndBasisPage->grab().toImage();
        EXPECT_EQ(page.pixelColor(page.width() - 2, page.height() - 2), QColor(255, 200, 200));
    }
}

// The caption of a docked bar stays readable under every theme: its text stands out from the
// title's background.
TEST_F(ShellTest, BarCaptionsAreReadableUnderEveryTheme)
{
    ASSERT_TRUE(Start());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Frame()));
    auto luminance = [](QRgb c) { return (299 * qRed(c) + 587 * qGreen(c) + 114 * qBlue(c)) / 1000; };
    for (const QString &theme : kit::ThemeClassNames()) {
        SCOPED_TRACE(theme.toStdString());
        ASSERT_TRUE(kit::InstallTheme(theme));
        QApplication::processEvents();
        kit::ControlBar *bar = Frame()->m_wndListBar;
        const int titleHeight = bar->widget()->geometry().top();
        ASSERT_GT(titleHeight, 8);
        // the caption's text sits at the left of the title
        const QImage img = bar->grab(QRect(0, 0, 80, titleHeight)).toImage();
        const QRgb background = img.pixel(img.width() - 2, titleHeight / 2);
        int contrast = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                contrast = std::max(contrast, std::abs(luminance(img.pixel(x, y)) - luminance(background)));
        EXPECT_GT(contrast, 120);
    }
}

// The frame alone owns the progress control: the status bar only hosts it, and the frame's
// pointer never dangles.
TEST_F(ShellTest, ProgressControlHasOneOwner)
{
    ASSERT_TRUE(Start());
    kit::StatusBar *bar = Frame()->m_wndStatusBar;
    Frame()->ShowProgressPane();
    QPointer<kit::ProgressWnd> control = Frame()->m_pwndProgress.data();
    ASSERT_TRUE(control);

    // the pane taken away behind the frame's back: the control stays the frame's
    ASSERT_TRUE(bar->RemovePane(ID_INDICATOR_PROGRESS));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(control);
    EXPECT_EQ(Frame()->m_pwndProgress.data(), control.data());
    Frame()->SetProgressPos(20);
    EXPECT_EQ(control->GetPos(), 20);
    Frame()->HideProgressPane(); // no pane any more: said so, and the control goes
    EXPECT_FALSE(control);
    EXPECT_TRUE(Frame()->m_pwndProgress.isNull());
    EXPECT_EQ(m_boxes->calls.size(), 1u);

    // a frame that goes while the pane is up takes the control with it
    Frame()->ShowProgressPane();
    control = Frame()->m_pwndProgress.data();
    ASSERT_TRUE(control);
    m_app.reset();
    EXPECT_FALSE(control);
}

// Closing the main window while the print preview is open ends the preview and leaves the
// window up; the scanner manager is unloaded first all the same. The preview leaves the window
// open to the close request (no modal block).
TEST_F(ShellTest, ClosingTheWindowDuringPrintPreviewEndsOnlyThePreview)
{
    QTemporaryDir out;
    QPrinter &printer = CKurvexView::SharedPrinter();
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(out.filePath("preview.pdf"));
    ASSERT_TRUE(Start());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Frame()));
    ASSERT_TRUE(Frame()->IsSourceManagerLoaded()) << "the manager beside the test program";

    DialogScript script;
    script.ExpectModal("QPrintPreviewDialog", kit::DialogReply::Run());
    bool previewUp = false, blocked = true, stillUp = true, frameEnabled = true;
    QTimer::singleShot(0, [&] {
        auto *preview = Frame()->findChild<QPrintPreviewDialog *>();
        previewUp = preview && preview->isVisible();
        blocked = QApplication::activeModalWidget() != nullptr;
        frameEnabled = Frame()->isEnabled();
        // what the window's close button does
        Frame()->windowHandle()->close();
        stillUp = preview && preview->isVisible();
        if (stillUp) // never leave the test waiting
            preview->reject();
    });
    EXPECT_TRUE(Commands()->ExecuteCommand(ID_FILE_PRINT_PREVIEW));
    EXPECT_TRUE(previewUp);
    EXPECT_FALSE(blocked);
    EXPECT_FALSE(frameEnabled); // the preview holds off the window's input
    EXPECT_FALSE(stillUp);
    EXPECT_TRUE(Frame()->isVisible());
    EXPECT_TRUE(Frame()->isEnabled());
    EXPECT_TRUE(m_boxes->calls.empty());
    // the scanner was let go all the same, for the rest of the run
    EXPECT_FALSE(Frame()->IsSourceManagerLoaded());
    Commands()->RunUpdatePass();
    EXPECT_FALSE(Commands()->IsCommandEnabled(ID_TWAIN_SELECT_SOURCE));

    // without a preview the same close closes the window
    Frame()->windowHandle()->close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !Frame()->isVisible(); }));
}

// A theme named in the settings file looks at start exactly as when it is chosen from the
// "&UI theme" menu: menu bar and status bar included.
TEST_F(ShellTest, ThemeFromTheSettingsFileLooksAsWhenChosenFromTheMenu)
{
    const QString lunaBlue = "CExtPaintManagerOffice2007_R2_LunaBlue";
    auto grab = [this] {
        Frame()->m_wndStatusBar->SetPaneText(0, "Ready"); // the message pane shows the same text
        return std::pair{Frame()->m_wndMenuBar->grab().toImage(), Frame()->m_wndStatusBar->grab().toImage()};
    };
    for (const QString theme : {"CExtPaintManager", "CExtPaintManagerNativeXP",
                                "CExtPaintManagerOffice2003NoThemes", "CExtPaintManagerStudio2005"}) {
        SCOPED_TRACE(theme.toStdString());
        const int slot = int(kit::ThemeClassNames().indexOf(theme));
        WriteFile(Folder("Kurvex.ini"), QStringLiteral("[UI_THEME]\r\nINITIAL_THEME=%1\r\nTHEME%1=%2\r\n")
                                            .arg(slot)
                                            .arg(theme)
                                            .toLatin1());
        ASSERT_TRUE(Start());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Frame()));
        ASSERT_EQ(kit::CurrentThemeName(), theme);
        const auto [menuAtStart, statusAtStart] = grab();
        // the look is the theme's own: its face colour at the free end of the menu bar
        const QColor face = kit::SysColor(kit::COLOR_BTNFACE);
        if (kit::ThemeLookOf(theme).styleSheet.isEmpty()) {
            EXPECT_EQ(QColor(menuAtStart.pixel(menuAtStart.width() - 3, menuAtStart.height() / 2)), face);
            EXPECT_EQ(QColor(statusAtStart.pixel(statusAtStart.width() / 2, 1)), face);
        }
        m_app.reset();
        ASSERT_TRUE(kit::InstallTheme(lunaBlue));

        QFile::remove(Folder("Kurvex.ini"));
        ASSERT_TRUE(Start());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Frame()));
        QMenu *view = Frame()->m_wndMenuBar->actions().at(4)->menu();
        QMenu *themes = nullptr;
        for (QAction *a : view->actions())
            if (a->menu() && a->text() == "&UI theme")
                themes = a->menu();
        ASSERT_NE(themes, nullptr);
        QAction *choice = nullptr;
        for (QAction *a : themes->actions())
            if (a->data().toString() == theme)
                choice = a;
        ASSERT_NE(choice, nullptr);
        choice->trigger();
        ASSERT_EQ(kit::CurrentThemeName(), theme);
        const auto [menuChosen, statusChosen] = grab();
        EXPECT_TRUE(menuAtStart == menuChosen);
        EXPECT_TRUE(statusAtStart == statusChosen);
        m_app.reset();
        ASSERT_TRUE(kit::InstallTheme(lunaBlue));
    }
}

// The hand-painted tab strips are tab lists to assistive technology, each page is named by
// its tab, and the status panes say what they show.
TEST_F(ShellTest, TabStripsPagesAndPanesAreVisibleToAssistiveTechnology)
{
    ASSERT_TRUE(Start());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Frame()));
    struct Strip
    {
        kit::TabPageContainerFlat *container;
        QString name;
        QStringList titles;
    };
    const Strip strips[] = {
        {Frame()->m_wndListTabs, "List Bar", {"Points", "BasisFunction", "Data", "About f0-f5"}},
        {Frame()->m_wndEditorTabs, "Editor bar", {"SVDFIT Model", "Info."}},
    };
    for (const Strip &st : strips) {
        SCOPED_TRACE(st.name.toStdString());
        QAccessibleInterface *container = QAccessible::queryAccessibleInterface(st.container);
        ASSERT_NE(container, nullptr);
        QAccessibleInterface *list = nullptr;
        for (int i = 0; i < container->childCount(); ++i)
            if (container->child(i) && container->child(i)->role() == QAccessible::PageTabList)
                list = container->child(i);
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->text(QAccessible::Name), st.name);
        EXPECT_EQ(list->parent(), container);
        EXPECT_TRUE(st.container->rect().contains(st.container->mapFromGlobal(list->rect().center())));
        ASSERT_EQ(list->childCount(), st.titles.size());
        for (int i = 0; i < list->childCount(); ++i) {
            QAccessibleInterface *tab = list->child(i);
            ASSERT_NE(tab, nullptr);
            EXPECT_EQ(tab->role(), QAccessible::PageTab);
            EXPECT_EQ(tab->text(QAccessible::Name), st.titles[i]);
            EXPECT_EQ(tab->state().selected, i == 0) << i;
            EXPECT_EQ(list->indexOfChild(tab), i);
            EXPECT_EQ(tab->parent(), list);
            EXPECT_EQ(list->childAt(tab->rect().center().x(), tab->rect().center().y()), tab);
            QAccessibleInterface *page = QAccessible::queryAccessibleInterface(st.container->PageGet(i));
            ASSERT_NE(page, nullptr);
            EXPECT_EQ(page->text(QAccessible::Name), st.titles[i]);
        }
        // a robot presses the last tab as a user clicks it
        const int last = list->childCount() - 1;
        QAccessibleActionInterface *press = list->child(last)->actionInterface();
        ASSERT_NE(press, nullptr);
        ASSERT_TRUE(press->actionNames().contains(QAccessibleActionInterface::pressAction()));
        press->doAction(QAccessibleActionInterface::pressAction());
        EXPECT_EQ(st.container->PageSelectionGet(), last);
        EXPECT_TRUE(list->child(last)->state().selected);
        EXPECT_FALSE(list->child(0)->state().selected);
    }

    // the status panes: each a text with what it shows
    Frame()->SetStatusPaneText(ID_INDICATOR_POSITION, "X = 1, Y = 2");
    Frame()->SetStatusPaneText(ID_INDICATOR_COLOR, "R=1 G=2 B=3");
    QStringList texts;
    std::function<void(QAccessibleInterface *)> collect = [&](QAccessibleInterface *iface) {
        if (iface->role() == QAccessible::StaticText)
            texts << iface->text(QAccessible::Name);
        for (int i = 0; i < iface->childCount(); ++i)
            if (QAccessibleInterface *child = iface->child(i))
                collect(child);
    };
    collect(QAccessible::queryAccessibleInterface(Frame()->m_wndStatusBar));
    for (const char *text : {"Ready", "X = 1, Y = 2", "R=1 G=2 B=3", "CAP", "NUM", "SCRL"})
        EXPECT_TRUE(texts.contains(QLatin1String(text))) << text << " in " << texts.join('|').toStdString();
}
