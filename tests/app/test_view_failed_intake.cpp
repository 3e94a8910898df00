// A file that is no picture, opened with File > Open or dropped on the window while the user
// works on a straightened picture: the message, and then the program as it was, down to the
// pixels on screen. With no picture on show the view says there is none (and a bad file on the
// command line ends the program: test_startup.cpp).
#include "test_pictures.h"
#include "test_view_in_frame.h"

#include "fit/DialogPageBasisFunction.h"
#include "support/DialogScript.h"
#include "support/DibCompare.h"
#include "support/Wait.h"
#include "view/DialogPageGridPoints.h"

#include <QBuffer>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QUrl>

#include <algorithm>
#include <iterator>
#include <tuple>
#include <vector>

namespace {

using V = CKurvexView;
using dibtest::SameBits;
using viewtest::Chart;

// Everything a failed intake must leave as it was.
struct Snapshot
{
    // The view's pixels as Render() returns them; ExpectSame compares them with QImage equality,
    // so a single changed pixel fails the check.
    QImage screen;
    QString caption, docTitle;
    CDibImage source, process;
    // Addresses of the pixel memory, kept next to the clones above: equal addresses show the same
    // buffers are still held, while the clones show their contents are unchanged.
    const uint8_t *sourceBits = nullptr, *processBits = nullptr, *bufferBits = nullptr;
    // Size and depth of the painter's buffer, taken with its address, so that a buffer rebuilt at
    // another size or depth is caught.
    QSize bufferSize;
    int bufferBpp = 0;
    CCalibration calib;
    PickedPoints points;
    Point selected;
    GraphData graph;
    int zoom = 0, magX = 0, magY = 0, mode = 0, pointMode = 0, transformType = 0;
    bool grid = false;
    Point scroll;
    Size total;
    // Row count of the points page in the frame, which lists the picked points.
    int pointRows = 0;
    // id, enabled, checked of every command
    std::vector<std::tuple<int, bool, bool>> commands;
};

// The two ways a file reaches the view; Bring drives each, and both tests run both.
enum class Intake { Open, Drop };

// One file that must fail; what labels it in SCOPED_TRACE.
struct BadFile
{
    const char *what;
    QString path;
};

// Fixture on a view inside the program's frame; the helpers below act through the frame's menus
// and its command table, as a user would.
class FailedIntake : public ViewInFrameTest
{
  protected:
    // A command as its menu item runs it: the item must be enabled.
    void Menu(int id)
    {
        // Refreshes the enabled and checked states first, so that the enabled check reads the
        // state a user would see and a disabled command cannot run.
        Commands()->RunUpdatePass();
        QAction *item = Commands()->Action(id);
        ASSERT_NE(item, nullptr);
        ASSERT_TRUE(item->isEnabled()) << id;
        item->trigger();
    }

    // "Open..." of the File menu.
    QAction *FileOpenItem() const
    {
        // Takes the first menu of the bar as File and matches its items by the command id stored
        // in their data; returns nullptr when no item carries ID_FILE_OPEN.
        QMenu *file = Frame()->m_wndMenuBar->actions().at(0)->menu();
        for (QAction *a : file->actions())
            if (a->data().toInt() == ID_FILE_OPEN)
                return a;
        return nullptr;
    }

