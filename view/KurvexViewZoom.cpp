// Zoom, the conversions between image, screen and client pixels, and scrolling.
#include "view/KurvexView.h"

#include "core/base/SatInt.h"
#include "res/Resources.h"

#include <QCoreApplication>
#include <QScrollBar>

void CKurvexView::OnHScroll(int position)
{
    horizontalScrollBar()->setValue(position);
}

void CKurvexView::OnVScroll(int position)
{
    verticalScrollBar()->setValue(position);
}

Point CKurvexView::GetScrollPosition() const
{
    return Point(horizontalScrollBar()->value(), verticalScrollBar()->value());
}

void CKurvexView::ScrollToPosition(Point pt)
{
    horizontalScrollBar()->setValue(pt.x);
    verticalScrollBar()->setValue(pt.y);
}

// Stores fixed total, page and line sizes, pushes them into the bars, then settles the bars so
// that the limits and the client size are final on return.
void CKurvexView::SetScrollSizes(Size total, Size page, Size line)
{
    m_scroll.Set(total, page, line);
    UpdateBars();
    SettleBars();
}

void CKurvexView::SetScrollSizesClientPage(Size total, Size line)
{
    // The window may not have its final size yet (a picture opened before the frame is
    // shown): the page follows the client size from here on.
    m_scroll.SetClientPage(total, line);
    UpdateBars();
    SettleBars();
}

// The scroll sizes supply the maxima and the page and line steps for the current client size;
// every range starts at 0, so a scroll position is an offset from the start of the scrolled
// extent.
void CKurvexView::UpdateBars()
{
    const CScrollSizes::Bars bars = m_scroll.ForClient(GetClientRect().GetSize());
    QScrollBar *h = horizontalScrollBar();
    QScrollBar *v = verticalScrollBar();
    h->setRange(0, bars.maxX);
    v->setRange(0, bars.maxY);
    h->setPageStep(bars.pageX);
    v->setPageStep(bars.pageY);
    h->setSingleStep(bars.lineX);
    v->setSingleStep(bars.lineY);
}

