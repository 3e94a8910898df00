// Dialog templates laid out in pixels. A dialog unit is a quarter of the font's mean letter
// width across and an eighth of its height down. Fonts here run wider than the ones the
// templates were drawn for, so a control placed from a template grows to the room its texts
// need, and what lay right of it in the template moves right by as much.
#pragma once

#include <QFont>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QStringList>
#include <QWidget>
#include <vector>

class QComboBox;

namespace kit {

// The base units of a font: the mean width of the 52 Latin letters, rounded as the dialog
// manager rounds it, and the font's height.
QSize DialogBaseUnits(const QFont &font);
QRect DialogUnitsToPixels(const QFont &font, int x, int y, int cx, int cy);
QSize DialogUnitsToPixels(const QFont &font, int cx, int cy);

// The size a control needs to show each of its texts whole with the style's margins: a
// label's or button's caption, every item of a combo box and the further texts given. An edit
// scrolls its text: it needs room for the further texts given only. An invalid size for a
// control that shows no text of its own.
QSize TextRoomNeeded(const QWidget *control, const QStringList &moreTexts = {});
// The width the open list of a combo box needs to show every item whole.
int ComboPopupWidthNeeded(const QComboBox *combo);

// The places of a template's controls in pixels of the dialog's font. Controls are placed in
// template order; Arrange() computes their rectangles at the base size: the template's size,
// grown where the controls grew. A control grows to TextRoomNeeded; a control that grew
// pushes right every control that lay right of it on the same rows of the template, and the
// controls that share a left edge in the template keep sharing it.
class TemplateLayout
{
  public:
    explicit TemplateLayout(QWidget *dialog) : m_dialog(dialog) {}

    void SetTemplateSize(int cx, int cy) { m_templateSize = QSize(cx, cy); }
    void Place(QWidget *control, int x, int y, int cx, int cy);
    // Texts besides its present ones that the control must be able to show.
    void SetLongestTexts(QWidget *control, const QStringList &texts);
    // Keeps the control at its template size, whatever its texts.
    void SetFixedSize(QWidget *control);

    // Computes the base rectangles and the base size (nothing is moved); the open lists of
    // the combo boxes get the width their items need.
    void Arrange();
    QSize BaseSize() const { return m_baseSize; }
    // The control's base rectangle; an empty rectangle for a control not placed.
    QRect BaseRect(const QWidget *control) const;
    // The room the control's texts need (its base size when it is kept fixed); for a control
    // without texts, its minimum size hint.
    QSize Needed(const QWidget *control) const;
    // Each placed control at its base rectangle.
    void Apply() const;

  private:
    struct Item
    {
        QPointer<QWidget> control;
        QRect dlu;
        QStringList longest;
        bool fixed = false;
        QRect templ; // the template's place in pixels
        QRect base;
    };
    static QSize NeedOf(const Item &item);
    Item *Find(const QWidget *control);
    const Item *Find(const QWidget *control) const;

    QWidget *m_dialog;
    QSize m_templateSize;
    std::vector<Item> m_items;
    QSize m_baseSize;
};

} // namespace kit
