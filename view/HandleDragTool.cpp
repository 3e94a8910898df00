#include "view/HandleDragTool.h"

#include "core/calibration/PointEditing.h"
#include "core/calibration/RepaintCover.h"
#include "platform/QtGeometry.h"
#include "view/OverlayPainter.h"
#include "view/ScreenDraw.h"
#include "view/ViewToolHost.h"

#include <QPainter>

bool CHandleDragTool::DragShown() const
{
    const int id = m_state.nDragHandle;
    if (id == HANDLE_NONE || m_host.Placement().zoom.Index() == ZOOM_FILL)
        return false;
    return id >= HANDLE_XMIN ? m_host.DisplayMode() == DISPLAY_PROCESSING
                             : m_host.DisplayMode() == DISPLAY_SOURCE;
}

bool CHandleDragTool::OnPress(ViewMouseContext &ctx)
{
    if (ctx.button != MK_LBUTTON)
        return false;
    m_state.bRubberShown = false;
    const int hit = HitTestHandles(m_host.Handles(), m_host.DisplayMode(), m_host.TransformType(), ctx.L);
    if (hit == HANDLE_NONE)
        return false;
    m_state.nDragHandle = hit;
    m_host.Repaint();
    return true;
}

void CHandleDragTool::OnMove(ViewMouseContext &ctx)
{
    if (m_state.nDragHandle == HANDLE_NONE)
        return;
    // The last lines and the new ones are all a move changes on the screen.
    QRegion changed;
    if (m_state.bRubberShown)
        changed += LinesCover();
    // Held within the picture on every side: left of or above it the lines would start
    // outside, and the drop would leave the picture.
    m_state.ptRubberLast = ClampToExtent(ctx.L, m_host.Placement().Extent());
    m_state.bRubberShown = true;
    changed += LinesCover();
    if (!changed.isEmpty())
        m_host.RepaintClient(changed);
}

QRegion CHandleDragTool::LinesCover() const
{
    QRegion cover;
    if (!DragShown())
        return cover;
    const ViewPlacement place = m_host.Placement();
    for (const ScreenSegment &s :
         RubberBandLines(m_state.nDragHandle, m_host.Handles(), m_state.ptRubberLast, place.Extent()))
        cover += ToQRegion(CoverSegment(s.from, s.to, place.scroll, place.client));
    return cover;
}

void CHandleDragTool::OnRelease(ViewMouseContext &ctx)
{
    const int id = m_state.nDragHandle;
    m_state.nDragHandle = HANDLE_NONE;
    m_state.bRubberShown = false;
    if (id == HANDLE_NONE)
        return;
    // Without the screen geometry of Fill the drop has no pixel: the handle stays.
    const ViewPlacement place = m_host.Placement();
    if (place.zoom.Index() != ZOOM_FILL) {
        // Within the extent, the pixel lies within the picture at every zoom.
        const Point q = place.zoom.ScreenToImage(ClampToExtent(ctx.L, place.Extent()));
        if (Point *pt = m_host.Calibration().HandlePoint(id))
            *pt = q;
    }
    m_host.Repaint();
}

std::optional<QCursor> CHandleDragTool::CursorAt(const ViewMouseContext &ctx) const
{
    // A drag keeps the cursor the press left.
    if (m_state.nDragHandle != HANDLE_NONE)
        return m_host.Cursor();
    for (const Rect &rc : m_host.Handles().m_rcMarkerHandle)
        if (rc.PtInRect(ctx.L))
            return m_host.Cursors().arrow;
    return std::nullopt;
}

void CHandleDragTool::PaintFeedback(QPainter &dc) const
{
    if (!DragShown())
        return;
    const int id = m_state.nDragHandle;
    const ViewPlacement place = m_host.Placement();
    CScreenDraw draw(dc, place.client);
    const Rect handle = m_host.Handles().Of(id);
    draw.FillRect(handle, Qt::white);
    draw.FrameRect(handle, QColor::fromRgb(COverlayPainter::kOverlay));
    if (!m_state.bRubberShown)
        return;
    QPainter &p = draw.Painter();
    // Inverted, so that the lines show over any picture.
    p.setCompositionMode(QPainter::RasterOp_NotDestination);
    p.setPen(QPen(Qt::black, 0));
    for (const ScreenSegment &s : RubberBandLines(id, m_host.Handles(), m_state.ptRubberLast, place.Extent()))
        draw.LineTo(s.from.x, s.from.y, s.to.x, s.to.y);
}
