#include "view/PanTool.h"

#include "core/base/SatInt.h"
#include "view/KurvexView.h"

#include <QScrollBar>

namespace {

bool CanPan(const CKurvexView &v)
{
    return v.IsImageLoaded() && v.m_nZoomIndex != ZOOM_FILL;
}

bool OverPicture(const CKurvexView &v, Point client)
{
    Point pixel;
    return v.ClientToImagePixel(client, pixel);
}

} // namespace

bool CRightPanTool::OnPress(ViewMouseContext &ctx)
{
    if (ctx.button != MK_RBUTTON)
        return false;
    CKurvexView &v = ctx.view;
    v.m_ptPanAnchor = ctx.point;
    if (CanPan(v))
        v.viewport()->setCursor(Qt::SizeAllCursor);
    return true;
}

void CRightPanTool::OnMove(ViewMouseContext &ctx)
{
    CKurvexView &v = ctx.view;
    // Not off the picture: the anchor then stays where it was.
    if (!(ctx.nFlags & MK_RBUTTON) || !CanPan(v) || !OverPicture(v, ctx.point))
        return;
    Point d(0, 0);
    if (v.m_ptPanAnchor.x >= 0 && v.m_ptPanAnchor.y >= 0)
        d = Point(SatSub(ctx.point.x, v.m_ptPanAnchor.x), SatSub(ctx.point.y, v.m_ptPanAnchor.y));
    const Point p = v.GetScrollPosition();
    const Size extent(v.Zoom().ImageToScreen(v.PictureSize().cx), v.Zoom().ImageToScreen(v.PictureSize().cy));
    const Rect client = v.GetClientRect();
    const Point to(extent.cx >= client.Width() ? SatSub(p.x, d.x) : p.x,
                   extent.cy >= client.Height() ? SatSub(p.y, d.y) : p.y);
    v.ScrollToPosition(to);
    v.m_ptPanAnchor = ctx.point;
    if (v.horizontalScrollBar()->isVisible() || v.verticalScrollBar()->isVisible())
        v.ShowWholeView();
}

void CRightPanTool::OnRelease(ViewMouseContext &ctx)
{
    CKurvexView &v = ctx.view;
    v.viewport()->setCursor(Qt::ArrowCursor);
    v.m_ptPanAnchor = Point(-1, -1);
}

std::optional<QCursor> CRightPanTool::CursorAt(const ViewMouseContext &ctx) const
{
    if ((ctx.nFlags & MK_RBUTTON) && CanPan(ctx.view) && OverPicture(ctx.view, ctx.point))
        return QCursor(Qt::SizeAllCursor);
    return std::nullopt;
}
