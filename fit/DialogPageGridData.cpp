#include "fit/DialogPageGridData.h"

#include "kit/DialogUnits.h"

#include <QTableView>

CDialogPageGridData::CDialogPageGridData(QWidget *parent) : kit::DialogPage(parent)
{
    setObjectName(QStringLiteral("DataPage"));
    setAccessibleName(QStringLiteral("Data"));
    OnInitDialog();
}

void CDialogPageGridData::OnInitDialog()
{
    const QFont f = font();
    resize(kit::DialogUnitsToPixels(f, 316, 182));
    m_wndGrid = new CDataGridWnd(this);
    m_wndGrid->setObjectName(QStringLiteral("DataGrid"));
    m_wndGrid->setAccessibleName(QStringLiteral("Data"));
    m_wndGrid->Table()->setAccessibleName(QStringLiteral("Data"));
    m_wndGrid->setGeometry(kit::DialogUnitsToPixels(f, 7, 7, 302, 168));
    connect(m_wndGrid, &kit::GridWnd::rowSelected, this, &CDialogPageGridData::dataRowSelected);

    AddAnchor(m_wndGrid, kit::ANCHOR_TOPLEFT, kit::ANCHOR_BOTTOMRIGHT);
    m_wndGrid->SetUpColumns(
        {{QStringLiteral("No"), 32}, {QStringLiteral("X"), 60}, {QStringLiteral("Y"), 60}});
}

void CDialogPageGridData::ClearRows()
{
    m_wndGrid->ClearRows();
}

void CDialogPageGridData::AddDataRow(const std::array<QString, 3> &texts)
{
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
