// The fit as a user runs it in the program: points on a picture, "Exec" on the
// "BasisFunction" page, then the report, the "Data" page, the graph on screen, the two
// exports, the formula check and printing. Numbers in every text are the C library's, also
// when the process runs under a decimal-comma locale (the second run of this program).
#include "test_shell_fixture.h"

#include "core/fit/FitRun.h"
#include "core/formula/Formula.h"
#include "fit/DialogPageBasisFunction.h"
#include "fit/DialogPageGridData.h"
#include "platform/EscPoll.h"
#include "platform/PictureBudget.h"
#include "support/DialogScript.h"
#include "support/Wait.h"
#include "view/DialogPageGridPoints.h"

#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QToolBar>
#include <QToolButton>

#include <climits>
#include <clocale>
#include <cstdlib>
#include <functional>

namespace {

using V = CKurvexView;

constexpr QRgb kBlack = 0xFF000000, kMinor = 0xFF969696, kRed = 0xFFFF0000, kWhite = 0xFFFFFFFF;

// y = 1 + 2x on a 240 x 180 picture. The X markers stand on columns 20 and 220 for 0 .. 4,
// the Y markers on rows 160 and 20 for 0 .. 14: X = (px - 20) / 50, Y = (160 - py) / 10.
// The graph frame is the box (20, 20) - (220, 160).
const Point kPoints[4] = {{20, 150}, {70, 130}, {120, 110}, {170, 90}};
const int kSlots[4] = {0, 3, 7, 9};

const char *const kReport = "\r\nBasis Function :  y = A0 + A1*x + A2*(x**2) + ... + An*(x**n)\r\n\r\n"
                            "        n = 1  \r\n\r\n"
                            "        A0  = 1.000000E+000 \r\n"
                            "        A1  = 2.000000E+000 \r\n";

const char *const kCsv = "\r\nBasis Function :\r\n  y =, A0 + A1*x + A2*(x**2) + ... + An*(x**n)\r\n\r\n"
                         "        n =, 1  \r\n\r\n"
                         "        A0  =, 1.000000E+000 \r\n"
                         "        A1  =, 2.000000E+000 \r\n"
                         "\r\n"
                         "No,x,y\r\n"
                         "0,0.000000,1.000000\r\n"
                         "1,1.000000,3.000000\r\n"
                         "2,2.000000,5.000000\r\n"
                         "3,3.000000,7.000000\r\n"
                         "4,4.000000,9.000000\r\n";

QRgb Px(const QImage &img, int x, int y)
{
    return img.pixel(x, y) | 0xFF000000u;
}

int Count(const QImage &img, const QRect &r, QRgb colour)
{
    int n = 0;
    const QRect c = r.intersected(img.rect());
    for (int y = c.top(); y <= c.bottom(); ++y)
        for (int x = c.left(); x <= c.right(); ++x)
            n += Px(img, x, y) == (colour | 0xFF000000u) ? 1 : 0;
    return n;
}

QByteArray ReadAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The frame, grid and curve of the fitted line as painted at 100 % with the frame at
// (20, 20) - (220, 160): ten vertical lines 20 apart, ten horizontal ones 14 apart, the
// curve from (20, 150) to (220, 70).
void ExpectFittedGraph(const QImage &img, QRgb ground)
{
    EXPECT_EQ(Px(img, 130, 20), kBlack);                    // top edge
    EXPECT_EQ(Px(img, 220, 100), kBlack);                   // right edge
    EXPECT_EQ(Px(img, 130, 160), kBlack);                   // bottom edge
    EXPECT_EQ(Px(img, 40, 30), kMinor);                     // a vertical grid line
    EXPECT_EQ(Px(img, 110, 34), kMinor);                    // a horizontal one
    EXPECT_EQ(Px(img, 110, 40), ground);                    // between them
    EXPECT_EQ(Px(img, 120, 110), kBlack);                   // the curve at x = 2
    EXPECT_GT(Count(img, QRect(165, 89, 1, 7), kBlack), 0); // near y = 92
    EXPECT_EQ(Count(img, QRect(165, 40, 1, 40), kBlack), 0);
    // The x min label "0.000000" centred under the left edge.
    EXPECT_GT(Count(img, QRect(0, 161, 60, 19), kBlack), 0);
}

class FitEndToEnd : public ShellTest
{
  public:
    void TearDown() override
    {
        std::setlocale(LC_NUMERIC, "C");
        ShellTest::TearDown();
    }

