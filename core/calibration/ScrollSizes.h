// The view's scroll sizes in the class library's terms (a total, a page and a line step)
// and the scroll-bar settings they give for a client size.
#pragma once

#include "core/base/Geometry.h"

class CScrollSizes
{
  public:
    // A fixed page; without one a tenth of the total, without a line a tenth of the page.
    void Set(Size total, Size page = Size(), Size line = Size());
    // The page is the client size, whatever size the client has when the bars are set.
    void SetClientPage(Size total, Size line);

    Size Total() const { return m_total; }

    // What the two scroll bars get for a client of the given size: the largest position,
    // the page step (never more than the client) and the line step, each at least 1.
    struct Bars
    {
        int maxX = 0, maxY = 0;
        int pageX = 1, pageY = 1;
        int lineX = 1, lineY = 1;
    };
    Bars ForClient(Size client) const;

  private:
    Size m_total;
    Size m_page, m_line;
    bool m_pageIsClient = false;
};
