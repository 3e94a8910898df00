/*
 * Sets up a data page holding one grid that fills the template and stretches with the page. Adding
 * rows, clearing them and reading cells or the row count are passed straight to the grid, and the
 * grid's row selection is re-sent as the page's dataRowSelected signal.
 */
#include "fit/DialogPageGridData.h"

#include <QTableView>

CDialogPageGridData::CDialogPageGridData(QWidget *parent) : kit::DialogPage(parent)
{
    setObjectName(QStringLiteral("DataPage"));
    setAccessibleName(QStringLiteral("Data"));
    // Creates the grid here, so the grid exists before any other method reaches it.
    OnInitDialog();
}

void CDialogPageGridData::OnInitDialog()
{
    SetTemplateSize(316, 182);
    m_wndGrid = new CDataGridWnd(this);
    m_wndGrid->setObjectName(QStringLiteral("DataGrid"));
    m_wndGrid->setAccessibleName(QStringLiteral("Data"));
    m_wndGrid->Table()->setAccessibleName(QStringLiteral("Data"));
    PlaceControl(m_wndGrid, 7, 7, 302, 168);
    connect(m_wndGrid, &kit::GridWnd::rowSelected, this, &CDialogPageGridData::dataRowSelected);

    // Widths in pixels and the widest texts the columns are made for; wider texts widen them.
    m_wndGrid->SetUpColumns({{QStringLiteral("No"), 32, QStringLiteral("99")},
                             {QStringLiteral("X"), 60, QStringLiteral("-0.187500")},
                             {QStringLiteral("Y"), 60, QStringLiteral("-0.187500")}});
    LayOutTemplate();
    // The grid's right and bottom edges follow the page as it resizes.
    AddAnchor(m_wndGrid, kit::ANCHOR_TOPLEFT, kit::ANCHOR_BOTTOMRIGHT);
}

void CDialogPageGridData::ClearRows()
{
    m_wndGrid->ClearRows();
}

void CDialogPageGridData::AddDataRow(const std::array<QString, 3> &texts)
{
    // The three texts become one row's cells in column order: No, X, Y.
    m_wndGrid->AddRow(QStringList(texts.begin(), texts.end()));
}

QString CDialogPageGridData::GetCellText(int row, int column) const
{
    return m_wndGrid->GetCellText(row, column);
}

int CDialogPageGridData::GetRowCount() const
{
    return m_wndGrid->GetRowCount();
}
