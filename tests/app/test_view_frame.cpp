// The view inside the running program: the command-line picture, drops on the frame, and the
// view's commands routed by the frame.
#include "test_shell_fixture.h"

#include "kit/FileDialog.h"
#include "platform/ImageConvert.h"
#include "platform/ImageFile.h"

#include <QDropEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QUrl>

namespace {

// Fixture for tests that run the whole shell: it adds a helper that drops files on the view's
// viewport and one that writes small test pictures into the test folder.
class ViewInFrame : public ShellTest
{
  protected:
    // Delivers the drag enter and the drop straight to the viewport, as the view sees them from a
    // real drag.
    void Drop(const QStringList &paths)
    {
        // Both events hold a pointer to this mime data, so it must stay alive until the drop has
        // been sent.
        QMimeData mime;
        QList<QUrl> urls;
        for (const QString &p : paths)
            urls << QUrl::fromLocalFile(p);
        mime.setUrls(urls);
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(View()->viewport(), &enter);
        // ASSERT in a void helper only leaves Drop, so a rejected drag enter sends no drop, yet
        // the calling test keeps running.
        ASSERT_TRUE(enter.isAccepted());
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(View()->viewport(), &drop);
    }

    // A white picture with a black left column and a green top row, at the given depth.
    QString WritePicture(const QString &name, int bpp, QRgb paper = qRgb(255, 255, 255))
    {
        // 60 by 40 picture filled with the paper colour; the loop below blackens column x = 0.
        QImage q(60, 40, QImage::Format_RGB32);
        q.fill(paper);
        for (int y = 0; y < 40; ++y)
            q.setPixel(0, y, qRgb(0, 0, 0));
        const QString path = Folder(name);
        // FromQImage converts to the requested bits per pixel before writing; EXPECT rather than
        // ASSERT still returns the path, so a failed write shows up later as a failed load.
        EXPECT_TRUE(WriteImageFile(FromQImage(q, bpp), path));
        return path;
    }
};

} // namespace

// A path given to Start is opened during start-up: no message box, caption from the file name,
// source kept at 1 bpp.
TEST_F(ViewInFrame, CommandLinePictureIsLoadedBeforeTheInitialUpdate)
{
    const QString path = WritePicture(QStringLiteral("graph.bmp"), 1);
    ASSERT_TRUE(Start({path}));
    EXPECT_TRUE(m_boxes->calls.empty());
    EXPECT_EQ(Frame()->windowTitle(), QStringLiteral("graph.bmp - Kurvex"));
    ASSERT_TRUE(View()->IsImageLoaded());
    EXPECT_EQ(View()->m_imgSource.GetBPP(), 1);
    // The initial update after the intake leaves the intake's zoom and a 32-bit buffer.
    EXPECT_EQ(View()->PicturePainter().Buffer().GetBPP(), 32);
    EXPECT_EQ(View()->m_nZoomIndex, CKurvexView::ZOOM_100);
    // At 100 % the total size is one less than the 60 by 40 picture in each direction.
    EXPECT_EQ(View()->GetTotalSize(), Size(59, 39));
    EXPECT_TRUE(View()->acceptDrops());
    const QImage img = Render();
    // ORing in 0xFF000000 ignores alpha so only the RGB channels are compared; x = 0 lies in the
    // black column and (30, 2) on the white paper.
    EXPECT_EQ(img.pixel(0, 35) | 0xFF000000u, 0xFF000000u);
    EXPECT_EQ(img.pixel(30, 2) | 0xFF000000u, 0xFFFFFFFFu);
    // The last render pixel is not part of the white picture, so it shows the colour around it.
    EXPECT_EQ(img.pixel(img.width() - 1, img.height() - 1) | 0xFF000000u, 0xFFE6F0FFu);
}

