// The "Data" page: its grid of graph points, filled and read back row by row.
#include "fit/DialogPageGridData.h"
#include "test_shell_fixture.h"

#include "support/Wait.h"

#include <QAccessible>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableView>

namespace {

// The page starts with no rows and three columns, titled "No", "X" and "Y", in both its top and
// bottom headers, and both the grid and the page are named "Data" for accessibility.
TEST(DataPage, StartsEmptyWithItsTitles)
{
    CDialogPageGridData page;
    EXPECT_EQ(page.GetRowCount(), 0);
    // The title and width checks below index columns 0 to 2, so the column count is asserted first
    // and ends the test if it is wrong.
    ASSERT_EQ(page.m_wndGrid->GetColumnCount(), 3);
    const char *titles[] = {"No", "X", "Y"};
    const int widths[] = {32, 60, 60};
    for (kit::GridHeader *header : {page.m_wndGrid->TopHeader(), page.m_wndGrid->BottomHeader()})
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(header->model()->headerData(i, Qt::Horizontal).toString(), QLatin1String(titles[i]));
            // as wide as the least width, the title or the numbers the column is made for need
            EXPECT_EQ(header->sectionSize(i), page.m_wndGrid->ColumnWidthWithoutRows(i));
            // Each column must be at least 32, 60 and 60 pixels wide, in order.
            EXPECT_GE(header->sectionSize(i), widths[i]);
        }
    // Clearing a page that has no rows must leave it at zero rather than fail.
    page.ClearRows();
    EXPECT_EQ(page.GetRowCount(), 0);
    // queryAccessibleInterface can return null, so the assert stops the test before text() would
    // be called on it.
    QAccessibleInterface *a = QAccessible::queryAccessibleInterface(page.m_wndGrid->Table());
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->text(QAccessible::Name), QStringLiteral("Data"));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&page)->text(QAccessible::Name), QStringLiteral("Data"));
}

TEST(DataPage, RowsAreReadBackAsTheyWereGiven)
{
    CDialogPageGridData page;
    // Row i holds i, "i.500000" and "-i.250000", so row 2 reads "2", "2.500000" and "-2.250000".
    for (int i = 0; i < 4; ++i)
        page.AddDataRow(
            {QString::number(i), QStringLiteral("%1.500000").arg(i), QStringLiteral("-%1.250000").arg(i)});
    EXPECT_EQ(page.GetRowCount(), 4);
    const struct
    {
        int row, column;
        const char *text;
    } cells[] = {{2, 1, "2.500000"}, {0, 0, "0"}, {3, 2, "-3.250000"}, {4, 0, ""}, {-1, 1, ""}, {1, 3, ""}};
    for (const auto &c : cells)
        EXPECT_EQ(page.GetCellText(c.row, c.column), QLatin1String(c.text)) << c.row << "," << c.column;
    page.ClearRows();
    EXPECT_EQ(page.GetRowCount(), 0);
    // Once the rows are cleared, (0, 0) is out of range and reads back empty as well.
    EXPECT_EQ(page.GetCellText(0, 0), QString());
}

TEST(DataPage, GridFollowsThePageAndItsRowsCannotBeEdited)
{
    CDialogPageGridData page;
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    // A hundred rows overflow the grid, so the vertical bar gets a range to check below.
    for (int i = 0; i < 100; ++i)
        page.AddDataRow({QString::number(i), QStringLiteral("1.0"), QStringLiteral("2.0")});

    const QSize start = page.size();
    const QRect grid0 = page.m_wndGrid->geometry();
    page.resize(start + QSize(80, 60));
    // The grid grows by exactly what the page grows, 80 by 60, and keeps its top-left corner.
    EXPECT_EQ(page.m_wndGrid->geometry(), grid0.adjusted(0, 0, 80, 60));
    // the grid's bars along its right and bottom edges
    QScrollBar *v = page.m_wndGrid->GetScrollBarCtrl(1), *h = page.m_wndGrid->GetScrollBarCtrl(0);
    EXPECT_EQ(v->geometry().right(), page.m_wndGrid->width() - 1);
    EXPECT_EQ(h->geometry().bottom(), page.m_wndGrid->height() - 1);
    // The bar's range is set after layout, so the test waits for it instead of reading it at once.
    KX_WAIT_TRUE(v->maximum() > 0);

    QSignalSpy spy(&page, &CDialogPageGridData::dataRowSelected);
    QTableView *table = page.m_wndGrid->Table();
    const QPoint cell = table->visualRect(table->model()->index(1, 2)).center();
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell);
    // One click on row 1 emits dataRowSelected once with the row index 1 and selects the whole
    // row: three indexes, one for each column.
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toInt(), 1);
    EXPECT_EQ(table->selectionModel()->selectedIndexes().size(), 3);

    // A double-click followed by a typed key must open no editor and leave the cell's text as it
    // was.
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, cell);
    QTest::keyClicks(table, QStringLiteral("7"));
    EXPECT_TRUE(table->findChildren<QLineEdit *>().isEmpty());
    EXPECT_EQ(page.GetCellText(1, 2), QStringLiteral("2.0"));
}

// In the running program, the frame's third tab (index 2) holds the same page, found by its object
// name "DataPage".
TEST_F(ShellTest, TheFrameHoldsTheDataPage)
{
    ASSERT_TRUE(Start());
    CDialogPageGridData *page = Frame()->m_wndDataPage;
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(Frame()->m_wndListTabs->PageGet(2), page);
    EXPECT_EQ(Frame()->findChild<CDialogPageGridData *>(QStringLiteral("DataPage")), page);
    Frame()->m_wndListTabs->PageSelectionSet(2);
    KX_WAIT_TRUE(page->isVisible());
    // the grid fills the page but for its margins
    const QRect g = page->m_wndGrid->geometry();
    // The grid takes more than half the page's width and height and stays inside the page.
    EXPECT_GT(g.width(), page->width() / 2);
    EXPECT_GT(g.height(), page->height() / 2);
    EXPECT_LE(g.right(), page->width() - 1);
    EXPECT_LE(g.bottom(), page->height() - 1);
}

} // namespace
