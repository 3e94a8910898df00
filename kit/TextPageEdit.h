// The text pages of the frame's bars (the fit report, the messages, the help text): a
// multi-line edit with kit scroll bars, a background colour of its own, margins of 8 pixels
// and no text limit. Texts go in and out with Windows line ends. The user may edit a page and
// copy from it; every edit can be undone (Ctrl+Z or Alt+Backspace), so a report cut or pasted
// over by mistake comes back. A text set by the program starts a new undo history.
#pragma once

#include <QColor>
#include <QMargins>
#include <QPlainTextEdit>

class CExtNCSB_CExtEdit : public QPlainTextEdit
{
    Q_OBJECT
  public:
    explicit CExtNCSB_CExtEdit(QWidget *parent = nullptr);

    void SetWindowText(const QString &text);
    QString GetWindowText() const;
    void SetBkColor(const QColor &color);
    QColor GetBkColor() const { return m_clrBk; }
    // The caret as a character offset into GetWindowText().
    int GetCaretPos() const;
    // Left and right margins of the text.
    QMargins GetMargins() const { return viewportMargins(); }

  protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

  private:
    QColor m_clrBk;
};
