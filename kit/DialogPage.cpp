#include "kit/DialogPage.h"

#include "kit/TabPageContainer.h"
#include "kit/Theme.h"

#include <QChildEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QSizeGrip>

namespace kit {

DialogPage::DialogPage(QWidget *parent) : QWidget(parent)
{
    m_pSizeGrip = new QSizeGrip(this);
    m_pSizeGrip->setProperty("kitNoInheritedBackground", true);
    PlaceSizeGrip();
    connect(ThemeNotifier::instance(), &ThemeNotifier::themeChanged, this, [this] { update(); });
}

void DialogPage::SetBkColor(const QColor &color)
{
    m_clrBk = color;
    update();
}

void DialogPage::AddAnchor(QWidget *control, QPoint topLeftPercent, QPoint bottomRightPercent)
{
    if (!control || control == this)
        return;
    if (bottomRightPercent == QPoint(-1, -1))
        bottomRightPercent = topLeftPercent; // anchored by one point: the control only moves
    RemoveAnchor(control);
    const int w = width(), h = height();
    const QRect g = control->geometry();
    Anchor a;
    a.control = control;
    a.tl = topLeftPercent;
    a.br = bottomRightPercent;
    a.marginTL = QPoint(g.left() - topLeftPercent.x() * w / 100, g.top() - topLeftPercent.y() * h / 100);
    // Exclusive right and bottom edges, as the layout works with them.
    a.marginBR = QPoint(g.left() + g.width() - bottomRightPercent.x() * w / 100,
                        g.top() + g.height() - bottomRightPercent.y() * h / 100);
    m_anchors.push_back(a);
}

void DialogPage::RemoveAnchor(QWidget *control)
{
    std::erase_if(m_anchors, [control](const Anchor &a) { return !a.control || a.control == control; });
}

void DialogPage::ArrangeLayout()
{
    const int w = width(), h = height();
    for (const Anchor &a : m_anchors) {
        if (!a.control)
            continue;
        const int l = a.tl.x() * w / 100 + a.marginTL.x();
        const int t = a.tl.y() * h / 100 + a.marginTL.y();
        const int r = a.br.x() * w / 100 + a.marginBR.x();
        const int b = a.br.y() * h / 100 + a.marginBR.y();
        a.control->setGeometry(l, t, r > l ? r - l : 0, b > t ? b - t : 0);
    }
    PlaceSizeGrip();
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
    m_pSizeGrip->raise();
}

void DialogPage::PaintInheritedChildren(QPainter &p, QWidget *parent, const QRect &clip)
{
    QColor inherited;
    bool asked = false;
    for (QObject *o : parent->children()) {
        auto *child = qobject_cast<QWidget *>(o);
        if (!child || child->isHidden() || child->isWindow() || child->autoFillBackground())
            continue;
        if (AsksInheritedBackground(child)) {
            if (!asked) {
                if (!FindInheritedBackground(this, inherited) && !FindInheritedBackground(child, inherited))
                    return;
                asked = true;
            }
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
    p.fillRect(event->rect(), m_clrBk.isValid() ? m_clrBk : SysColor(COLOR_BTNFACE));
    PaintInheritedChildren(p, this, event->rect());
}

void DialogPage::resizeEvent(QResizeEvent *)
{
    ArrangeLayout();
}

void DialogPage::childEvent(QChildEvent *event)
{
    QWidget::childEvent(event);
    if (event->type() == QEvent::ChildAdded && m_pSizeGrip && event->child() != m_pSizeGrip)
        m_pSizeGrip->raise();
    // a control deleted or moved to another parent is no longer placed by this page
    if (event->type() == QEvent::ChildRemoved)
        std::erase_if(m_anchors,
                      [event](const Anchor &a) { return !a.control || a.control == event->child(); });
}

} // namespace kit
