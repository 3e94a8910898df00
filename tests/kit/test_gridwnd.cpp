#include "kit/GridWnd.h"
#include "kit/Theme.h"

#include "support/Wait.h"

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyle>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

namespace {

QRgb Rgb(const QColor &c)
{
    return c.rgb() & 0xFFFFFF;
}

const std::vector<kit::GridColumn> kColumns = {{"No", 32, ""}, {"X", 60, ""}, {"Y", 60, ""}};

struct GridFixture : ::testing::Test
{
    void SetUp() override
    {
        ASSERT_TRUE(kit::InstallTheme(QStringLiteral("CExtPaintManager")));
        grid.SetUpColumns(kColumns);
        grid.resize(260, 200);
        grid.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    }
    void AddRows(int n)
    {
        for (int i = 0; i < n; ++i)
            grid.AddRow({QString::number(i), QStringLiteral("x%1").arg(i), QStringLiteral("y%1").arg(i)});
    }
    // The centre of a cell in the table's viewport.
    QPoint CellCentre(int row, int column) const
    {
        return grid.Table()->visualRect(grid.Table()->model()->index(row, column)).center();
    }
    void Click(int row, int column)
    {
        QTest::mouseClick(grid.Table()->viewport(), Qt::LeftButton, {}, CellCentre(row, column));
    }

