// Calibrating and picking points in the running program: the calibrated table on the
// "Points" page after "Update", the selection between grid and view, and the mouse on the
// real view inside the real frame (handle drags with their rubber-band lines, picking,
// deleting by click and by rectangle, the cursors and the point commands). ctest runs this
// binary a second time under a decimal-comma locale: every text must come out the same.
#include "core/calibration/PointsTable.h"
#include "core/fit/FitRun.h"
#include "kit/FlatEdit.h"
#include "platform/ImageConvert.h"
#include "platform/ImageFile.h"
#include "support/Wait.h"
#include "test_models.h"
#include "test_shell_fixture.h"
#include "view/DialogPageGridPoints.h"

#include <QAction>
#include <QCheckBox>
#include <QPaintEvent>
#include <QPushButton>
#include <QScreen>
#include <QTableView>

#include <array>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>

namespace {

using V = CKurvexView;
using viewtest::ChangeCalibration;
using viewtest::PointsInSlots;
using viewtest::Show;

constexpr QRgb kWhite = 0xFFFFFFFFu;
constexpr QRgb kBlack = 0xFF000000u;
constexpr QRgb kRed = 0xFFFF0000u;

QRgb At(const QImage &img, QPoint p)
{
    return img.pixel(p) | 0xFF000000u;
}

// The feedback inverts what lies under it: the white picture, a red overlay or the
// background beside the picture. Nothing else on the screen has these colours.
bool IsInverted(QRgb c)
{
    return c == kBlack || c == (kRed ^ 0x00FFFFFFu) || c == (0xFFE6F0FFu ^ 0x00FFFFFFu);
}

int CountInverted(const QImage &img, const QRect &r)
{
    int n = 0;
    const QRect c = r.intersected(img.rect());
    for (int y = c.top(); y <= c.bottom(); ++y)
        for (int x = c.left(); x <= c.right(); ++x)
            n += IsInverted(At(img, QPoint(x, y))) ? 1 : 0;
    return n;
}

// The pixels of during that differ from before other than by the one-pixel frame of the
// rectangle (inclusive corners a and b) drawn inverted.
int FrameMismatches(const QImage &before, const QImage &during, QPoint a, QPoint b)
{
    const QRect frame = QRect(a, b).normalized();
    int bad = 0;
    for (int y = 0; y < before.height(); ++y)
        for (int x = 0; x < before.width(); ++x) {
            const bool edge = frame.contains(x, y) && (x == frame.left() || x == frame.right() ||
                                                       y == frame.top() || y == frame.bottom());
            const QRgb want = edge ? At(before, QPoint(x, y)) ^ 0x00FFFFFFu : At(before, QPoint(x, y));
            bad += At(during, QPoint(x, y)) == want ? 0 : 1;
        }
    return bad;
}

class PointsInFrame : public ShellTest
{
  protected:
    CDialogPageGridPoints *Page() const { return Frame()->m_wndPointsPage; }

    // The program started with a white 640 x 480 picture, shown as the processing picture
    // (its command enables the scale controls) or as the source picture.
    QString WritePicture()
    {
        QImage q(640, 480, QImage::Format_RGB32);
        q.fill(kWhite);
        const QString path = Folder(QStringLiteral("graph.png"));
        EXPECT_TRUE(WriteImageFile(FromQImage(q, 24), path));
        return path;
    }
    void StartWithPicture(int displayMode = DISPLAY_PROCESSING)
    {
        ASSERT_TRUE(Start({WritePicture()}));
        ASSERT_TRUE(View()->IsImageLoaded());
        ASSERT_TRUE(Commands()->ExecuteCommand(displayMode == DISPLAY_PROCESSING ? ID_SHOW_PROCESSING_IMAGE
                                                                                 : ID_SHOW_SOURCE_IMAGE));
        Commands()->RunUpdatePass();
        ASSERT_EQ(View()->m_nDisplayMode, displayMode);
        ASSERT_EQ(Page()->m_btnUpdate->isEnabled(), displayMode == DISPLAY_PROCESSING);
        Render();
    }

    void Zoom(int id) { ASSERT_TRUE(Commands()->ExecuteCommand(id)); }

    // The client point of an image pixel's top-left corner plus an offset in screen pixels;
    // the view is scrolled to the pixel first when it lies outside.
    QPoint ClientOf(Point px, QPoint offset = QPoint(0, 0))
    {
        const auto client = [&] {
            const Rect s = PixelScreenRect(px, View()->Zoom());
            const Point sp = View()->GetScrollPosition();
            return QPoint(s.left - sp.x, s.top - sp.y) + offset;
        };
        if (!Port()->rect().adjusted(60, 60, -60, -60).contains(client()))
            View()->ScrollToCenterPoint(px.x, px.y);
        return client();
    }
    // The client point of a screen pixel, without scrolling.
    QPoint ClientOfScreen(Point s) const
    {
        const Point sp = View()->GetScrollPosition();
        return QPoint(s.x - sp.x, s.y - sp.y);
    }

    void Click(QPoint client) { QTest::mouseClick(Port(), Qt::LeftButton, Qt::NoModifier, client); }

    // The picked points replaced as a whole, as the view's own commands replace them.
    void ClearPoints() { View()->m_points = PickedPoints(); }
    int UsedSlots() const { return CountUsedSlots(View()->m_ptRaw); }

    // The point mode through the view's commands (they toggle, and each leads back to no
    // mode).
    void UsePointMode(int mode)
    {
        if (View()->m_nPointMode == POINT_MODE_ARRANGE && mode != POINT_MODE_ARRANGE)
            View()->OnArrangePoint();
        if (View()->m_nPointMode == POINT_MODE_DELETE && mode != POINT_MODE_DELETE)
            View()->OnDeletePoint();
        if (mode == POINT_MODE_ARRANGE && View()->m_nPointMode != mode)
            View()->OnArrangePoint();
        if (mode == POINT_MODE_DELETE && View()->m_nPointMode != mode)
            View()->OnDeletePoint();
        ASSERT_EQ(View()->m_nPointMode, mode);
    }

