// The "Data" page: the grid of the last fit's graph points ("No", "X", "Y"). The fit fills
// it and the graph data export reads it back; selecting a row has no effect beyond it.
#pragma once

#include "kit/DialogPage.h"
#include "kit/GridWnd.h"

#include <QString>
#include <array>

class CDialogPageGridData : public kit::DialogPage
{
    Q_OBJECT
  public:
    static constexpr int IDD = 148; // IDD_GRID_DATA
    static constexpr int IDC_DATA_GRID = 1021;

    class CDataGridWnd : public kit::GridWnd
    {
      public:
        using kit::GridWnd::GridWnd;
    };

    explicit CDialogPageGridData(QWidget *parent = nullptr);

    // Grid rows, counted from 0 without the title rows.
    void ClearRows();
    void AddDataRow(const std::array<QString, 3> &texts);
    QString GetCellText(int row, int column) const;
    int GetRowCount() const;

    CDataGridWnd *m_wndGrid = nullptr;

  signals:
    // A row of the grid was selected; nothing in the program acts on it.
    void dataRowSelected(int row);

  private:
    void OnInitDialog();
};
