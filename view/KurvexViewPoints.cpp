// The view's points table and its small handlers: the calibrated table on the "Points"
// page, the selection between the grid and the view, the point modes and "Graph".
#include "core/calibration/PointsTable.h"
#include "view/DialogPageGridPoints.h"
#include "view/KurvexView.h"
#include "view/ViewFrame.h"

void CKurvexView::RefreshPointsTable()
{
    // The table is rebuilt only when there is a processing picture and a Points page to show it
    // on.
    CDialogPageGridPoints *page = m_pFrame ? m_pFrame->GetPointsPage() : nullptr;
    if (m_imgProcess.IsNull() || !page)
        return;
    const AxisSettings axes = page->GetAxisSettings();
    const CalibrationBox &box = m_calib.Box();
    // The page keeps a copy of the picture size, the axes and the box; OnSavePointsData writes
    // that copy after calling this method.
    page->StoreCalibrationCopy(
        PointsCalibration{m_imgProcess.GetWidth(), m_imgProcess.GetHeight(), axes, box});
    // The raw picked points are tabulated again through the current box and axes, so changed axis
    // values show at once.
    m_points = TabulatePickedPoints(m_points.ptRaw, box, axes);
    page->ShowRows(m_points.rows);
}

void CKurvexView::SelectPointRow(int x, int y)
{
    CDialogPageGridPoints *page = m_pFrame ? m_pFrame->GetPointsPage() : nullptr;
    if (!page)
        return;
    const int row = FindPointRow(page->GetRowCount(), x, y,
                                 [page](int r, int c) { return page->GetCellText(r, c).toStdString(); });
    // A negative row means no row matches the pixel, and the grid's selection is left as it was.
    if (row >= 0)
        page->SelectRow(row);
}

void CKurvexView::OnPointRowSelected(int row)
{
    CDialogPageGridPoints *page = m_pFrame ? m_pFrame->GetPointsPage() : nullptr;
    if (!page)
        return;
    const Point old = m_ptSelected;
    // The selected pixel is read back from the row's H and V cells, and the view is repainted only
    // when it changed.
    m_ptSelected = PointRowPixel(page->GetCellText(row, POINTS_COL_H).toStdString(),
                                 page->GetCellText(row, POINTS_COL_V).toStdString());
    if (m_ptSelected != old)
        ShowWholeView();
}

void CKurvexView::OnPointsUpdate()
{
    RefreshPointsTable();
}

void CKurvexView::OnShowGraph()
{
    m_nDisplayMode = DISPLAY_GRAPH;
    setFocus(Qt::OtherFocusReason);
    ShowWholeView();
    // The viewport is repainted at once rather than when the event loop is next idle.
    viewport()->repaint();
}

void CKurvexView::OnUpdateShowGraph(kit::CmdUI &ui)
{
    ui.Enable(IsImageLoaded());
    ui.SetCheck(m_nDisplayMode == DISPLAY_GRAPH);
}

void CKurvexView::OnArrangePoint()
{
    // Choosing arrange again returns to no mode; choosing it while delete is on replaces delete.
    m_nPointMode = m_nPointMode == POINT_MODE_ARRANGE ? POINT_MODE_NONE : POINT_MODE_ARRANGE;
}

void CKurvexView::OnUpdateArrangePoint(kit::CmdUI &ui)
{
    // Point modes act on the processing image, so they are offered only while it is shown.
    ui.Enable(IsImageLoaded() && m_nDisplayMode == DISPLAY_PROCESSING);
    ui.SetCheck(m_nPointMode == POINT_MODE_ARRANGE);
}

void CKurvexView::OnDeletePoint()
{
    m_nPointMode = m_nPointMode == POINT_MODE_DELETE ? POINT_MODE_NONE : POINT_MODE_DELETE;
}

void CKurvexView::OnUpdateDeletePoint(kit::CmdUI &ui)
{
    ui.Enable(IsImageLoaded() && m_nDisplayMode == DISPLAY_PROCESSING);
    ui.SetCheck(m_nPointMode == POINT_MODE_DELETE);
}