    kit::GridWnd grid;
};

TEST_F(GridFixture, TitlesAboveAndBelowTheRowsInBold)
{
    for (kit::GridHeader *header : {grid.TopHeader(), grid.BottomHeader()}) {
        ASSERT_EQ(header->count(), 3);
        for (int i = 0; i < 3; ++i) {
            const QAbstractItemModel *m = header->model();
            EXPECT_EQ(m->headerData(i, Qt::Horizontal).toString(), kColumns[i].title);
            EXPECT_EQ(header->sectionSize(i), grid.ColumnWidthNeeded(i));
            EXPECT_GE(header->sectionSize(i), kColumns[i].width);
            EXPECT_TRUE(m->headerData(i, Qt::Horizontal, Qt::FontRole).value<QFont>().bold());
            EXPECT_EQ(m->headerData(i, Qt::Horizontal, Qt::TextAlignmentRole).toInt() &
                          Qt::AlignHorizontal_Mask,
                      Qt::AlignLeft);
        }
    }
    // The top row above the rows, the bottom row right above the horizontal bar, both inside
    // the outer columns; the bars along the right and bottom edges.
    const QRect top(grid.TopHeader()->mapTo(&grid, QPoint(0, 0)), grid.TopHeader()->size());
    const QRect bottom = grid.BottomHeader()->geometry();
    const QRect hbar = grid.GetScrollBarCtrl(0)->geometry(), vbar = grid.GetScrollBarCtrl(1)->geometry();
    EXPECT_EQ(top.top(), 0);
    EXPECT_EQ(top.left(), kit::GridWnd::kOuterColumnWidth);
    EXPECT_EQ(bottom.left(), kit::GridWnd::kOuterColumnWidth);
    EXPECT_EQ(bottom.bottom() + 1, hbar.top());
    EXPECT_EQ(bottom.height(), top.height());
    EXPECT_EQ(hbar.bottom(), grid.height() - 1);
    EXPECT_EQ(vbar.right(), grid.width() - 1);
    EXPECT_EQ(bottom.right() + 1 + kit::GridWnd::kOuterColumnWidth, vbar.left());
    EXPECT_EQ(grid.GetRowCount(), 0);
    EXPECT_EQ(grid.GetColumnCount(), 3);

    // The titles are painted in both rows: dark text pixels left in the "X" section. The
    // grid paints its outer columns itself, whatever lies behind it.
    QPalette behind = grid.palette();
    behind.setColor(QPalette::Window, Qt::magenta);
    grid.setPalette(behind);
    grid.setAutoFillBackground(true);
    const QImage img = grid.grab().toImage();
    auto hasText = [&](const QRect &section) {
        for (int y = section.top(); y <= section.bottom(); ++y)
            for (int x = section.left(); x <= section.right(); ++x)
                if (qGray(img.pixel(x, y)) < 80)
                    return true;
        return false;
    };
    for (const QRect &row : {top, bottom}) {
        const int x0 = row.left() + grid.TopHeader()->sectionPosition(1);
        EXPECT_TRUE(hasText(QRect(x0 + 2, row.top() + 3, 20, row.height() - 6)));
        EXPECT_FALSE(hasText(QRect(x0 + 40, row.top() + 3, 14, row.height() - 6)));
    }
    // The empty outer columns in the theme's face colour.
    const QRgb face = Rgb(kit::SysColor(kit::COLOR_BTNFACE));
    EXPECT_EQ(img.pixel(3, 40) & 0xFFFFFF, face);
    EXPECT_EQ(img.pixel(vbar.left() - 5, 40) & 0xFFFFFF, face);
}

TEST_F(GridFixture, RowsAndCellTexts)
{
    grid.ClearRows();
    EXPECT_EQ(grid.GetRowCount(), 0);
    AddRows(4);
    grid.AddRow({QStringLiteral("only")}); // missing texts are empty
    grid.AddRow({"a", "b", "c", "dropped"});
    EXPECT_EQ(grid.GetRowCount(), 6);
    const struct
    {
        int row, column;
        const char *text;
    } cases[] = {
        {2, 1, "x2"}, {0, 0, "0"}, {3, 2, "y3"}, {4, 0, "only"}, {4, 2, ""},
        {5, 2, "c"},  {6, 0, ""},  {-1, 0, ""},  {0, 3, ""},     {0, -1, ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(grid.GetCellText(c.row, c.column), QString::fromLatin1(c.text)) << c.row << "," << c.column;
    grid.ClearRows();
    EXPECT_EQ(grid.GetRowCount(), 0);
    EXPECT_EQ(grid.GetColumnCount(), 3);
    EXPECT_EQ(grid.GetCellText(0, 0), QString());
}

// A column is as wide as the widest of its least width, its title (with the room of the
// focus arrow), the text it is made for and its cells; fewer rows give the room back.
TEST(GridColumns, FollowTheirTitlesSamplesAndCells)
{
    kit::GridWnd grid;
    grid.SetUpColumns(
        {{"No", 32, "99"}, {"A long title", 20, ""}, {"X", 60, "-0.187500"}, {"V", 40, "9999"}});
    grid.resize(500, 200);
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    kit::GridHeader *header = grid.TopHeader();
    QTableView *table = grid.Table();
    QFont bold = grid.font();
    bold.setBold(true);
    const QFontMetrics fm = table->fontMetrics();
    // the title's text, the style's margins and the arrow's room
    EXPECT_GE(header->sectionSize(1), QFontMetrics(bold).horizontalAdvance("A long title") +
                                          2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin) +
                                          kit::GridHeader::kFocusArrowRoom);
    // the text the column is made for, with the cell's margins and the grid line
    const int cellMargins =
        2 * (table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, table) + 1) + 1;
    EXPECT_GE(header->sectionSize(2), fm.horizontalAdvance("-0.187500") + cellMargins);
    // a narrow title and narrow numbers: the least width and no more
    EXPECT_EQ(header->sectionSize(3), 40);
    const int without = header->sectionSize(2);

    grid.AddRow({"0", "a", "-123456.789012", "12"});
    EXPECT_GE(header->sectionSize(2), fm.horizontalAdvance("-123456.789012") + cellMargins);
    EXPECT_EQ(grid.BottomHeader()->sectionSize(2), header->sectionSize(2));
    EXPECT_EQ(header->sectionSize(3), 40);
    grid.AddRow({"1", "b", "1.0", "123456789"});
    EXPECT_GE(header->sectionSize(3), fm.horizontalAdvance("123456789") + cellMargins);
    grid.ClearRows();
    EXPECT_EQ(header->sectionSize(2), without);
    EXPECT_EQ(header->sectionSize(3), 40);
    // the widths follow the style of the theme
    for (const char *theme : {"CExtPaintManager", "CExtPaintManagerOffice2007_R2_LunaBlue"}) {
        ASSERT_TRUE(kit::InstallTheme(QLatin1String(theme)));
        grid.AddRow({"0", "a", "-123456.789012", "12"});
        KX_WAIT_TRUE(header->sectionSize(2) == grid.ColumnWidthNeeded(2));
        EXPECT_GE(header->sectionSize(2), table->sizeHintForIndex(table->model()->index(0, 2)).width() + 1);
        grid.ClearRows();
    }
}

TEST_F(GridFixture, CellsAreRightAlignedAndCannotBeEdited)
{
    grid.AddRow({"1", "2", "3"});
    const QRect cell = grid.Table()->visualRect(grid.Table()->model()->index(0, 1));
    const QImage img = grid.Table()->viewport()->grab(cell).toImage();
    int leftmost = img.width();
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (qGray(img.pixel(x, y)) < 80)
                leftmost = std::min(leftmost, x);
    EXPECT_GT(leftmost, img.width() / 2) << "the digit should sit at the right end of the cell";

    QTest::mouseDClick(grid.Table()->viewport(), Qt::LeftButton, {}, CellCentre(0, 1));
    QTest::keyClicks(grid.Table(), QStringLiteral("99"));
    QTest::keyClick(grid.Table(), Qt::Key_F2);
    QTest::keyClick(grid.Table(), Qt::Key_Return);
    EXPECT_TRUE(grid.Table()->findChildren<QLineEdit *>().isEmpty());
    EXPECT_EQ(grid.GetCellText(0, 1), QStringLiteral("2"));
}

TEST_F(GridFixture, ClickAndKeysSelectWholeRowsAndReportTheRow)
{
    AddRows(5);
    QSignalSpy spy(&grid, &kit::GridWnd::rowSelected);
    Click(2, 2);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toInt(), 2);
    EXPECT_EQ(grid.FirstSelectedRow(), 2);
    for (int c = 0; c < 3; ++c)
        EXPECT_TRUE(grid.Table()->selectionModel()->isSelected(grid.Table()->model()->index(2, c))) << c;
    EXPECT_EQ(grid.TopHeader()->FocusColumn(), 2);
    EXPECT_EQ(grid.BottomHeader()->FocusColumn(), 2);
    // the focus arrow at the right end of the title of column 2 in both rows, not in column 1
    for (kit::GridHeader *header : {grid.TopHeader(), grid.BottomHeader()}) {
        const QImage img = header->grab().toImage();
        auto dark = [&](int column) {
            const int right = header->sectionViewportPosition(column) + header->sectionSize(column) - 1;
            int n = 0;
            // inside the section's borders
            for (int y = 2; y < img.height() - 2; ++y)
                for (int x = right - 11; x <= right - 3; ++x)
                    n += qGray(img.pixel(x, y)) < 100 ? 1 : 0;
            return n;
        };
        EXPECT_GE(dark(2), 7);
        EXPECT_EQ(dark(1), 0);
    }

