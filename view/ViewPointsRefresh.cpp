// The points table refresh the fit starts with: the calibrated points onto the "Points" page,
// the fitting points into the view's arrays, the calibration copy into the page.
#include "view/KurvexView.h"

#include "view/DialogPageGridPoints.h"
#include "view/ViewFrame.h"
#include "view/core/PointsTable.h"

#include <algorithm>

void CKurvexView::RefreshPointsTable()
{
    IViewFrame *frame = GetFrame();
    if (m_imgProcess.IsNull() || !frame)
        return;
    CDialogPageGridPoints *page = frame->GetPointsPage();
    const AxisSettings axes = page->GetAxisSettings();
    const CalibrationBox box = m_calib.Box();
    page->StoreCalibrationCopy(m_imgProcess.GetWidth(), m_imgProcess.GetHeight(), axes, box);
    const PointsTable table = BuildPointsTable(m_ptRaw, box, axes);
    page->ShowRows(table.rows);
    m_nFitCount = std::min(table.FitCount(), MAX_POINTS);
    std::copy_n(table.fitX.begin(), m_nFitCount, m_dFitX);
    std::copy_n(table.fitY.begin(), m_nFitCount, m_dFitY);
}
