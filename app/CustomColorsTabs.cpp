/*
 * Colours and sizes the tabs of a flat tab-page container, and gives a dialog page its background
 * colour. The overrides answer the base container for each tab, by its index and selected state.
 * GetTabItemExtent and GetTabStripSpacing follow the two public fields when they are set and fall
 * back to computed defaults otherwise.
 */
#include "app/CustomColorsTabs.h"

#include "kit/Theme.h"

CCustomColorsTabPageContainer::CCustomColorsTabPageContainer(QWidget *parent)
    : kit::TabPageContainerFlat(parent)
{
    SetPaintInheritedBackground(true);
}

void CCustomColorsTabPageContainer::GetTabItemColors(int index, bool selected, bool, bool, QColor &highlight,
                                                     QColor &shadow, QColor &darkShadow, QColor &background,
                                                     QColor &text) const
{
    // The hover and enabled flags are not used: a disabled tab keeps its text colour.
    highlight = kit::SysColor(kit::COLOR_BTNHIGHLIGHT);
    shadow = QColor(220, 0, 0);
    darkShadow = QColor(0, 120, 150);
    // These are the base colours. Tabs past index 3 keep them, because the default case returns
    // before the red selected text; for example, a selected tab 5 gets a yellow background and
    // button-text coloured text.
    background = selected ? QColor(250, 240, 50) : QColor(160, 220, 0);
    text = kit::SysColor(kit::COLOR_BTNTEXT);
    switch (index) {
    case 0:
        shadow = QColor(153, 120, 2);
        background = QColor(200, 220, 255);
        break;
    case 1:
        darkShadow = QColor(0, 0, 0);
        background = QColor(255, 200, 200);
        text = QColor(0, 0, 0);
        break;
    case 2:
        shadow = QColor(153, 120, 2);
        darkShadow = QColor(150, 124, 116);
        background = QColor(255, 255, 160);
        break;
    case 3:
        darkShadow = QColor(127, 150, 23);
        background = QColor(216, 224, 92);
        text = QColor(0, 0, 255);
        break;
    default:
        return;
    }
    // Only tabs 0 to 3 reach this point. Their background is fixed per index whether selected or
    // not, so selection changes only their text, to red.
    if (selected)
        text = QColor(255, 0, 0);
}

void CCustomColorsTabPageContainer::GetTabLineColor(QColor &color) const
{
    color = QColor(0, 0, 0);
}

int CCustomColorsTabPageContainer::GetTabItemExtent(bool horizontal, const Rect &strip) const
{
    if (m_nItemExtent >= 0)
        return m_nItemExtent;
    // With no set extent, a tab takes a quarter of the strip's cross size: a horizontal strip 40
    // high gives an extent of 10.
    return MulDiv(horizontal ? strip.Height() : strip.Width(), 1, 4);
}

int CCustomColorsTabPageContainer::GetTabStripSpacing(int) const
{
    // Zero also counts as unset here, unlike m_nItemExtent, where 0 is kept as a real extent.
    return m_nStripSpacing > 0 ? m_nStripSpacing : 16;
}

QColor SetPageBkColor(const QColor &color, kit::DialogPage *page)
{
    // A null page changes nothing and gives an invalid QColor, which tells it apart from a real
    // previous colour.
    if (!page)
        return QColor();
    const QColor previous = page->BkColor();
    page->SetBkColor(color);
    // repaint paints at once, rather than scheduling an update, so the new colour shows before the
    // call returns.
    page->repaint();
    return previous;
}
