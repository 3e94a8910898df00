/*
 * Builds the grid from a table view whose own horizontal header serves as the top header row, a
 * second header widget sharing the same model as the bottom row, and two outer scroll bars that
 * mirror the table's hidden ones. Rows go into the model, and its signals drive the measuring of
 * cell widths, which both headers then take through ApplyColumnWidths. Each header's section
 * resizes are copied to the other, and the table's horizontal scroll value sets the bottom
 * header's offset. The outer bars follow the table's bars on every range change and every table
 * layout. A font or style change defers a full re-measure to a queued call.
 */
#include "kit/GridWnd.h"

#include "kit/Theme.h"

#include <QEvent>
#include <QPainter>
#include <QPolygon>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QStyle>
#include <QStyleOption>
#include <QTableView>
#include <algorithm>
#include <functional>

namespace kit {

namespace {

// The table inside the grid window tells the grid when it has laid itself out, so that the
// grid's own scroll bars take the table's ranges and steps.
class GridTable : public QTableView
{
  public:
    using QTableView::QTableView;
    // Called after each layout of the table; the grid sets it in its constructor and clears it in
    // its destructor.
    std::function<void()> onGeometries;

  protected:
    void updateGeometries() override
    {
        // The base runs first so that the table's scroll bars already hold their new ranges and
        // steps when the callback copies them.
        QTableView::updateGeometries();
        if (onGeometries)
            onGeometries();
    }
};

} // namespace

// ---------------------------------------------------------------------------------------

GridHeader::GridHeader(bool atBottom, QWidget *parent)
    : QHeaderView(Qt::Horizontal, parent), m_bAtBottom(atBottom)
{
    setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setSectionsClickable(false);
    setHighlightSections(false);
    setSectionsMovable(false);
    setStretchLastSection(false);
    setSectionResizeMode(QHeaderView::Interactive);
    setMinimumSectionSize(8);
}

void GridHeader::SetFocusColumn(int column)
{
    // An unchanged column costs no repaint; -1 means no column has the arrow.
    if (column == m_nFocusColumn)
        return;
    m_nFocusColumn = column;
    viewport()->update();
}

int GridHeader::TitleWidthNeeded(int logicalIndex) const
{
    // The style's size for the title, margins included, plus the 10 pixels kept for the arrow.
    return sectionSizeFromContents(logicalIndex).width() + kFocusArrowRoom;
}

void GridHeader::paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const
{
    QHeaderView::paintSection(painter, rect, logicalIndex);
    // Sections narrower than 16 pixels (the arrow's room plus 6) get no arrow.
    if (logicalIndex != m_nFocusColumn || rect.width() < kFocusArrowRoom + 6)
        return;
    // A small arrow pointing at the rows, in the room kept for it at the right end of the
    // title's label.
    QStyleOptionHeader opt;
    opt.initFrom(this);
    opt.rect = rect;
    const QRect label = style()->subElementRect(QStyle::SE_HeaderLabel, &opt, this);
    // The arrow is centred 5 pixels left of the label's right edge, at the section's vertical
    // middle.
    const int cx = label.right() - kFocusArrowRoom / 2, cy = rect.center().y();
    QPolygon arrow;
    // The bottom row's arrow has its apex above its base and points up; the top row's points down,
    // so each points toward the rows.
    if (m_bAtBottom)
        arrow << QPoint(cx - 3, cy + 2) << QPoint(cx + 3, cy + 2) << QPoint(cx, cy - 1);
    else
        arrow << QPoint(cx - 3, cy - 1) << QPoint(cx + 3, cy - 1) << QPoint(cx, cy + 2);
    // Clip, hint, pen and brush are restored so that they do not carry into the next section's
    // painting.
    painter->save();
    // the base leaves its clip behind, which may be empty
    painter->setClipRect(rect);
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->setPen(palette().color(QPalette::ButtonText));
    painter->setBrush(palette().color(QPalette::ButtonText));
    painter->drawPolygon(arrow);
    painter->restore();
}

// ---------------------------------------------------------------------------------------

GridWnd::GridWnd(QWidget *parent) : QWidget(parent)
{
    // The model belongs to the grid and is shared by the table and the bottom header, so both
    // header rows show the same titles.
    m_pModel = new QStandardItemModel(0, 0, this);

    auto *table = new GridTable(this);
    m_pTable = table;
    m_pTable->setObjectName(QStringLiteral("GridTable"));
    m_pTable->setHorizontalHeader(new GridHeader(false, m_pTable));
    m_pTable->setModel(m_pModel);
    m_pTable->setFrameShape(QFrame::NoFrame);
    m_pTable->verticalHeader()->hide();
    m_pTable->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_pTable->verticalHeader()->setMinimumSectionSize(4);
    // Rows have a fixed height of the font's height plus 4; changeEvent recomputes it when the
    // font or style changes.
    m_pTable->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    m_pTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_pTable->setSelectionMode(QAbstractItemView::SingleSelection);
    m_pTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_pTable->setTabKeyNavigation(false);
    m_pTable->setWordWrap(false);
    m_pTable->setCornerButtonEnabled(false);
    m_pTable->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Vertical scrolling moves by whole rows, so the vertical values count rows; horizontal
    // scrolling is in pixels, the unit the bottom header's offset takes.
    m_pTable->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    // The grid's own bars below stand for the table's.
    m_pTable->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_pTable->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    m_pBottomHeader = new GridHeader(true, this);
    m_pBottomHeader->setObjectName(QStringLiteral("GridBottomHeader"));
    m_pBottomHeader->setModel(m_pModel);
    m_pBottomHeader->setFocusPolicy(Qt::NoFocus);

    m_wndScrollBarV = new QScrollBar(Qt::Vertical, this);
    m_wndScrollBarV->setObjectName(QStringLiteral("GridScrollBarV"));
    m_wndScrollBarH = new QScrollBar(Qt::Horizontal, this);
    m_wndScrollBarH->setObjectName(QStringLiteral("GridScrollBarH"));
    for (QScrollBar *bar : {m_wndScrollBarH, m_wndScrollBarV}) {
        bar->setFocusPolicy(Qt::NoFocus);
        bar->setRange(0, 0);
        bar->setEnabled(false);
    }

    // the two header rows keep one set of widths and scroll together
    GridHeader *top = TopHeader();
    // A resize of either header, by a drag or by ApplyColumnWidths, is copied to the other, so the
    // two rows keep one set of widths.
    connect(top, &QHeaderView::sectionResized, m_pBottomHeader,
            [this](int i, int, int size) { m_pBottomHeader->resizeSection(i, size); });
    connect(m_pBottomHeader, &QHeaderView::sectionResized, top,
            [top](int i, int, int size) { top->resizeSection(i, size); });
    // The top header scrolls with the table; the bottom header is a separate widget and needs the
    // table's horizontal value as its offset.
    connect(m_pTable->horizontalScrollBar(), &QScrollBar::valueChanged, m_pBottomHeader,
            &QHeaderView::setOffset);

    // Values are copied both ways between each inner and outer bar; setValue emits valueChanged
    // only when the value changes, so the pair does not loop.
    for (auto [inner, outer] : {std::pair{m_pTable->horizontalScrollBar(), m_wndScrollBarH},
                                std::pair{m_pTable->verticalScrollBar(), m_wndScrollBarV}}) {
        connect(inner, &QScrollBar::rangeChanged, this,
                [this, from = inner, to = outer] { SyncScrollBar(from, to); });
        connect(inner, &QScrollBar::valueChanged, outer, &QScrollBar::setValue);
        connect(outer, &QScrollBar::valueChanged, inner, &QScrollBar::setValue);
    }
    // Steps can change without a range change (the page step follows the viewport), so every
    // layout copies them too.
    table->onGeometries = [this] {
        SyncScrollBar(m_pTable->horizontalScrollBar(), m_wndScrollBarH);
        SyncScrollBar(m_pTable->verticalScrollBar(), m_wndScrollBarV);
    };

    connect(m_pTable->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { OnSelectionChanged(); });
    connect(m_pTable->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &current) {
                // An invalid current index gives -1, which removes the arrow from both rows.
                const int column = current.isValid() ? current.column() : -1;
                TopHeader()->SetFocusColumn(column);
                m_pBottomHeader->SetFocusColumn(column);
            });
    connect(ThemeNotifier::instance(), &ThemeNotifier::themeChanged, this, [this] { update(); });

