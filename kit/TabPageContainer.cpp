/*
 * Implements a flat tab container. Pages are child widgets kept with their titles in one list, and
 * only the selected page is shown, filling the area beside a strip of slanted, overlapping tabs at
 * the top or bottom. All geometry is derived on demand from the strip rectangle: tab widths come
 * from the titles, shrunk under a shared cap when they do not fit, and tab rectangles and polygons
 * build on those widths for painting and hit testing. Selection changes go through
 * PageSelectionSet, which lays out the pages, repaints, and announces the change to assistive
 * technology and through pageSelected. The selected tab's background can be offered to labels and
 * buttons on its page through the two free functions at the end.
 */
#include "kit/TabPageContainer.h"

#include "kit/Accessibility.h"
#include "kit/Theme.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QChildEvent>
#include <QGroupBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>
#include <QRadioButton>
#include <algorithm>

namespace kit {

namespace {
constexpr int kTextPad = 6; // between a tab's slanted side and its text
}

TabPageContainerFlat::TabPageContainerFlat(QWidget *parent) : QWidget(parent)
{
    InstallAccessibility();
    // Mouse tracking delivers move events without a pressed button, which the hover index needs.
    setMouseTracking(true);
    connect(ThemeNotifier::instance(), &ThemeNotifier::themeChanged, this, [this] { update(); });
}

TabPageContainerFlat::~TabPageContainerFlat() = default;

int TabPageContainerFlat::PageInsert(QWidget *page, const QString &title, int index, bool select)
{
    if (!page)
        return -1;
    // A page already held is not added twice; its current index is returned instead.
    const int existing = PageIndexOf(page);
    if (existing >= 0)
        return existing;
    const int count = PageCount();
    if (index < 0 || index > count)
        index = count;
    m_pages.insert(m_pages.begin() + index, PageItem{page, title});
    // a page is known to assistive technology by its tab's title
    page->setAccessibleName(title);
    // Keeps the selection on the same page: with page 2 selected, inserting at 1 makes it 3; no
    // selection (-1) is never moved.
    if (m_nSel >= index)
        ++m_nSel;
    // The page stays hidden through reparenting; only LayoutPages shows it, and only when it is
    // selected.
    page->hide();
    page->setParent(this);
    page->hide();
    if (select)
        PageSelectionSet(index);
    else
        LayoutPages();
    update();
    return index;
}

QWidget *TabPageContainerFlat::PageRemove(int index)
{
    if (index < 0 || index >= PageCount())
        return nullptr;
    QWidget *page = m_pages[size_t(index)].page;
    m_pages.erase(m_pages.begin() + index);
    // The removed selected page is replaced by the one that moved into its index, or by the new
    // last page: with three pages and the third selected, removing it selects index 1. Setting
    // m_nSel to -1 first makes that a change, so it is announced.
    if (m_nSel == index) {
        m_nSel = -1;
        if (!m_pages.empty())
            PageSelectionSet(index < PageCount() ? index : PageCount() - 1);
    } else if (m_nSel > index) {
        --m_nSel;
    }
    if (page) {
        page->hide();
        // The page is detached from the container and handed back to the caller.
        page->setParent(nullptr);
    }
    // The hover index may point at a shifted tab, so it is cleared.
    m_nHover = -1;
    LayoutPages();
    update();
    return page;
}

int TabPageContainerFlat::PageCount() const
{
    return int(m_pages.size());
}

QWidget *TabPageContainerFlat::PageGet(int index) const
{
    if (index < 0 || index >= PageCount())
        return nullptr;
    return m_pages[size_t(index)].page;
}

QString TabPageContainerFlat::PageTitle(int index) const
{
    if (index < 0 || index >= PageCount())
        return QString();
    return m_pages[size_t(index)].title;
}

void TabPageContainerFlat::PageTitleSet(int index, const QString &title)
{
    if (index < 0 || index >= PageCount())
        return;
    m_pages[size_t(index)].title = title;
    if (QWidget *page = m_pages[size_t(index)].page)
        page->setAccessibleName(title);
    update();
}

int TabPageContainerFlat::PageIndexOf(const QWidget *page) const
{
    for (size_t i = 0; i < m_pages.size(); ++i)
        if (m_pages[i].page == page)
            return int(i);
    return -1;
}

void TabPageContainerFlat::PageSelectionSet(int index)
{
    if (index < 0 || index >= PageCount())
        return;
    // Re-selecting the selected page still lays out and repaints, but announces nothing.
    const bool changed = index != m_nSel;
    m_nSel = index;
    LayoutPages();
    update();
    if (changed) {
        NotifyAccessibleSelection(index);
        emit pageSelected(index);
    }
}

int TabPageContainerFlat::PageSelectionGet() const
{
    return m_nSel;
}

void TabPageContainerFlat::SetStripAtTop(bool top)
{
    m_bStripAtTop = top;
    LayoutPages();
    update();
}

void TabPageContainerFlat::SetPaintInheritedBackground(bool on)
{
    m_bInheritedBackground = on;
    update();
    for (const auto &item : m_pages)
        if (item.page)
            item.page->update();
}

bool TabPageContainerFlat::InheritedBackground(QColor &color) const
{
    // Answers only while the option is on and a page is selected; the colour is that tab's
    // background as drawn when selected.
    if (!m_bInheritedBackground || m_pages.empty() || m_nSel < 0 || m_nSel >= PageCount())
        return false;
    QColor hi, sh, dk, bk, tx;
    GetTabItemColors(m_nSel, true, false, isEnabled(), hi, sh, dk, bk, tx);
    color = bk;
    return true;
}

// Tab index and hover are ignored: only selection and the enabled state change the colours.
void TabPageContainerFlat::GetTabItemColors(int, bool selected, bool, bool enabled, QColor &highlight,
                                            QColor &shadow, QColor &darkShadow, QColor &background,
                                            QColor &text) const
{
    highlight = SysColor(COLOR_BTNHIGHLIGHT);
    shadow = SysColor(COLOR_BTNSHADOW);
    darkShadow = SysColor(COLOR_3DDKSHADOW);
    background = selected ? SysColor(COLOR_WINDOW) : SysColor(COLOR_BTNFACE);
    text = enabled ? SysColor(COLOR_BTNTEXT) : SysColor(COLOR_GRAYTEXT);
}

void TabPageContainerFlat::GetTabLineColor(QColor &color) const
{
    color = SysColor(COLOR_3DDKSHADOW);
}

int TabPageContainerFlat::GetTabItemExtent(bool horizontal, const Rect &strip) const
{
    // The slant of a tab's sides is computed as MulDiv(height, 1, 3) of the strip.
    return MulDiv(horizontal ? strip.Height() : strip.Width(), 1, 3);
}

int TabPageContainerFlat::GetTabStripSpacing(int) const
{
    return 8;
}

int TabPageContainerFlat::StripHeight() const
{
    // At least 18 pixels, even for a small font.
    const int h = fontMetrics().height() + 8;
    return h < 18 ? 18 : h;
}

Rect TabPageContainerFlat::StripRect() const
{
    const int h = StripHeight();
    if (m_bStripAtTop)
        return Rect(0, 0, width(), h);
    return Rect(0, height() - h, width(), height());
}

Rect TabPageContainerFlat::PageAreaRect() const
{
    const Rect strip = StripRect();
    if (m_bStripAtTop)
        return Rect(0, strip.bottom, width(), height());
    return Rect(0, 0, width(), strip.top);
}

int TabPageContainerFlat::TabTextWidth(int index) const
{
    const int natural = fontMetrics().horizontalAdvance(PageTitle(index));
    const int count = PageCount();
    if (count == 0)
        return natural;
    // When the tabs do not fit into the strip, the longest titles give way first (they are
    // cut short with an ellipsis), so that every tab stays on the strip and can be clicked.
    const Rect strip = StripRect();
    const int slant = std::max(0, GetTabItemExtent(true, strip));
    // Fixed room: the leading spacing, one slant per tab plus one for the last tab's far side
    // (neighbours share a slant), and text padding on both sides of every title.
    const int fixed = std::max(0, GetTabStripSpacing(0)) + slant * (count + 1) + 2 * kTextPad * count;
    std::vector<int> widths(static_cast<size_t>(count));
    long long total = 0;
    for (int i = 0; i < count; ++i) {
        widths[size_t(i)] = fontMetrics().horizontalAdvance(PageTitle(i));
        total += widths[size_t(i)];
    }
    const long long room = std::max(0, strip.Width() - fixed);
    if (total <= room)
        return natural;
    // the largest cap under which the capped widths fit
    std::vector<int> sorted = widths;
    std::sort(sorted.begin(), sorted.end());
    long long below = 0; // sum of the widths under the cap
    long long cap = 0;
    // Walks the sorted widths, asking whether the room left, shared evenly by the titles not yet
    // counted, falls below the next width. Example: room 100 and widths 20, 50, 60: 100 / 3 = 33
    // exceeds 20, so 20 stays whole; 80 / 2 = 40 is under 50, so the cap is 40 and the titles take
    // 20, 40 and 40.
    for (int i = 0; i < count; ++i) {
        const long long rest = count - i;
        const long long c = (room - below) / rest;
        if (c <= sorted[size_t(i)]) {
            cap = c;
            break;
        }
        below += sorted[size_t(i)];
        cap = sorted[size_t(i)];
    }
    // A title never gets less than the width of an ellipsis, even when the tabs then run past the
    // strip.
    const int minimum = fontMetrics().horizontalAdvance(QStringLiteral("..."));
    return int(std::min<long long>(natural, std::max<long long>(cap, minimum)));
}

QString TabPageContainerFlat::TabTitleShown(int index) const
{
    // a title is cut short only when its tab had to give way
    const QString title = PageTitle(index);
    const int room = TabTextWidth(index);
    if (room < fontMetrics().horizontalAdvance(title))
        return fontMetrics().elidedText(title, Qt::ElideRight, room);
    return title;
}

Rect TabPageContainerFlat::TabItemRect(int index) const
{
    if (index < 0 || index >= PageCount())
        return Rect();
    const Rect strip = StripRect();
    const int slant = std::max(0, GetTabItemExtent(true, strip));
    // Each earlier tab moves x by its width less one slant, so a tab starts where the previous
    // tab's far slant begins.
    int x = strip.left + std::max(0, GetTabStripSpacing(0));
    // Neighbouring tabs share the width of one slanted side.
    for (int i = 0; i < index; ++i)
        x += 2 * slant + 2 * kTextPad + TabTextWidth(i) - slant;
    const int w = 2 * slant + 2 * kTextPad + TabTextWidth(index);
    // The tab hangs from the line (strip at the bottom) or stands on it (strip at the top).
    if (m_bStripAtTop)
        return Rect(x, strip.top + 2, x + w, strip.bottom);
    // Either way two pixels stay free on the side away from the line.
    return Rect(x, strip.top, x + w, strip.bottom - 2);
}

QPolygon TabPageContainerFlat::TabPolygon(int index) const
{
    const Rect r = TabItemRect(index);
    const int slant = std::max(0, GetTabItemExtent(true, StripRect()));
    QPolygon poly;
    // The first point lies on the line at the wide edge; the narrow edge is inset by one slant on
    // each side, and PaintStrip picks the edges by these four positions.
    if (m_bStripAtTop)
        poly << QPoint(r.left, r.bottom) << QPoint(r.left + slant, r.top) << QPoint(r.right - slant, r.top)
             << QPoint(r.right, r.bottom);
    else
        poly << QPoint(r.left, r.top) << QPoint(r.right, r.top) << QPoint(r.right - slant, r.bottom)
             << QPoint(r.left + slant, r.bottom);
    return poly;
}

int TabPageContainerFlat::HitTestTab(Point pt) const
{
    const QPoint q(pt.x, pt.y);
    // The selected tab is tested first because it is painted above its neighbours; after it lower
    // indexes win, as earlier tabs lie over later ones. The rectangle is a quick test before the
    // exact polygon.
    if (m_nSel >= 0 && m_nSel < PageCount() && TabItemRect(m_nSel).PtInRect(pt) &&
        TabPolygon(m_nSel).containsPoint(q, Qt::OddEvenFill))
        return m_nSel;
    for (int i = 0; i < PageCount(); ++i)
        if (TabItemRect(i).PtInRect(pt) && TabPolygon(i).containsPoint(q, Qt::OddEvenFill))
            return i;
    return -1;
}

QSize TabPageContainerFlat::sizeHint() const
{
    // room for the largest of the pages' smallest sizes, and for every tab's title whole
    QSize pages(0, 0);
    for (const auto &item : m_pages)
        if (item.page)
            pages = pages.expandedTo(item.page->minimumSizeHint());
    const int h = StripHeight();
    // Counts every title whole: each tab adds its width less the shared slant, plus one slant for
    // the leading side, matching TabItemRect.
    const int slant = std::max(0, GetTabItemExtent(true, Rect(0, 0, 0, h)));
    int tabs = std::max(0, GetTabStripSpacing(0)) + slant;
    for (int i = 0; i < PageCount(); ++i)
        tabs += slant + 2 * kTextPad + fontMetrics().horizontalAdvance(PageTitle(i));
    return QSize(std::max(pages.width(), tabs), pages.height() + h);
}

QSize TabPageContainerFlat::minimumSizeHint() const
{
    return QSize(40, StripHeight() + 8);
}

void TabPageContainerFlat::LayoutPages()
{
    const QRect area = ToQRect(PageAreaRect());
    for (int i = 0; i < PageCount(); ++i) {
        QWidget *page = m_pages[size_t(i)].page;
        if (!page)
            continue;
        // Only the selected page is placed and shown; all others are hidden, and with no selection
        // every page is.
        if (i == m_nSel) {
            page->setGeometry(area);
            page->show();
        } else {
            page->hide();
        }
    }
}

void TabPageContainerFlat::PaintStrip(QPainter &p)
{
    const Rect strip = StripRect();
    p.fillRect(ToQRect(strip), SysColor(COLOR_BTNFACE));

    auto paintTab = [&](int i) {
        QColor hi, sh, dk, bk, tx;
        const bool selected = i == m_nSel;
        GetTabItemColors(i, selected, i == m_nHover, isEnabled(), hi, sh, dk, bk, tx);
        const QPolygon poly = TabPolygon(i);
        p.setPen(Qt::NoPen);
        p.setBrush(bk);
        p.drawPolygon(poly);
        p.setBrush(Qt::NoBrush);
        // Edges: the first slanted side lit, the far side and the free edge in shadow.
        const QPoint a = poly[0], b = poly[1], c = poly[2], d = poly[3];
        if (m_bStripAtTop) {
            p.setPen(hi);
            p.drawLine(a, b);
            p.drawLine(b + QPoint(1, 0), c - QPoint(1, 0));
            p.setPen(dk);
            p.drawLine(c, d);
            p.setPen(sh);
            p.drawLine(c + QPoint(-1, 1), d - QPoint(1, 0));
        } else {
            p.setPen(hi);
            p.drawLine(a, d);
            p.setPen(sh);
            p.drawLine(d + QPoint(1, 0), c - QPoint(1, 0));
            p.drawLine(b - QPoint(1, 0), c - QPoint(1, 0));
            p.setPen(dk);
            p.drawLine(d, c);
            p.drawLine(b, c);
        }
        const Rect r = TabItemRect(i);
        const int slant = std::max(0, GetTabItemExtent(true, strip));
        p.setPen(tx);
        const QRect textRect(r.left + slant + kTextPad, r.top, r.Width() - 2 * (slant + kTextPad),
                             r.Height());
        p.drawText(textRect, Qt::AlignCenter | Qt::TextSingleLine, TabTitleShown(i));
    };

    // Later tabs lie under earlier ones; the selected tab lies on top of all.
    for (int i = PageCount() - 1; i >= 0; --i)
        if (i != m_nSel)
            paintTab(i);

    QColor line;
    GetTabLineColor(line);
    p.setPen(line);
    // The dividing line runs along the strip's edge next to the pages. It is drawn after the other
    // tabs so they seem to stand behind it, and before the selected tab so that tab covers it.
    const int y = m_bStripAtTop ? strip.bottom - 1 : strip.top;
    p.drawLine(strip.left, y, strip.right - 1, y);

    if (m_nSel >= 0 && m_nSel < PageCount()) {
        paintTab(m_nSel);
        // The selected tab opens into its page: no line along its wide edge.
        QColor hi, sh, dk, bk, tx;
        GetTabItemColors(m_nSel, true, m_nSel == m_nHover, isEnabled(), hi, sh, dk, bk, tx);
        const Rect r = TabItemRect(m_nSel);
        p.setPen(bk);
        p.drawLine(r.left + 1, y, r.right - 2, y);
    }
}

void TabPageContainerFlat::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    QColor bk;
    // The page area takes the selected tab's background when inheritance is on and the button face
    // otherwise, so the page blends into its tab.
    p.fillRect(ToQRect(PageAreaRect()), InheritedBackground(bk) ? bk : SysColor(COLOR_BTNFACE));
    PaintStrip(p);
}