    // The program on a white picture, calibrated as above, points in slots with gaps between
    // them, the polynomial of degree 1 and N = 5.
    void StartOnPicture()
    {
        QImage pic(240, 180, QImage::Format_RGB32);
        pic.fill(Qt::white);
        ASSERT_TRUE(pic.save(Folder("graph.png")));
        ASSERT_TRUE(Start({Folder("graph.png")}));
        if (std::getenv("KURVEX_EXPECT_DECIMAL_COMMA")) {
            // The program set C numbers at start; the fit must not depend on that.
            ASSERT_NE(std::setlocale(LC_NUMERIC, "de_DE.UTF-8"), nullptr) << "scripts/setup generates it";
            ASSERT_STREQ(std::localeconv()->decimal_point, ",");
        }
        V *v = View();
        ASSERT_TRUE(v->IsImageLoaded());
        PlaceScaleMarkers(Point(20, 90), Point(220, 90), Point(120, 160), Point(120, 20));
        Points()->SetAxisTexts("0", "4", "0", "14");
        PickedPoints points;
        for (int i = 0; i < 4; ++i)
            points.ptRaw[kSlots[i]] = kPoints[i];
        v->m_points = points;
        Basis()->m_comboDegree->setCurrentIndex(1);
        TypeInto(Basis()->m_editDataN, "5");
    }

    void TypeInto(QLineEdit *edit, const char *text)
    {
        edit->clear();
        QTest::keyClicks(edit, QString::fromLatin1(text));
    }

    void PressExec()
    {
        Frame()->SelectListPage(IViewFrame::LIST_BASIS);
        KX_WAIT_TRUE(Basis()->m_btnExec->isVisible());
        QTest::mouseClick(Basis()->m_btnExec, Qt::LeftButton);
    }

    // Clicks the "Tools Bar" button of a command.
    void ClickTool(int id)
    {
        Commands()->RunUpdatePass();
        QWidget *button = Frame()->m_wndToolsBar->widgetForAction(Commands()->Action(id));
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->isEnabled());
        QTest::mouseClick(button, Qt::LeftButton);
    }

    using ShellTest::View;
    CDialogPageBasisFunction *Basis() const { return Frame()->m_wndBasisPage; }
    CDialogPageGridData *Data() const { return Frame()->m_wndDataPage; }
    CDialogPageGridPoints *Points() const { return Frame()->m_wndPointsPage; }
    QString Model() const { return Frame()->GetTextPageText(IViewFrame::TEXT_MODEL); }
    QString Info() const { return Frame()->GetTextPageText(IViewFrame::TEXT_INFO); }
    QRgb Ground() const { return View()->palette().color(QPalette::Base).rgb() | 0xFF000000u; }
};

} // namespace

TEST_F(FitEndToEnd, PointsPickedWithTheMouseAreFitted)
{
    StartOnPicture();
    V *v = View();
    for (Point &p : v->m_ptRaw)
        p = Point(-1, -1);
    // Points are picked on the processing picture, in the box, at 100 % without scrolling.
    Commands()->RunUpdatePass();
    ASSERT_TRUE(Commands()->IsCommandEnabled(ID_SHOW_PROCESSING_IMAGE));
    v->OnCmdMsg(ID_SHOW_PROCESSING_IMAGE, nullptr);
    ASSERT_EQ(v->m_nPointMode, V::POINT_MODE_ARRANGE);
    for (const Point &p : kPoints)
        QTest::mouseClick(v->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(p.x, p.y));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(v->m_ptRaw[i], kPoints[i]) << i;
    ASSERT_EQ(Points()->GetRowCount(), 4);

    PressExec();
    EXPECT_TRUE(m_boxes->calls.empty());
    EXPECT_EQ(Model(), kReport);
    EXPECT_EQ(Data()->GetRowCount(), 5);
    EXPECT_EQ(v->m_nDisplayMode, V::DISPLAY_GRAPH);
}

