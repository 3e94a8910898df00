/*
 * Lays out a page's controls from a dialog template and keeps them anchored by percentages of the
 * page's size. The template calls feed a TemplateLayout, and LayOutTemplate has it compute base
 * rectangles, which it copies into each control's Anchor as that control's reference place at the
 * base page size. Every resize recomputes each control's rectangle from its anchor, and
 * minimumSizeHint inverts the same mapping to find the smallest page on which each control still
 * fits. Painting fills the page and then the areas of transparent descendants that ask for an
 * inherited background.
 */
#include "kit/DialogPage.h"

#include "kit/TabPageContainer.h"
#include "kit/Theme.h"

#include <QChildEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QSizeGrip>
#include <algorithm>

namespace kit {

DialogPage::DialogPage(QWidget *parent) : QWidget(parent)
{
    // The grip is raised above later children in childEvent and moved to the corner on every
    // ArrangeLayout.
    m_pSizeGrip = new QSizeGrip(this);
    m_pSizeGrip->setProperty("kitNoInheritedBackground", true);
    PlaceSizeGrip();
    // Repaints on a theme change because the fallback background is looked up from the theme at
    // each paint.
    connect(ThemeNotifier::instance(), &ThemeNotifier::themeChanged, this, [this] { update(); });
}

void DialogPage::SetBkColor(const QColor &color)
{
    m_clrBk = color;
    update();
}

void DialogPage::SetTemplateSize(int cx, int cy)
{
    m_layout.SetTemplateSize(cx, cy);
    // From here sizeHint reports the layout's base size, and font or style changes trigger a new
    // layout.
    m_bTemplate = true;
}

void DialogPage::PlaceControl(QWidget *control, int x, int y, int cx, int cy)
{
    if (!control || control == this)
        return;
    m_bTemplate = true;
    m_layout.Place(control, x, y, cx, cy);
    // An anchor added earlier keeps its percentages; marking it placed makes the next
    // LayOutTemplate replace its reference rectangle with the template's.
    if (Anchor *a = FindAnchor(control)) {
        a->placed = true;
        return;
    }
    // A new anchor with both corners at 0,0 leaves the control at its template place, neither
    // moving nor stretching.
    Anchor a;
    a.control = control;
    a.tl = a.br = ANCHOR_TOPLEFT;
    a.placed = true;
    m_anchors.push_back(a);
}

void DialogPage::SetLongestTexts(QWidget *control, const QStringList &texts)
{
    m_layout.SetLongestTexts(control, texts);
}

void DialogPage::KeepTemplateSize(QWidget *control)
{
    m_layout.SetFixedSize(control);
}

void DialogPage::LayOutTemplate()
{
    if (!m_bTemplate)
        return;
    // The old base is read before Arrange so a page still at the previous base size can be told
    // from one the user resized: if the base grows from 300x200 to 330x210, a page at 300x200
    // follows, while one dragged to 400x250 keeps its size and only re-places its controls.
    const QSize oldBase = m_layout.BaseSize();
    m_layout.Arrange();
    const QSize base = m_layout.BaseSize();
    for (Anchor &a : m_anchors)
        if (a.placed && a.control) {
            a.base = m_layout.BaseRect(a.control);
            a.basePage = base;
        }
    // a page nobody has sized yet takes the template's size
    if (!oldBase.isValid() || oldBase.isEmpty() || size() == oldBase)
        resize(base);
    // Called even after resize, because resizing to the same size sends no resize event and the
    // references have changed.
    ArrangeLayout();
    // The size hints changed with the base size, so the enclosing layout must ask again.
    updateGeometry();
}

DialogPage::Anchor *DialogPage::FindAnchor(const QWidget *control)
{
    for (Anchor &a : m_anchors)
        if (a.control == control)
            return &a;
    return nullptr;
}

void DialogPage::AddAnchor(QWidget *control, QPoint topLeftPercent, QPoint bottomRightPercent)
{
    if (!control || control == this)
        return;
    if (bottomRightPercent == QPoint(-1, -1))
        bottomRightPercent = topLeftPercent; // anchored by one point: the control only moves
    // For a placed control only the percentages change; its reference stays the template's base
    // rectangle.
    if (Anchor *a = FindAnchor(control); a && a->placed) {
        a->tl = topLeftPercent;
        a->br = bottomRightPercent;
        return;
    }
    // Otherwise any earlier anchor is replaced, and anchors of destroyed controls are pruned along
    // the way.
    RemoveAnchor(control);
    Anchor a;
    a.control = control;
    a.tl = topLeftPercent;
    a.br = bottomRightPercent;
    // The control's present rectangle at the page's present size becomes the reference, so the
    // control stays put until the page resizes.
    a.base = control->geometry();
    a.basePage = size();
    m_anchors.push_back(a);
}

void DialogPage::RemoveAnchor(QWidget *control)
{
    std::erase_if(m_anchors, [control](const Anchor &a) { return !a.control || a.control == control; });
}

QRect DialogPage::PlaceAt(const Anchor &a, QSize page) const
{
    // Each edge moves by its percentage of the page's growth, truncated toward zero. Example: base
    // (10,20,80,24) on 300x200, tl (0,0), br (100,0), page 400x200: dw=100, left 10, top 20, right
    // 190, bottom 44, giving QRect(10,20,180,24); a shrink that crosses the edges gives zero width
    // or height.
    const int dw = page.width() - a.basePage.width(), dh = page.height() - a.basePage.height();
    const int l = a.base.x() + a.tl.x() * dw / 100;
    const int t = a.base.y() + a.tl.y() * dh / 100;
    // exclusive right and bottom edges, as the layout works with them
    const int r = a.base.x() + a.base.width() + a.br.x() * dw / 100;
    const int b = a.base.y() + a.base.height() + a.br.y() * dh / 100;
    return QRect(l, t, r > l ? r - l : 0, b > t ? b - t : 0);
}

void DialogPage::ArrangeLayout()
{
    for (const Anchor &a : m_anchors)
        if (a.control)
            a.control->setGeometry(PlaceAt(a, size()));
    // The grip goes last so it follows the new bottom-right corner.
    PlaceSizeGrip();
}

QSize DialogPage::sizeHint() const
{
    return m_bTemplate ? m_layout.BaseSize() : QWidget::sizeHint();
}

namespace {

// The smallest page extent along one axis at which a control anchored at percentages from
// and to keeps its needed extent and a margin to the page's far edge. start and extent are
// the control's at the page extent base.
int SmallestExtent(int start, int extent, int from, int to, int base, int need, int margin)
{
    // Rounds a quotient by a positive divisor up; for a negative dividend truncation toward zero
    // already is the ceiling.
    auto ceilDiv = [](int a, int b) { return a >= 0 ? (a + b - 1) / b : -(-a / b); };
    // Each branch solves one inequality on PlaceAt's linear placement for the page extent P, and
    // the largest bound wins. The first solves end + to*(P-base)/100 + margin <= P: start 200,
    // extent 80, to 0, margin 11 gives 291.
    int smallest = 0;
    const int end = start + extent;
    // inside the page, with its margin
    if (to < 100)
        smallest = std::max(smallest, ceilDiv((end + margin) * 100 - to * base, 100 - to));
    // a control that moves keeps its left or top edge inside
    if (from > 0)
        smallest = std::max(smallest, base - start * 100 / from);
    // a control that stretches keeps the room it needs
    if (to > from && need > extent)
        smallest = std::max(smallest, base + ceilDiv((need - extent) * 100, to - from));
    else if (to > from)
        smallest = std::max(smallest, base - (extent - need) * 100 / (to - from));
    // With to at 100 the far edge moves with the page, so no far-edge bound applies. Stretching
    // 0..100 with start 10, extent 80, base 300 and need 120 gives 300 + 40 = 340.
    return smallest;
}

} // namespace

QSize DialogPage::minimumSizeHint() const
{
    if (m_anchors.empty())
        return QWidget::minimumSizeHint();
    // Seven dialog units across and down cap the room kept to the far edge.
    const QRect margins = DialogUnitsToPixels(font(), 7, 7, 0, 0);
    int w = 0, h = 0;
    for (const Anchor &a : m_anchors) {
        // Hidden controls and anchors whose control is gone put no bound on the size.
        if (!a.control || a.control->isHidden())
            continue;
        // Placed controls use the layout's text need, others their own minimum hint; an invalid
        // size becomes 0x0 below.
        QSize need = a.placed ? m_layout.Needed(a.control) : a.control->minimumSizeHint();
        need = need.expandedTo(QSize(0, 0));
        // The margin is what the control kept to the far edge at the base size, clamped to 0..7
        // dialog units, so a control touching or past the edge needs none.
        const int marginX = std::clamp(a.basePage.width() - a.base.x() - a.base.width(), 0, margins.x());
        const int marginY = std::clamp(a.basePage.height() - a.base.y() - a.base.height(), 0, margins.y());
        w = std::max(w, SmallestExtent(a.base.x(), a.base.width(), a.tl.x(), a.br.x(), a.basePage.width(),
                                       need.width(), marginX));
        h = std::max(h, SmallestExtent(a.base.y(), a.base.height(), a.tl.y(), a.br.y(), a.basePage.height(),
                                       need.height(), marginY));
    }
    return QSize(w, h);
}

void DialogPage::ShowSizeGrip(bool show)
{
    m_pSizeGrip->setVisible(show);
}

bool DialogPage::IsSizeGripShown() const
{
    return !m_pSizeGrip->isHidden();
}

void DialogPage::PlaceSizeGrip()
{
    const QSize s = m_pSizeGrip->sizeHint();
    m_pSizeGrip->setGeometry(width() - s.width(), height() - s.height(), s.width(), s.height());
    // Raised so that siblings created after the grip do not cover it.
    m_pSizeGrip->raise();
}

void DialogPage::PaintInheritedChildren(QPainter &p, QWidget *parent, const QRect &clip)
{
    // The inherited colour is looked up once per level, at the first asking child, from the page
    // first and then that child; if neither yields one, nothing more is painted at this level or
    // below.
    QColor inherited;
    bool asked = false;
    for (QObject *o : parent->children()) {
        auto *child = qobject_cast<QWidget *>(o);
        // Hidden children, separate windows and children that fill their own background are
        // skipped together with their descendants.
        if (!child || child->isHidden() || child->isWindow() || child->autoFillBackground())
            continue;
        if (AsksInheritedBackground(child)) {
            if (!asked) {
                if (!FindInheritedBackground(this, inherited) && !FindInheritedBackground(child, inherited))
                    return;
                asked = true;
            }
            // The child's rectangle in page coordinates, cut to the exposed area before filling.
            const QRect r(child->mapTo(this, QPoint(0, 0)), child->size());
            if (r.intersects(clip))
                p.fillRect(r & clip, inherited);
        }
        // Transparent children let their own children's backgrounds show through to here.
        if (!child->children().isEmpty() && !child->testAttribute(Qt::WA_OpaquePaintEvent))
            PaintInheritedChildren(p, child, clip);
    }
}

void DialogPage::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    // The exposed area gets the page colour, or the theme's button face when no valid colour was
    // set.
    p.fillRect(event->rect(), m_clrBk.isValid() ? m_clrBk : SysColor(COLOR_BTNFACE));
    PaintInheritedChildren(p, this, event->rect());
}

void DialogPage::resizeEvent(QResizeEvent *)
{
    // Every size change, including one from dragging the grip, re-applies the anchors.
    ArrangeLayout();
}

void DialogPage::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // the controls learn of the new font or style with the same event: lay out when all have
    if ((event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) && m_bTemplate &&
        !m_bLayoutPending) {
        // The flag folds several font or style changes arriving before the event loop runs into
        // one layout; the queued call is bound to this page, so Qt drops it if the page is
        // destroyed first.
        m_bLayoutPending = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_bLayoutPending = false;
                LayOutTemplate();
            },
            Qt::QueuedConnection);
    }
}

void DialogPage::childEvent(QChildEvent *event)
{
    QWidget::childEvent(event);
    // The null check covers child events arriving before the constructor stores the grip; raising
    // on each new child keeps the grip on top.
    if (event->type() == QEvent::ChildAdded && m_pSizeGrip && event->child() != m_pSizeGrip)
        m_pSizeGrip->raise();
    // a control deleted or moved to another parent is no longer placed by this page
    if (event->type() == QEvent::ChildRemoved)
        std::erase_if(m_anchors,
                      [event](const Anchor &a) { return !a.control || a.control == event->child(); });
}

} // namespace kit