void CKurvexView::SettleBars()
{
    // The scroll area shows or hides its bars through a queued call; take it now, so that the
    // client size and the scroll limits are final before anyone scrolls.
    if (isVisible())
        QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

int CKurvexView::GetScrollLimitH() const
{
    return horizontalScrollBar()->maximum();
}

int CKurvexView::GetScrollLimitV() const
{
    return verticalScrollBar()->maximum();
}

Rect CKurvexView::GetClientRect() const
{
    return Rect(0, 0, viewport()->width(), viewport()->height());
}

void CKurvexView::scrollContentsBy(int, int)
{
    // Every scroll step repaints the whole view.
    viewport()->update();
}

// ---------------------------------------------------------------- conversions

Rect CKurvexView::GetPixelScreenRect(int x, int y) const
{
    // Subtracts the scroll position from the pixel's zoomed rectangle with saturating arithmetic,
    // so a far-off pixel at high zoom clamps instead of wrapping; an empty or inverted result
    // becomes an empty Rect.
    const Point sp = GetScrollPosition();
    const Rect s = PixelScreenRect(Point(x, y), Zoom());
    const Rect rc(SatSub(s.left, sp.x), SatSub(s.top, sp.y), SatSub(s.right, sp.x), SatSub(s.bottom, sp.y));
    if (rc.left >= rc.right || rc.top >= rc.bottom)
        return Rect();
    return rc;
}

// A pixel lying wholly outside the client area yields an empty Rect.
Rect CKurvexView::GetPixelScreenRectClipped(int x, int y) const
{
    Rect rc = GetPixelScreenRect(x, y);
    const Rect client = GetClientRect();
    rc.left = std::max(rc.left, client.left);
    rc.top = std::max(rc.top, client.top);
    rc.right = std::min(rc.right, client.right);
    rc.bottom = std::min(rc.bottom, client.bottom);
    if (rc.IsRectEmpty())
        return Rect();
    return rc;
}

ViewPlacement CKurvexView::Placement() const
{
    return ViewPlacement{Zoom(), GetScrollPosition(), GetClientRect().GetSize(), PictureSize()};
}

// Off the picture, pixel is set to (0, 0) and false is returned, so callers must test the result
// rather than the pixel.
bool CKurvexView::ClientToImagePixel(Point client, Point &pixel) const
{
    const std::optional<Point> p = Placement().PixelAt(client);
    pixel = p.value_or(Point(0, 0));
    return p.has_value();
}

bool CKurvexView::ClientToImagePixelClamped(Point client, Point &pixel) const
{
    const std::optional<Point> p = Placement().PixelClampedAt(client);
    pixel = p.value_or(Point(0, 0));
    return p.has_value();
}

Point CKurvexView::GetCenterImagePoint() const
{
    return CenterImagePoint(Zoom(), PictureSize(), GetClientRect().GetSize(), GetScrollPosition());
}

void CKurvexView::ScrollToCenterPoint(int x, int y)
{
    // At ZOOM_FILL nothing is scrolled, as in ScrollToKeepPoint.
    if (m_nZoomIndex == ZOOM_FILL)
        return;
    ScrollToDevicePosition(CenterScrollPosition(Zoom(), Point(x, y), GetClientRect().GetSize(),
                                                Point(GetScrollLimitH(), GetScrollLimitV())));
}

// ---------------------------------------------------------------- zoom commands

void CKurvexView::OnZoom(int id)
{
    if (!IsImageLoaded())
        return;
    // The index is the id's offset from ID_ZOOM_25. ZOOM_FILL is worked out again even when it is
    // already chosen, which OnSize relies on after a resize; choosing any other current zoom again
    // does nothing.
    const int k = id - ID_ZOOM_25;
    if (k < ZOOM_25 || k > ZOOM_FILL)
        return;
    if (k != ZOOM_FILL && m_nZoomIndex == k)
        return;

    const ZoomMapping zoom(k);
    const Rect client = GetClientRect();
    const Size total = zoom.ScrollTotal(m_imgSource.GetWidth(), m_imgSource.GetHeight(), client.GetSize());
    // Read before the index changes, while Zoom() and the scroll position still describe the old
    // zoom; the new sizes and settled bars must exist before ScrollToCenterPoint runs, or its
    // scroll limits would be the old ones.
    const Point c = GetCenterImagePoint();
    m_nZoomIndex = k;
    SetScrollSizesClientPage(total, Size(zoom.Mag(), zoom.Mag()));
    // The wheel scrolls by eight of these magnified pixels per step.
    m_nMagX = m_nMagY = zoom.Mag();
    ScrollToCenterPoint(c.x, c.y);
    ShowWholeView();
}

void CKurvexView::OnUpdateZoom(kit::CmdUI &ui)
{
    // The item is checked when its offset from ID_ZOOM_25 equals the current zoom index.
    ui.Enable(IsImageLoaded());
    ui.SetCheck(m_nZoomIndex == ui.Id() - ID_ZOOM_25);
}

void CKurvexView::OnZoomUp()
{
    // A negative index from Up() leaves the zoom unchanged.
    if (const int k = Zoom().Up(); k >= 0)
        OnZoom(ID_ZOOM_25 + k);
}

void CKurvexView::OnZoomDown()
{
    if (const int k = Zoom().Down(); k >= 0)
        OnZoom(ID_ZOOM_25 + k);
}

void CKurvexView::OnUpdateImageCommand(kit::CmdUI &ui)
{
    ui.Enable(IsImageLoaded());
}

// The bars follow the new client size; a fill zoom is worked out again so that its scroll sizes
// match that client size.
void CKurvexView::OnSize()
{
    UpdateBars();
    if (m_nZoomIndex == ZOOM_FILL)
        OnZoom(ID_ZOOM_FILL);
}

void CKurvexView::OnGrid()
{
    m_bGrid = !m_bGrid;
    ShowWholeView();
}

void CKurvexView::OnUpdateGrid(kit::CmdUI &ui)
{
    ui.Enable(IsImageLoaded());
    ui.SetCheck(m_bGrid);
}

void CKurvexView::ShowWholeView()
{
    viewport()->update();
}