TEST_F(FitEndToEnd, ExecShowsTheReportTheDataPageAndTheGraph)
{
    StartOnPicture();
    Commands()->RunUpdatePass();
    EXPECT_FALSE(Commands()->IsCommandEnabled(ID_EXPORT_GRAPH_DATA));
    EXPECT_FALSE(Commands()->IsCommandEnabled(ID_SAVE_GRAPH_IMAGE));
    EXPECT_TRUE(Commands()->IsCommandEnabled(ID_DEBUG_DUMP));

    PressExec();
    EXPECT_TRUE(m_boxes->calls.empty());
    EXPECT_EQ(Model(), kReport);
    EXPECT_EQ(View()->m_strReport, kReport);

    // The points as the fit took them, numbered without the gaps between the slots.
    CDialogPageGridPoints *points = Points();
    ASSERT_EQ(points->GetRowCount(), 4);
    const char *row2[5] = {"2", "2.000000", "5.000000", "120", "110"};
    for (int c = 0; c < 5; ++c)
        EXPECT_EQ(points->GetCellText(2, c), row2[c]);
    EXPECT_EQ(View()->m_nFitCount, 4);

    // The graph points on the "Data" page, which is in front.
    EXPECT_EQ(Frame()->GetSelectedListPage(), int(IViewFrame::LIST_DATA));
    ASSERT_EQ(Data()->GetRowCount(), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(Data()->GetCellText(i, 0), QString::number(i));
        EXPECT_EQ(Data()->GetCellText(i, 1), QStringLiteral("%1.000000").arg(i));
        EXPECT_EQ(Data()->GetCellText(i, 2), QStringLiteral("%1.000000").arg(1 + 2 * i));
    }

    // Graph mode with the frame on the calibration box.
    EXPECT_EQ(View()->m_nDisplayMode, int(V::DISPLAY_GRAPH));
    EXPECT_EQ(View()->m_graph.rcGraph, Rect(20, 20, 220, 160));
    EXPECT_EQ(View()->m_nGraphPixelX[2], 120);
    EXPECT_EQ(View()->m_nGraphPixelY[2], 110);
    ASSERT_GE(View()->viewport()->width(), 240);
    ASSERT_GE(View()->viewport()->height(), 180);
    const QImage img = Render();
    ExpectFittedGraph(img, Ground());
    EXPECT_EQ(View()->m_graphFrame.rcScreen, Rect(20, 20, 220, 160));
    EXPECT_EQ(Count(img, img.rect(), kRed), 0);

    Commands()->RunUpdatePass();
    EXPECT_TRUE(Commands()->IsCommandEnabled(ID_EXPORT_GRAPH_DATA));
    EXPECT_TRUE(Commands()->IsCommandEnabled(ID_SAVE_GRAPH_IMAGE));
}

