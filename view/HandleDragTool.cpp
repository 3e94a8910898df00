#include "view/HandleDragTool.h"

#include "core/calibration/PointEditing.h"
#include "view/KurvexView.h"
#include "view/ScreenDraw.h"

#include <QPainter>

Size CHandleDragTool::Extent() const
{
    const Size pic = m_view.PictureSize();
    return Size(m_view.Zoom().ImageToScreen(pic.cx), m_view.Zoom().ImageToScreen(pic.cy));
}

bool CHandleDragTool::DragShown() const
{
    const int id = m_view.m_nDragHandle;
    if (id == HANDLE_NONE || m_view.m_nZoomIndex == ZOOM_FILL)
        return false;
    return id >= HANDLE_XMIN ? m_view.m_nDisplayMode == DISPLAY_PROCESSING
                             : m_view.m_nDisplayMode == DISPLAY_SOURCE;
}

bool CHandleDragTool::OnPress(ViewMouseContext &ctx)
{
    if (ctx.button != MK_LBUTTON)
        return false;
    m_view.m_bRubberShown = false;
    const int hit = HitTestHandles(m_view.m_handles, m_view.m_nDisplayMode, m_view.m_nTransformType, ctx.L);
    if (hit == HANDLE_NONE)
        return false;
    m_view.m_nDragHandle = hit;
    m_view.ShowWholeView();
    return true;
}

void CHandleDragTool::OnMove(ViewMouseContext &ctx)
{
    if (m_view.m_nDragHandle == HANDLE_NONE)
        return;
    // Held within the picture on every side: left of or above it the lines would start
    // outside, and the drop would leave the picture.
    m_view.m_ptRubberLast = ClampToExtent(ctx.L, Extent());
    m_view.m_bRubberShown = true;
    m_view.ShowWholeView();
}

void CHandleDragTool::OnRelease(ViewMouseContext &ctx)
{
    const int id = m_view.m_nDragHandle;
    m_view.m_nDragHandle = HANDLE_NONE;
    m_view.m_bRubberShown = false;
    if (id == HANDLE_NONE)
        return;
    // Without the screen geometry of Fill the drop has no pixel: the handle stays.
    if (m_view.m_nZoomIndex != ZOOM_FILL) {
        // Within the extent, the pixel lies within the picture at every zoom.
        Point q = ClampToExtent(ctx.L, Extent());
        m_view.ScreenToImagePt(q);
        if (Point *pt = m_view.m_calib.HandlePoint(id))
            *pt = q;
    }
    m_view.ShowWholeView();
}

std::optional<QCursor> CHandleDragTool::CursorAt(const ViewMouseContext &ctx) const
{
    // A drag keeps the cursor the press left.
    if (m_view.m_nDragHandle != HANDLE_NONE)
        return m_view.viewport()->cursor();
    for (const Rect &rc : m_view.m_rcMarkerHandle)
        if (rc.PtInRect(ctx.L))
            return m_view.m_hCursorArrow;
    return std::nullopt;
}

void CHandleDragTool::PaintFeedback(QPainter &dc) const
{
    if (!DragShown())
        return;
    const int id = m_view.m_nDragHandle;
    const Rect client = m_view.GetClientRect();
    CScreenDraw draw(dc, client.GetSize());
    const Rect handle = m_view.m_handles.Of(id);
    draw.FillRect(handle, Qt::white);
    draw.FrameRect(handle, QColor::fromRgb(CKurvexView::kOverlay));
    if (!m_view.m_bRubberShown)
        return;
    QPainter &p = draw.Painter();
    // Inverted, so that the lines show over any picture.
    p.setCompositionMode(QPainter::RasterOp_NotDestination);
    p.setPen(QPen(Qt::black, 0));
    for (const ScreenSegment &s : RubberBandLines(id, m_view.m_handles, m_view.m_ptRubberLast, Extent()))
        draw.LineTo(s.from.x, s.from.y, s.to.x, s.to.y);
}
