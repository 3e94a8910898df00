#include "kit/FlatEdit.h"

#include "kit/Theme.h"

#include <QEvent>
#include <QPainter>

CExtFlatEdit::CExtFlatEdit(QWidget *parent) : QLineEdit(parent)
{
    Init();
}

CExtFlatEdit::CExtFlatEdit(const QString &text, QWidget *parent) : QLineEdit(text, parent)
{
    Init();
}

void CExtFlatEdit::Init()
{
    // hasFrame() says whether the edit has a border at all; when it has, our flat border
    // replaces the style's sunken one in paintEvent.
    connect(kit::ThemeNotifier::instance(), &kit::ThemeNotifier::themeChanged, this, [this] { update(); });
}

QColor CExtFlatEdit::FrameColor() const
{
    return kit::ControlFrameColor();
}

QColor CExtFlatEdit::RingColor() const
{
    return kit::SysColor(isReadOnly() ? kit::COLOR_BTNFACE : kit::COLOR_WINDOW);
}

void CExtFlatEdit::paintEvent(QPaintEvent *event)
{
    if (!hasFrame()) {
        // An edit without a border keeps the default painting.
        QLineEdit::paintEvent(event);
        return;
    }
    {
        // The client area's background, which a frameless line edit may leave unpainted.
        QPainter p(this);
        p.fillRect(rect(),
                   palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Base));
    }
    QLineEdit::paintEvent(event);

    QPainter p(this);
    const QRect w = rect();
    if (w.width() < 2 * kBorder || w.height() < 2 * kBorder)
        return;
    // The ring between the frame and the client area, then the one-pixel frame outside it.
    const QColor ring = RingColor();
    for (int i = 1; i < kBorder; ++i) {
        const QRect r = w.adjusted(i, i, -i, -i);
        p.setPen(ring);
        p.setBrush(Qt::NoBrush);
        p.drawRect(r.adjusted(0, 0, -1, -1));
    }
    p.setPen(FrameColor());
    p.drawRect(w.adjusted(0, 0, -1, -1));
}

bool CExtFlatEdit::event(QEvent *event)
{
    if (event->type() == QEvent::ReadOnlyChange)
        update();
    return QLineEdit::event(event);
}