    QTest::keyClick(grid.Table(), Qt::Key_Down);
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(spy.at(1).at(0).toInt(), 3);
    QTest::keyClick(grid.Table(), Qt::Key_Home, Qt::ControlModifier);
    ASSERT_EQ(spy.count(), 3);
    EXPECT_EQ(spy.at(2).at(0).toInt(), 0);
    EXPECT_EQ(grid.Table()->selectionModel()->selectedRows().size(), 1);
}

TEST_F(GridFixture, SelectRowSelectsOrClears)
{
    QSignalSpy spy(&grid, &kit::GridWnd::rowSelected);
    grid.SelectRow(0); // empty grid
    EXPECT_EQ(spy.count(), 0);
    EXPECT_EQ(grid.FirstSelectedRow(), -1);

    AddRows(30);
    const struct
    {
        int row;
        int selected; // FirstSelectedRow afterwards
        int reported; // -1: nothing reported
    } steps[] = {{1, 1, 1}, {29, 29, 29}, {30, -1, -1}, {4, 4, 4}, {-1, -1, -1}, {0, 0, 0}};
    for (const auto &s : steps) {
        spy.clear();
        grid.SelectRow(s.row);
        EXPECT_EQ(grid.FirstSelectedRow(), s.selected) << s.row;
        if (s.reported < 0) {
            EXPECT_EQ(spy.count(), 0) << s.row;
        } else {
            ASSERT_EQ(spy.count(), 1) << s.row;
            EXPECT_EQ(spy.at(0).at(0).toInt(), s.reported);
        }
    }
    // a selected row far down is scrolled into view
    grid.SelectRow(29);
    KX_WAIT_TRUE(grid.Table()->viewport()->rect().contains(CellCentre(29, 0)));

    // clearing the rows drops the selection without a report
    spy.clear();
    grid.ClearRows();
    EXPECT_EQ(grid.FirstSelectedRow(), -1);
    EXPECT_EQ(spy.count(), 0);
}

