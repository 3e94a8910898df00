// The pixel-information tip: a small tool-tip window of its own, above other windows, that
// shows a few lines of text beside a rectangle of the desktop and never covers it. It takes
// neither the focus nor the mouse, so the view under it keeps both.
#pragma once

#include <QRect>
#include <QString>
#include <QStringList>
#include <QWidget>

class CPixelTipWnd : public QWidget
{
    Q_OBJECT
  public:
    explicit CPixelTipWnd(QWidget *parent = nullptr);

    // The text; "\r" separates the lines ("\r\n" and "\n" too). Repaints a shown tip.
    void SetText(const QString &text);
    QString GetText() const { return m_text; }
    QStringList Lines() const { return m_lines; }

    // Shows the tip for parent (which owns it from then on) beside exclude, a rectangle in
    // desktop coordinates, on the screen that holds that rectangle.
    void Show(QWidget *parent, const QRect &exclude);
    void Hide() { hide(); }

    // Where a tip of this size goes: below and right of exclude, with room for the arrow
    // cursor; on the left and/or above it where the screen ends; inside screen where it can.
    static QPoint PlaceBeside(const QSize &tip, const QRect &exclude, const QRect &screen);

    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent *event) override;

  private:
    QString m_text;
    QStringList m_lines;
};
