#include "view/PointsTool.h"

#include "core/base/CFormat.h"
#include "core/calibration/PointEditing.h"
#include "kit/MessageBox.h"
#include "view/KurvexView.h"
#include "view/ScreenDraw.h"

#include <QPainter>

bool CPointsTool::OnPress(ViewMouseContext &ctx)
{
    if (ctx.button != MK_LBUTTON || m_view.m_nDisplayMode != DISPLAY_PROCESSING)
        return false;
    if (m_view.m_nPointMode == POINT_MODE_ARRANGE) {
        // A press on a marker drags the marker and adds nothing.
        if (m_view.m_nDragHandle == HANDLE_NONE)
            AddPointAt(ctx);
        return false;
    }
    if (m_view.m_nPointMode != POINT_MODE_DELETE)
        return false;
    // The press shows the mode even where no move came first (the mode changed by a key).
    m_view.viewport()->setCursor(m_view.m_hCursorDelete);
    // Also under a marker: the marker is dragged, and no rectangle starts.
    DeletePointAt(ctx);
    if (m_view.m_nDragHandle != HANDLE_NONE)
        return false;
    m_view.m_bDeleteRect = true;
    m_view.m_ptDeleteStart = m_view.m_ptDeleteEnd = ctx.L;
    m_rcShown.reset();
    return true;
}

void CPointsTool::AddPointAt(const ViewMouseContext &ctx)
{
    // Beside the picture the nearest edge pixel is taken.
    Point p;
    m_view.ClientToImagePixelClamped(ctx.point, p);
    const bool inBox = m_view.m_calib.Box().Contains(p);
    m_view.viewport()->setCursor(inBox ? m_view.m_hCursorArrange : m_view.m_hCursorArrow);
    if (!inBox)
        return;
    if (SlotAtScreenPoint(m_view.m_ptRaw, ctx.L, m_view.Zoom()) >= 0)
        return;
    const int k = FirstFreeSlot(m_view.m_ptRaw);
    if (k < 0) {
        kit::AfxMessageBox(
            QString::fromStdString(CFormat("Raw Points Count < %d(MAX)      ", CKurvexView::MAX_POINTS)),
            kit::MB_OK);
        return;
    }
    m_view.m_ptRaw[k] = p;
    m_view.RefreshPointsTable();
    m_view.m_ptSelected = p;
    m_view.SelectPointRow(p.x, p.y);
    m_view.ShowWholeView();
}

void CPointsTool::DeletePointAt(const ViewMouseContext &ctx)
{
    const int k = SlotAtScreenPoint(m_view.m_ptRaw, ctx.L, m_view.Zoom());
    if (k < 0)
        return;
    m_view.m_ptRaw[k] = Point(-1, -1);
    m_view.ShowWholeView();
    m_view.RefreshPointsTable();
}

void CPointsTool::OnMove(ViewMouseContext &ctx)
{
    if (!m_view.m_bDeleteRect)
        return;
    const Size pic = m_view.PictureSize();
    const int sw = m_view.Zoom().ImageToScreen(pic.cx), sh = m_view.Zoom().ImageToScreen(pic.cy);
    const Point L = ctx.L;
    // Off the picture the frame stays; the rectangle deleted still reaches the cursor.
    if (L.x > 0 && L.x < sw && L.y > 0 && L.y < sh) {
        m_rcShown = NormalizedRect(m_view.m_ptDeleteStart, L);
        m_view.ShowWholeView();
    }
    m_view.m_ptDeleteEnd = L;
}

void CPointsTool::OnRelease(ViewMouseContext &ctx)
{
    if (!m_view.m_bDeleteRect)
        return;
    m_view.m_bDeleteRect = false;
    m_rcShown.reset();
    // The release is the cursor's last position.
    m_view.m_ptDeleteEnd = ctx.L;
    Point a = m_view.m_ptDeleteStart, b = m_view.m_ptDeleteEnd;
    m_view.ScreenToImagePt(a);
    m_view.ScreenToImagePt(b);
    if (FreeSlotsBetween(m_view.m_ptRaw, a, b) > 0)
        m_view.RefreshPointsTable();
    m_view.ShowWholeView();
}

std::optional<QCursor> CPointsTool::CursorAt(const ViewMouseContext &ctx) const
{
    if (m_view.m_nDisplayMode != DISPLAY_PROCESSING)
        return m_view.m_hCursorArrow;
    switch (m_view.m_nPointMode) {
    case POINT_MODE_ARRANGE: {
        Point p; // (0, 0) off the picture
        m_view.ClientToImagePixel(ctx.point, p);
        return m_view.m_calib.Box().Contains(p) ? m_view.m_hCursorArrange : m_view.m_hCursorArrow;
    }
    case POINT_MODE_DELETE:
        return m_view.m_hCursorDelete;
    default:
        return std::nullopt;
    }
}

void CPointsTool::PaintFeedback(QPainter &dc) const
{
    if (!m_view.m_bDeleteRect || !m_rcShown || m_view.m_nDisplayMode != DISPLAY_PROCESSING)
        return;
    const Rect &r = *m_rcShown;
    if (r.IsRectEmpty())
        return;
    CScreenDraw draw(dc, m_view.GetClientRect().GetSize());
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
