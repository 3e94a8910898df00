// The "Points" page: controls, layout, the Update command through the frame, the axis values
// read the C way, the grid's rows and selection.
#include "core/calibration/PointsTable.h"
#include "kit/FlatEdit.h"
#include "platform/ImageConvert.h"
#include "test_models.h"
#include "test_shell_fixture.h"
#include "view/DialogPageGridPoints.h"

#include "support/Wait.h"

#include <QAccessible>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <clocale>
#include <string>

namespace {

// Looks a child up by object name, records a non-fatal failure that names it when it is missing,
// and returns it (null when missing).
template <class W> W *Find(QWidget *page, const char *name)
{
    W *w = page->findChild<W *>(QLatin1String(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
}

// The eleven controls below the grid, by object name.
const char *const kBottomLeftControls[] = {"XMinLabel", "XMaxLabel", "YMinLabel",   "YMaxLabel",
                                           "XMinEdit",  "XMaxEdit",  "YMinEdit",    "YMaxEdit",
                                           "XLogCheck", "YLogCheck", "UpdateButton"};

// Scale edits, log checks and Update start disabled with their default texts, while the four
// labels start enabled.
TEST(PointsPage, StartsWithItsTextsAndTheScaleControlsDisabled)
{
    CDialogPageGridPoints page;
    const struct
    {
        const char *name, *text;
        bool enabled;
    } controls[] = {
        {"XMinEdit", "0.0", false},        {"XMaxEdit", "1.0", false},    {"YMinEdit", "0.0", false},
        {"YMaxEdit", "1.0", false},        {"XLogCheck", "X log", false}, {"YLogCheck", "Y log", false},
        {"UpdateButton", "Update", false}, {"XMinLabel", "X min", true},  {"XMaxLabel", "X max", true},
        {"YMinLabel", "Y min", true},      {"YMaxLabel", "Y max", true},
    };
    for (const auto &c : controls) {
        QWidget *w = Find<QWidget>(&page, c.name);
        ASSERT_NE(w, nullptr);
        QString text;
        // Texts are read through the widget's own class: line edits first, then any button (which
        // covers both the check boxes and Update), then labels.
        if (auto *e = qobject_cast<QLineEdit *>(w))
            text = e->text();
        else if (auto *b = qobject_cast<QAbstractButton *>(w))
            text = b->text();
        else if (auto *l = qobject_cast<QLabel *>(w))
            text = l->text();
        EXPECT_EQ(text, QLatin1String(c.text)) << c.name;
        EXPECT_EQ(w->isEnabled(), c.enabled) << c.name;
    }
    EXPECT_NE(qobject_cast<CExtFlatEdit *>(page.m_editXMin), nullptr);
    EXPECT_FALSE(page.m_checkXLog->isChecked());
    EXPECT_FALSE(page.m_checkYLog->isChecked());
    EXPECT_TRUE(page.m_wndGrid->isEnabled());
    EXPECT_EQ(page.GetRowCount(), 0);
    // Each of the five columns has the same section width in the top and bottom headers,
    // ColumnWidthWithoutRows, and that width is never below the least width listed for it.
    ASSERT_EQ(page.m_wndGrid->GetColumnCount(), 5);
    const char *titles[] = {"No", "X", "Y", "H", "V"};
    const int widths[] = {32, 60, 60, 40, 40};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(page.m_wndGrid->TopHeader()->model()->headerData(i, Qt::Horizontal).toString(),
                  QLatin1String(titles[i]));
        EXPECT_EQ(page.m_wndGrid->TopHeader()->sectionSize(i), page.m_wndGrid->ColumnWidthWithoutRows(i));
        EXPECT_EQ(page.m_wndGrid->BottomHeader()->sectionSize(i), page.m_wndGrid->ColumnWidthWithoutRows(i));
        EXPECT_GE(page.m_wndGrid->TopHeader()->sectionSize(i), widths[i]);
    }
    // "H" and "V" and their pixel numbers fit the least width: the columns take no more
    EXPECT_EQ(page.m_wndGrid->TopHeader()->sectionSize(3), 40);
    EXPECT_EQ(page.m_wndGrid->TopHeader()->sectionSize(4), 40);

    // Enabling turns on every listed control. Disabling afterwards turns Update off but leaves the
    // labels enabled.
    page.EnableScaleControls(true);
    for (const auto &c : controls)
        EXPECT_TRUE(Find<QWidget>(&page, c.name)->isEnabled()) << c.name;
    page.EnableScaleControls(false);
    EXPECT_FALSE(page.m_btnUpdate->isEnabled());
    EXPECT_TRUE(page.m_labelYMax->isEnabled());
}

TEST(PointsPage, GridStretchesAndTheBottomLeftClusterStaysAnchored)
{
    CDialogPageGridPoints page;
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    const QSize start = page.size();
    const QRect grid0 = page.m_wndGrid->geometry();
    std::vector<QRect> before;
    for (const char *name : kBottomLeftControls)
        before.push_back(Find<QWidget>(&page, name)->geometry());

    // nothing below the grid overlaps anything else, and all lie below the grid
    for (size_t i = 0; i < before.size(); ++i) {
        EXPECT_GT(before[i].top(), grid0.bottom()) << kBottomLeftControls[i];
        for (size_t j = i + 1; j < before.size(); ++j)
            EXPECT_FALSE(before[i].intersects(before[j]))
                << kBottomLeftControls[i] << " " << kBottomLeftControls[j];
    }

    // Growing, shrinking and then returning to the start size: the grid keeps its top-left and
    // takes the whole change in size. The controls below it keep their size and only move down by
    // the change in height, never sideways.
    for (QSize delta : {QSize(120, 90), QSize(-60, -40), QSize(0, 0)}) {
        page.resize(start + delta);
        const QRect grid = page.m_wndGrid->geometry();
        EXPECT_EQ(grid.topLeft(), grid0.topLeft());
        EXPECT_EQ(grid.size(), grid0.size() + delta);
        for (size_t i = 0; i < before.size(); ++i) {
            const QRect now = Find<QWidget>(&page, kBottomLeftControls[i])->geometry();
            EXPECT_EQ(now.size(), before[i].size()) << kBottomLeftControls[i];
            EXPECT_EQ(now.topLeft(), before[i].topLeft() + QPoint(0, delta.height()))
                << kBottomLeftControls[i];
        }
    }
}

TEST(PointsPage, TabGoesThroughTheControlsInTheirOrder)
{
    CDialogPageGridPoints page;
    page.EnableScaleControls(true);
    page.show();
    // The page is made the active window so that Tab key clicks move focus inside it.
    QApplication::setActiveWindow(&page);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&page));
    page.m_wndGrid->Table()->setFocus();
    KX_WAIT_EQ(QApplication::focusWidget(), page.m_wndGrid->Table());
    // The tab order is not the order of kBottomLeftControls: X min, Y min, Y max, X max, Update,
    // then the Y and X log checks.
    const char *order[] = {"XMinEdit",     "YMinEdit",  "YMaxEdit", "XMaxEdit",
                           "UpdateButton", "YLogCheck", "XLogCheck"};
    for (const char *name : order) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        EXPECT_EQ(QApplication::focusWidget()->objectName(), QLatin1String(name));
    }
}