void TabPageContainerFlat::resizeEvent(QResizeEvent *)
{
    LayoutPages();
}

void TabPageContainerFlat::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        const int hit = HitTestTab(FromQPoint(event->position().toPoint()));
        if (hit >= 0) {
            PageSelectionSet(hit);
            // Focus moves into the page only when it is not already somewhere inside it, so the
            // focused control of that page keeps the focus.
            if (QWidget *page = PageGet(hit))
                if (!page->isAncestorOf(QApplication::focusWidget()))
                    page->setFocus(Qt::MouseFocusReason);
            // A click on a tab is consumed; other clicks go on to QWidget.
            return;
        }
    }
    QWidget::mousePressEvent(event);
}

void TabPageContainerFlat::mouseMoveEvent(QMouseEvent *event)
{
    const int hit = HitTestTab(FromQPoint(event->position().toPoint()));
    // Only the strip is repainted, and only when the hovered tab changes.
    if (hit != m_nHover) {
        m_nHover = hit;
        update(ToQRect(StripRect()));
    }
    QWidget::mouseMoveEvent(event);
}

void TabPageContainerFlat::leaveEvent(QEvent *event)
{
    if (m_nHover != -1) {
        m_nHover = -1;
        update(ToQRect(StripRect()));
    }
    QWidget::leaveEvent(event);
}

