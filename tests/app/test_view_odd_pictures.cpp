// Tiny and lopsided pictures at every depth through what a user does with them in the
// running program: every zoom in every display mode with the grid and the pixel tip on,
// clicks, drags, the right button and the wheel, black and white, both transforms, the
// points table and a fit. Nothing may crash or read beside the picture (a build with
// -fsanitize=address,undefined checks that), and what is shown must stay sane.
#include "test_models.h"
#include "test_view_in_frame.h"

#include "support/DialogScript.h"
#include "view/DialogPageGridPoints.h"

#include <climits>

namespace {

using V = CKurvexView;

class OddPictures : public ViewInFrameTest
{
  protected:
    void Mouse()
    {
        const QSize port = Port()->size();
        const QPoint spots[] = {{0, 0},
                                {1, 1},
                                {2, 3},
                                {port.width() / 2, port.height() / 2},
                                {port.width() - 1, port.height() - 1}};
        for (const QPoint &p : spots) {
            QTest::mouseMove(Port(), p);
            QTest::mousePress(Port(), Qt::LeftButton, Qt::NoModifier, p);
            QTest::mouseMove(Port(), p + QPoint(5, 4));
            QTest::mouseRelease(Port(), Qt::LeftButton, Qt::NoModifier, p + QPoint(5, 4));
            QTest::mousePress(Port(), Qt::RightButton, Qt::NoModifier, p);
            QTest::mouseMove(Port(), p + QPoint(3, 2));
            QTest::mouseRelease(Port(), Qt::RightButton, Qt::NoModifier, p + QPoint(3, 2));
            Wheel(Port(), p, -120);
            Wheel(Port(), p, 120, Qt::ShiftModifier);
        }
        // Zoom about the picture's top-left pixel, in and back out.
        Wheel(Port(), QPoint(0, 0), 120, Qt::ControlModifier);
        Wheel(Port(), QPoint(0, 0), -120, Qt::ControlModifier);
    }
};

} // namespace

TEST_F(OddPictures, EveryZoomModeAndCommandOnTinyAndLopsidedPictures)
{
    const QSize sizes[] = {{1, 1}, {1, 9}, {9, 1}, {2, 2}, {3, 5}, {13, 4}};
    // The grid and the tip on (the menu has them disabled until a picture is loaded).
    View()->OnGrid();
    View()->OnPixelInfo();
    ASSERT_TRUE(View()->m_bGrid);
    ASSERT_TRUE(View()->m_bPixelInfo);
    for (const QSize &size : sizes) {
        for (int bpp : {1, 4, 8, 16, 24, 32}) {
            SCOPED_TRACE(testing::Message() << size.width() << " x " << size.height() << " at " << bpp);
            SetPicture(Picture(size.width(), size.height(), bpp));
            ASSERT_TRUE(View()->IsImageLoaded());
            for (int zoom = ID_ZOOM_25; zoom <= ID_ZOOM_FILL; ++zoom) {
                ASSERT_TRUE(Commands()->ExecuteCommand(zoom));
                for (int show : {ID_SHOW_SOURCE_IMAGE, ID_SHOW_PROCESSING_IMAGE, ID_SHOW_GRAPH}) {
                    ASSERT_TRUE(Commands()->ExecuteCommand(show));
                    const QImage img = Render();
                    // Beside a picture this small the view shows its background.
                    if (zoom <= ID_ZOOM_400 && show != ID_SHOW_GRAPH) {
                        EXPECT_EQ(img.pixel(img.width() - 1, img.height() - 1) | 0xFF000000u, 0xFFE6F0FFu);
                    }
                    Mouse();
                }
                ASSERT_TRUE(Commands()->ExecuteCommand(ID_TRANSFORM_TYPE_AFFINE));
                ASSERT_TRUE(Commands()->ExecuteCommand(ID_TRANSFORM));
                ASSERT_TRUE(Commands()->ExecuteCommand(ID_TRANSFORM_TYPE_4POINT));
                ASSERT_TRUE(Commands()->ExecuteCommand(ID_TRANSFORM));
                ASSERT_TRUE(Commands()->ExecuteCommand(ID_CONVERT_BW));
                EXPECT_EQ(View()->m_nDisplayMode, V::DISPLAY_PROCESSING);
                Render();
            }
            // Points on the picture's only pixels, the table, and a fit over them.
            ASSERT_TRUE(Commands()->ExecuteCommand(ID_ZOOM_100));
            const Point last(size.width() - 1, size.height() - 1);
            View()->m_points = viewtest::PointsInSlots({{0, Point(0, 0)}, {1, last}});
            View()->OnPointsUpdate();
            EXPECT_EQ(Frame()->GetPointsPage()->GetRowCount(), 2);
            // The last pixel's row selected in the grid highlights it.
            Frame()->GetPointsPage()->SelectRow(1);
            EXPECT_EQ(View()->m_ptSelected, last);
            View()->OnExecFit();
            Render();
        }
    }
}