    // the columns follow their cells: new rows can only widen them, fewer rows may narrow them
    connect(m_pModel, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex &, int first, int last) {
                // Only the new rows are measured, and MeasureRows never lowers a width, so
                // insertions can only widen columns.
                MeasureRows(first, last);
                ApplyColumnWidths();
            });
    connect(m_pModel, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &from, const QModelIndex &to) {
                MeasureRows(from.row(), to.row());
                ApplyColumnWidths();
            });
    // A removed row may have been the widest, so the widths are rebuilt from zero.
    connect(m_pModel, &QAbstractItemModel::rowsRemoved, this, [this] { MeasureAllRows(); });
    connect(m_pModel, &QAbstractItemModel::modelReset, this, [this] { MeasureAllRows(); });

    setFocusPolicy(Qt::StrongFocus);
    setFocusProxy(m_pTable);
    // Lays out the children at the grid's size now; resizeEvent does it again for every later
    // size.
    Arrange();
}

GridWnd::~GridWnd()
{
    // The table outlives this part of the grid while QWidget deletes the children; its
    // last layouts must not call back into a grid that is gone.
    static_cast<GridTable *>(m_pTable)->onGeometries = nullptr;
    // Cuts every child's connections to the grid, so that model, header or selection signals
    // raised while the children are deleted run none of the lambdas above.
    for (QObject *child : findChildren<QObject *>())
        disconnect(child, nullptr, this, nullptr);
}

