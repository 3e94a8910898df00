// The kit's resizable dialog used as a page: it paints its background in its own colour,
// places its controls from its dialog template, keeps them anchored by percentages of its
// size, and may show a size grip. A control of the template grows to the room its texts need
// (kit/DialogUnits.h) and the page grows with it; the page's smallest size keeps every
// control whole.
#pragma once

#include "kit/DialogUnits.h"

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

    // The template: its size and the places of its controls in dialog units of the page's
    // font, in template order. A placed control stays at its place until anchored otherwise.
    void SetTemplateSize(int cx, int cy);
    void PlaceControl(QWidget *control, int x, int y, int cx, int cy);
    // Texts besides its present ones that a placed control must be able to show whole.
    void SetLongestTexts(QWidget *control, const QStringList &texts);
    // A placed control that keeps its template size whatever its texts.
    void KeepTemplateSize(QWidget *control);
    // Lays the template out again: after a placed control's texts changed. A change of the
    // page's font or style does it by itself.
    void LayOutTemplate();

    // Anchors control's top-left and bottom-right corners at percentages (0..100) of the
    // page's width and height, keeping their present distances from those points (for a
    // placed control: its distances at the template's size).
    void AddAnchor(QWidget *control, QPoint topLeftPercent, QPoint bottomRightPercent = QPoint(-1, -1));
    void RemoveAnchor(QWidget *control);
    // Re-applies the anchors now (done on every resize).
    void ArrangeLayout();

    // The template's size, grown for the texts.
    QSize sizeHint() const override;
    // The smallest size at which every anchored control keeps the room its texts need and
    // lies inside the page.
    QSize minimumSizeHint() const override;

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
    void changeEvent(QEvent *event) override;

  private:
    struct Anchor
    {
        QPointer<QWidget> control;
        QPoint tl, br;  // percentages
        QRect base;     // the control's place when the page had the base size
        QSize basePage; // the page's size then
        bool placed = false;
    };
    Anchor *FindAnchor(const QWidget *control);
    QRect PlaceAt(const Anchor &a, QSize page) const;
    void PlaceSizeGrip();
    void PaintInheritedChildren(class QPainter &p, QWidget *parent, const QRect &clip);

    QColor m_clrBk;
    TemplateLayout m_layout{this};
    bool m_bTemplate = false;
    bool m_bLayoutPending = false;
    std::vector<Anchor> m_anchors;
    QSizeGrip *m_pSizeGrip = nullptr;
};

} // namespace kit