TEST_F(FitEndToEnd, GraphDataExportWritesTheReportAndThePointsByteForByte)
{
    StartOnPicture();
    // Graph mode before any fit: the command is there but has nothing to write.
    ASSERT_TRUE(Commands()->ExecuteCommand(ID_SHOW_GRAPH));
    {
        DialogScript none;
        EXPECT_TRUE(Commands()->ExecuteCommand(ID_EXPORT_GRAPH_DATA));
    }

    PressExec();
    const QString path = Folder("graph.csv");
    {
        DialogScript script;
        script.ExpectFile(kit::FileDialogKind::Save, path);
        ClickTool(ID_EXPORT_GRAPH_DATA);
        EXPECT_TRUE(script.Done());
        ASSERT_EQ(script.Seen().size(), 1u);
        EXPECT_EQ(script.Seen()[0].fileDialog.caption, "Export GraphData");
        EXPECT_EQ(script.Seen()[0].fileDialog.filter, "GraphData(csv)|*.csv|GraphData(txt)|*.txt||");
    }
    EXPECT_EQ(ReadAll(path), QByteArray(kCsv));

    // Cancel writes nothing; a folder that is not there ends the command with a message.
    const QString missing = Folder("no/such/folder/graph.csv");
    {
        DialogScript script;
        script.ExpectFile(kit::FileDialogKind::Save, QString());
        script.Expect(kit::DialogKind::FileDialog, kit::DialogReply::Path(missing));
        script.Expect(
            kit::DialogKind::MessageBox, kit::DialogReply::Button(kit::IDOK),
            [&](const kit::DialogCall &c) { return c.messageBox.text.contains(QStringLiteral("graph.csv")); },
            QStringLiteral("the file's message"));
        ClickTool(ID_EXPORT_GRAPH_DATA);
        ClickTool(ID_EXPORT_GRAPH_DATA);
        EXPECT_TRUE(script.Done());
    }
    EXPECT_FALSE(QFileInfo::exists(missing));
    EXPECT_EQ(ReadAll(path), QByteArray(kCsv));
}