GridHeader *GridWnd::TopHeader() const
{
    // The cast holds because the constructor installs a GridHeader as the table's horizontal
    // header.
    return static_cast<GridHeader *>(m_pTable->horizontalHeader());
}

void GridWnd::SetUpColumns(const std::vector<GridColumn> &columns)
{
    const int n = static_cast<int>(columns.size());
    // Kept for ColumnWidthWithoutRows and minimumSizeHint.
    m_columns = columns;
    m_pModel->setColumnCount(n);
    QFont bold = font();
    bold.setWeight(QFont::Bold);
    for (int i = 0; i < n; ++i) {
        auto *title = new QStandardItem(columns[i].title);
        title->setFont(bold);
        title->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        m_pModel->setHorizontalHeaderItem(i, title);
    }
    // Restarts the cell widths at the new column count, since existing rows keep their cells.
    MeasureAllRows();
    Arrange();
    update();
}

int GridWnd::TextWidthNeeded(const QString &text) const
{
    // as the table's delegate measures a right-aligned text cell
    QStyleOptionViewItem opt;
    // Measures the text as a right-aligned cell with no size limit, matching how AddRow aligns
    // cells.
    opt.initFrom(m_pTable);
    opt.rect = QRect();
    opt.font = m_pTable->font();
    opt.fontMetrics = QFontMetrics(opt.font);
    opt.text = text;
    opt.features = QStyleOptionViewItem::HasDisplay;
    opt.displayAlignment = Qt::AlignRight | Qt::AlignVCenter;
    return m_pTable->style()->sizeFromContents(QStyle::CT_ItemViewItem, &opt, QSize(), m_pTable).width() +
           GridLineWidth();
}

int GridWnd::GridLineWidth() const
{
    // the table draws its grid lines inside the cells' columns
    return m_pTable->showGrid() ? 1 : 0;
}

int GridWnd::ColumnWidthWithoutRows(int column) const
{
    if (column < 0 || column >= int(m_columns.size()))
        return 0;
    const GridColumn &c = m_columns[size_t(column)];
    // Example: a least width of 40, a title needing 55 and a sample needing 48 give 55.
    int w = std::max(c.width, TopHeader()->TitleWidthNeeded(column));
    if (!c.sample.isEmpty())
        w = std::max(w, TextWidthNeeded(c.sample));
    return w;
}

