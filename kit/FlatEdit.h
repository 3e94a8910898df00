// The edit control of the dialog pages: a kit edit whose sunken border is replaced by the
// theme's flat one-pixel frame. The ring inside the frame takes the theme's window colour,
// or its button-face colour when the edit is read-only. An edit without a border
// (setFrame(false)) is painted as a plain line edit.
#pragma once

#include <QColor>
#include <QLineEdit>

class CExtFlatEdit : public QLineEdit
{
    Q_OBJECT
  public:
    explicit CExtFlatEdit(QWidget *parent = nullptr);
    explicit CExtFlatEdit(const QString &text, QWidget *parent = nullptr);

    // Width of the border we paint: the frame pixel and the ring pixel.
    static constexpr int kBorder = 2;

    // The colours painted now: the outer frame and the ring.
    QColor FrameColor() const;
    QColor RingColor() const;

  protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;

  private:
    void Init();
};