// A formula run stopped by Esc stops the fit: nothing stale is fitted, the earlier graph
// stays, and its export still holds its points although the stop emptied the "Data" page.
TEST_F(FitEndToEnd, EscDuringAFormulaFitStopsItAndTheEarlierGraphStillExports)
{
    StartOnPicture();
    PressExec();
    ASSERT_EQ(Model(), kReport);

    QTest::mouseClick(Basis()->m_radioFormula, Qt::LeftButton, {},
                      QPoint(6, Basis()->m_radioFormula->height() / 2));
    ASSERT_TRUE(Basis()->m_radioFormula->isChecked());
    Frame()->SelectListPage(IViewFrame::LIST_BASIS);
    KX_WAIT_TRUE(Basis()->m_btnExec->isVisible());
    // Esc waits in the queue; the formula machine's poll takes it in during the fit.
    SetEscPollInterval(0);
    QCoreApplication::postEvent(View(), new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    QCoreApplication::postEvent(View(), new QKeyEvent(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier));
    QTest::mouseClick(Basis()->m_btnExec, Qt::LeftButton);
    SetEscPollInterval(20);
    ASSERT_EQ(m_boxes->calls.size(), 1u);
    EXPECT_EQ(m_boxes->calls[0].text, QString::fromLatin1(kFormulaAbortedText));
    EXPECT_EQ(Model(), QStringLiteral("<STOP> \r\n") + QString::fromLatin1(kFormulaAbortedText));
    EXPECT_EQ(Info(), "");
    EXPECT_EQ(Data()->GetRowCount(), 0);
    EXPECT_EQ(View()->m_strReport, kReport);
    EXPECT_EQ(View()->m_nGraphCount, 5);
    EXPECT_EQ(View()->m_nDisplayMode, int(V::DISPLAY_GRAPH));
    ExpectFittedGraph(Render(), Ground());

    const QString path = Folder("after-stop.csv");
    {
        DialogScript script;
        script.ExpectFile(kit::FileDialogKind::Save, path);
        ClickTool(ID_EXPORT_GRAPH_DATA);
    }
    EXPECT_EQ(ReadAll(path), QByteArray(kCsv));

    // Without Esc the same formulas fit: a polynomial of degree 5 through the four points.
    m_boxes->calls.clear();
    PressExec();
    EXPECT_TRUE(m_boxes->calls.empty());
    EXPECT_TRUE(Model().startsWith("\r\nBasis Function :  y = A0*f0 + A1*f1 + ... + A5*f5\r\n\r\n"
                                   "        f0 = 1\r\n"))
        << Model().toStdString();
    EXPECT_EQ(Data()->GetRowCount(), 5);
    EXPECT_EQ(Data()->GetCellText(0, 2), "1.000000");
    EXPECT_EQ(Data()->GetCellText(3, 2), "7.000000");
}

// Formulas that compile empty both text pages before the fit; a fit that stops then shows its
// box over the emptied pages and leaves its message on the model page.
TEST_F(FitEndToEnd, AFormulaFitThatStopsShowsItsBoxOverTheEmptiedPages)
{
    StartOnPicture();
    PressExec();
    ASSERT_EQ(Model(), kReport);
    Frame()->SetTextPageText(IViewFrame::TEXT_INFO, "earlier messages");
    Basis()->m_radioFormula->setChecked(true);
    // The first point stands at x = 0, where log(x) has no finite value.
    TypeInto(Basis()->m_editFormula[1], "log(x)");
    QString modelAtBox = "not asked", infoAtBox = "not asked";
    {
        DialogScript script;
        script.Expect(
            kit::DialogKind::MessageBox, kit::DialogReply::Button(kit::IDOK),
            [&](const kit::DialogCall &c) {
                modelAtBox = Model();
                infoAtBox = Info();
                return c.messageBox.text == QString::fromLatin1(kNotFiniteText);
            },
            QStringLiteral("the stop message"));
        PressExec();
        EXPECT_TRUE(script.Done());
    }
    EXPECT_EQ(modelAtBox, "");
    EXPECT_EQ(infoAtBox, "");
    EXPECT_EQ(Model(), QStringLiteral("<STOP> \r\n") + QString::fromLatin1(kNotFiniteText));
    EXPECT_EQ(Info(), "");
    EXPECT_EQ(View()->m_strReport, kReport);
}

TEST_F(FitEndToEnd, StopsShowTheirMessageInTheBoxAndOnTheModelPage)
{
    struct Case
    {
        const char *what;
        std::function<void(FitEndToEnd &)> set;
        QString box, model, info;
    };
    const QString validation = "No Fitting Point        \r\n"
                               "Data N = 2 ... 100        \r\n"
                               "x min < x max        \r\n"
                               "y min < y max        \r\n"
                               "x:Log ,  x min > 0.0        \r\n"
                               "y:Log ,  y min > 0.0        \r\n";
    const Case cases[] = {
        {"every setting out of range",
         [](FitEndToEnd &t) {
             for (Point &p : t.View()->m_ptRaw)
                 p = Point(-1, -1);
             t.TypeInto(t.Basis()->m_editDataN, "1");
             t.Points()->SetAxisTexts("0", "0", "0", "-1");
             t.Points()->SetLogChecks(true, true);
         },
         validation, "<STOP> \r\n" + validation, "unchanged"},
        {"N above 100", [](FitEndToEnd &t) { t.TypeInto(t.Basis()->m_editDataN, "101"); },
         "Data N = 2 ... 100        \r\n", "<STOP> \r\nData N = 2 ... 100        \r\n", "unchanged"},
        {"a formula that does not compile",
         [](FitEndToEnd &t) {
             t.Basis()->m_radioFormula->setChecked(true);
             t.TypeInto(t.Basis()->m_editFormula[1], "x x");
         },
         "\r\nPARSER ERROR", "\r\nPARSER ERROR", "\r\n[syntax error]"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        StartOnPicture();
        PressExec();
        ASSERT_EQ(Model(), kReport);
        Frame()->SetTextPageText(IViewFrame::TEXT_INFO, "unchanged");
        m_boxes->calls.clear();
        c.set(*this);
        PressExec();
        ASSERT_EQ(m_boxes->calls.size(), 1u);
        EXPECT_EQ(m_boxes->calls[0].text, c.box);
        EXPECT_EQ(m_boxes->calls[0].type, unsigned(kit::MB_OK));
        EXPECT_EQ(Model(), c.model);
        EXPECT_TRUE(Info().startsWith(c.info)) << Info().toStdString();
        // The page was emptied; the earlier graph and report stay.
        EXPECT_EQ(Data()->GetRowCount(), 0);
        EXPECT_EQ(View()->m_strReport, kReport);
        EXPECT_EQ(View()->m_nGraphCount, 5);
        m_app.reset();
    }
}

TEST_F(FitEndToEnd, GraphImageIsThePaintedGraphOnWhiteWithoutHandles)
{
    StartOnPicture();
    PressExec();
    SelectGraphFrame();
    const QString png = Folder("graph image.png");
    {
        DialogScript script;
        script.ExpectFile(kit::FileDialogKind::Save, png);
        ClickTool(ID_SAVE_GRAPH_IMAGE);
        ASSERT_EQ(script.Seen().size(), 1u);
        EXPECT_EQ(script.Seen()[0].fileDialog.caption, "Save GraphImage");
        EXPECT_EQ(script.Seen()[0].fileDialog.filter,
                  "Bitmap image|*.bmp|JPEG image|*.jpg|GIF image|*.gif|PNG image|*.png||");
    }
    EXPECT_FALSE(View()->m_graphFrame.bSelected);
    const QImage saved(png);
    ASSERT_EQ(saved.size(), QSize(240, 180));
    ExpectFittedGraph(saved, kWhite);
    EXPECT_EQ(Px(saved, 0, 0), kBlack); // the outline of the picture's area
    EXPECT_EQ(Px(saved, 239, 179), kBlack);
    EXPECT_EQ(Px(saved, 5, 5), kWhite);
    EXPECT_EQ(Count(saved, saved.rect(), kRed), 0);
    // The screen is repainted without the handles too.
    EXPECT_EQ(Count(Render(), QRect(10, 10, 220, 160), kRed), 0);

    // At 200 % the bitmap and everything on it double; File Save in graph mode saves it too.
    View()->OnZoom(ID_ZOOM_200);
    const QString bmp = Folder("graph.bmp");
    {
        DialogScript script;
        script.ExpectFile(kit::FileDialogKind::Save, bmp);
        EXPECT_TRUE(Commands()->ExecuteCommand(ID_FILE_SAVE));
        ASSERT_EQ(script.Seen().size(), 1u);
        EXPECT_EQ(script.Seen()[0].fileDialog.caption, "Save GraphImage");
    }
    const QImage big(bmp);
    ASSERT_EQ(big.size(), QSize(480, 360));
    EXPECT_EQ(Px(big, 260, 40), kBlack);
    EXPECT_EQ(Px(big, 440, 200), kBlack);
    EXPECT_EQ(Px(big, 80, 60), kMinor);

    // No encoder for the name: the general failure; cancel still lets the frame go.
    SelectGraphFrame();
    {
        DialogScript script;
        script.ExpectFile(kit::FileDialogKind::Save, Folder("graph.xyz"));
        script.ExpectBox("Save image failed:\n80004005");
        script.ExpectFile(kit::FileDialogKind::Save, QString());
        ClickTool(ID_SAVE_GRAPH_IMAGE);
        SelectGraphFrame();
        ClickTool(ID_SAVE_GRAPH_IMAGE);
        EXPECT_TRUE(script.Done());
    }
    EXPECT_FALSE(QFileInfo::exists(Folder("graph.xyz")));
    EXPECT_FALSE(View()->m_graphFrame.bSelected);

    // A bitmap larger than a picture may be: the lack of memory, and no file.
    {
        struct Budget
        {
            Budget() { SetPictureMemoryBudget(480 * 360 * 4 - 1); }
            ~Budget() { SetPictureMemoryBudget(0); }
        } budget;
        DialogScript script;
        script.ExpectFile(kit::FileDialogKind::Save, Folder("huge.png"));
        script.ExpectBox("Save image failed:\n8007000e");
        ClickTool(ID_SAVE_GRAPH_IMAGE);
        EXPECT_TRUE(script.Done());
    }
    EXPECT_FALSE(QFileInfo::exists(Folder("huge.png")));
}

TEST_F(FitEndToEnd, DebugDumpShowsTheListingOrTheParserErrors)
{
    StartOnPicture();
    PressExec();
    auto dump = [this] {
        QAction *action = Commands()->Action(ID_DEBUG_DUMP);
        ASSERT_NE(action, nullptr);
        Commands()->RunUpdatePass();
        ASSERT_TRUE(action->isEnabled());
        action->trigger();
    };
    auto lines = [](const QString &text) { return int(text.count(QStringLiteral("\r\n"))); };

    // Another basis: both pages are emptied, the report among them.
    dump();
    EXPECT_EQ(Model(), "");
    EXPECT_EQ(Info(), "");

    Basis()->m_radioFormula->setChecked(true);
    dump();
    EXPECT_EQ(Info(), "PARSER NO-ERROR");
    EXPECT_EQ(Model(), "\r\n" + QString::fromLatin1(FormulaListingText));
    EXPECT_TRUE(Model().startsWith("\r\nLINE  OP_CODE    SUB_CODE   REF\r\n")) << Model().toStdString();
    EXPECT_EQ(lines(Model()), 34); // the empty line, the heading, 32 entries

    TypeInto(Basis()->m_editFormula[1], "x x");
    dump();
    EXPECT_EQ(Model(), "\r\nPARSER ERROR");
    EXPECT_EQ(Info(), "\r\n" + QString::fromLatin1(FormulaErrorText));
    EXPECT_TRUE(Info().startsWith("\r\n[syntax error]")) << Info().toStdString();
    EXPECT_EQ(lines(Info()), 2);

    // Nothing of the view changed, and no box was shown.
    EXPECT_TRUE(m_boxes->calls.empty());
    EXPECT_EQ(View()->m_strReport, kReport);
    EXPECT_EQ(View()->m_nGraphCount, 5);
    EXPECT_EQ(View()->m_nDisplayMode, int(V::DISPLAY_GRAPH));
    EXPECT_EQ(Data()->GetRowCount(), 5);
}

TEST_F(FitEndToEnd, PrintsTheGraphToAPdfAndOnAPage)
{
    StartOnPicture();
    PressExec();
    SelectGraphFrame();

    QPrinter &printer = CKurvexView::SharedPrinter();
    printer.setOutputFormat(QPrinter::PdfFormat);
    const QString pdf = Folder("graph.pdf");
    printer.setOutputFileName(pdf);
    {
        DialogScript script;
        script.ExpectModal("QPrintDialog", kit::DialogReply::Accept());
        EXPECT_TRUE(Commands()->ExecuteCommand(ID_FILE_PRINT));
    }
    printer.setOutputFileName(QString());
    EXPECT_TRUE(ReadAll(pdf).startsWith("%PDF"));
    // The frame laid out on the printer's page: a margin of a sixth of the smaller side,
    // the screen frame's shape (200 x 140).
    const int pw = printer.width(), ph = printer.height();
    const int c = std::min(pw / 6, ph / 6);
    const Rect printed = View()->m_graphFrame.rcScreen;
    EXPECT_EQ(printed.left, c);
    EXPECT_EQ(printed.top, c);
    EXPECT_NEAR(double(printed.Height()) / printed.Width(), 0.7, 0.01);
    EXPECT_TRUE(printed.right <= pw - c && printed.bottom <= ph - c);

    // The same print on a 1200 x 1200 page: the frame at (200, 200) - (1000, 760), the grid,
    // the curve and the handles, no outline of the picture.
    QImage page(1200, 1200, QImage::Format_RGB32);
    page.fill(Qt::white);
    {
        QPainter dc(&page);
        View()->OnPrint(&dc, Rect(0, 0, 1200, 1200));
    }
    EXPECT_EQ(View()->m_graphFrame.rcScreen, Rect(200, 200, 1000, 760));
    EXPECT_EQ(Px(page, 600, 200), kBlack);
    EXPECT_EQ(Px(page, 1000, 500), kBlack);
    EXPECT_EQ(Px(page, 280, 230), kMinor); // x = 280 is the second vertical grid line
    EXPECT_EQ(Px(page, 600, 560), kBlack); // the curve at x = 2: y = 200 + 560 * 9 / 14
    EXPECT_EQ(Px(page, 200, 200), kRed);
    EXPECT_EQ(Px(page, 0, 0), kWhite);
}

// log10(x) on an x axis from 0: the graph point at x = 0 has no place (its y pixel is
// -2147483648). The curve starts at the next point, (70, 110); no line may run to it from
// the top of the picture, on the processing picture, in graph mode, in the image export or
// on the printed page.
TEST_F(FitEndToEnd, AGraphPointWithoutAPlaceBreaksTheCurveEverywhereItIsDrawn)
{
    StartOnPicture();
    V *v = View();
    // Points on y = 5 + 4 log10(x) at x = 1, 2, 3, 4 (pixels rounded).
    const Point picked[4] = {{70, 110}, {120, 98}, {170, 91}, {220, 86}};
    PickedPoints points;
    for (int i = 0; i < 4; ++i)
        points.ptRaw[i] = picked[i];
    v->m_points = points;
    Basis()->m_radioFormula->setChecked(true);
    const char *formulas[6] = {"1", "log10(x)", "0", "0", "0", "0"};
    for (int k = 0; k < 6; ++k)
        TypeInto(Basis()->m_editFormula[k], formulas[k]);
    PressExec();
    ASSERT_TRUE(m_boxes->calls.empty()) << m_boxes->calls[0].text.toStdString();
    ASSERT_EQ(v->m_nGraphCount, 5);
    EXPECT_EQ(v->m_nGraphPixelX[0], 20);
    EXPECT_EQ(v->m_nGraphPixelY[0], INT_MIN);
    EXPECT_EQ(v->m_nGraphPixelX[1], 70);
    EXPECT_NEAR(v->m_nGraphPixelY[1], 110, 1);
    EXPECT_EQ(Data()->GetCellText(0, 2), "-inf");

    // The processing picture: the red curve from (70, 110) on, nothing above its start but
    // the Ymax marker's line on row 20 (the point's cross reaches 12 rows up, to row 98).
    v->OnCmdMsg(ID_SHOW_PROCESSING_IMAGE, nullptr);
    ASSERT_EQ(v->m_nDisplayMode, int(V::DISPLAY_PROCESSING));
    const QImage img = Render();
    EXPECT_EQ(Count(img, QRect(60, 0, 21, 20), kRed), 0);
    EXPECT_EQ(Count(img, QRect(60, 21, 21, 75), kRed), 0);
    EXPECT_EQ(Count(img, QRect(60, 20, 21, 1), kRed), 21);
    EXPECT_GT(Count(img, QRect(90, 95, 20, 20), kRed), 0); // the curve on its way to x = 2
    EXPECT_GT(Count(img, QRect(185, 80, 30, 15), kRed), 0);

    // Graph mode: the black curve from (70, 110) on, nothing above it in the frame.
    v->OnCmdMsg(ID_SHOW_GRAPH, nullptr);
    ASSERT_EQ(v->m_nDisplayMode, int(V::DISPLAY_GRAPH));
    const auto expectBrokenGraph = [](const QImage &g, int scale) {
        // Above the start only the grey grid; the curve itself on its way to x = 2.
        EXPECT_EQ(Count(g, QRect(21 * scale, 21 * scale, 49 * scale, 85 * scale), kBlack), 0);
        EXPECT_GT(Count(g, QRect(90 * scale, 95 * scale, 20 * scale, 20 * scale), kBlack), 0);
    };
    expectBrokenGraph(Render(), 1);
    const QString png = Folder("broken.png");
    {
        DialogScript script;
        script.ExpectFile(kit::FileDialogKind::Save, png);
        ClickTool(ID_SAVE_GRAPH_IMAGE);
        EXPECT_TRUE(script.Done());
    }
    const QImage saved(png);
    ASSERT_EQ(saved.size(), QSize(240, 180));
    expectBrokenGraph(saved, 1);

    // The printed page: the frame (200, 200) - (1000, 760), four times the screen's.
    QImage page(1200, 1200, QImage::Format_RGB32);
    page.fill(Qt::white);
    {
        QPainter dc(&page);
        v->OnPrint(&dc, Rect(0, 0, 1200, 1200));
    }
    ASSERT_EQ(v->m_graphFrame.rcScreen, Rect(200, 200, 1000, 760));
    EXPECT_EQ(Count(page, QRect(202, 202, 196, 340), kBlack), 0);
    EXPECT_GT(Count(page, QRect(400, 520, 200, 100), kBlack), 0);
}
