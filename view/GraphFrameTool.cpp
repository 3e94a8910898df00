#include "view/GraphFrameTool.h"

#include "core/base/SatInt.h"
#include "core/calibration/PointEditing.h"
#include "core/calibration/RepaintCover.h"
#include "core/calibration/ViewTypes.h"
#include "platform/QtGeometry.h"
#include "view/ViewToolHost.h"

#include <QPainter>
#include <QRegion>

#include <algorithm>
#include <cstdint>

namespace {

// The corner of the frame opposite a handle (left-top, right-top, left-bottom,
// right-bottom).
Point OppositeCorner(const Rect &frame, int handle)
{
    switch (handle) {
    case 0:
        return Point(frame.right, frame.bottom);
    case 1:
        return Point(frame.left, frame.bottom);
    case 2:
        return Point(frame.right, frame.top);
    default:
        return Point(frame.left, frame.top);
    }
}

// The outline of rc as the graph painter draws a frame, its right column and bottom row
// included, as four strips that share no pixel, each cut to the visible area, so that
// inverting them all inverts every outline pixel once. Works in 64 bits: far frames of a
// huge picture stay off the device.
void InvertFrame(QPainter &dc, const Rect &rc, const Rect &visible)
{
    if (rc.right < rc.left || rc.bottom < rc.top)
        return;
    const int64_t l = rc.left, t = rc.top, r = int64_t(rc.right) + 1, b = int64_t(rc.bottom) + 1;
    const int64_t strips[4][4] = {
        {l, t, r, t + 1},
        {l, b - 1, r, b},
        {l, t + 1, l + 1, b - 1},
        {r - 1, t + 1, r, b - 1},
    };
    for (int i = 0; i < 4; ++i) {
        if ((i == 1 && b - t < 2) || (i >= 2 && b - t < 3) || (i == 3 && r - l < 2))
            continue;
        const int64_t x0 = std::max<int64_t>(strips[i][0], visible.left);
        const int64_t y0 = std::max<int64_t>(strips[i][1], visible.top);
        const int64_t x1 = std::min<int64_t>(strips[i][2], visible.right);
        const int64_t y1 = std::min<int64_t>(strips[i][3], visible.bottom);
        if (x0 < x1 && y0 < y1)
            dc.fillRect(QRect(int(x0), int(y0), int(x1 - x0), int(y1 - y0)), Qt::black);
    }
}

} // namespace

bool CGraphFrameTool::Dragging() const
{
    return m_state.bMoving || DraggedCorner() >= 0;
}

int CGraphFrameTool::DraggedCorner() const
{
    for (int i = 0; i < 4; ++i)
        if (m_state.bCornerDrag[i])
            return i;
    return -1;
}

Rect CGraphFrameTool::RubberRect() const
{
    const GraphFrameState &s = m_state;
    if (DraggedCorner() >= 0)
        return NormalizedRect(s.ptAnchor, s.ptMouse);
    if (s.bMoving) {
        const Point lt(SatAdd(s.ptAnchor.x, s.ptMouse.x), SatAdd(s.ptAnchor.y, s.ptMouse.y));
        // The size in 64 bits: a frame from a points file can span more than the int range.
        const Rect &f = s.rcScreen;
        return Rect(lt.x, lt.y, SatInt(int64_t(lt.x) + (int64_t(f.right) - f.left)),
                    SatInt(int64_t(lt.y) + (int64_t(f.bottom) - f.top)));
    }
    return Rect();
}

bool CGraphFrameTool::OnPress(ViewMouseContext &ctx)
{
    GraphFrameState &s = m_state;
    const ViewPlacement place = m_host.Placement();
    if (ctx.button != MK_LBUTTON || m_host.DisplayMode() != DISPLAY_GRAPH || !place.HasPicture() ||
        place.zoom.Index() == ZOOM_FILL)
        return false;
    m_bShown = false;
    const Point L = ctx.L;
    if (s.bSelected) {
        for (int i = 0; i < 4; ++i) {
            if (!s.rcHandle[i].PtInRect(L))
                continue;
            s.bCornerDrag[i] = true;
            s.ptAnchor = OppositeCorner(s.rcScreen, i);
            s.ptMouse = L;
            m_rcStart = RubberRect();
            // The pressed handle turns white in a red frame.
            UpdateFeedbackArea(s.rcHandle[i], Rect());
            return true;
        }
    }
    if (s.rcScreen.PtInRect(L)) {
        s.bSelected = true;
        s.bMoving = true;
        s.ptAnchor = Point(SatSub(s.rcScreen.left, L.x), SatSub(s.rcScreen.top, L.y));
        s.ptMouse = L;
        m_rcStart = RubberRect();
        return true;
    }
    s.bSelected = false;
    m_host.Repaint();
    return false;
}