TEST(PointsPage, AxisValuesAreReadTheCWayUnderADecimalCommaLocale)
{
    CDialogPageGridPoints page;
    page.EnableScaleControls(true);
    // The current locale's name is copied into a std::string, because the text setlocale returns
    // may be overwritten by the next call.
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr) << "scripts/setup generates de_DE.UTF-8";
    ASSERT_STREQ(std::localeconv()->decimal_point, ",");

    const struct
    {
        const char *typed;
        double value;
    } cases[] = {{"2.5", 2.5}, {"1e3", 1000.0}, {"0,5", 0.0}, {"abc", 0.0}, {"-0.25x", -0.25}, {"", 0.0}};
    for (const auto &c : cases) {
        page.m_editXMax->clear();
        QTest::keyClicks(page.m_editXMax, QLatin1String(c.typed));
        EXPECT_EQ(page.GetAxisSettings().dXMax, c.value) << c.typed;
    }
    page.m_editXMax->setText(QStringLiteral("1.0"));

    // the log flags: a click checks, SetLogChecks sets both
    QTest::mouseClick(page.m_checkXLog, Qt::LeftButton, {}, QPoint(4, page.m_checkXLog->height() / 2));
    AxisSettings a = page.GetAxisSettings();
    EXPECT_TRUE(a.bXLog);
    EXPECT_FALSE(a.bYLog);
    // SetLogChecks overrides the click: X becomes unchecked and Y checked.
    page.SetLogChecks(false, true);
    a = page.GetAxisSettings();
    EXPECT_FALSE(a.bXLog);
    EXPECT_TRUE(a.bYLog);

    // texts set from a points file stand as written and are read the same way
    page.SetAxisTexts(QStringLiteral("0.000000"), QStringLiteral("100.000000"), QStringLiteral("1.5"),
                      QStringLiteral("2,5"));
    EXPECT_EQ(page.m_editXMax->text(), QStringLiteral("100.000000"));
    a = page.GetAxisSettings();
    EXPECT_EQ(a.dXMin, 0.0);
    EXPECT_EQ(a.dXMax, 100.0);
    EXPECT_EQ(a.dYMin, 1.5);
    EXPECT_EQ(a.dYMax, 2.0);

    // Once the saved locale is back, number formatting is forced to the C locale whatever the
    // saved locale held.
    std::setlocale(LC_ALL, saved.c_str());
    std::setlocale(LC_NUMERIC, "C");
}

