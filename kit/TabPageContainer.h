// The kit's flat tab-page container: a strip of flat, slanted tabs drawn by us below (or
// above) the pages, one page shown at a time. To assistive technology the strip is a tab list
// (kit/Accessibility.h) and each page is named by its tab's title. Subclasses colour the tabs through the
// virtuals. With the inherited-background switch on, the page area and every control on a
// page that does not fill its own background (labels, check boxes, radio buttons, group
// boxes) show the selected tab's background colour.
#pragma once

#include "platform/QtGeometry.h"

#include <QColor>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <vector>

namespace kit {

class TabPageContainerFlat : public QWidget
{
    Q_OBJECT
  public:
    explicit TabPageContainerFlat(QWidget *parent = nullptr);
    ~TabPageContainerFlat() override;

    // Pages. The container takes page as its child; index -1 appends. Returns the index.
    int PageInsert(QWidget *page, const QString &title, int index = -1, bool select = false);
    // Takes the page out (it is hidden and given back to no parent: the caller owns it).
    QWidget *PageRemove(int index);
    int PageCount() const;
    QWidget *PageGet(int index) const;
    QString PageTitle(int index) const;
    void PageTitleSet(int index, const QString &title);
    int PageIndexOf(const QWidget *page) const;
    // Shows the page at index (out-of-range indices are ignored); emits pageSelected when the
    // selection changes.
    void PageSelectionSet(int index);
    // -1 when no page is selected.
    int PageSelectionGet() const;

    void SetStripAtTop(bool top);
    bool IsStripAtTop() const { return m_bStripAtTop; }

    // The inherited-background switch (off by default).
    void SetPaintInheritedBackground(bool on);
    bool PaintsInheritedBackground() const { return m_bInheritedBackground; }
    // The colour a window on a page gets when it asks for its inherited background: the
    // selected tab's background from GetTabItemColors(selected, TRUE). False (no answer)
    // with the switch off, no pages or no selected page, and for the container itself.
    bool InheritedBackground(QColor &color) const;

    // Tab colours: edge highlight, edge shadow, dark edge shadow, background and text.
    virtual void GetTabItemColors(int index, bool selected, bool hover, bool enabled, QColor &highlight,
                                  QColor &shadow, QColor &darkShadow, QColor &background, QColor &text) const;
    // The colour of the line along the strip.
    virtual void GetTabLineColor(QColor &color) const;
    // The width of a tab's slanted side for the strip's rectangle.
    virtual int GetTabItemExtent(bool horizontal, const Rect &strip) const;
    // The indent of the first tab from the strip's start (the argument is not used).
    virtual int GetTabStripSpacing(int reserved) const;

    // Layout, in container coordinates; for painting, hit tests and tests.
    Rect StripRect() const;
    Rect PageAreaRect() const;
    Rect TabItemRect(int index) const;
    // The title as the tab shows it: whole, or cut short with an ellipsis when the tabs do
    // not fit into the strip.
    QString TabTitleShown(int index) const;
    // The tab under pt, -1 when none.
    int HitTestTab(Point pt) const;
    int HoverTab() const { return m_nHover; }

    // Room for every page at its smallest size and for every tab's title.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  signals:
    void pageSelected(int index);

  protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void changeEvent(QEvent *event) override;
    void childEvent(QChildEvent *event) override;

  private:
    struct PageItem
    {
        QPointer<QWidget> page;
        QString title;
    };
    int StripHeight() const;
    QPolygon TabPolygon(int index) const;
    int TabTextWidth(int index) const;
    void LayoutPages();
    void PaintStrip(class QPainter &p);
    void NotifyAccessibleSelection(int index);

    std::vector<PageItem> m_pages;
    int m_nSel = -1;
    int m_nHover = -1;
    bool m_bStripAtTop = false;
    bool m_bInheritedBackground = false;
};

// The answer to a window that asks for its inherited background: walks up from w to the
// nearest tab-page container that is not w itself and asks it. False when none answers.
bool FindInheritedBackground(const QWidget *w, QColor &color);
// Whether w is a control that asks for its inherited background instead of filling its own
// (labels, check boxes, radio buttons and group boxes without autoFillBackground, unless
// the widget's "kitNoInheritedBackground" property is true).
bool AsksInheritedBackground(const QWidget *w);

} // namespace kit
