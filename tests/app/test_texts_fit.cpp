// Every text of the program shows whole in the window at its default size of 800 x 640, in
// every theme, whether the theme was named in the settings file or chosen later: the pages of
// both bars with their longest texts, the grids full of rows, the tab strips, the bars'
// captions, the status panes with every prompt, the menu bar and the about box.
// With KURVEX_TEXTS_SHOTS set to a folder, each page is saved there as a picture to look at.
#include "test_shell_fixture.h"

#include "app/AboutDlg.h"
#include "core/pictures/PixelInfo.h"
#include "kit/FlatEdit.h"
#include "support/DialogScript.h"
#include "support/TextRoom.h"
#include "support/Wait.h"

#include <QComboBox>
#include <QDir>
#include <QTimer>

namespace {

// Axis values as the points file gives them back ("%f"), from the sizes a graph's axes
// usually have to the widest of five digits before the point.
const QStringList kAxisTexts = {"-4.000000", "-0.187500", "1000.000000", "-9999.999999", "99999.999999"};

class TextsFit : public ShellTest
{
  protected:
    textroom::Walker MakeWalker() const
    {
        textroom::Walker w;
        for (const char *edit : {"XMinEdit", "XMaxEdit", "YMinEdit", "YMaxEdit"})
            w.longest[QLatin1String(edit)] = kAxisTexts;
        w.longest[QStringLiteral("DataN")] = {QStringLiteral("100")};
        // the pixel under the cursor of a large picture, and the brightest colour
        w.longest[QString::number(ID_INDICATOR_POSITION)] = {
            QString::fromStdString(PixelPositionText(99999, 99999))};
        w.longest[QString::number(ID_INDICATOR_COLOR)] = {QString::fromStdString(PixelColorText(0xFFFFFF))};
        // the message pane shows the prompt of every command the mouse can point at
        QStringList prompts{Frame()->m_wndStatusBar->IdleText()};
        for (int id : Commands()->CommandIds())
            if (const kit::CommandInfo *info = Commands()->Info(id))
                prompts << info->prompt;
        w.longest[QString::number(kit::ID_SEPARATOR)] = prompts;
        return w;
    }

    // Rows as a session with a large picture gives them: 100 points, their calibrated values
    // and pixel places; the fit's graph points.
    void FillGrids()
    {
        CDialogPageGridPoints *points = Frame()->m_wndPointsPage;
        CDialogPageGridData *data = Frame()->m_wndDataPage;
        points->ClearRows();
        data->ClearRows();
        for (int i = 0; i < 100; ++i) {
            points->AddPointRow({QString::number(i), QStringLiteral("-0.187500"),
                                 i % 2 ? QStringLiteral("-4.000000") : QStringLiteral("?"),
                                 QString::number(4000 + i), QString::number(3000 + i)});
            data->AddDataRow(
                {QString::number(i), QStringLiteral("-0.187500"), QStringLiteral("-1234.567890")});
        }
    }

    static void Settle()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }

    void Shot(const QString &name) const
    {
        const QByteArray dir = qgetenv("KURVEX_TEXTS_SHOTS");
        if (dir.isEmpty())
            return;
        QDir().mkpath(QString::fromLocal8Bit(dir));
        Frame()->grab().save(QString::fromLocal8Bit(dir) + QLatin1Char('/') + name + QStringLiteral(".png"));
    }

    // Walks every page of both bars, the bars themselves, the status bar and the menu bar.
    void CheckFrame(const std::string &context)
    {
        CMainFrame *f = Frame();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(f));
        EXPECT_EQ(f->size(), QSize(800, 640)) << context;
        textroom::Walker w = MakeWalker();
        for (kit::TabPageContainerFlat *tabs :
             {static_cast<kit::TabPageContainerFlat *>(f->m_wndListTabs),
              static_cast<kit::TabPageContainerFlat *>(f->m_wndEditorTabs)}) {
            const int selected = tabs->PageSelectionGet();
            for (int page = 0; page < tabs->PageCount(); ++page) {
                tabs->PageSelectionSet(page);
                Settle();
                w.Walk(tabs->PageGet(page));
                Shot(QString::fromStdString(context) + QLatin1Char('-') + tabs->PageTitle(page));
            }
            tabs->PageSelectionSet(selected);
            Settle();
            w.Check(tabs);
        }
        for (QWidget *bar :
             {static_cast<QWidget *>(f->m_wndListBar), static_cast<QWidget *>(f->m_wndEditorBar),
              static_cast<QWidget *>(f->m_wndStatusBar), static_cast<QWidget *>(f->m_wndMenuBar)})
            w.Check(bar);
        w.Report(context);
    }
};

std::string ShortName(const QString &theme)
{
    return theme.mid(int(qstrlen("CExtPaintManager"))).toStdString();
}

} // namespace

