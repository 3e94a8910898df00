// The view as its mouse tools see it: a narrow host that hands out the placement of the
// picture, the display and point modes, the models and a few services.
#include "view/KurvexView.h"

#include <QScrollBar>

namespace {

// Forwards each query and service of the tool interface straight to the view and hands out
// references to the view's own calibration, handles, points and graph, so changes a tool makes
// land in the view itself; the host holds only a reference and must not outlive the view.
class CKurvexViewToolHost final : public IViewToolHost
{
  public:
    explicit CKurvexViewToolHost(CKurvexView &view) : m_view(view) {}

    ViewPlacement Placement() const override { return m_view.Placement(); }
    int DisplayMode() const override { return m_view.m_nDisplayMode; }
    int PointMode() const override { return m_view.m_nPointMode; }
    int TransformType() const override { return m_view.m_nTransformType; }
    // A processing picture counts as present whenever its image is not null.
    bool HasProcessingPicture() const override { return !m_view.m_imgProcess.IsNull(); }
    int DraggedHandle() const override { return m_view.m_handleDrag.nDragHandle; }

    CCalibration &Calibration() override { return m_view.m_calib; }
    const HandleRects &Handles() const override { return m_view.m_handles; }
    PickedPoints &Points() override { return m_view.m_points; }
    GraphData &Graph() override { return m_view.m_graph; }

    void Repaint() override { m_view.ShowWholeView(); }
    void RepaintClient(const QRegion &region) override { m_view.viewport()->update(region); }
    void RefreshPointsTable() override { m_view.RefreshPointsTable(); }
    // Stores the pixel as the view's selection before asking the view to select the matching table
    // row.
    void SelectPoint(Point pixel) override
    {
        m_view.m_ptSelected = pixel;
        m_view.SelectPointRow(pixel.x, pixel.y);
    }
    void ScrollTo(Point position) override { m_view.ScrollToPosition(position); }
    // True when either scroll bar is shown; the pan tool repaints only in that case.
    bool ScrollBarsShown() const override
    {
        return m_view.horizontalScrollBar()->isVisible() || m_view.verticalScrollBar()->isVisible();
    }

    const ViewCursors &Cursors() const override { return m_view.m_cursors; }
    QCursor Cursor() const override { return m_view.viewport()->cursor(); }
    void SetCursor(const QCursor &cursor) override { m_view.viewport()->setCursor(cursor); }

  private:
    CKurvexView &m_view;
};

} // namespace

std::unique_ptr<IViewToolHost> CKurvexView::MakeToolHost()
{
    // Each call makes a new host bound to this view, and the caller owns it.
    return std::make_unique<CKurvexViewToolHost>(*this);
}
