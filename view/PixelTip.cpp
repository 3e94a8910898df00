/*
 * Builds, sizes, places and paints the pixel-information tip. SetText splits the text into
 * m_lines, which sizeHint measures and paintEvent draws, so the size and the painting use the same
 * lines, margins and one-pixel border. Show picks a screen for the excluded rectangle, sizes the
 * tip, moves it to the spot PlaceBeside works out, then shows and raises it.
 */
#include "view/PixelTip.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QRegularExpression>
#include <QScreen>
#include <QToolTip>
#include <algorithm>

namespace {

// Padding inside the border, added on each side by both sizeHint and paintEvent, so the two stay
// in step.
constexpr int kMarginX = 5, kMarginY = 3;
// Below and right of the rectangle the arrow cursor would hide the first line.
constexpr int kCursorClearance = 16;
constexpr int kGap = 2;

} // namespace

CPixelTipWnd::CPixelTipWnd(QWidget *parent)
    : QWidget(parent, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                          Qt::WindowDoesNotAcceptFocus | Qt::WindowTransparentForInput)
{
    setObjectName("PixelTip");
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setFont(QToolTip::font());
    setPalette(QToolTip::palette());
}

void CPixelTipWnd::SetText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    // "\r\n" is tried first, so it counts as one break rather than two with an empty line between
    // them.
    static const QRegularExpression breaks("\r\n|\r|\n");
    m_lines = text.split(breaks);
    setAccessibleDescription(m_lines.join('\n'));
    if (isVisible()) {
        resize(sizeHint());
        update();
    }
}

QSize CPixelTipWnd::sizeHint() const
{
    const QFontMetrics fm(font());
    int width = 0;
    for (const QString &line : m_lines)
        width = std::max(width, fm.horizontalAdvance(line));
    // The widest line plus both margins plus the two border pixels; for example two lines, the
    // wider 80 px, at 14 px per line give 92 by 36.
    return QSize(width + 2 * kMarginX + 2, int(m_lines.size()) * fm.height() + 2 * kMarginY + 2);
}

QPoint CPixelTipWnd::PlaceBeside(const QSize &tip, const QRect &exclude, const QRect &screen)
{
    const int screenRight = screen.x() + screen.width(), screenBottom = screen.y() + screen.height();
    const int excludeRight = exclude.x() + exclude.width(), excludeBottom = exclude.y() + exclude.height();
    int x = excludeRight + kCursorClearance;
    if (x + tip.width() > screenRight)
        x = exclude.x() - kGap - tip.width();
    int y = excludeBottom + kCursorClearance;
    if (y + tip.height() > screenBottom)
        y = exclude.y() - kGap - tip.height();
    // The clamp runs last and beats exclude: a tip that cannot fit beside it overlaps it, and one
    // larger than the screen lines up with the screen's left or top edge.
    x = std::max(std::min(x, screenRight - tip.width()), screen.x());
    y = std::max(std::min(y, screenBottom - tip.height()), screen.y());
    return QPoint(x, y);
}

void CPixelTipWnd::Show(QWidget *parent, const QRect &exclude)
{
    // Passing windowFlags() again keeps the tip a frameless tool-tip window under its new parent.
    if (parent && parent != parentWidget())
        setParent(parent, windowFlags());
    // Screen fallback order: the one under exclude's centre, then the parent's, then the primary;
    // with none at all the tip goes unclamped to exclude's bottom-right corner.
    QScreen *screen = QGuiApplication::screenAt(exclude.center());
    if (!screen && parent)
        screen = parent->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QSize size = sizeHint();
    resize(size);
    move(screen ? PlaceBeside(size, exclude, screen->availableGeometry()) : exclude.bottomRight());
    if (!isVisible())
        show();
    raise();
}

void CPixelTipWnd::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QPalette &pal = palette();
    p.fillRect(rect(), pal.color(QPalette::ToolTipBase));
    p.setPen(pal.color(QPalette::ToolTipText));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    const QFontMetrics fm(font());
    int y = 1 + kMarginY;
    for (const QString &line : m_lines) {
        p.drawText(QRect(1 + kMarginX, y, width() - 2 * kMarginX - 2, fm.height()),
                   Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, line);
        y += fm.height();
    }
}

#include "moc_PixelTip.cpp"
