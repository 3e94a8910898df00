/*
 * Stores text with LF line ends but exchanges it with callers using CRLF, both on the way in and
 * out, and reports the caret as an offset into that CRLF text. The background colour is kept in a
 * member and also written into the palette. Alt+Backspace is claimed ahead of shortcuts and turned
 * into undo, but only while the page is editable.
 */
#include "kit/TextPageEdit.h"

#include <QKeyEvent>
#include <QPalette>

CExtNCSB_CExtEdit::CExtNCSB_CExtEdit(QWidget *parent) : QPlainTextEdit(parent)
{
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setReadOnly(false);
    setViewportMargins(8, 0, 8, 0);
    setAutoFillBackground(true);
    // no block limit: there is none by default, and setting one, even 0, switches the undo
    // history off for good
    setUndoRedoEnabled(true);
}

// CRLF pairs must be replaced before lone CRs. In the other order "a\r\nb" would become "a\n\nb",
// with an extra empty line. setPlainText also clears the undo history.
void CExtNCSB_CExtEdit::SetWindowText(const QString &text)
{
    QString plain = text;
    plain.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    plain.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    setPlainText(plain);
}

// Every LF goes back out as CRLF, so a text set with lone CRs is read back with CRLF line ends.
QString CExtNCSB_CExtEdit::GetWindowText() const
{
    QString text = toPlainText();
    text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    return text;
}

// Qt counts each line break as one character, while GetWindowText writes two. Adding the LFs
// before the caret gives the CRLF offset. Example: in "ab\ncd" with the caret after c, pos is 4,
// one LF comes before it, so the result is 5, the place after c in "ab\r\ncd".
int CExtNCSB_CExtEdit::GetCaretPos() const
{
    const int pos = textCursor().position();
    const QString before = toPlainText().left(pos);
    return pos + int(before.count(QLatin1Char('\n')));
}

// Base fills the viewport behind the text and Window fills the frame area. The viewport must fill
// its background, or Base would not show.
void CExtNCSB_CExtEdit::SetBkColor(const QColor &color)
{
    m_clrBk = color;
    QPalette pal = palette();
    pal.setColor(QPalette::Base, color);
    pal.setColor(QPalette::Window, color);
    setPalette(pal);
    viewport()->setAutoFillBackground(true);
    viewport()->update();
    update();
}

namespace {
// The Windows edit's second undo key.
bool IsAltBackspace(const QKeyEvent *event)
{
    // The modifiers must be exactly Alt, so Ctrl+Alt+Backspace or Shift+Alt+Backspace does not
    // match.
    return event->key() == Qt::Key_Backspace && event->modifiers() == Qt::AltModifier;
}
} // namespace

// Accepting ShortcutOverride delivers the key to keyPressEvent instead of to a matching shortcut.
// On a read-only page the key is left to the shortcuts.
bool CExtNCSB_CExtEdit::event(QEvent *event)
{
    // the page's own editing keys come before the frame's accelerators
    if (event->type() == QEvent::ShortcutOverride && !isReadOnly() &&
        IsAltBackspace(static_cast<QKeyEvent *>(event))) {
        event->accept();
        return true;
    }
    return QPlainTextEdit::event(event);
}

void CExtNCSB_CExtEdit::keyPressEvent(QKeyEvent *event)
{
    if (IsAltBackspace(event) && !isReadOnly()) {
        undo();
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}
