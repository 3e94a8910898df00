// The kit's grid window of the dialog pages: a read-only table of text rows between two
// header rows with the same bold titles, one at the top and one at the bottom, an empty
// outer column on either side and the grid's own scroll bars along the right and bottom
// edges. A click or a key selects whole rows; every change of the selection that leaves a
// row selected reports the topmost selected row. Rows are counted from 0 without the
// header rows.
#pragma once

#include <QHeaderView>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <vector>

class QScrollBar;
class QStandardItemModel;
class QTableView;

namespace kit {

struct GridColumn
{
    QString title;
    int width = 0;  // pixels: the least width of the column
    QString sample; // the widest text the column is made for
};

// A header row of the grid: left-aligned titles, not clickable, with the focus arrow in the
// title of the column that holds the current cell.
class GridHeader : public QHeaderView
{
    Q_OBJECT
  public:
    GridHeader(bool atBottom, QWidget *parent = nullptr);
    // The room at the right end of a title's label kept for the focus arrow.
    static constexpr int kFocusArrowRoom = 10;
    // The width the column's title needs with the style's margins and the arrow's room.
    int TitleWidthNeeded(int logicalIndex) const;
    void SetFocusColumn(int column);
    int FocusColumn() const { return m_nFocusColumn; }

  protected:
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override;

  private:
    bool m_bAtBottom;
    int m_nFocusColumn = -1;
};

class GridWnd : public QWidget
{
    Q_OBJECT
  public:
    explicit GridWnd(QWidget *parent = nullptr);
    ~GridWnd() override;

    // Width of the empty outer columns at the left and right.
    static constexpr int kOuterColumnWidth = 14;

    // The set-up of a page's grid: one column per entry, its title in both header rows
    // (bold, left-aligned). Rows already there are kept. Each column is as wide as the widest
    // of its least width, its title, its sample text and its cells need; the widths follow
    // the rows, the font and the style.
    void SetUpColumns(const std::vector<GridColumn> &columns);
    // The width column c takes now, and the width it takes without rows.
    int ColumnWidthNeeded(int column) const;
    int ColumnWidthWithoutRows(int column) const;

    int GetRowCount() const;
    int GetColumnCount() const;
    // Removes every row; the header rows stay.
    void ClearRows();
    // Appends one row of right-aligned, read-only text cells; texts beyond the column count
    // are dropped, missing ones are empty.
    void AddRow(const QStringList &texts);
    // The text of a cell; empty for a row or column outside the grid.
    QString GetCellText(int row, int column) const;
    // Selects the whole row (replacing any selection) when it exists and the grid has a
    // column; any other row clears the selection.
    void SelectRow(int row);
    // The topmost row whose column-0 cell is selected, or -1.
    int FirstSelectedRow() const;

    // The grid's scroll bars: 0 the horizontal one, any other value the vertical one.
    QScrollBar *GetScrollBarCtrl(int nBar) const;

    QTableView *Table() const { return m_pTable; }
    GridHeader *TopHeader() const;
    GridHeader *BottomHeader() const { return m_pBottomHeader; }

    QSize sizeHint() const override;
    // Room for every column without rows beside the outer columns and the vertical bar, and
    // for both header rows above the horizontal bar.
    QSize minimumSizeHint() const override;

  signals:
    // After a change of the selection that leaves a row selected: the topmost selected row.
    // A cleared selection reports nothing.
    void rowSelected(int row);

  protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

  private:
    void Arrange();
    void SyncScrollBar(QScrollBar *inner, QScrollBar *outer);
    void OnSelectionChanged();
    // The widths the cells of rows first..last need, taken into the columns' needs.
    void MeasureRows(int first, int last);
    void MeasureAllRows();
    void ApplyColumnWidths();
    int TextWidthNeeded(const QString &text) const;
    int GridLineWidth() const;

    std::vector<GridColumn> m_columns;
    std::vector<int> m_cellWidths; // per column: the widest cell's need
    bool m_bMeasurePending = false;

    QStandardItemModel *m_pModel = nullptr;
    QTableView *m_pTable = nullptr;
    GridHeader *m_pBottomHeader = nullptr;
    QScrollBar *m_wndScrollBarH = nullptr;
    QScrollBar *m_wndScrollBarV = nullptr;
};

} // namespace kit