int GridWnd::ColumnWidthNeeded(int column) const
{
    // A column without a measured width counts 0 from its cells.
    const int cells = column >= 0 && column < int(m_cellWidths.size()) ? m_cellWidths[size_t(column)] : 0;
    return std::max(ColumnWidthWithoutRows(column), cells);
}

void GridWnd::MeasureRows(int first, int last)
{
    // Resizing keeps the widths already measured and adds zeros for new columns.
    m_cellWidths.resize(size_t(m_pModel->columnCount()), 0);
    // The row count bounds last, and an empty model gives last = -1, so the loop does nothing.
    for (int row = first; row <= last && row < m_pModel->rowCount(); ++row)
        for (int c = 0; c < m_pModel->columnCount(); ++c)
            m_cellWidths[size_t(c)] =
                std::max(m_cellWidths[size_t(c)],
                         m_pTable->sizeHintForIndex(m_pModel->index(row, c)).width() + GridLineWidth());
}

void GridWnd::MeasureAllRows()
{
    m_cellWidths.assign(size_t(m_pModel->columnCount()), 0);
    MeasureRows(0, m_pModel->rowCount() - 1);
    ApplyColumnWidths();
}

void GridWnd::ApplyColumnWidths()
{
    for (int c = 0; c < m_pModel->columnCount(); ++c) {
        const int w = ColumnWidthNeeded(c);
        // Unchanged sizes are left alone, which avoids needless sectionResized signals and their
        // copies to the other header.
        if (TopHeader()->sectionSize(c) != w)
            TopHeader()->resizeSection(c, w);
        if (m_pBottomHeader->sectionSize(c) != w)
            m_pBottomHeader->resizeSection(c, w);
    }
    // Tells any layout holding the grid that its size hints may have changed.
    updateGeometry();
}

int GridWnd::GetRowCount() const
{
    return m_pModel->rowCount();
}

int GridWnd::GetColumnCount() const
{
    return m_pModel->columnCount();
}

void GridWnd::ClearRows()
{
    if (m_pModel->rowCount() > 0)
        m_pModel->removeRows(0, m_pModel->rowCount());
}

void GridWnd::AddRow(const QStringList &texts)
{
    QList<QStandardItem *> cells;
    const int n = m_pModel->columnCount();
    cells.reserve(n);
    for (int c = 0; c < n; ++c) {
        auto *cell = new QStandardItem(c < texts.size() ? texts[c] : QString());
        cell->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        cell->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
        cells.push_back(cell);
    }
    // A model without columns gets no row.
    if (n > 0)
        m_pModel->appendRow(cells);
}

QString GridWnd::GetCellText(int row, int column) const
{
    if (row < 0 || row >= m_pModel->rowCount() || column < 0 || column >= m_pModel->columnCount())
        return QString();
    const QStandardItem *cell = m_pModel->item(row, column);
    return cell ? cell->text() : QString();
}