    // Real typing into an edit of the page.
    static void Type(CExtFlatEdit *edit, const char *text)
    {
        edit->clear();
        QTest::keyClicks(edit, QLatin1String(text));
    }
    static void SetCheck(QCheckBox *box, bool on)
    {
        if (box->isChecked() != on)
            QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(4, box->height() / 2));
        ASSERT_EQ(box->isChecked(), on);
    }
    void PressUpdate() { QTest::mouseClick(Page()->m_btnUpdate, Qt::LeftButton); }

    std::string Cell(int row, int column) const { return Page()->GetCellText(row, column).toStdString(); }
};

TEST_F(PointsInFrame, RunsUnderTheLocaleAskedFor)
{
    if (!std::getenv("KURVEX_EXPECT_DECIMAL_COMMA"))
        return; // the ordinary run takes whatever locale the environment gives
    EXPECT_STREQ(std::localeconv()->decimal_point, ",")
        << "the program takes its locale from the environment; scripts/setup generates de_DE.UTF-8";
}

// "Update" recomputes the table from the markers' box and the typed axis values: the grid's
// cells, the fitting arrays, and the calibration copy. Values that are not finite never
// reach a fit silently: the fit refuses them with its message.
TEST_F(PointsInFrame, UpdateListsTheCalibratedCells)
{
    StartWithPicture();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case
    {
        const char *what;
        const char *xmin, *xmax, *ymin, *ymax;
        bool xlog, ylog;
        std::optional<CalibrationBox> box; // markers moved to give this box; default otherwise
        Point px;
        const char *x, *y;
        int fitCount;
        double fitX, fitY;      // NaN expects NaN
        const char *fitRefusal; // the fit's message on these fitting arrays, or nullptr
    };
    const Case cases[] = {
        {"halfway between the markers",
         "0.0",
         "1.0",
         "0.0",
         "1.0",
         false,
         false,
         {},
         {320, 240},
         "0.500000",
         "0.500000",
         1,
         0.5,
         0.5,
         nullptr},
        {"left of Xmin and below Ymin",
         "0.0",
         "1.0",
         "0.0",
         "1.0",
         false,
         false,
         {},
         {100, 400},
         "-0.187500",
         "-0.166667",
         0,
         0,
         0,
         "No Fitting Point        \r\n"},
        {"log X 1..100 halfway: stored as its logarithm",
         "1",
         "100",
         "0.0",
         "1.0",
         true,
         false,
         {},
         {320, 240},
         "10.000000",
         "0.500000",
         1,
         1,
         0.5,
         nullptr},
        {"log Y 1..1000 on the Ymax row",
         "0",
         "1",
         "1",
         "1000",
         false,
         true,
         {},
         {160, 120},
         "0.000000",
         "1000.000000",
         1,
         0,
         3,
         nullptr},
        {"a comma ends the number, whatever the locale",
         "0",
         "2,5",
         "0",
         "1",
         false,
         false,
         {},
         {320, 240},
         "1.000000",
         "0.500000",
         1,
         1,
         0.5,
         nullptr},
        {"linear Y of 1e100 shows ?",
         "0",
         "1",
         "0",
         "1e100",
         false,
         false,
         {},
         {320, 120},
         "0.500000",
         "?",
         1,
         0.5,
         1e100,
         nullptr},
        {"axis values typed in reverse",
         "1",
         "0",
         "0",
         "1",
         false,
         false,
         {},
         {320, 240},
         "0.500000",
         "0.500000",
         0,
         0,
         0,
         "No Fitting Point        \r\nx min < x max        \r\n"},
        {"log X power beyond the double range",
         "1",
         "1e300",
         "0",
         "1",
         true,
         false,
         {},
         {639, 240},
         "?",
         "0.500000",
         0,
         0,
         0,
         nullptr},
        {"log X with crossed X markers",
         "1",
         "100",
         "0",
         "1",
         true,
         false,
         CalibrationBox{480, 160, 360, 120},
         {400, 240},
         "?",
         "0.500000",
         1,
         nan,
         0.5,
         kNotFiniteText},
        {"log Y with the Ymax marker on row 0",
         "0",
         "1",
         "1",
         "100",
         false,
         true,
         CalibrationBox{160, 480, 360, 0},
         {320, 180},
         "0.500000",
         "?",
         1,
         0.5,
         nan,
         kNotFiniteText},
        {"log X from 0",
         "0",
         "100",
         "0",
         "1",
         true,
         false,
         {},
         {320, 240},
         "?",
         "0.500000",
         1,
         nan,
         0.5,
         "x:Log ,  x min > 0.0        \r\n"},
        {"X markers on one column",
         "0",
         "1",
         "0",
         "1",
         false,
         false,
         CalibrationBox{300, 300, 360, 120},
         {320, 240},
         "?",
         "0.500000",
         0,
         0,
         0,
         "No Fitting Point        \r\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        View()->SetDefaultHandlePositions();
        if (c.box)
            ChangeCalibration(*View(), [&](CCalibration &cal) { cal.SetBoxAndMarkers(*c.box); });
        Render(); // the box follows the markers at the next paint
        const CalibrationBox box = c.box.value_or(CalibrationBox{160, 480, 360, 120});
        ASSERT_EQ(View()->m_calib.Box(), box);
        Type(Page()->m_editXMin, c.xmin);
        Type(Page()->m_editXMax, c.xmax);
        Type(Page()->m_editYMin, c.ymin);
        Type(Page()->m_editYMax, c.ymax);
        SetCheck(Page()->m_checkXLog, c.xlog);
        SetCheck(Page()->m_checkYLog, c.ylog);
        View()->m_points = PointsInSlots({{7, c.px}});
        PressUpdate();

        ASSERT_EQ(Page()->GetRowCount(), 1);
        EXPECT_EQ(Cell(0, POINTS_COL_NO), "0");
        EXPECT_EQ(Cell(0, POINTS_COL_X), c.x);
        EXPECT_EQ(Cell(0, POINTS_COL_Y), c.y);
        EXPECT_EQ(Cell(0, POINTS_COL_H), std::to_string(c.px.x));
        EXPECT_EQ(Cell(0, POINTS_COL_V), std::to_string(c.px.y));
        ASSERT_EQ(View()->m_nFitCount, c.fitCount);
        if (c.fitCount == 1) {
            for (auto [got, want] :
                 {std::pair{View()->m_dFitX[0], c.fitX}, std::pair{View()->m_dFitY[0], c.fitY}}) {
                if (std::isnan(want))
                    EXPECT_TRUE(std::isnan(got)) << got;
                else
                    EXPECT_DOUBLE_EQ(got, want);
            }
        }
        // The copy the points file is written from.
        const PointsCalibration &copy = Page()->CalibrationCopy();
        EXPECT_EQ(copy.imageWidth, 640);
        EXPECT_EQ(copy.imageHeight, 480);
        EXPECT_EQ(copy.box, box);
        EXPECT_EQ(copy.axes.bXLog, bool(c.xlog));
        EXPECT_EQ(copy.axes.bYLog, bool(c.ylog));

        if (c.fitRefusal) {
            FitRunSettings s;
            s.nBasisType = BASIS_POLY;
            s.strBasisText = BasisCaption(BASIS_POLY);
            s.nDegree = 0;
            s.axes = Page()->GetAxisSettings();
            const FitRunResult r =
                RunFit(s, View()->m_dFitX, View()->m_dFitY, View()->m_nFitCount, View()->m_calib.Box());
            ASSERT_FALSE(r.outcome);
            EXPECT_EQ(r.outcome.error().why, c.fitRefusal);
        }
    }
}

TEST_F(PointsInFrame, RowsArePackedAndSelectedBothWays)
{
    StartWithPicture();
    // Points picked with the mouse: each new one's row is selected and highlighted.
    const Point picked[] = {{320, 240}, {200, 300}, {400, 180}, {250, 150}};
    for (const Point &px : picked)
        Click(ClientOf(px));
    ASSERT_EQ(Page()->GetRowCount(), 4);
    QTableView *table = Page()->m_wndGrid->Table();
    EXPECT_TRUE(table->selectionModel()->isRowSelected(3, QModelIndex()));
    EXPECT_EQ(View()->m_ptSelected, Point(250, 150));

    // A deleted point leaves no gap: the rows are renumbered, the slot stays free.
    ASSERT_TRUE(Commands()->ExecuteCommand(ID_DELETE_POINT));
    Click(ClientOf(Point(200, 300)));
    EXPECT_EQ(View()->m_ptRaw[1], Point(-1, -1));
    const std::vector<std::array<std::string, 5>> want = {
        {"0", "0.500000", "0.500000", "320", "240"},
        {"1", "0.750000", "0.750000", "400", "180"},
        {"2", "0.281250", "0.875000", "250", "150"},
    };
    ASSERT_EQ(Page()->GetRowCount(), 3);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 5; ++c)
            EXPECT_EQ(Cell(r, c), want[size_t(r)][size_t(c)]) << r << "," << c;

    // Grid to view: a click on a row highlights that row's point.
    Page()->m_wndGrid->Table()->scrollToTop();
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier,
                      table->visualRect(table->model()->index(1, 2)).center());
    EXPECT_EQ(View()->m_ptSelected, Point(400, 180));
    // View to grid: the row showing a pixel, found by the grid's texts.
    View()->SelectPointRow(320, 240);
    EXPECT_TRUE(table->selectionModel()->isRowSelected(0, QModelIndex()));
    EXPECT_EQ(View()->m_ptSelected, Point(320, 240));
    // A pixel no row shows leaves the selection alone.
    View()->SelectPointRow(321, 240);
    EXPECT_TRUE(table->selectionModel()->isRowSelected(0, QModelIndex()));
    // A row that does not exist names no pixel.
    View()->OnPointRowSelected(7);
    EXPECT_EQ(View()->m_ptSelected, Point(0, 0));
}