// What the view's refresh does with the page: read the controls, compute, keep the copy and
// list the rows.
TEST(PointsPage, ListsTheTableAndKeepsTheCalibrationCopy)
{
    CDialogPageGridPoints page;
    // X is logarithmic from 1 to 100 and Y linear from 0 to 1. The box maps pixel X 160..480 and
    // pixel Y 360..120 onto the axes.
    page.SetLogChecks(true, false);
    page.SetAxisTexts(QStringLiteral("1"), QStringLiteral("100"), QStringLiteral("0.0"),
                      QStringLiteral("1.0"));
    // There are 100 slots, and (-1,-1) marks a free one, so only slots 3 and 7 give rows. The "No"
    // column counts rows (0, 1), not slot numbers.
    std::vector<Point> raw(100, Point(-1, -1));
    raw[3] = Point(320, 240);
    raw[7] = Point(100, 400);
    const CalibrationBox box{160, 480, 360, 120};
    const AxisSettings axes = page.GetAxisSettings();
    const PointsTable table = BuildPointsTable(raw, box, axes);
    page.StoreCalibrationCopy(PointsCalibration{640, 480, axes, box});
    page.ShowRows(table.rows);

    EXPECT_EQ(page.GetRowCount(), 2);
    const struct
    {
        int row, column;
        const char *text;
    } cells[] = {{0, 0, "0"}, {0, 1, "10.000000"}, {0, 2, "0.500000"}, {0, 3, "320"}, {0, 4, "240"},
                 {1, 0, "1"}, {1, 3, "100"},       {1, 4, "400"},      {2, 0, ""},    {0, 5, ""}};
    for (const auto &c : cells)
        EXPECT_EQ(page.GetCellText(c.row, c.column), QLatin1String(c.text)) << c.row << "," << c.column;
    // Two rows are listed but only one counts for the fit; the other pixel, (100,400), lies
    // outside the box's pixel range on both axes.
    EXPECT_EQ(table.FitCount(), 1);

    // The copy the points file is written from.
    const PointsCalibration &copy = page.CalibrationCopy();
    EXPECT_EQ(copy.imageWidth, 640);
    EXPECT_EQ(copy.imageHeight, 480);
    EXPECT_EQ(copy.axes.dXMin, 1.0);
    EXPECT_EQ(copy.axes.dXMax, 100.0);
    EXPECT_EQ(copy.axes.dYMin, 0.0);
    EXPECT_EQ(copy.axes.dYMax, 1.0);
    EXPECT_TRUE(copy.axes.bXLog);
    EXPECT_FALSE(copy.axes.bYLog);
    EXPECT_EQ(copy.box.nXMin, 160);
    EXPECT_EQ(copy.box.nXMax, 480);
    EXPECT_EQ(copy.box.nYMin, 360);
    EXPECT_EQ(copy.box.nYMax, 120);

    // a refresh replaces the rows as a whole
    page.ShowRows({});
    EXPECT_EQ(page.GetRowCount(), 0);
}

TEST(PointsPage, SelectionBothWays)
{
    CDialogPageGridPoints page;
    page.resize(500, 400);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    std::vector<Point> raw(100, Point(-1, -1));
    raw[0] = Point(320, 240);
    raw[5] = Point(200, 300);
    raw[9] = Point(400, 180);
    // Slots 0, 5 and 9 become rows 0, 1 and 2.
    page.ShowRows(BuildPointsTable(raw, {160, 480, 360, 120}, {0, 1, 0, 1, false, false}).rows);
    QSignalSpy spy(&page, &CDialogPageGridPoints::pointRowSelected);
    auto cellText = [&page](int row, int column) { return page.GetCellText(row, column).toStdString(); };

    // grid to view: a click on any cell of a row reports the row, whose texts name the pixel
    QTableView *table = page.m_wndGrid->Table();
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {},
                      table->visualRect(table->model()->index(1, 3)).center());
    ASSERT_EQ(spy.count(), 1);
    const int row = spy.at(0).at(0).toInt();
    EXPECT_EQ(row, 1);
    // Row 1's H and V texts give back slot 5's pixel (200,300).
    EXPECT_EQ(PointRowPixel(cellText(row, POINTS_COL_H), cellText(row, POINTS_COL_V)), Point(200, 300));

    // view to grid: the row of the slot-9 pixel is selected and reported back
    spy.clear();
    // The row is found from the number of used slots (3) and the pixel's cell texts; no slot
    // number is needed.
    const int found = FindPointRow(CountUsedSlots(raw), 400, 180, cellText);
    EXPECT_EQ(found, 2);
    // Selecting from code reports the row just as a click does.
    page.SelectRow(found);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toInt(), 2);
    EXPECT_TRUE(table->selectionModel()->isRowSelected(2, QModelIndex()));

    // a row that does not exist clears the selection and reports nothing
    spy.clear();
    // Selecting one past the last row clears the selection and emits no signal.
    page.SelectRow(page.GetRowCount());
    EXPECT_EQ(spy.count(), 0);
    EXPECT_FALSE(table->selectionModel()->hasSelection());
}

