#include "view/PointsTool.h"

#include "core/base/CFormat.h"
#include "core/calibration/PointEditing.h"
#include "core/calibration/RepaintCover.h"
#include "kit/MessageBox.h"
#include "platform/QtGeometry.h"
#include "view/ScreenDraw.h"
#include "view/ViewToolHost.h"

#include <QPainter>
#include <QRegion>

bool CPointsTool::OnPress(ViewMouseContext &ctx)
{
    if (ctx.button != MK_LBUTTON || m_host.DisplayMode() != DISPLAY_PROCESSING)
        return false;
    if (m_host.PointMode() == POINT_MODE_ARRANGE) {
        // A press on a marker drags the marker and adds nothing.
        if (m_host.DraggedHandle() == HANDLE_NONE)
            AddPointAt(ctx);
        return false;
    }
    if (m_host.PointMode() != POINT_MODE_DELETE)
        return false;
    // The press shows the mode even where no move came first (the mode changed by a key).
    ctx.cursor = m_host.Cursors().remove;
    // Also under a marker: the marker is dragged, and no rectangle starts.
    DeletePointAt(ctx);
    if (m_host.DraggedHandle() != HANDLE_NONE)
        return false;
    m_state.bDeleteRect = true;
    m_state.ptStart = m_state.ptEnd = ctx.L;
    m_rcShown.reset();
    return true;
}

void CPointsTool::AddPointAt(ViewMouseContext &ctx)
{
    // Beside the picture the nearest edge pixel is taken.
    const Point p = m_host.Placement().PixelClampedAt(ctx.point).value_or(Point(0, 0));
    const bool inBox = m_host.Calibration().Box().Contains(p);
    ctx.cursor = inBox ? m_host.Cursors().arrange : m_host.Cursors().arrow;
    if (!inBox)
        return;
    PickedPoints &points = m_host.Points();
    if (SlotAtScreenPoint(points.ptRaw, ctx.L, m_host.Placement().zoom) >= 0)
        return;
    const int k = FirstFreeSlot(points.ptRaw);
    if (k < 0) {
        kit::AfxMessageBox(
            QString::fromStdString(CFormat("Raw Points Count < %d(MAX)      ", PickedPoints::kSlots)),
            kit::MB_OK);
        return;
    }
    points.ptRaw[k] = p;
    m_host.RefreshPointsTable();
    m_host.SelectPoint(p);
    m_host.Repaint();
}

void CPointsTool::DeletePointAt(const ViewMouseContext &ctx)
{
    PickedPoints &points = m_host.Points();
    const int k = SlotAtScreenPoint(points.ptRaw, ctx.L, m_host.Placement().zoom);
    if (k < 0)
        return;
    points.ptRaw[k] = Point(-1, -1);
    m_host.Repaint();
    m_host.RefreshPointsTable();
}

void CPointsTool::OnMove(ViewMouseContext &ctx)
{
    if (!m_state.bDeleteRect)
        return;
    const Size extent = m_host.Placement().Extent();
    const Point L = ctx.L;
    // Off the picture the frame stays; the rectangle deleted still reaches the cursor.
    if (StrictlyInside(L, extent)) {
        // Only the outlines change: the last one goes, the new one comes.
        const ViewPlacement place = m_host.Placement();
        QRegion changed;
        if (m_rcShown)
            changed += ToQRegion(CoverFrame(*m_rcShown, place.scroll, place.client));
        m_rcShown = NormalizedRect(m_state.ptStart, L);
        changed += ToQRegion(CoverFrame(*m_rcShown, place.scroll, place.client));
        if (!changed.isEmpty())
            m_host.RepaintClient(changed);
    }
    m_state.ptEnd = L;
}

void CPointsTool::OnRelease(ViewMouseContext &ctx)
{
    if (!m_state.bDeleteRect)
        return;
    m_state.bDeleteRect = false;
    m_rcShown.reset();
    // The release is the cursor's last position.
    m_state.ptEnd = ctx.L;
    const ZoomMapping zoom = m_host.Placement().zoom;
    if (FreeSlotsBetween(m_host.Points().ptRaw, zoom.ScreenToImage(m_state.ptStart),
                         zoom.ScreenToImage(m_state.ptEnd)) > 0)
        m_host.RefreshPointsTable();
    m_host.Repaint();
}

std::optional<QCursor> CPointsTool::CursorAt(const ViewMouseContext &ctx) const
{
    const ViewCursors &cursors = m_host.Cursors();
    if (m_host.DisplayMode() != DISPLAY_PROCESSING)
        return cursors.arrow;
    switch (m_host.PointMode()) {
    case POINT_MODE_ARRANGE: {
        // (0, 0) off the picture
        const Point p = m_host.Placement().PixelAt(ctx.point).value_or(Point(0, 0));
        return m_host.Calibration().Box().Contains(p) ? cursors.arrange : cursors.arrow;
    }
    case POINT_MODE_DELETE:
        return cursors.remove;
    default:
        return std::nullopt;
    }
}

void CPointsTool::PaintFeedback(QPainter &dc) const
{
    if (!m_state.bDeleteRect || !m_rcShown || m_host.DisplayMode() != DISPLAY_PROCESSING)
        return;
    const Rect &r = *m_rcShown;
    if (r.IsRectEmpty())
        return;
    CScreenDraw draw(dc, m_host.Placement().client);
    draw.Painter().setCompositionMode(QPainter::RasterOp_NotDestination);
    // A one-pixel frame inside the rectangle; no pixel is inverted twice.
    draw.FillRect(Rect(r.left, r.top, r.right, r.top + 1), Qt::black);
    if (r.Height() > 1)
        draw.FillRect(Rect(r.left, r.bottom - 1, r.right, r.bottom), Qt::black);
    if (r.Height() > 2) {
        draw.FillRect(Rect(r.left, r.top + 1, r.left + 1, r.bottom - 1), Qt::black);
        if (r.Width() > 1)
            draw.FillRect(Rect(r.right - 1, r.top + 1, r.right, r.bottom - 1), Qt::black);
    }
}