TEST_F(GridFixture, ScrollsByWholeRowsDownAndByPixelsAcross)
{
    AddRows(40);
    grid.resize(120, 150); // narrower than the columns
    QScrollBar *v = grid.GetScrollBarCtrl(1), *h = grid.GetScrollBarCtrl(0);
    KX_WAIT_TRUE(v->isEnabled() && v->maximum() > 0);
    KX_WAIT_TRUE(h->isEnabled() && h->maximum() > 0);
    // vertical: one step of the bar is one row
    v->setValue(3);
    EXPECT_EQ(grid.Table()->rowAt(1), 3);
    EXPECT_EQ(grid.Table()->verticalScrollBar()->value(), 3);
    // horizontal: pixels; both header rows follow the cells
    h->setValue(5);
    EXPECT_EQ(grid.Table()->horizontalScrollBar()->value(), 5);
    EXPECT_EQ(grid.TopHeader()->offset(), 5);
    EXPECT_EQ(grid.BottomHeader()->offset(), 5);
    EXPECT_EQ(h->maximum(), grid.TopHeader()->length() - grid.Table()->viewport()->width());
    // the wheel over the rows moves the grid's bar too
    QWheelEvent wheel(QPointF(10, 10), grid.Table()->viewport()->mapToGlobal(QPointF(10, 10)), QPoint(),
                      QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(grid.Table()->viewport(), &wheel);
    EXPECT_GT(v->value(), 3);
    EXPECT_EQ(v->value(), grid.Table()->verticalScrollBar()->value());

    // a column widened in one header row is widened in the other
    grid.BottomHeader()->resizeSection(1, 90);
    EXPECT_EQ(grid.TopHeader()->sectionSize(1), 90);
    grid.TopHeader()->resizeSection(2, 20);
    EXPECT_EQ(grid.BottomHeader()->sectionSize(2), 20);
}

TEST_F(GridFixture, FollowsTheThemeAndIsAnAccessibleTable)
{
    AddRows(3);
    ASSERT_TRUE(kit::InstallTheme(QStringLiteral("CExtPaintManagerOffice2007_R2_Obsidian")));
    const QRgb face = Rgb(kit::SysColor(kit::COLOR_BTNFACE));
    KX_WAIT_EQ(grid.grab().toImage().pixel(3, 40) & 0xFFFFFF, face);

    QAccessibleInterface *a = QAccessible::queryAccessibleInterface(grid.Table());
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->role(), QAccessible::Table);
    QAccessibleTableInterface *t = a->tableInterface();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->rowCount(), 3);
    EXPECT_EQ(t->columnCount(), 3);
    ASSERT_NE(t->cellAt(1, 2), nullptr);
    EXPECT_EQ(t->cellAt(1, 2)->text(QAccessible::Name), QStringLiteral("y1"));
}

} // namespace
