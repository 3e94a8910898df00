// The tab-page container of the frame's two resizable bars: the first four tabs have fixed
// colours, and the pages show the selected tab's colour behind their controls.
#pragma once

#include "kit/DialogPage.h"
#include "kit/TabPageContainer.h"

class CCustomColorsTabPageContainer : public kit::TabPageContainerFlat
{
    Q_OBJECT
  public:
    explicit CCustomColorsTabPageContainer(QWidget *parent = nullptr);

    void GetTabItemColors(int index, bool selected, bool hover, bool enabled, QColor &highlight,
                          QColor &shadow, QColor &darkShadow, QColor &background,
                          QColor &text) const override;
    void GetTabLineColor(QColor &color) const override;
    int GetTabItemExtent(bool horizontal, const Rect &strip) const override;
    int GetTabStripSpacing(int reserved) const override;

    // Layout fields; -1 gives the defaults (a quarter of the strip, 16).
    int m_nItemExtent = -1;
    int m_nStripSpacing = -1;
};

// Gives a dialog page its background colour and repaints it; returns the previous colour.
QColor SetPageBkColor(const QColor &color, kit::DialogPage *page);