// A points file edited by hand can put every integer at the ends of the int range, an axis
// value beyond the double range and tokens of any length; after it the view is used as
// always.
TEST_F(OddPictures, APointsFileWithValuesAtTheEndsOfTheirRange)
{
    SetPicture(Picture(40, 30));
    ASSERT_TRUE(Commands()->ExecuteCommand(ID_SHOW_PROCESSING_IMAGE));
    const QByteArray lo = "-2147483648", hi = "99999999999";
    QByteArray text = "[FILE_TYPE],RAW_POINTS_DATA\r\n[IMAGESIZE_W_H],40,30\r\n[TRANSFORM_TYPE],1\r\n";
    text += "[TRANSFORM_AFFINE_Y_ORG_X_CENTER]," + lo + "," + hi + "," + hi + "," + lo + ",5,5," + lo + "," +
            lo + "\r\n";
    text += "[TRANSFORM_4POINT_MAPPING_LT_RT_RB_LB]," + lo + "," + lo + "," + hi + "," + lo + "," + hi + "," +
            hi + ",3," + hi + "\r\n";
    text += "[SCALE_XMIN_XMAX_YMIN_YMAX],0,1,0,1\r\n";
    text += "[SCALE_XLOG_YLOG],0,0\r\n";
    text += "[POSITION_XMIN_XMAX_YMIN_YMAX]," + lo + "," + hi + "," + hi + "," + lo + "\r\n";
    text += "No,X,Y,H,V\r\n0,?,?,0,0\r\n1," + QByteArray(500, 'x') + ",?,40,30\r\n2,,,20,15\r\n[END]\r\n";
    const QString path = Folder(QStringLiteral("edge.csv"));
    WriteFile(path, text);
    {
        DialogScript script;
        script.ExpectFile(kit::FileDialogKind::Open, path);
        ASSERT_TRUE(Commands()->ExecuteCommand(ID_OPEN_POINTS_DATA));
        EXPECT_TRUE(script.Done());
    }
    EXPECT_EQ(View()->m_calib.Box(), (CalibrationBox{INT_MIN, INT_MAX, INT_MAX, INT_MIN}));
    CDialogPageGridPoints *page = Frame()->GetPointsPage();
    ASSERT_EQ(page->GetRowCount(), 3);
    // Half way between markers at the two ends of the int range.
    EXPECT_EQ(page->GetCellText(1, POINTS_COL_X), QStringLiteral("0.500000"));
    EXPECT_EQ(page->GetCellText(1, POINTS_COL_Y), QStringLiteral("0.500000"));
    for (int zoom = ID_ZOOM_25; zoom <= ID_ZOOM_FILL; ++zoom) {
        ASSERT_TRUE(Commands()->ExecuteCommand(zoom));
        for (int show : {ID_SHOW_SOURCE_IMAGE, ID_SHOW_PROCESSING_IMAGE}) {
            ASSERT_TRUE(Commands()->ExecuteCommand(show));
            Render();
            Mouse();
        }
    }
    for (int type : {ID_TRANSFORM_TYPE_AFFINE, ID_TRANSFORM_TYPE_4POINT}) {
        ASSERT_TRUE(Commands()->ExecuteCommand(type));
        ASSERT_TRUE(Commands()->ExecuteCommand(ID_TRANSFORM));
    }
    // The box becomes the graph frame: painted selected at every zoom, its handles do not wrap.
    View()->OnExecFit();
    ASSERT_EQ(View()->m_nDisplayMode, V::DISPLAY_GRAPH);
    // A click on the frame as painted selects it; it still reaches the ends of the int range.
    ASSERT_TRUE(Commands()->ExecuteCommand(ID_ZOOM_100));
    Render();
    QTest::mouseClick(Port(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    ASSERT_TRUE(View()->m_graphFrame.bSelected);
    ASSERT_EQ(View()->m_graph.rcGraph.BottomRight(), Point(INT_MAX, INT_MAX));
    for (int zoom = ID_ZOOM_25; zoom <= ID_ZOOM_FILL; ++zoom) {
        ASSERT_TRUE(Commands()->ExecuteCommand(zoom));
        Render();
        const Rect &corner = View()->m_graphFrame.rcHandle[3]; // right-bottom, near the top of the int range
        EXPECT_GT(corner.right, corner.left) << zoom;
        EXPECT_GT(corner.bottom, corner.top) << zoom;
    }
}