TEST_F(ViewInFrame, ZoomAndGridCommandsRunThroughTheFrame)
{
    // Started with no picture: zoom and Save As are disabled while Open is enabled.
    ASSERT_TRUE(Start({}));
    EXPECT_FALSE(Commands()->IsCommandEnabled(ID_ZOOM_400));
    EXPECT_FALSE(Commands()->IsCommandEnabled(ID_FILE_SAVE_AS));
    EXPECT_TRUE(Commands()->IsCommandEnabled(ID_FILE_OPEN));

    // The answerer takes the place of the user in the Open dialog, checks its caption and returns
    // a freshly written 24-bit picture.
    kit::SetFileDialogAnswerer([this](const kit::FileDialogCall &c) {
        EXPECT_EQ(c.caption, QStringLiteral("Open Image File"));
        return WritePicture(QStringLiteral("opened.png"), 24);
    });
    Commands()->ExecuteCommand(ID_FILE_OPEN);
    // Cleared so that later dialogs are not answered by a lambda that captures this fixture.
    kit::SetFileDialogAnswerer({});
    ASSERT_TRUE(View()->IsImageLoaded());
    EXPECT_EQ(Frame()->windowTitle(), QStringLiteral("opened.png - Kurvex"));

    // Enabled and checked states are only refreshed by an update pass, so one runs after the load
    // before they are read.
    Commands()->RunUpdatePass();
    EXPECT_TRUE(Commands()->IsCommandEnabled(ID_ZOOM_400));
    EXPECT_TRUE(Commands()->ExecuteCommand(ID_ZOOM_800));
    EXPECT_EQ(View()->m_nZoomIndex, CKurvexView::ZOOM_800);
    EXPECT_TRUE(Commands()->ExecuteCommand(ID_GRID));
    EXPECT_TRUE(View()->m_bGrid);
    Commands()->RunUpdatePass();
    EXPECT_TRUE(Commands()->Action(ID_ZOOM_800)->isChecked());
    EXPECT_FALSE(Commands()->Action(ID_ZOOM_100)->isChecked());
    EXPECT_TRUE(Commands()->Action(ID_GRID)->isChecked());
    // One step up from 800 % lands on 1600 %.
    EXPECT_TRUE(Commands()->ExecuteCommand(ID_ZOOM_UP));
    EXPECT_EQ(View()->m_nZoomIndex, CKurvexView::ZOOM_1600);

    // With the bars shown at 1600 %, Fill takes the whole client and the bars go away.
    // The bars came at once, and the centre was kept with them in place.
    EXPECT_TRUE(View()->horizontalScrollBar()->isVisible());
    EXPECT_TRUE(View()->verticalScrollBar()->isVisible());
    // (30, 20) is the middle of the 60 by 40 picture, kept through the zoom steps.
    EXPECT_EQ(View()->GetCenterImagePoint(), Point(30, 20));
    EXPECT_TRUE(Commands()->ExecuteCommand(ID_ZOOM_FILL));
    EXPECT_EQ(View()->GetTotalSize(), Size(View()->viewport()->width(), View()->viewport()->height()));
    EXPECT_FALSE(View()->horizontalScrollBar()->isVisible());
    const QSize before = View()->viewport()->size();
    Frame()->resize(Frame()->width() + 40, Frame()->height() + 30);
    // The resize is handled through the event loop, so qWaitFor polls until the viewport has
    // really changed.
    EXPECT_TRUE(QTest::qWaitFor([&] { return View()->viewport()->size() != before; }));
    // Fill follows the new client size.
    EXPECT_EQ(View()->GetTotalSize(), Size(View()->viewport()->width(), View()->viewport()->height()));
    const QImage img = Render();
    // With Fill the picture covers the whole client, so even the corner pixel is white paper.
    EXPECT_EQ(img.pixel(img.width() - 1, img.height() - 1) | 0xFF000000u, 0xFFFFFFFFu);
}