void TabPageContainerFlat::changeEvent(QEvent *event)
{
    // A new font changes the strip's height and with it the page area.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::EnabledChange)
        LayoutPages();
    update();
    QWidget::changeEvent(event);
}

bool TabPageContainerFlat::event(QEvent *event)
{
    // a page asks for other room: the container's own wish follows
    if (event->type() == QEvent::LayoutRequest)
        updateGeometry();
    return QWidget::event(event);
}

void TabPageContainerFlat::childEvent(QChildEvent *event)
{
    if (event->type() == QEvent::ChildRemoved) {
        // A page deleted or taken away by its owner leaves the container too.
        for (size_t i = 0; i < m_pages.size(); ++i) {
            // Matches a page pointer already cleared by deletion or the child being removed; only
            // one page leaves per event.
            if (!m_pages[i].page || m_pages[i].page.data() == event->child()) {
                PageRemove(int(i));
                break;
            }
        }
    }
    QWidget::childEvent(event);
}

void TabPageContainerFlat::NotifyAccessibleSelection(int index)
{
    // Nothing is sent when no assistive technology listens; the tab is looked up as a child of the
    // container's first accessible child, the strip.
    if (!QAccessible::isActive())
        return;
    QAccessibleInterface *self = QAccessible::queryAccessibleInterface(this);
    QAccessibleInterface *strip = self ? self->child(0) : nullptr;
    if (QAccessibleInterface *tab = strip ? strip->child(index) : nullptr) {
        QAccessibleEvent event(tab, QAccessible::Selection);
        QAccessible::updateAccessibility(&event);
    }
}

bool FindInheritedBackground(const QWidget *w, QColor &color)
{
    // Walks up from the parent to the first tab container and takes its answer, stopping at the
    // enclosing window, so a container in another window is never asked.
    for (const QWidget *p = w ? w->parentWidget() : nullptr; p; p = p->parentWidget()) {
        if (auto *c = qobject_cast<const TabPageContainerFlat *>(p))
            return c->InheritedBackground(color);
        if (p->isWindow())
            break;
    }
    return false;
}

bool AsksInheritedBackground(const QWidget *w)
{
    // Only labels, check boxes, radio buttons and group boxes ask, and none that fills its own
    // background or sets the kitNoInheritedBackground property.
    if (!w || w->autoFillBackground() || w->property("kitNoInheritedBackground").toBool())
        return false;
    return qobject_cast<const QLabel *>(w) || qobject_cast<const QCheckBox *>(w) ||
           qobject_cast<const QRadioButton *>(w) || qobject_cast<const QGroupBox *>(w);
}

} // namespace kit
