// The "Points" page: the grid of the picked points ("No", "X", "Y", "H", "V"), the four
// axis-value edits and two log check boxes with which the user calibrates the picture, the
// "Update" button, and the calibration copy the points file is written from. The page
// computes nothing: the view fills the grid and the copy and reads the controls.
#pragma once

#include "core/calibration/AxisSettings.h"
#include "core/calibration/PointsFile.h"
#include "core/calibration/PointsTable.h"
#include "kit/DialogPage.h"
#include "kit/GridWnd.h"

#include <QString>
#include <array>
#include <vector>

class CExtFlatEdit;
class QCheckBox;
class QLabel;
class QPushButton;

class CDialogPageGridPoints : public kit::DialogPage
{
    Q_OBJECT
  public:
    static constexpr int IDD = 145; // IDD_GRID_POINTS

    // Control ids of the page.
    static constexpr int IDC_POINTS_GRID = 1010;
    static constexpr int IDC_XMIN = 1011;
    static constexpr int IDC_YMIN = 1012;
    static constexpr int IDC_YMAX = 1013;
    static constexpr int IDC_XMAX = 1014;
    static constexpr int IDC_YLOG = 1015;
    static constexpr int IDC_XLOG = 1016;

    // The points grid; the page reports its selection as pointRowSelected.
    class CPointsGridWnd : public kit::GridWnd
    {
      public:
        using kit::GridWnd::GridWnd;
    };

    explicit CDialogPageGridPoints(QWidget *parent = nullptr);

    // Enables or disables the four edits, the two check boxes and "Update"; the labels and
    // the grid stay enabled.
    void EnableScaleControls(bool bEnable);

    // Grid rows, counted from 0 without the title rows.
    void ClearRows();
    void AddPointRow(const std::array<QString, POINTS_COL_COUNT> &texts);
    // Empties the grid and lists these rows.
    void ShowRows(const std::vector<PointsRow> &rows);
    QString GetCellText(int row, int column) const;
    // Selects the row (reported as pointRowSelected), or clears the selection for a row
    // that does not exist.
    void SelectRow(int row);
    int GetRowCount() const;

    // The axis values read the C way from the edits (a text that is no number reads as 0)
    // and the check states of "X log" and "Y log".
    AxisSettings GetAxisSettings() const;
    // The edits take the texts exactly as given.
    void SetAxisTexts(const QString &xMin, const QString &xMax, const QString &yMin, const QString &yMax);
    void SetLogChecks(bool xLog, bool yLog);

    // The calibration copy: the processing image's size, the axis settings as read and the
    // calibration box, replaced whole by the view's points table refresh.
    const PointsCalibration &CalibrationCopy() const { return m_calibCopy; }
    void StoreCalibrationCopy(const PointsCalibration &copy) { m_calibCopy = copy; }

    // "Update" hands its command on to the page's owner.
    void OnUpdateClicked();

    // Controls.
    CPointsGridWnd *m_wndGrid = nullptr;
    QLabel *m_labelXMin = nullptr, *m_labelXMax = nullptr, *m_labelYMin = nullptr, *m_labelYMax = nullptr;
    CExtFlatEdit *m_editXMin = nullptr, *m_editXMax = nullptr, *m_editYMin = nullptr, *m_editYMax = nullptr;
    QCheckBox *m_checkXLog = nullptr, *m_checkYLog = nullptr;
    QPushButton *m_btnUpdate = nullptr;

  signals:
    // A row of the grid was selected (by a click, a key or SelectRow): its index.
    void pointRowSelected(int row);

  private:
    void OnInitDialog();

    PointsCalibration m_calibCopy;
};