TEST(PointsPage, ControlsAreNamedForAccessibility)
{
    CDialogPageGridPoints page;
    const struct
    {
        QWidget *widget;
        const char *name;
        QAccessible::Role role;
    } cases[] = {
        {&page, "Points", QAccessible::Client},
        {page.m_wndGrid->Table(), "Points", QAccessible::Table},
        {page.m_editXMin, "X min", QAccessible::EditableText},
        {page.m_editXMax, "X max", QAccessible::EditableText},
        {page.m_editYMin, "Y min", QAccessible::EditableText},
        {page.m_editYMax, "Y max", QAccessible::EditableText},
        {page.m_checkXLog, "X log", QAccessible::CheckBox},
        {page.m_checkYLog, "Y log", QAccessible::CheckBox},
        {page.m_btnUpdate, "Update", QAccessible::Button},
    };
    for (const auto &c : cases) {
        QAccessibleInterface *a = QAccessible::queryAccessibleInterface(c.widget);
        ASSERT_NE(a, nullptr) << c.name;
        EXPECT_EQ(a->text(QAccessible::Name), QLatin1String(c.name));
        // The page itself is checked only for its accessible name, not its role.
        if (c.role != QAccessible::Client) {
            EXPECT_EQ(a->role(), c.role) << c.name;
        }
    }
}

TEST_F(ShellTest, UpdateButtonSendsItsCommandThroughTheFrameToTheView)
{
    ASSERT_TRUE(Start());
    CDialogPageGridPoints *page = Frame()->m_wndPointsPage;
    // The frame's page member is the same widget as its child named "PointsPage".
    ASSERT_EQ(Frame()->findChild<CDialogPageGridPoints *>(QStringLiteral("PointsPage")), page);
    // The view's refresh shows in the grid: one row per picked point.
    CKurvexView *view = Frame()->GetActiveView();
    QImage picture(640, 480, QImage::Format_RGB32);
    picture.fill(Qt::white);
    // Both pictures are 640x480 and white, and the handle rectangles are updated before a point is
    // picked at the picture's centre.
    view->TakePictures(FromQImage(picture, 24), FromQImage(picture, 24));
    view->UpdateHandleRects();
    view->m_points = viewtest::PointsInSlots({{0, Point(320, 240)}});
    QSignalSpy sent(page, &kit::DialogPage::commandSent);

    // disabled at start: a click does nothing
    QTest::mouseClick(page->m_btnUpdate, Qt::LeftButton);
    EXPECT_EQ(page->GetRowCount(), 0);

    page->EnableScaleControls(true);
    QTest::mouseClick(page->m_btnUpdate, Qt::LeftButton);
    EXPECT_EQ(page->GetRowCount(), 1);
    // With the page's default axes of 0.0 to 1.0, the centre pixel reads as 0.5 on X.
    EXPECT_EQ(page->GetCellText(0, POINTS_COL_X), QStringLiteral("0.500000"));
    // from the keyboard as well
    view->m_points = viewtest::PointsInSlots({{0, Point(320, 240)}, {1, Point(400, 180)}});
    page->m_btnUpdate->setFocus();
    // Space on the focused button sends the same command as a click, and the refresh now lists
    // both picked points.
    QTest::keyClick(page->m_btnUpdate, Qt::Key_Space);
    EXPECT_EQ(page->GetRowCount(), 2);
    ASSERT_EQ(sent.count(), 2);
    EXPECT_EQ(sent.at(0).at(0).toInt(), IDC_UPDATE);
    EXPECT_EQ(IDC_UPDATE, 1003);
}

} // namespace
