/*
 * Keeps a scroll total, a page and a line step from whichever of Set or SetClientPage ran last.
 * ForClient turns them into scroll-bar limits for the current client size.
 */
#include "core/calibration/ScrollSizes.h"

#include <algorithm>

void CScrollSizes::Set(Size total, Size page, Size line)
{
    m_total = total;
    m_pageIsClient = false;
    // A page with either side positive is taken whole. Example: total 1000 x 35 with no page gives
    // 100 x 3, and the max with 1 keeps a tiny total from giving 0.
    m_page = page.cx > 0 || page.cy > 0 ? page : Size(std::max(total.cx / 10, 1), std::max(total.cy / 10, 1));
    m_line =
        line.cx > 0 || line.cy > 0 ? line : Size(std::max(m_page.cx / 10, 1), std::max(m_page.cy / 10, 1));
}

void CScrollSizes::SetClientPage(Size total, Size line)
{
    m_total = total;
    m_pageIsClient = true;
    m_page = Size();
    m_line = Size(std::max(line.cx, 1), std::max(line.cy, 1));
}

CScrollSizes::Bars CScrollSizes::ForClient(Size client) const
{
    Bars bars;
    // Example: total 800 and client 300 give a largest position of 500; a client as wide as the
    // total gives 0.
    bars.maxX = std::max(0, m_total.cx - std::max(0, client.cx));
    bars.maxY = std::max(0, m_total.cy - std::max(0, client.cy));
    const Size page = m_pageIsClient ? client : m_page;
    bars.pageX = std::max(1, std::min(client.cx, page.cx > 0 ? page.cx : client.cx));
    bars.pageY = std::max(1, std::min(client.cy, page.cy > 0 ? page.cy : client.cy));
    bars.lineX = std::max(1, m_line.cx);
    bars.lineY = std::max(1, m_line.cy);
    return bars;
}