void CGraphFrameTool::OnMove(ViewMouseContext &ctx)
{
    if (!m_host.HasProcessingPicture() || m_host.DisplayMode() != DISPLAY_GRAPH || !Dragging())
        return;
    const Rect old = RubberRect();
    // The rubber frame stops at the picture's edges; the last one drawn is what the release
    // stores.
    if (StrictlyInside(ctx.L, m_host.Placement().Extent()))
        m_state.ptMouse = ctx.L;
    const bool first = !m_bShown;
    m_bShown = true;
    UpdateFeedbackArea(first ? m_rcStart : old, RubberRect());
}

void CGraphFrameTool::OnRelease(ViewMouseContext &ctx)
{
    (void)ctx;
    GraphFrameState &s = m_state;
    const int corner = DraggedCorner();
    const bool moving = s.bMoving;
    const Rect rubber = RubberRect();
    for (bool &drag : s.bCornerDrag)
        drag = false;
    s.bMoving = false;
    m_bShown = false;
    const ZoomMapping zoom = m_host.Placement().zoom;
    if (!m_host.HasProcessingPicture() || m_host.DisplayMode() != DISPLAY_GRAPH ||
        zoom.Index() == ZOOM_FILL) {
        m_host.Repaint();
        return;
    }
    if (corner >= 0 || moving) {
        // Corners: the anchor and the last mouse point; a move: the frame's new left-top and
        // its painted size. Each coordinate is converted on its own.
        const Point a = corner >= 0 ? s.ptAnchor : rubber.TopLeft();
        const Point b = corner >= 0 ? s.ptMouse : rubber.BottomRight();
        m_host.Graph().rcGraph = NormalizedRect(zoom.ScreenToImage(a), zoom.ScreenToImage(b));
    }
    // Still selected: the painter shows the handles at the new place.
    m_host.Repaint();
}

void CGraphFrameTool::UpdateFeedbackArea(const Rect &a, const Rect &b) const
{
    const ViewPlacement place = m_host.Placement();
    QRegion region;
    // A far frame of a huge picture stays in range: the cover is cut to the client.
    for (const Rect &rc : {a, b, m_state.rcScreen})
        if (const Rect c = CoverRect(rc, place.scroll, place.client); !c.IsRectEmpty())
            region += ToQRect(c);
    if (!region.isEmpty())
        m_host.RepaintClient(region);
}

void CGraphFrameTool::PaintFeedback(QPainter &dc) const
{
    const ViewPlacement place = m_host.Placement();
    if (!Dragging() || m_host.DisplayMode() != DISPLAY_GRAPH || place.zoom.Index() == ZOOM_FILL)
        return;
    const Point sp = place.scroll;
    const Rect visible(sp.x, sp.y, SatAdd(sp.x, place.client.cx), SatAdd(sp.y, place.client.cy));
    dc.save();
    if (const int corner = DraggedCorner(); corner >= 0) {
        Rect handle = m_state.rcHandle[corner];
        if (IntersectRect(handle, handle, visible)) {
            dc.fillRect(ToQRect(handle), Qt::white);
            dc.setPen(Qt::NoPen);
            const Rect &h = m_state.rcHandle[corner];
            // a one-pixel red frame inside the handle
            for (const Rect &s :
                 {Rect(h.left, h.top, h.right, h.top + 1), Rect(h.left, h.bottom - 1, h.right, h.bottom),
                  Rect(h.left, h.top, h.left + 1, h.bottom), Rect(h.right - 1, h.top, h.right, h.bottom)}) {
                Rect cut;
                if (IntersectRect(cut, s, visible))
                    dc.fillRect(ToQRect(cut), QColor(255, 0, 0));
            }
        }
    }
    if (m_bShown) {
        // The rubber frame inverts what lies under it, the first one (where the frame stood
        // at the press) included, which erases the painted outline; where the two share
        // pixels the inversions cancel.
        dc.setCompositionMode(QPainter::RasterOp_NotDestination);
        InvertFrame(dc, m_rcStart, visible);
        InvertFrame(dc, RubberRect(), visible);
    }
    dc.restore();
}