    // The file through the intake; the file dialog (for an open) is answered with it, and
    // the message box must read text.
    void Bring(Intake intake, const QString &path, const QString &text)
    {
        // Answers the dialogs that the intake raises; each expectation added below is one dialog
        // the run must meet.
        DialogScript script;
        if (intake == Intake::Open) {
            script.ExpectFile(kit::FileDialogKind::Open, path);
            // An empty text means that no message box is expected, as for a picture that loads.
            if (!text.isEmpty())
                script.ExpectBox(text);
            // Goes through the menu item rather than the command table, so the item itself must be
            // present and enabled.
            QAction *open = FileOpenItem();
            ASSERT_NE(open, nullptr);
            Commands()->RunUpdatePass();
            ASSERT_TRUE(open->isEnabled());
            open->trigger();
        } else {
            if (!text.isEmpty())
                script.ExpectBox(text);
            // Both events carry one mime object holding the file's URL, the way a drop of a local
            // file arrives.
            QMimeData mime;
            mime.setUrls({QUrl::fromLocalFile(path)});
            QDragEnterEvent enter(QPoint(30, 30), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(Port(), &enter);
            // The view must accept the drag of a local file, or the drop that follows would test
            // nothing.
            ASSERT_TRUE(enter.isAccepted());
            QDropEvent drop(QPointF(30, 30), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(Port(), &drop);
        }
        // Every expected dialog must have been met, whichever intake ran.
        EXPECT_TRUE(script.Done());
        // Any message box that showed must be a plain OK box captioned with the program's name.
        for (const kit::DialogCall &c : script.Seen())
            if (c.kind == kit::DialogKind::MessageBox) {
                EXPECT_EQ(c.messageBox.type, unsigned(kit::MB_OK));
                EXPECT_EQ(c.messageBox.caption, QStringLiteral("Kurvex"));
            }
    }

    // Files named as pictures that hold none, and names of no file at all.
    std::vector<BadFile> BadFiles()
    {
        // A real PNG encoded into memory, so that its first half is a file that starts as a
        // picture and breaks off.
        QByteArray png;
        QBuffer buffer(&png);
        EXPECT_TRUE(buffer.open(QIODevice::WriteOnly));
        EXPECT_TRUE(Chart(240, 180).save(&buffer, "png"));
        WriteFile(Folder("notes.png"), "this is text, not a picture\r\n");
        WriteFile(Folder("cut.png"), png.left(png.size() / 2));
        WriteFile(Folder("empty.png"), QByteArray());
        // A folder carrying a picture's name, made in the fixture's folder m_dir.
        EXPECT_TRUE(QDir(m_dir.path()).mkdir("folder.png"));
        // missing.png is never written, so it names no file at all.
        return {{"text renamed .png", Folder("notes.png")},
                {"PNG cut in half", Folder("cut.png")},
                {"empty file", Folder("empty.png")},
                {"folder", Folder("folder.png")},
                {"missing file", Folder("missing.png")}};
    }

    // Records all of Snapshot from the view, the frame and the command table; run before and after
    // each intake and compared by ExpectSame.
    Snapshot Take()
    {
        // The update pass comes first, so that the recorded enabled and checked states are
        // current.
        Commands()->RunUpdatePass();
        Snapshot s;
        V *v = View();
        s.screen = Render();
        s.caption = Frame()->windowTitle();
        s.docTitle = m_app->GetDocument()->GetTitle();
        s.source = v->m_imgSource.Clone();
        s.process = v->m_imgProcess.Clone();
        s.sourceBits = v->m_imgSource.GetBits();
        s.processBits = v->m_imgProcess.GetBits();
        const CDibImage &buffer = v->PicturePainter().Buffer();
        s.bufferBits = buffer.GetBits();
        s.bufferSize = QSize(buffer.GetWidth(), buffer.GetHeight());
        s.bufferBpp = buffer.GetBPP();
        s.calib = v->m_calib;
        s.points = v->m_points;
        s.selected = v->m_ptSelected;
        s.graph = v->m_graph;
        s.zoom = v->m_nZoomIndex;
        s.magX = v->m_nMagX;
        s.magY = v->m_nMagY;
        s.mode = v->m_nDisplayMode;
        s.pointMode = v->m_nPointMode;
        s.transformType = v->m_nTransformType;
        s.grid = v->m_bGrid;
        s.scroll = v->GetScrollPosition();
        s.total = v->GetTotalSize();
        s.pointRows = Frame()->GetPointsPage()->GetRowCount();
        // Commands without an action are skipped; the list keeps the table's order, so equal lists
        // mean the same commands in the same states.
        for (int id : Commands()->CommandIds())
            if (QAction *a = Commands()->Action(id))
                s.commands.emplace_back(id, a->isEnabled(), a->isChecked());
        return s;
    }

    // Reports each field that differs on its own failing line; nothing stops at the first
    // difference.
    static void ExpectSame(const Snapshot &now, const Snapshot &was)
    {
        EXPECT_TRUE(now.screen == was.screen) << "the view shows what it showed";
        EXPECT_EQ(now.caption, was.caption);
        EXPECT_EQ(now.docTitle, was.docTitle);
        // The very pictures, not copies of them.
        EXPECT_EQ(now.sourceBits, was.sourceBits);
        EXPECT_EQ(now.processBits, was.processBits);
        EXPECT_TRUE(SameBits(now.source, was.source));
        EXPECT_TRUE(SameBits(now.process, was.process));
        EXPECT_EQ(now.bufferBits, was.bufferBits);
        EXPECT_EQ(now.bufferSize, was.bufferSize);
        EXPECT_EQ(now.bufferBpp, was.bufferBpp);
        // The calibration's three arrays of four points are checked point by point, with i tagging
        // a failure.
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(now.calib.m_ptCorner[i], was.calib.m_ptCorner[i]) << i;
            EXPECT_EQ(now.calib.m_ptAffine[i], was.calib.m_ptAffine[i]) << i;
            EXPECT_EQ(now.calib.m_ptScaleMarker[i], was.calib.m_ptScaleMarker[i]) << i;
        }
        EXPECT_EQ(now.calib.Box(), was.calib.Box());
        // Whole arrays are compared, unused slots included, so that a point cleared or moved
        // anywhere counts.
        EXPECT_TRUE(std::equal(std::begin(now.points.ptRaw), std::end(now.points.ptRaw),
                               std::begin(was.points.ptRaw)));
        EXPECT_EQ(now.points.nFitCount, was.points.nFitCount);
        EXPECT_EQ(now.selected, was.selected);
        EXPECT_EQ(now.graph.nGraphCount, was.graph.nGraphCount);
        EXPECT_EQ(now.graph.rcGraph, was.graph.rcGraph);
        EXPECT_TRUE(std::equal(std::begin(now.graph.nPixelX), std::end(now.graph.nPixelX),
                               std::begin(was.graph.nPixelX)));
        EXPECT_TRUE(std::equal(std::begin(now.graph.nPixelY), std::end(now.graph.nPixelY),
                               std::begin(was.graph.nPixelY)));
        EXPECT_EQ(now.zoom, was.zoom);
        EXPECT_EQ(now.magX, was.magX);
        EXPECT_EQ(now.magY, was.magY);
        EXPECT_EQ(now.mode, was.mode);
        EXPECT_EQ(now.pointMode, was.pointMode);
        EXPECT_EQ(now.transformType, was.transformType);
        EXPECT_EQ(now.grid, was.grid);
        EXPECT_EQ(now.scroll, was.scroll);
        EXPECT_EQ(now.total, was.total);
        EXPECT_EQ(now.pointRows, was.pointRows);
        // Tuples compare in order: id, then enabled, then checked.
        EXPECT_EQ(now.commands, was.commands);
    }
};

} // namespace

// The user's session below is built through the menus, the mouse and the basis page, so that every
// field of Snapshot holds something a reset would change.
TEST_F(FailedIntake, APictureOnShowStaysAsTheUserLeftIt)
{
    // The user's session: a chart opened, straightened, turned black and white, calibrated,
    // points picked with the mouse, fitted, and looked at closely.
    ASSERT_TRUE(Chart(240, 180).save(Folder("chart.png")));
    // An empty text: the chart must open without any message.
    Bring(Intake::Open, Folder("chart.png"), QString());
    ASSERT_TRUE(View()->IsImageLoaded());
    // The order a user follows: choose the four-point transform, run it, then convert to black and
    // white; each Menu call asserts that its item is enabled.
    Menu(ID_TRANSFORM_TYPE_4POINT);
    Menu(ID_TRANSFORM);
    Menu(ID_CONVERT_BW);
    ASSERT_EQ(View()->m_nDisplayMode, V::DISPLAY_PROCESSING);
    // After the conversion the processing picture has pixel memory apart from the source, so the
    // two addresses in the snapshot differ.
    ASSERT_NE(View()->m_imgProcess.GetBits(), View()->m_imgSource.GetBits());
    PlaceScaleMarkers(Point(20, 90), Point(220, 90), Point(120, 160), Point(120, 20));
    // Axis values for the scale markers placed above: x from 0 to 4, y from 0 to 14.
    Frame()->GetPointsPage()->SetAxisTexts("0", "4", "0", "14");
    // Four left clicks on the viewport, each picking one point; the points page must then hold
    // four rows.
    for (const QPoint &p : {QPoint(40, 150), QPoint(100, 120), QPoint(160, 95), QPoint(200, 60)})
        QTest::mouseClick(Port(), Qt::LeftButton, Qt::NoModifier, p);
    ASSERT_EQ(Frame()->GetPointsPage()->GetRowCount(), 4);
    // Degree index 1 and a data count of 5 on the basis page; the exec button is pressed only once
    // the page shows, and the fit must raise no message.
    CDialogPageBasisFunction *basis = Frame()->m_wndBasisPage;
    basis->m_comboDegree->setCurrentIndex(1);
    basis->m_editDataN->clear();
    QTest::keyClicks(basis->m_editDataN, QStringLiteral("5"));
    Frame()->SelectListPage(IViewFrame::LIST_BASIS);
    KX_WAIT_TRUE(basis->m_btnExec->isVisible());
    QTest::mouseClick(basis->m_btnExec, Qt::LeftButton);
    ASSERT_TRUE(m_boxes->calls.empty());
    // Five graph points, the count typed into m_editDataN.
    ASSERT_EQ(View()->m_graph.nGraphCount, 5);
    Menu(ID_SHOW_PROCESSING_IMAGE);
    // A zoom of 400 % and a scroll away from the origin, so that a reset of either would show in
    // the snapshot.
    Menu(ID_ZOOM_400);
    View()->ScrollToPosition(Point(150, 110));
    ASSERT_NE(View()->GetScrollPosition(), Point(0, 0));
    const Snapshot before = Take();
    // The frame's caption names the opened file.
    ASSERT_EQ(before.caption, QStringLiteral("chart.png - Kurvex"));

    const std::vector<BadFile> files = BadFiles();
    // Ten intakes: each of the five bad files is opened and then dropped, all in the same session.
    for (const Intake intake : {Intake::Open, Intake::Drop})
        for (const BadFile &bad : files) {
            SCOPED_TRACE(std::string(bad.what) + (intake == Intake::Open ? ", opened" : ", dropped"));
            // Every kind of failure gives the same message text.
            Bring(intake, bad.path, QStringLiteral("Load image failed:\n80004005"));
            // No wait cursor is left set after the failure.
            EXPECT_EQ(QApplication::overrideCursor(), nullptr);
            // Each intake is compared with the snapshot from before the first one, so that changes
            // cannot add up unseen over the failures.
            ExpectSame(Take(), before);
        }

    // A picture still comes in, and replaces the one on show as every intake does.
    QImage other(50, 40, QImage::Format_RGB32);
    other.fill(Qt::darkGreen);
    ASSERT_TRUE(other.save(Folder("other.bmp")));
    // A good file dropped after the failures loads with no message.
    Bring(Intake::Drop, Folder("other.bmp"), QString());
    EXPECT_EQ(View()->PictureSize(), Size(50, 40));
    EXPECT_EQ(Frame()->windowTitle(), QStringLiteral("other.bmp - Kurvex"));
    // The new picture resets the zoom and clears the fitted graph.
    EXPECT_EQ(View()->m_nZoomIndex, V::ZOOM_100);
    EXPECT_EQ(View()->m_graph.nGraphCount, 0);
}

// Starts from the program as it opens, with no picture, and runs the same ten failed intakes.
TEST_F(FailedIntake, WithNoPictureOnShowTheViewSaysThereIsNone)
{
    // The program starts with no picture and the caption of an untitled document.
    ASSERT_EQ(Frame()->windowTitle(), QStringLiteral("Untitled - Kurvex"));
    Commands()->RunUpdatePass();
    // The screen with nothing on show, compared with the screen after each failure.
    const QImage empty = Take().screen;
    const std::vector<BadFile> files = BadFiles();
    for (const Intake intake : {Intake::Open, Intake::Drop})
        for (const BadFile &bad : files) {
            SCOPED_TRACE(std::string(bad.what) + (intake == Intake::Open ? ", opened" : ", dropped"));
            Bring(intake, bad.path, QStringLiteral("Load image failed:\n80004005"));
            const Snapshot after = Take();
            // After a failed intake with nothing on show, the caption reads with a lower-case name
            // and the document title is empty.
            EXPECT_EQ(after.caption, QStringLiteral("untitled - Kurvex"));
            EXPECT_EQ(after.docTitle, QString());
            EXPECT_FALSE(View()->IsImageLoaded());
            EXPECT_TRUE(View()->m_imgProcess.IsNull());
            EXPECT_EQ(after.total, Size(0, 0));
            EXPECT_EQ(after.zoom, V::ZOOM_100);
            EXPECT_EQ(after.mode, V::DISPLAY_SOURCE);
            // Commands that need a picture stay disabled; opening stays enabled, so the user can
            // try again.
            for (int id : {ID_FILE_SAVE, ID_ZOOM_200, ID_TRANSFORM, ID_CONVERT_BW, ID_SHOW_PROCESSING_IMAGE})
                EXPECT_FALSE(Commands()->IsCommandEnabled(id)) << id;
            EXPECT_TRUE(Commands()->IsCommandEnabled(ID_FILE_OPEN));
            EXPECT_TRUE(after.screen == empty);
        }
}