TEST_F(ViewInFrame, DropsOnTheRunningFrame)
{
    ASSERT_TRUE(Start({}));
    const QString first = WritePicture(QStringLiteral("first.png"), 8);
    // Same picture on green paper, written as GIF at 8 bpp.
    const QString second = WritePicture(QStringLiteral("second.gif"), 8, qRgb(0, 128, 0));
    // Of the two dropped files only the first is opened, as the caption and document title show.
    Drop({first, second});
    EXPECT_TRUE(m_boxes->calls.empty());
    EXPECT_EQ(Frame()->windowTitle(), QStringLiteral("first.png - Kurvex"));
    EXPECT_EQ(m_app->GetDocument()->GetTitle(), QStringLiteral("first.png"));
    Drop({second});
    EXPECT_EQ(Frame()->windowTitle(), QStringLiteral("second.gif - Kurvex"));
    // The colour picture after a palette one shows in colour.
    const QImage img = Render();
    // (40, 10) lies on the second picture's green paper, away from the black column.
    EXPECT_EQ(img.pixel(40, 10) | 0xFF000000u, 0xFF008000u);

    // A text file with a picture's name: the message, and the picture on show stays with
    // its caption (test_view_failed_intake.cpp has the rest).
    const QString text = Folder(QStringLiteral("text.png"));
    WriteFile(text, "not a picture");
    Drop({text});
    ASSERT_EQ(m_boxes->calls.size(), 1u);
    // The message text is compared exactly, including the code after the line break.
    EXPECT_EQ(m_boxes->calls[0].text, QStringLiteral("Load image failed:\n80004005"));
    EXPECT_EQ(Frame()->windowTitle(), QStringLiteral("second.gif - Kurvex"));
    EXPECT_TRUE(View()->IsImageLoaded());
    // The render is equal pixel for pixel, so the failed drop left the shown picture untouched.
    EXPECT_TRUE(Render() == img);
    Commands()->RunUpdatePass();
    // Zoom stays enabled because a picture is still loaded.
    EXPECT_TRUE(Commands()->IsCommandEnabled(ID_ZOOM_100));
}

TEST_F(ViewInFrame, TextFileOnTheCommandLineEndsTheProgramAfterTheMessage)
{
    const QString path = Folder(QStringLiteral("text.png"));
    WriteFile(path, "plain text\r\n");
    // Start returns false and leaves no frame once the message has been shown.
    EXPECT_FALSE(Start({path}));
    ASSERT_EQ(m_boxes->calls.size(), 1u);
    EXPECT_EQ(m_boxes->calls[0].text, QStringLiteral("Load image failed:\n80004005"));
    EXPECT_EQ(Frame(), nullptr);
}

TEST_F(ViewInFrame, CommandLinePictureScrollsByTheClientSizeOnATroughClick)
{
    // Opened before the frame is shown, while the view is still tiny: the page must still be
    // the client size the user sees, as after File > Open.
    QImage q(3000, 2000, QImage::Format_RGB32);
    q.fill(Qt::white);
    const QString path = Folder(QStringLiteral("big.png"));
    ASSERT_TRUE(q.save(path));
    ASSERT_TRUE(Start({path}));
    // The bars appear only after layout has run, hence the waits.
    EXPECT_TRUE(QTest::qWaitFor([&] { return View()->horizontalScrollBar()->isVisible(); }));
    EXPECT_TRUE(QTest::qWaitFor([&] { return View()->verticalScrollBar()->isVisible(); }));
    const int cw = View()->viewport()->width(), ch = View()->viewport()->height();
    ASSERT_GT(cw, 100);
    ASSERT_GT(ch, 100);
    struct Case
    {
        QScrollBar *bar;
        int page;
    };
    // Each case pairs a bar with its expected page step: the client width for horizontal, the
    // height for vertical.
    for (const Case &c : {Case{View()->horizontalScrollBar(), cw}, Case{View()->verticalScrollBar(), ch}}) {
        EXPECT_EQ(c.bar->pageStep(), c.page);
        ASSERT_EQ(c.bar->value(), 0);
        // A click in the trough beyond the slider moves one page.
        const QPoint trough = c.bar->orientation() == Qt::Horizontal
                                  ? QPoint(c.bar->width() - 30, c.bar->height() / 2)
                                  : QPoint(c.bar->width() / 2, c.bar->height() - 30);
        QTest::mouseClick(c.bar, Qt::LeftButton, Qt::NoModifier, trough);
        // The value is polled because the bar moves through the event loop; one page click must
        // land exactly on the page size.
        EXPECT_TRUE(QTest::qWaitFor([&] { return c.bar->value() == c.page; })) << c.bar->value();
    }
    // After both clicks the view's scroll position is one client page in each direction.
    EXPECT_EQ(View()->GetScrollPosition(), Point(cw, ch));
    // The page follows the client when the window changes size.
    Frame()->resize(Frame()->width() + 60, Frame()->height() + 40);
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return View()->horizontalScrollBar()->pageStep() == View()->viewport()->width();
    })) << View()->horizontalScrollBar()->pageStep();
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return View()->verticalScrollBar()->pageStep() == View()->viewport()->height();
    })) << View()->verticalScrollBar()->pageStep();
}