void GridWnd::SelectRow(int row)
{
    QItemSelectionModel *sel = m_pTable->selectionModel();
    if (row >= 0 && row < m_pModel->rowCount() && m_pModel->columnCount() > 0) {
        const QModelIndex cell = m_pModel->index(row, 0);
        // Selects the whole row and makes its column-0 cell current, which moves the focus arrow
        // to column 0.
        sel->setCurrentIndex(cell, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        m_pTable->scrollTo(cell);
    } else {
        sel->clearSelection();
    }
}

int GridWnd::FirstSelectedRow() const
{
    const QItemSelectionModel *sel = m_pTable->selectionModel();
    // Only column 0 is checked because the table selects whole rows.
    for (int row = 0; row < m_pModel->rowCount(); ++row)
        if (sel->isSelected(m_pModel->index(row, 0)))
            return row;
    return -1;
}

void GridWnd::OnSelectionChanged()
{
    const int row = FirstSelectedRow();
    if (row >= 0)
        emit rowSelected(row);
}

QScrollBar *GridWnd::GetScrollBarCtrl(int nBar) const
{
    return nBar != 0 ? m_wndScrollBarV : m_wndScrollBarH;
}

void GridWnd::SyncScrollBar(QScrollBar *inner, QScrollBar *outer)
{
    // The value is set after the range so that it is clamped into the new range.
    outer->setSingleStep(inner->singleStep());
    outer->setPageStep(inner->pageStep());
    outer->setRange(inner->minimum(), inner->maximum());
    outer->setValue(inner->value());
    // A bar is disabled when there is nothing to scroll.
    outer->setEnabled(inner->maximum() > inner->minimum());
}

void GridWnd::Arrange()
{
    const int sbW = m_wndScrollBarV->sizeHint().width();
    const int sbH = m_wndScrollBarH->sizeHint().height();
    // Example: a grid of 300 by 200 with 16-pixel bars gives a content area of 284 by 184, a table
    // 256 wide at x = 14, and the vertical bar at x = 284.
    const int cw = qMax(0, width() - sbW), ch = qMax(0, height() - sbH);
    // The header height is clamped to the content height, so a very small grid never gets a
    // negative table height.
    const int hh = qMin(TopHeader()->sizeHint().height(), ch);
    const int inner = qMax(0, cw - 2 * kOuterColumnWidth);
    m_pTable->setGeometry(kOuterColumnWidth, 0, inner, qMax(0, ch - hh));
    m_pBottomHeader->setGeometry(kOuterColumnWidth, ch - hh, inner, hh);
    m_wndScrollBarV->setGeometry(cw, 0, sbW, ch);
    m_wndScrollBarH->setGeometry(0, ch, cw, sbH);
}

QSize GridWnd::sizeHint() const
{
    return QSize(240, 160);
}

QSize GridWnd::minimumSizeHint() const
{
    int columns = 0;
    for (int c = 0; c < int(m_columns.size()); ++c)
        columns += ColumnWidthWithoutRows(c);
    // Two header heights: one for the top row inside the table, one for the bottom row.
    return QSize(2 * kOuterColumnWidth + columns + m_wndScrollBarV->sizeHint().width(),
                 2 * TopHeader()->sizeHint().height() + m_wndScrollBarH->sizeHint().height());
}

void GridWnd::paintEvent(QPaintEvent *)
{
    // The outer columns and the square between the bars, in the theme's face colour.
    QPainter p(this);
    const QColor face = SysColor(COLOR_BTNFACE), shadow = SysColor(COLOR_BTNSHADOW);
    // Takes the content size from the bars' geometry as Arrange placed it rather than computing it
    // again.
    const int cw = m_wndScrollBarH->width(), ch = m_wndScrollBarV->height();
    p.fillRect(0, 0, kOuterColumnWidth, ch, face);
    p.fillRect(cw - kOuterColumnWidth, 0, kOuterColumnWidth, ch, face);
    // The square between the two bars in the grid's bottom-right corner.
    p.fillRect(cw, ch, width() - cw, height() - ch, face);
    p.setPen(shadow);
    // Shadow lines along the inner edges of the outer columns, at x = 13 and at cw - 14.
    p.drawLine(kOuterColumnWidth - 1, 0, kOuterColumnWidth - 1, ch - 1);
    p.drawLine(cw - kOuterColumnWidth, 0, cw - kOuterColumnWidth, ch - 1);
}

void GridWnd::resizeEvent(QResizeEvent *)
{
    Arrange();
}

void GridWnd::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        // Row height follows the new font.
        m_pTable->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
        Arrange();
        // the table and its headers hear of the change with the same event: measure when
        // all have
        if (!m_bMeasurePending) {
            // The flag folds the several change events of one font or style change into a single
            // queued re-measure.
            m_bMeasurePending = true;
            QMetaObject::invokeMethod(
                this,
                [this] {
                    m_bMeasurePending = false;
                    MeasureAllRows();
                    Arrange();
                },
                Qt::QueuedConnection);
        }
    }
}

} // namespace kit
