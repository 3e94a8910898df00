// The view's wheel: zoom about the cursor with Ctrl, sideways with Shift, up and down
// otherwise, one step per wheel message. It replaces the scroll area's own wheel scrolling,
// over the picture and over the scroll bars alike.
#include "view/KurvexView.h"
#include "view/MouseFlags.h"

#include "core/base/SatInt.h"
#include "core/calibration/ViewGeometry.h"
#include "platform/QtGeometry.h"
#include "view/MouseFlags.h"

#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>

namespace {

// One step along a scroll bar: forward for a negative delta, back otherwise, within its range.
int StepAlong(const QScrollBar *bar, int position, int step, short zDelta)
{
    const int to = zDelta < 0 ? SatAdd(position, step) : SatSub(position, step);
    return std::clamp(to, bar->minimum(), std::max(bar->minimum(), bar->maximum()));
}

} // namespace

bool CKurvexView::OnMouseWheel(unsigned nFlags, short zDelta, Point pt)
{
    const bool ctrl = (nFlags & MK_CONTROL) != 0;
    const bool shift = (nFlags & MK_SHIFT) != 0;
    if (ctrl && !shift) {
        const Point client = FromQPoint(viewport()->mapFromGlobal(ToQPoint(pt)));
        Point pixel;
        if (!ClientToImagePixel(client, pixel))
            return true;
        if (zDelta < 0) {
            if (m_nZoomIndex == ZOOM_25)
                return true;
            OnZoomDown();
        } else {
            if (m_nZoomIndex == ZOOM_3200)
                return true;
            OnZoomUp();
        }
        ScrollToKeepPoint(pixel.x, pixel.y, client.x, client.y);
    } else if (shift && !ctrl) {
        const QScrollBar *bar = horizontalScrollBar();
        if (bar->isVisible()) {
            const Point p = GetScrollPosition();
            ScrollToPosition(Point(StepAlong(bar, p.x, 8 * m_nMagX, zDelta), p.y));
        }
    } else if (!ctrl && !shift) {
        const QScrollBar *bar = verticalScrollBar();
        if (bar->isVisible()) {
            const Point p = GetScrollPosition();
            ScrollToPosition(Point(p.x, StepAlong(bar, p.y, 8 * m_nMagY, zDelta)));
        }
    }
    return true;
}

void CKurvexView::ScrollToKeepPoint(int x, int y, int cx, int cy)
{
    if (m_nZoomIndex == ZOOM_FILL)
        return;
    ScrollToPosition(KeepPointScrollPosition(Zoom(), Point(x, y), Point(cx, cy),
                                             Point(GetScrollLimitH(), GetScrollLimitV())));
}

void CKurvexView::wheelEvent(QWheelEvent *event)
{
    event->accept();
    const QPoint delta = event->angleDelta();
    // A touchpad's begin and end of a gesture carry no step.
    if (delta.isNull())
        return;
    unsigned flags = MouseFlags(event);
    int z = delta.y();
    if (z == 0) {
        // A sideways wheel (or Shift with the wheel where the system turns it sideways)
        // scrolls sideways.
        if (flags & MK_CONTROL)
            return;
        flags |= MK_SHIFT;
        z = delta.x();
    }
    OnMouseWheel(flags, short(std::clamp(z, -32768, 32767)), FromQPoint(event->globalPosition().toPoint()));
}

bool CKurvexView::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Wheel &&
        (watched == horizontalScrollBar() || watched == verticalScrollBar())) {
        wheelEvent(static_cast<QWheelEvent *>(event));
        return true;
    }
    return QAbstractScrollArea::eventFilter(watched, event);
}