TEST_F(ViewInFrame, TheViewReachesTheFramesPagesAndPanesThroughItsInterface)
{
    ASSERT_TRUE(Start({}));
    IViewFrame *frame = View()->GetFrame();
    ASSERT_EQ(frame, static_cast<IViewFrame *>(Frame()));
    // The points page is identified by its object name.
    EXPECT_EQ(static_cast<QWidget *>(frame->GetPointsPage())->objectName(), QStringLiteral("PointsPage"));
    EXPECT_EQ(static_cast<QWidget *>(frame->GetBasisPage()), static_cast<QWidget *>(Frame()->m_wndBasisPage));
    EXPECT_EQ(static_cast<QWidget *>(frame->GetDataPage()), static_cast<QWidget *>(Frame()->m_wndDataPage));

    frame->SetTextPageText(IViewFrame::TEXT_MODEL, QStringLiteral("<STOP> \r\n  line\r\n"));
    // The edit shows line feeds only, while the getter hands back CR LF pairs, so the text is
    // converted both ways.
    EXPECT_EQ(Frame()->m_wndModelEdit->toPlainText(), QStringLiteral("<STOP> \n  line\n"));
    EXPECT_EQ(frame->GetTextPageText(IViewFrame::TEXT_MODEL), QStringLiteral("<STOP> \r\n  line\r\n"));
    frame->SetTextPageText(IViewFrame::TEXT_INFO, QStringLiteral("PARSER NO-ERROR"));
    EXPECT_EQ(Frame()->m_wndInfoEdit->GetWindowText(), QStringLiteral("PARSER NO-ERROR"));

    EXPECT_EQ(frame->GetSelectedListPage(), IViewFrame::LIST_POINTS);
    frame->SelectListPage(IViewFrame::LIST_DATA);
    // LIST_DATA is tab index 2 in the list tabs.
    EXPECT_EQ(Frame()->m_wndListTabs->PageSelectionGet(), 2);
    EXPECT_EQ(frame->GetSelectedListPage(), IViewFrame::LIST_DATA);

    frame->SetStatusPaneText(ID_INDICATOR_POSITION, QStringLiteral(" X: 3,  Y: 4"));
    const int pane = Frame()->m_wndStatusBar->CommandToIndex(ID_INDICATOR_POSITION);
    EXPECT_EQ(Frame()->m_wndStatusBar->GetPaneText(pane), QStringLiteral(" X: 3,  Y: 4"));
    frame->ShowProgressPane();
    frame->SetProgressRangePercent();
    frame->SetProgressPos(40);
    // CommandToIndex is zero or more while the progress pane exists and negative once it is
    // hidden.
    EXPECT_GE(Frame()->m_wndStatusBar->CommandToIndex(ID_INDICATOR_PROGRESS), 0);
    frame->HideProgressPane();
    EXPECT_LT(Frame()->m_wndStatusBar->CommandToIndex(ID_INDICATOR_PROGRESS), 0);
    EXPECT_TRUE(m_boxes->calls.empty());
}

TEST_F(ViewInFrame, TheCaptionFollowsTheDocumentTitleOnly)
{
    ASSERT_TRUE(Start({}));
    EXPECT_EQ(Frame()->windowTitle(), QStringLiteral("Untitled - Kurvex"));
    m_app->GetDocument()->SetTitle(QStringLiteral("scan"));
    EXPECT_EQ(Frame()->windowTitle(), QStringLiteral("scan - Kurvex"));
    // No title reads "untitled", as after a picture that could not be opened.
    m_app->GetDocument()->SetTitle(QString());
    // An empty title gives a lower-case "untitled", unlike the "Untitled" shown at start-up.
    EXPECT_EQ(Frame()->windowTitle(), QStringLiteral("untitled - Kurvex"));
}
