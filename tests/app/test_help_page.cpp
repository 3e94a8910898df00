// The help text that the build puts beside the program, as the "About f0-f5" page shows it:
// the whole file, opened at its end as it says, every line whole at the start-up size in every
// theme. The menu commands, pages, buttons and boxes it names are the running program's, and
// so are the menu commands the README names.
#include "test_shell_fixture.h"

#include "support/TextRoom.h"

#include <QAbstractButton>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTextBlock>

namespace {

QByteArray ReadAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList HelpLines()
{
    QString text = QString::fromLatin1(ReadAll(QStringLiteral(KURVEX_HELP_BUILT)));
    if (text.endsWith(QStringLiteral("\r\n")))
        text.chop(2);
    return text.split(QStringLiteral("\r\n"));
}

// A text as one line with single blanks, so that a phrase is found across line breaks.
QString Prose(const QString &text)
{
    return text.simplified();
}

void Settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// A menu text as the menu shows it: no mnemonic marks, no shortcut.
QString Shown(QString text)
{
    text = text.section(QLatin1Char('\t'), 0, 0);
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QStringLiteral("\x01"), QStringLiteral("&"));
    return text;
}

class HelpPage : public ShellTest
{
  protected:
    // The program with the help text that the build put beside it.
    void StartWithTheShippedHelp()
    {
        QFile::remove(Folder("help000.dat"));
        ASSERT_TRUE(QFile::copy(QStringLiteral(KURVEX_HELP_BUILT), Folder("help000.dat")));
        ASSERT_TRUE(Start());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Frame()));
        Frame()->m_wndListTabs->PageSelectionSet(3);
        Settle();
    }

    // The texts of the lines the page shows from the top of its viewport to the bottom.
    QStringList VisibleLines() const
    {
        QPlainTextEdit *edit = Frame()->m_wndHelpEdit;
        QStringList lines;
        const int step = std::max(1, edit->fontMetrics().height() / 2);
        for (int y = 1; y < edit->viewport()->height(); y += step) {
            const QTextBlock block = edit->cursorForPosition(QPoint(10, y)).block();
            if (lines.isEmpty() || lines.back() != block.text())
                lines << block.text();
        }
        return lines;
    }

    // Menu title -> the texts of its items (submenus by their titles), from the menu bar.
    std::map<QString, QStringList> Menus() const
    {
        std::map<QString, QStringList> menus;
        for (QAction *top : Frame()->m_wndMenuBar->actions()) {
            if (!top->menu())
                continue;
            QStringList &items = menus[Shown(top->text())];
            for (QAction *item : top->menu()->actions())
                if (!item->isSeparator())
                    items << Shown(item->text());
        }
        return menus;
    }

    // Every "Menu > Item" of a text names an item of that menu of the running program.
    void ExpectMenuPathsExist(const QString &text, int atLeast, const std::string &what)
    {
        const std::map<QString, QStringList> menus = Menus();
        ASSERT_GE(menus.size(), 5u);
        const QString prose = Prose(text);
        int found = 0;
        for (const auto &[title, items] : menus) {
            const QString head = title + QStringLiteral(" > ");
            for (qsizetype at = prose.indexOf(head); at >= 0; at = prose.indexOf(head, at + 1)) {
                ++found;
                const QString rest = prose.mid(at + head.size());
                bool named = false;
                for (const QString &item : items) {
                    const QString after = rest.mid(item.size(), 1);
                    if (rest.startsWith(item) &&
                        (after.isEmpty() || QStringLiteral(" ,.;:)*`").contains(after.front())))
                        named = true;
                }
                EXPECT_TRUE(named) << what << " names a command that " << title.toStdString()
                                   << " does not have: " << rest.left(40).toStdString();
            }
        }
        EXPECT_GE(found, atLeast) << what;
    }
};

TEST_F(HelpPage, BuildPutsTheHelpTextBesideTheProgram)
{
    const QByteArray built = ReadAll(QStringLiteral(KURVEX_HELP_BUILT));
    EXPECT_FALSE(built.isEmpty());
    EXPECT_EQ(built, ReadAll(QStringLiteral(KURVEX_HELP_SOURCE)));
    // far below what the page shows whole
    EXPECT_LT(built.size(), CMainFrame::s_nHelpTextLimit / 16);
}

TEST_F(HelpPage, PageShowsTheWholeHelpTextOpenedAtItsEnd)
{
    StartWithTheShippedHelp();
    QPlainTextEdit *edit = Frame()->m_wndHelpEdit;
    const QString shipped = QString::fromLatin1(ReadAll(QStringLiteral(KURVEX_HELP_BUILT)));
    EXPECT_EQ(Frame()->m_wndHelpEdit->GetWindowText(), shipped);
    EXPECT_EQ(Frame()->m_wndHelpEdit->GetCaretPos(), shipped.size());
    EXPECT_TRUE(m_boxes->calls.empty());

    // "This page opens at its end": its last line shows, its first does not
    const QStringList lines = HelpLines();
    ASSERT_GT(lines.size(), 50);
    EXPECT_TRUE(Prose(shipped).contains(
        QStringLiteral("This page opens at its end: scroll up to read it from the start.")));
    QStringList shown = VisibleLines();
    EXPECT_TRUE(shown.contains(lines.back())) << shown.join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(shown.contains(lines.front()));

    // scrolled to the start, it shows its first lines from the top
    QTest::keyClick(edit, Qt::Key_Home, Qt::ControlModifier);
    Settle();
    shown = VisibleLines();
    ASSERT_GE(shown.size(), 3);
    EXPECT_EQ(shown.mid(0, 3), lines.mid(0, 3));
    EXPECT_EQ(lines.front(), "Kurvex help: the workflow and the");
}

