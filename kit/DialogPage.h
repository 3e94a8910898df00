// The kit's resizable dialog used as a page: it paints its background in its own colour,
// keeps its child controls anchored by percentages of its size, and may show a size grip.
#pragma once

#include <QColor>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QWidget>
#include <vector>

class QSizeGrip;

namespace kit {

// Percent anchors of the resizable dialogs.
inline constexpr QPoint ANCHOR_TOPLEFT{0, 0};
inline constexpr QPoint ANCHOR_TOPRIGHT{100, 0};
inline constexpr QPoint ANCHOR_BOTTOMLEFT{0, 100};
inline constexpr QPoint ANCHOR_BOTTOMRIGHT{100, 100};

class DialogPage : public QWidget
{
    Q_OBJECT
  public:
    explicit DialogPage(QWidget *parent = nullptr);

    // The background colour; an invalid colour paints the theme's button face.
    QColor BkColor() const { return m_clrBk; }
    void SetBkColor(const QColor &color);

    // Anchors control's top-left and bottom-right corners at percentages (0..100) of the
    // page's width and height, keeping their present distances from those points.
    void AddAnchor(QWidget *control, QPoint topLeftPercent, QPoint bottomRightPercent = QPoint(-1, -1));
    void RemoveAnchor(QWidget *control);
    // Re-applies the anchors now (done on every resize).
    void ArrangeLayout();

    void ShowSizeGrip(bool show);
    bool IsSizeGripShown() const;

    // A button of the page sends its command to the page's owner through this signal.
    void SendCommand(int id) { emit commandSent(id); }

  signals:
    void commandSent(int id);

  protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void childEvent(QChildEvent *event) override;

  private:
    struct Anchor
    {
        QPointer<QWidget> control;
        QPoint tl, br;             // percentages
        QPoint marginTL, marginBR; // distance from the anchor points when anchored
    };
    void PlaceSizeGrip();
    void PaintInheritedChildren(class QPainter &p, QWidget *parent, const QRect &clip);

    QColor m_clrBk;
    std::vector<Anchor> m_anchors;
    QSizeGrip *m_pSizeGrip = nullptr;
};

} // namespace kit
