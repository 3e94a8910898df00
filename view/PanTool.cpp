/*
 * Pans with the right button. A press stores the anchor, each move scrolls by the mouse's step
 * since the last point and moves the anchor on, and a release clears it. Placement is read fresh
 * from the host each time. Panning needs a picture and a zoom other than ZOOM_FILL.
 */
#include "view/PanTool.h"

#include "core/base/SatInt.h"
#include "core/calibration/ViewTypes.h"
#include "view/ViewToolHost.h"

bool CRightPanTool::CanPan() const
{
    const ViewPlacement place = m_host.Placement();
    return place.HasPicture() && place.zoom.Index() != ZOOM_FILL;
}

bool CRightPanTool::OnPress(ViewMouseContext &ctx)
{
    // Any other button is not taken.
    if (ctx.button != MK_RBUTTON)
        return false;
    m_state.ptAnchor = ctx.point;
    if (CanPan())
        ctx.cursor = QCursor(Qt::SizeAllCursor);
    return true;
}

void CRightPanTool::OnMove(ViewMouseContext &ctx)
{
    const ViewPlacement place = m_host.Placement();
    // Not off the picture: the anchor then stays where it was.
    if (!(ctx.nFlags & MK_RBUTTON) || !CanPan() || !place.PixelAt(ctx.point))
        return;
    const Point anchor = m_state.ptAnchor;
    Point d(0, 0);
    // With no anchor, d stays zero, so the first move only sets the anchor.
    if (anchor.x >= 0 && anchor.y >= 0)
        d = Point(SatSub(ctx.point.x, anchor.x), SatSub(ctx.point.y, anchor.y));
    const Point p = place.scroll;
    const Size extent = place.Extent();
    // Along an axis where the extent is smaller than the client, the scroll stays put. Example:
    // dragging 10 pixels right scrolls 10 back, so the picture follows the mouse.
    const Point to(extent.cx >= place.client.cx ? SatSub(p.x, d.x) : p.x,
                   extent.cy >= place.client.cy ? SatSub(p.y, d.y) : p.y);
    m_host.ScrollTo(to);
    m_state.ptAnchor = ctx.point;
    if (m_host.ScrollBarsShown())
        m_host.Repaint();
}

void CRightPanTool::OnRelease(ViewMouseContext &ctx)
{
    ctx.cursor = QCursor(Qt::ArrowCursor);
    m_state.ptAnchor = Point(-1, -1);
}

std::optional<QCursor> CRightPanTool::CursorAt(const ViewMouseContext &ctx) const
{
    if ((ctx.nFlags & MK_RBUTTON) && CanPan() && m_host.Placement().PixelAt(ctx.point))
        return QCursor(Qt::SizeAllCursor);
    return std::nullopt;
}