// A click in the arrange mode adds a point at the pixel under it when that lies in the box
// and no point's handle is under it.
TEST_F(PointsInFrame, PickingInsideAndOutsideTheBox)
{
    StartWithPicture();
    struct Case
    {
        const char *what;
        int zoom;
        std::optional<Point> existing;
        int movedMarker; // HANDLE_NONE or a marker set to the pixel below
        Point markerPixel;
        Point px;      // the pixel clicked
        QPoint offset; // from the pixel's top-left corner, screen pixels
        std::optional<Point> added;
    };
    const Case cases[] = {
        {"inside the box", ID_ZOOM_100, {}, HANDLE_NONE, {}, {300, 200}, {0, 0}, Point(300, 200)},
        {"outside the box", ID_ZOOM_100, {}, HANDLE_NONE, {}, {100, 100}, {0, 0}, {}},
        {"on the box's corner pixel", ID_ZOOM_100, {}, HANDLE_NONE, {}, {160, 120}, {0, 0}, Point(160, 120)},
        {"on a point's handle", ID_ZOOM_100, Point(300, 200), HANDLE_NONE, {}, {303, 203}, {0, 0}, {}},
        {"just beside a point's handle",
         ID_ZOOM_100,
         Point(300, 200),
         HANDLE_NONE,
         {},
         {304, 200},
         {0, 0},
         Point(304, 200)},
        // Free slots have no handle: the top-left corner takes clicks like any other place.
        {"the picture's top-left corner",
         ID_ZOOM_100,
         {},
         HANDLE_XMIN,
         {0, 420},
         {1, 1},
         {0, 0},
         Point(1, 1)},
        {"beside the picture: the nearest edge pixel",
         ID_ZOOM_50,
         {},
         HANDLE_XMAX,
         {639, 420},
         {639, 200},
         {25, 0},
         Point(639, 200)},
        {"on a scale marker inside the box",
         ID_ZOOM_100,
         {},
         HANDLE_YMIN,
         {300, 360},
         {300, 360},
         {0, 0},
         {}},
        {"anywhere in a pixel at 800 %",
         ID_ZOOM_800,
         {},
         HANDLE_NONE,
         {},
         {250, 150},
         {7, 7},
         Point(250, 150)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Zoom(c.zoom);
        View()->SetDefaultHandlePositions();
        ChangeCalibration(*View(), [&](CCalibration &cal) {
            if (c.movedMarker == HANDLE_XMIN)
                cal.m_ptScaleMarker[0] = c.markerPixel, cal.m_ptScaleMarker[3].y = 0;
            else if (c.movedMarker != HANDLE_NONE)
                *cal.HandlePoint(c.movedMarker) = c.markerPixel;
        });
        ClearPoints();
        if (c.existing)
            View()->m_points = PointsInSlots({{0, *c.existing}});
        const int before = UsedSlots();
        if (c.zoom == ID_ZOOM_100 && c.px.x < 10)
            View()->ScrollToPosition(Point(0, 0));
        Click(ClientOf(c.px, c.offset));
        if (c.added) {
            ASSERT_EQ(UsedSlots(), before + 1);
            const int k = c.existing ? 1 : 0;
            EXPECT_EQ(View()->m_ptRaw[k], *c.added);
            EXPECT_EQ(View()->m_ptSelected, *c.added);
            EXPECT_EQ(Page()->GetRowCount(), before + 1);
        } else {
            EXPECT_EQ(UsedSlots(), before);
        }
    }
    EXPECT_TRUE(m_boxes->calls.empty());
}

TEST_F(PointsInFrame, TheHundredAndFirstPointIsRefused)
{
    StartWithPicture();
    for (int j = 0; j < 10; ++j)
        for (int i = 0; i < 10; ++i)
            Click(ClientOf(Point(170 + 30 * i, 130 + 22 * j)));
    ASSERT_EQ(UsedSlots(), 100);
    ASSERT_EQ(Page()->GetRowCount(), 100);
    EXPECT_TRUE(m_boxes->calls.empty());

    Click(ClientOf(Point(300, 350)));
    ASSERT_EQ(m_boxes->calls.size(), 1u);
    EXPECT_EQ(m_boxes->calls[0].text, QStringLiteral("Raw Points Count < 100(MAX)      "));
    EXPECT_EQ(UsedSlots(), 100);
    EXPECT_EQ(Page()->GetRowCount(), 100);

    // After one deletion the next click fills the freed slot, in its place in the grid.
    ASSERT_TRUE(Commands()->ExecuteCommand(ID_DELETE_POINT));
    Click(ClientOf(View()->m_ptRaw[37]));
    EXPECT_EQ(View()->m_ptRaw[37], Point(-1, -1));
    ASSERT_TRUE(Commands()->ExecuteCommand(ID_ARRANGE_POINT));
    Click(ClientOf(Point(300, 350)));
    EXPECT_EQ(View()->m_ptRaw[37], Point(300, 350));
    EXPECT_EQ(Cell(37, POINTS_COL_H), "300");
    EXPECT_EQ(Cell(37, POINTS_COL_V), "350");
    EXPECT_EQ(m_boxes->calls.size(), 1u);
}

// Every handle at 100 % and at 800 % (scrolled to it): the press marks it, a move shows its
// rubber-band lines, the release drops it on the pixel under the cursor, and nothing of the
// feedback stays on the screen.
TEST_F(PointsInFrame, DraggingEveryHandle)
{
    StartWithPicture(DISPLAY_SOURCE);
    struct Sample
    {
        Point s;    // a screen pixel on a rubber-band line
        bool exact; // false: within one pixel of it (sloped lines)
    };
    const QPoint move(40, 30); // screen pixels from the press
    for (int zoom : {ID_ZOOM_100, ID_ZOOM_800}) {
        for (int id = HANDLE_LEFT_TOP; id <= HANDLE_YMAX; ++id) {
            SCOPED_TRACE(::testing::Message() << "handle " << id << " zoom id " << zoom);
            if (id >= HANDLE_XMIN) {
                ASSERT_TRUE(Commands()->ExecuteCommand(ID_SHOW_PROCESSING_IMAGE));
            } else {
                ASSERT_TRUE(Commands()->ExecuteCommand(id <= HANDLE_LEFT_BOTTOM ? ID_TRANSFORM_TYPE_4POINT
                                                                                : ID_TRANSFORM_TYPE_AFFINE));
            }
            Zoom(zoom);
            View()->SetDefaultHandlePositions();
            ClearPoints();
            const Point px = *View()->m_calib.HandlePoint(id);
            const ZoomMapping z = View()->Zoom();
            const int mag = z.Mag();
            // Press on the middle of the handle's pixel, then move away from it.
            const QPoint press = ClientOf(px, QPoint(mag / 2, mag / 2));
            if (zoom == ID_ZOOM_800) {
                ASSERT_NE(View()->GetScrollPosition(), Point(0, 0));
            }
            const QPoint to = press + move;
            const Point sp = View()->GetScrollPosition();
            const Point L(to.x() + sp.x, to.y() + sp.y);
            QTest::mousePress(Port(), Qt::LeftButton, Qt::NoModifier, press);
            ASSERT_EQ(View()->m_handleDrag.nDragHandle, id);
            EXPECT_EQ(CountInverted(Render(), Port()->rect()), 0) << "no lines before the first move";
            QTest::mouseMove(Port(), to);

            // The lines' pixels while the drag goes on: a little way from the cursor along each.
            const auto centre = [&](int other) {
                return RectCenter(HandleScreenRect(*View()->m_calib.HandlePoint(other), z));
            };
            const auto toward = [&](int other) {
                const Point c = centre(other);
                const double dx = c.x - L.x, dy = c.y - L.y, len = std::hypot(dx, dy);
                return Sample{
                    Point(L.x + int(std::lround(12 * dx / len)), L.y + int(std::lround(12 * dy / len))),
                    false};
            };
            std::vector<Sample> samples;
            switch (id) {
            case HANDLE_LEFT_TOP:
                samples = {toward(HANDLE_LEFT_BOTTOM), toward(HANDLE_RIGHT_TOP)};
                break;
            case HANDLE_RIGHT_TOP:
                samples = {toward(HANDLE_LEFT_TOP), toward(HANDLE_RIGHT_BOTTOM)};
                break;
            case HANDLE_RIGHT_BOTTOM:
                samples = {toward(HANDLE_RIGHT_TOP), toward(HANDLE_LEFT_BOTTOM)};
                break;
            case HANDLE_LEFT_BOTTOM:
                samples = {toward(HANDLE_LEFT_TOP), toward(HANDLE_RIGHT_BOTTOM)};
                break;
            case HANDLE_Y_AXIS:
            case HANDLE_X_AXIS:
                samples = {toward(HANDLE_ORIGIN)};
                break;
            case HANDLE_ORIGIN:
                samples = {toward(HANDLE_Y_AXIS), toward(HANDLE_X_AXIS)};
                break;
            case HANDLE_ROTATION_CENTER: // a cross of 16 each way
                samples = {
                    {Point(L.x - 15, L.y), true}, {Point(L.x + 15, L.y), true}, {Point(L.x, L.y + 15), true}};
                break;
            case HANDLE_XMIN: // across the whole picture
            case HANDLE_XMAX:
                samples = {
                    {Point(L.x, L.y - 60), true}, {Point(L.x, 0), true}, {Point(L.x, 479 * mag), true}};
                break;
            default:
                samples = {
                    {Point(L.x - 60, L.y), true}, {Point(0, L.y), true}, {Point(639 * mag, L.y), true}};
                break;
            }
            QImage img = Render();
            for (const Sample &s : samples) {
                const QPoint c = ClientOfScreen(s.s);
                // The lines' far ends lie outside the window at 800 %.
                if (!img.rect().contains(c))
                    continue;
                if (s.exact)
                    EXPECT_TRUE(IsInverted(At(img, c))) << c.x() << "," << c.y();
                else
                    EXPECT_GT(CountInverted(img, QRect(c - QPoint(1, 1), QSize(3, 3))), 0)
                        << c.x() << "," << c.y();
            }
            // The dragged handle is marked: white inside its red frame.
            const Rect handle = HandleScreenRect(px, z);
            EXPECT_EQ(At(img, ClientOfScreen(RectCenter(handle))), kWhite);
            EXPECT_EQ(At(img, ClientOfScreen(Point(handle.left, handle.top))), kRed);

            QTest::mouseRelease(Port(), Qt::LeftButton, Qt::NoModifier, to);
            EXPECT_EQ(View()->m_handleDrag.nDragHandle, HANDLE_NONE);
            const Point dropped =
                zoom == ID_ZOOM_100 ? Point(px.x + 40, px.y + 30) : Point(px.x + 5, px.y + 4);
            EXPECT_EQ(*View()->m_calib.HandlePoint(id), dropped);
            img = Render();
            EXPECT_EQ(CountInverted(img, img.rect()), 0) << "no trails";
            EXPECT_EQ(At(img, ClientOfScreen(RectCenter(HandleScreenRect(dropped, z)))), kRed);
            // Nothing but the handle moved; no point was picked.
            EXPECT_EQ(UsedSlots(), 0);
        }
    }
    // A marker's drop shows in the box at the next refresh of the handles.
    EXPECT_EQ(View()->m_calib.Box().nYMax, 124);
}

// While a drag goes on, each move's lines replace the last ones.
TEST_F(PointsInFrame, RubberLinesFollowTheCursorWithoutTrails)
{
    StartWithPicture();
    const QPoint press = ClientOf(Point(160, 420));
    QTest::mousePress(Port(), Qt::LeftButton, Qt::NoModifier, press);
    ASSERT_EQ(View()->m_handleDrag.nDragHandle, HANDLE_XMIN);
    const int x1 = press.x() + 30, x2 = press.x() + 60;
    QTest::mouseMove(Port(), QPoint(x1, press.y() - 50));
    QImage img = Render();
    EXPECT_GT(CountInverted(img, QRect(x1, 0, 1, img.height())), 100);
    QTest::mouseMove(Port(), QPoint(x2, press.y() - 50));
    img = Render();
    EXPECT_EQ(CountInverted(img, QRect(x1, 0, 1, img.height())), 0);
    EXPECT_GT(CountInverted(img, QRect(x2, 0, 1, img.height())), 100);
    EXPECT_EQ(CountInverted(img, img.rect()), CountInverted(img, QRect(x2, 0, 1, img.height())));
    QTest::mouseRelease(Port(), Qt::LeftButton, Qt::NoModifier, QPoint(x2, press.y() - 50));
}

// A move repaints the band round the last lines and the new ones, not the whole view; what
// the window then holds is what a whole paint draws.
TEST_F(PointsInFrame, ADragMoveRepaintsOnlyRoundItsLines)
{
    StartWithPicture(DISPLAY_SOURCE);
    ASSERT_TRUE(Commands()->ExecuteCommand(ID_TRANSFORM_TYPE_4POINT));
    Render();
    struct Painted : QObject
    {
        int paints = 0;
        qint64 area = 0;
        bool eventFilter(QObject *, QEvent *e) override
        {
            if (e->type() == QEvent::Paint) {
                ++paints;
                for (const QRect &r : static_cast<QPaintEvent *>(e)->region())
                    area += qint64(r.width()) * r.height();
            }
            return false;
        }
    } painted;
    Port()->installEventFilter(&painted);
    const QPoint press = ClientOf(View()->m_calib.m_ptCorner[0], QPoint(0, 0));
    QTest::mousePress(Port(), Qt::LeftButton, Qt::NoModifier, press);
    ASSERT_EQ(View()->m_handleDrag.nDragHandle, HANDLE_LEFT_TOP);
    ASSERT_TRUE(QTest::qWaitFor([&] { return painted.paints > 0; }));
    const qint64 client = qint64(Port()->width()) * Port()->height();
    for (int step = 1; step <= 4; ++step) {
        painted.paints = 0;
        painted.area = 0;
        QTest::mouseMove(Port(), press + QPoint(25 * step, 15 * step));
        ASSERT_TRUE(QTest::qWaitFor([&] { return painted.paints > 0; })) << step;
        EXPECT_LT(painted.area, client / 3) << step;
    }
    Port()->removeEventFilter(&painted);
    // The window's own pixels, as its last paints left them.
    QWidget *top = Port()->window();
    const QPoint at = Port()->mapTo(top, QPoint(0, 0));
    const QImage shown = top->screen()
                             ->grabWindow(top->winId(), at.x(), at.y(), Port()->width(), Port()->height())
                             .toImage()
                             .convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(shown.size(), Port()->size());
    const QImage whole = Render();
    // The same picture and marks; a line clipped to another region may take its steps a
    // pixel apart, so a differing pixel must lie beside the lines of a whole paint: no
    // trails, no gaps.
    const auto besideLines = [](const QImage &img, QPoint p) {
        return CountInverted(img, QRect(p - QPoint(1, 1), QSize(3, 3))) > 0;
    };
    int stray = 0;
    for (int y = 0; y < whole.height(); ++y)
        for (int x = 0; x < whole.width(); ++x) {
            const QPoint p(x, y);
            if (At(shown, p) != At(whole, p))
                stray += !(besideLines(whole, p) && besideLines(shown, p));
        }
    EXPECT_EQ(stray, 0);
    EXPECT_GT(CountInverted(shown, shown.rect()), 100) << "the lines are on show";
    QTest::mouseRelease(Port(), Qt::LeftButton, Qt::NoModifier, press + QPoint(100, 60));
}

// The release ends the drag wherever it happens, also outside the window, and the handle
// lands on the picture's nearest pixel.
TEST_F(PointsInFrame, ADragReleasedOutsideTheWindow)
{
    StartWithPicture();
    const struct
    {
        const char *what;
        int handle;
        QPoint beyond; // from the viewport's top-left or bottom-right corner
        bool topLeft;
        Point dropped;
    } cases[] = {
        {"above and left of the window", HANDLE_YMAX, QPoint(-60, -40), true, Point(0, 0)},
        {"below and right of the window", HANDLE_XMAX, QPoint(300, 200), false, Point(639, 479)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        View()->SetDefaultHandlePositions();
        View()->ScrollToPosition(c.topLeft ? Point(0, 0)
                                           : Point(View()->GetScrollLimitH(), View()->GetScrollLimitV()));
        const Point sp = View()->GetScrollPosition();
        const Point handle = *View()->m_calib.HandlePoint(c.handle);
        const QPoint pressNow(handle.x - sp.x, handle.y - sp.y);
        ASSERT_TRUE(Port()->rect().contains(pressNow));
        const QPoint outside = c.topLeft ? c.beyond : QPoint(Port()->width(), Port()->height()) + c.beyond;
        QTest::mousePress(Port(), Qt::LeftButton, Qt::NoModifier, pressNow);
        ASSERT_EQ(View()->m_handleDrag.nDragHandle, c.handle);
        QTest::mouseMove(Port(), outside);
        QTest::mouseRelease(Port(), Qt::LeftButton, Qt::NoModifier, outside);
        EXPECT_EQ(View()->m_handleDrag.nDragHandle, HANDLE_NONE);
        EXPECT_EQ(View()->Tools().Owner(MK_LBUTTON), nullptr);
        EXPECT_EQ(*View()->m_calib.HandlePoint(c.handle), c.dropped);
        // Back over the view the handle no longer follows the cursor.
        QTest::mouseMove(Port(), QPoint(50, 50));
        EXPECT_EQ(*View()->m_calib.HandlePoint(c.handle), c.dropped);
        const QImage img = Render();
        EXPECT_EQ(CountInverted(img, img.rect()), 0);
    }
}

// In the delete mode a click removes at most one point, a drag every point inside the
// rectangle, both border rows and columns included.
TEST_F(PointsInFrame, DeletingByClickAndByRectangle)
{
    StartWithPicture();
    ASSERT_TRUE(Commands()->ExecuteCommand(ID_DELETE_POINT));
    Zoom(ID_ZOOM_800);
    // Two points whose handles overlap at 100 %: at 800 % each is its own pixel block.
    PickedPoints grid;
    int k = 0;
    for (int y : {99, 100, 102, 103})
        for (int x : {99, 100, 101, 103, 104})
            grid.ptRaw[k++] = Point(x, y);
    View()->m_points = grid;
    PressUpdate();
    ASSERT_EQ(Page()->GetRowCount(), 20);

    // Pressed on pixel (100, 100) near its top-left, released on (103, 102) near its bottom-right.
    const QPoint start = ClientOf(Point(100, 100), QPoint(1, 1));
    const QPoint end = ClientOf(Point(103, 102), QPoint(6, 6));
    ASSERT_TRUE(Port()->rect().contains(start));
    ASSERT_TRUE(Port()->rect().contains(end));
    QTest::mousePress(Port(), Qt::LeftButton, Qt::NoModifier, start);
    EXPECT_TRUE(View()->m_deleteRect.bDeleteRect);
    EXPECT_EQ(View()->m_ptRaw[6], Point(-1, -1)) << "the click removed the point under it";
    const QImage pressed = Render();
    QTest::mouseMove(Port(), end);
    // A one-pixel frame from the press to the cursor, inverting what lies under it.
    EXPECT_EQ(FrameMismatches(pressed, Render(), start, end - QPoint(1, 1)), 0);
    QTest::mouseRelease(Port(), Qt::LeftButton, Qt::NoModifier, end);
    EXPECT_FALSE(View()->m_deleteRect.bDeleteRect);

    for (const Point &pt : View()->m_ptRaw) {
        if (!IsSlotUsed(pt))
            continue;
        const bool inside = pt.x >= 100 && pt.x <= 103 && pt.y >= 100 && pt.y <= 102;
        EXPECT_FALSE(inside) << pt.x << "," << pt.y;
    }
    EXPECT_EQ(UsedSlots(), 20 - 6);
    EXPECT_EQ(Page()->GetRowCount(), 20 - 6);
    const QImage img = Render();
    EXPECT_EQ(CountInverted(img, img.rect()), 0) << "no trails";

    // At 100 % two handles overlap: one click removes the lower slot only.
    Zoom(ID_ZOOM_100);
    View()->m_points = PointsInSlots({{3, Point(300, 200)}, {1, Point(302, 201)}});
    Click(ClientOf(Point(301, 200)));
    EXPECT_EQ(View()->m_ptRaw[1], Point(-1, -1));
    EXPECT_EQ(View()->m_ptRaw[3], Point(300, 200));
    Click(ClientOf(Point(301, 200)));
    EXPECT_EQ(UsedSlots(), 0);
}

// The rectangle deleted reaches the release even where the frame stopped following the
// cursor (off the picture); a rectangle that holds no point does not refresh the table.
TEST_F(PointsInFrame, DeleteRectangleBeyondThePicture)
{
    StartWithPicture();
    ASSERT_TRUE(Commands()->ExecuteCommand(ID_DELETE_POINT));
    Zoom(ID_ZOOM_50); // the whole picture and room beside it
    View()->m_points = PointsInSlots({{0, Point(600, 300)}, {1, Point(500, 300)}});
    PressUpdate();
    ASSERT_EQ(Cell(0, POINTS_COL_X), "1.375000");

    // No point inside: the typed value is not taken up.
    Type(Page()->m_editXMax, "2.0");
    QTest::mousePress(Port(), Qt::LeftButton, Qt::NoModifier, ClientOf(Point(20, 20)));
    QTest::mouseMove(Port(), ClientOf(Point(60, 60)));
    QTest::mouseRelease(Port(), Qt::LeftButton, Qt::NoModifier, ClientOf(Point(60, 60)));
    EXPECT_EQ(UsedSlots(), 2);
    EXPECT_EQ(Cell(0, POINTS_COL_X), "1.375000");

    const QPoint start = ClientOf(Point(560, 280));
    const QPoint inside = ClientOf(Point(580, 320));
    const QPoint beyond = ClientOf(Point(639, 320), QPoint(30, 0));
    QTest::mousePress(Port(), Qt::LeftButton, Qt::NoModifier, start);
    QTest::mouseMove(Port(), inside);
    const QImage before = Render();
    QTest::mouseMove(Port(), beyond);
    EXPECT_EQ(Render(), before) << "the frame stays where it was last drawn";
    QTest::mouseRelease(Port(), Qt::LeftButton, Qt::NoModifier, beyond);
    EXPECT_EQ(View()->m_ptRaw[0], Point(-1, -1));
    EXPECT_EQ(View()->m_ptRaw[1], Point(500, 300));
    // The table was refreshed, with the value typed before.
    ASSERT_EQ(Page()->GetRowCount(), 1);
    EXPECT_EQ(Cell(0, POINTS_COL_X), "2.125000");
}

// A press on a marker in the delete mode drags the marker, still removes a point under the
// press, and starts no rectangle.
TEST_F(PointsInFrame, MarkerPressedInDeleteMode)
{
    StartWithPicture();
    ASSERT_TRUE(Commands()->ExecuteCommand(ID_DELETE_POINT));
    // Under the Xmin marker's handle, and away from it.
    View()->m_points = PointsInSlots({{2, Point(161, 419)}, {4, Point(300, 200)}});
    const QPoint press = ClientOf(Point(160, 420));
    QTest::mousePress(Port(), Qt::LeftButton, Qt::NoModifier, press);
    EXPECT_EQ(View()->m_handleDrag.nDragHandle, HANDLE_XMIN);
    EXPECT_FALSE(View()->m_deleteRect.bDeleteRect);
    EXPECT_EQ(View()->m_ptRaw[2], Point(-1, -1));
    QTest::mouseMove(Port(), press + QPoint(20, -10));
    QTest::mouseRelease(Port(), Qt::LeftButton, Qt::NoModifier, press + QPoint(20, -10));
    EXPECT_EQ(View()->m_calib.m_ptScaleMarker[0], Point(180, 410));
    EXPECT_EQ(View()->m_ptRaw[4], Point(300, 200));
    ASSERT_EQ(Page()->GetRowCount(), 1);
    // The dropped marker changes the values at the next refresh of the table only (the box
    // follows the markers at the paint after the drop).
    Render();
    EXPECT_EQ(Cell(0, POINTS_COL_X), "0.437500");
    PressUpdate();
    EXPECT_EQ(Cell(0, POINTS_COL_X), "0.400000");
}

TEST_F(PointsInFrame, PointCommandsAndGraph)
{
    ASSERT_TRUE(Start());
    Commands()->RunUpdatePass();
    for (int id : {ID_ARRANGE_POINT, ID_DELETE_POINT, ID_SHOW_GRAPH})
        EXPECT_FALSE(Commands()->IsCommandEnabled(id)) << id;
    // Without a picture the table is left alone, the calibration copy too.
    View()->m_points = PointsInSlots({{0, Point(3, 4)}});
    View()->OnPointsUpdate();
    EXPECT_EQ(Page()->GetRowCount(), 0);
    EXPECT_EQ(Page()->CalibrationCopy().imageWidth, 0);

    ASSERT_TRUE(View()->LoadImageFile(WritePicture()));
    Commands()->RunUpdatePass();
    EXPECT_FALSE(Commands()->IsCommandEnabled(ID_ARRANGE_POINT));
    EXPECT_FALSE(Commands()->IsCommandEnabled(ID_DELETE_POINT));
    EXPECT_TRUE(Commands()->IsCommandEnabled(ID_SHOW_GRAPH));

    ASSERT_TRUE(Commands()->ExecuteCommand(ID_SHOW_PROCESSING_IMAGE));
    Commands()->RunUpdatePass();
    QAction *arrange = Commands()->Action(ID_ARRANGE_POINT);
    QAction *del = Commands()->Action(ID_DELETE_POINT);
    EXPECT_TRUE(arrange->isEnabled());
    EXPECT_TRUE(del->isEnabled());
    // A pair of exclusive toggles that both lead back to no mode.
    const struct
    {
        int command, mode;
    } steps[] = {
        {0, POINT_MODE_ARRANGE},
        {ID_DELETE_POINT, POINT_MODE_DELETE},
        {ID_ARRANGE_POINT, POINT_MODE_ARRANGE},
        {ID_ARRANGE_POINT, POINT_MODE_NONE},
        {ID_DELETE_POINT, POINT_MODE_DELETE},
        {ID_DELETE_POINT, POINT_MODE_NONE},
    };
    for (const auto &s : steps) {
        if (s.command) {
            ASSERT_TRUE(Commands()->ExecuteCommand(s.command));
        }
        Commands()->RunUpdatePass();
        EXPECT_EQ(View()->m_nPointMode, s.mode);
        EXPECT_EQ(arrange->isChecked(), s.mode == POINT_MODE_ARRANGE);
        EXPECT_EQ(del->isChecked(), s.mode == POINT_MODE_DELETE);
    }

    // "Graph" before any fit.
    EXPECT_FALSE(Commands()->Action(ID_SHOW_GRAPH)->isChecked());
    ASSERT_TRUE(Commands()->ExecuteCommand(ID_SHOW_GRAPH));
    EXPECT_EQ(View()->m_nDisplayMode, DISPLAY_GRAPH);
    Commands()->RunUpdatePass();
    EXPECT_TRUE(Commands()->Action(ID_SHOW_GRAPH)->isChecked());
    EXPECT_FALSE(Commands()->Action(ID_SHOW_PROCESSING_IMAGE)->isChecked());
    EXPECT_FALSE(Commands()->IsCommandEnabled(ID_ARRANGE_POINT));
    // The axis values can be typed only over the processing picture.
    EXPECT_FALSE(Page()->m_editXMin->isEnabled());
    EXPECT_FALSE(Page()->m_btnUpdate->isEnabled());
}

// The cursor tells the point mode over the processing picture; the arrow over a marker and
// on the source picture.
TEST_F(PointsInFrame, CursorsPerMode)
{
    StartWithPicture();
    const struct
    {
        int display, pointMode;
        Point px;
        Qt::CursorShape shape;
    } cases[] = {
        {DISPLAY_PROCESSING, POINT_MODE_ARRANGE, {300, 200}, Qt::CrossCursor},
        {DISPLAY_PROCESSING, POINT_MODE_ARRANGE, {100, 100}, Qt::ArrowCursor},
        {DISPLAY_PROCESSING, POINT_MODE_DELETE, {100, 100}, Qt::ForbiddenCursor},
        {DISPLAY_PROCESSING, POINT_MODE_DELETE, {480, 420}, Qt::ArrowCursor}, // the Xmax marker
        {DISPLAY_PROCESSING, POINT_MODE_ARRANGE, {80, 120}, Qt::ArrowCursor}, // the Ymax marker
        {DISPLAY_SOURCE, POINT_MODE_ARRANGE, {300, 200}, Qt::ArrowCursor},
    };
    for (const auto &c : cases) {
        Show(*View(), c.display);
        UsePointMode(c.pointMode);
        QTest::mouseMove(Port(), QPoint(3, 3)); // a move to the same place sends nothing
        Port()->setCursor(Qt::WaitCursor);
        QTest::mouseMove(Port(), ClientOf(c.px));
        KX_WAIT_EQ(Port()->cursor().shape(), c.shape);
    }
    // Without a point mode the cursor is left as it is.
    Show(*View(), DISPLAY_PROCESSING);
    UsePointMode(POINT_MODE_NONE);
    Port()->setCursor(Qt::WaitCursor);
    QTest::mouseMove(Port(), ClientOf(Point(300, 210)));
    QTest::mouseMove(Port(), ClientOf(Point(302, 212)));
    EXPECT_EQ(Port()->cursor().shape(), Qt::WaitCursor);
}

// A press shows the point mode at once, also when the mode changed by a command since the
// last move; a marker dragged keeps the cursor of its press until the release.
TEST_F(PointsInFrame, CursorsAtThePressAndThroughADrag)
{
    StartWithPicture();
    const auto press = [&](Point px) {
        const QPoint at = ClientOf(px);
        QTest::mouseMove(Port(), at);
        Port()->setCursor(Qt::WaitCursor); // whatever the move left
        QTest::mousePress(Port(), Qt::LeftButton, Qt::NoModifier, at);
        return at;
    };
    const struct
    {
        const char *what;
        int pointMode;
        Point px;
        Qt::CursorShape shape;
    } cases[] = {
        {"arrange, inside the box", POINT_MODE_ARRANGE, {300, 200}, Qt::CrossCursor},
        {"arrange, outside the box", POINT_MODE_ARRANGE, {100, 100}, Qt::ArrowCursor},
        {"delete", POINT_MODE_DELETE, {100, 100}, Qt::ForbiddenCursor},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        UsePointMode(c.pointMode);
        const QPoint at = press(c.px);
        EXPECT_EQ(Port()->cursor().shape(), c.shape);
        QTest::mouseRelease(Port(), Qt::LeftButton, Qt::NoModifier, at);
    }

    // The Xmax marker pressed in the delete mode: the delete cursor, not the marker's arrow,
    // over the marker and along the drag.
    UsePointMode(POINT_MODE_DELETE);
    const Point xmax = View()->m_calib.m_ptScaleMarker[1];
    press(xmax);
    ASSERT_EQ(View()->m_handleDrag.nDragHandle, HANDLE_XMAX);
    EXPECT_EQ(Port()->cursor().shape(), Qt::ForbiddenCursor);
    const QPoint to = ClientOf(Point(xmax.x + 20, xmax.y));
    QTest::mouseMove(Port(), to);
    EXPECT_EQ(Port()->cursor().shape(), Qt::ForbiddenCursor);
    QTest::mouseRelease(Port(), Qt::LeftButton, Qt::NoModifier, to);
    EXPECT_EQ(View()->m_calib.m_ptScaleMarker[1].x, xmax.x + 20);
}

} // namespace