TEST_F(HelpPage, EveryLineShowsWholeAtTheStartUpSizeInEveryTheme)
{
    StartWithTheShippedHelp();
    for (const QString &theme : kit::ThemeClassNames()) {
        SCOPED_TRACE(theme.toStdString());
        ASSERT_TRUE(kit::InstallTheme(theme));
        Settle();
        textroom::Walker w;
        w.Walk(Frame()->m_wndHelpEdit);
        w.Report("help page " + theme.toStdString());
        // as the texts test does: with KURVEX_TEXTS_SHOTS set, a picture of the page to look at
        if (const QByteArray dir = qgetenv("KURVEX_TEXTS_SHOTS"); !dir.isEmpty()) {
            QDir().mkpath(QString::fromLocal8Bit(dir));
            Frame()->grab().save(QString::fromLocal8Bit(dir) + QStringLiteral("/help-") + theme +
                                 QStringLiteral(".png"));
        }
    }
    ASSERT_TRUE(kit::InstallTheme(QStringLiteral("CExtPaintManagerOffice2007_R2_LunaBlue")));
}

TEST_F(HelpPage, ItsStartUpExampleIsWhatTheBoxesHoldAtStart)
{
    StartWithTheShippedHelp();
    const QStringList lines = HelpLines();
    const qsizetype at = lines.indexOf(QStringLiteral("The start-up set, a polynomial of"));
    ASSERT_GE(at, 0);
    for (int k = 0; k < 6; ++k) {
        const QString line = lines.value(at + 2 + k);
        const QString label = QStringLiteral("f%1(x) : ").arg(k);
        ASSERT_TRUE(line.trimmed().startsWith(label)) << line.toStdString();
        EXPECT_EQ(line.trimmed().mid(label.size()), Frame()->m_wndBasisPage->m_editFormula[k]->text());
    }
}

TEST_F(HelpPage, MenuCommandsItNamesAreTheProgramsOwn)
{
    StartWithTheShippedHelp();
    ExpectMenuPathsExist(QString::fromLatin1(ReadAll(QStringLiteral(KURVEX_HELP_BUILT))), 12, "the help");
}

TEST_F(HelpPage, MenuCommandsTheReadmeNamesAreTheProgramsOwn)
{
    ASSERT_TRUE(Start());
    const QString readme = QString::fromUtf8(ReadAll(QStringLiteral(KURVEX_README)));
    ASSERT_TRUE(readme.contains(QStringLiteral("## Using Kurvex")));
    ExpectMenuPathsExist(readme, 10, "the README");
}

TEST_F(HelpPage, PagesButtonsAndBoxesItNamesAreThere)
{
    StartWithTheShippedHelp();
    const QString prose = Prose(QString::fromLatin1(ReadAll(QStringLiteral(KURVEX_HELP_BUILT))));
    QStringList tabs;
    for (kit::TabPageContainerFlat *bar :
         {static_cast<kit::TabPageContainerFlat *>(Frame()->m_wndListTabs),
          static_cast<kit::TabPageContainerFlat *>(Frame()->m_wndEditorTabs)})
        for (int i = 0; i < bar->PageCount(); ++i)
            tabs << bar->PageTitle(i);
    for (const char *page : {"Points", "BasisFunction", "Data", "SVDFIT Model", "Info."}) {
        EXPECT_TRUE(prose.contains(QStringLiteral("\"%1\"").arg(QLatin1String(page)))) << page;
        EXPECT_TRUE(tabs.contains(QLatin1String(page))) << page;
    }
    QStringList buttons, labels;
    for (QAbstractButton *b : Frame()->findChildren<QAbstractButton *>())
        buttons << b->text();
    for (QLabel *l : Frame()->findChildren<QLabel *>())
        labels << l->text();
    for (const char *button : {"Update", "Exec", "X log", "Y log", "y = A0*f0 + A1*f1 + ... + A5*f5"}) {
        EXPECT_TRUE(prose.contains(QLatin1String(button))) << button;
        EXPECT_TRUE(buttons.contains(QLatin1String(button))) << button;
    }
    for (const char *label : {"X min", "X max", "Y min", "Y max", "f0(x) :", "f5(x) :"}) {
        EXPECT_TRUE(prose.contains(QLatin1String(label))) << label;
        EXPECT_TRUE(labels.contains(QLatin1String(label))) << label;
    }
    // "Data N, the number of curve points (2 to 100)" and the degree "n (0 to 20)"
    EXPECT_TRUE(labels.contains(QStringLiteral("Data N (2 ... 100)")));
    auto *degree = Frame()->m_wndBasisPage->findChild<QComboBox *>(QStringLiteral("Degree"));
    ASSERT_NE(degree, nullptr);
    EXPECT_EQ(degree->count(), 21);
    EXPECT_EQ(degree->itemText(20), " n = 20");
}

} // namespace