TEST_F(TextsFit, EveryTextShowsWholeInEveryThemeNamedInTheSettingsFile)
{
    const QStringList themes = kit::ThemeClassNames();
    for (int slot = 0; slot < int(themes.size()); ++slot) {
        SCOPED_TRACE(themes[slot].toStdString());
        WriteFile(Folder("Kurvex.ini"), QStringLiteral("[UI_THEME]\r\nINITIAL_THEME=%1\r\nTHEME%1=%2\r\n")
                                            .arg(slot)
                                            .arg(themes[slot])
                                            .toLatin1());
        ASSERT_TRUE(Start());
        ASSERT_EQ(kit::CurrentThemeName(), themes[slot]);
        FillGrids();
        CheckFrame("start " + ShortName(themes[slot]));
        m_app.reset();
    }
    ASSERT_TRUE(kit::InstallTheme(QStringLiteral("CExtPaintManagerOffice2007_R2_LunaBlue")));
}

TEST_F(TextsFit, EveryTextStaysWholeWhenTheThemeIsChosenLater)
{
    ASSERT_TRUE(Start());
    FillGrids();
    CheckFrame("start-up theme");
    for (const QString &theme : kit::ThemeClassNames()) {
        SCOPED_TRACE(theme.toStdString());
        ASSERT_TRUE(kit::InstallTheme(theme));
        CheckFrame("chosen " + ShortName(theme));
    }
    ASSERT_TRUE(kit::InstallTheme(QStringLiteral("CExtPaintManagerOffice2007_R2_LunaBlue")));
}

// The axis values of a points file, put into the edits as they stand in the file.
TEST_F(TextsFit, AxisValuesReadFromAPointsFileShowWhole)
{
    ASSERT_TRUE(Start());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Frame()));
    CKurvexView *view = Frame()->GetActiveView();
    CDibImage img;
    ASSERT_TRUE(img.Create(640, 480, 24));
    CDibImage copy = img.Clone();
    view->TakePictures(std::move(img), std::move(copy));
    ASSERT_TRUE(Commands()->ExecuteCommand(ID_SHOW_PROCESSING_IMAGE));
    const QString path = Folder("axes.csv");
    WriteFile(path, "[FILE_TYPE],RAW_POINTS_DATA\r\n"
                    "[IMAGESIZE_W_H],640,480\r\n"
                    "[TRANSFORM_TYPE],0\r\n"
                    "[TRANSFORM_AFFINE_Y_ORG_X_CENTER],80,60,80,420,560,420,320,240\r\n"
                    "[TRANSFORM_4POINT_MAPPING_LT_RT_RB_LB],80,60,560,60,560,420,80,420\r\n"
                    "[SCALE_XMIN_XMAX_YMIN_YMAX],-4.000000,-0.187500,-9999.999999,99999.999999\r\n"
                    "[SCALE_XLOG_YLOG],0,0\r\n"
                    "[POSITION_XMIN_XMAX_YMIN_YMAX],160,480,360,120\r\n"
                    "No,X,Y,H,V\r\n"
                    "0,-1.000000,50.000000,320,240\r\n"
                    "[END]\r\n");
    DialogScript script;
    script.ExpectFile(kit::FileDialogKind::Open, path);
    ASSERT_TRUE(Commands()->ExecuteCommand(ID_OPEN_POINTS_DATA));
    EXPECT_TRUE(script.Done());
    CDialogPageGridPoints *page = Frame()->m_wndPointsPage;
    ASSERT_EQ(page->m_editYMax->text(), "99999.999999");
    Frame()->m_wndListTabs->PageSelectionSet(0);
    Settle();
    textroom::Walker w;
    w.Walk(page);
    w.Report("points file");
    Shot("points-file");
}

TEST_F(TextsFit, AboutBoxShowsItsTextsWholeInEveryTheme)
{
    ASSERT_TRUE(Start());
    for (const QString &theme : kit::ThemeClassNames()) {
        SCOPED_TRACE(theme.toStdString());
        ASSERT_TRUE(kit::InstallTheme(theme));
        DialogScript script;
        script.ExpectModal("CAboutDlg", kit::DialogReply::Run());
        bool seen = false;
        QTimer::singleShot(0, [&] {
            if (auto *about = qobject_cast<CAboutDlg *>(QApplication::activeModalWidget())) {
                seen = true;
                textroom::Walker w;
                w.Walk(about);
                w.Report("about box " + ShortName(theme));
                QTest::mouseClick(about->m_btnOk, Qt::LeftButton);
            }
        });
        EXPECT_TRUE(Commands()->ExecuteCommand(ID_APP_ABOUT));
        EXPECT_TRUE(seen);
    }
    ASSERT_TRUE(kit::InstallTheme(QStringLiteral("CExtPaintManagerOffice2007_R2_LunaBlue")));
}
