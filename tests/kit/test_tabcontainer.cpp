#include "kit/DialogPage.h"
#include "kit/TabPageContainer.h"
#include "kit/Theme.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

QRgb Px(const QImage &img, Point pt)
{
    return img.pixel(pt.x, pt.y) & 0xFFFFFF;
}
QRgb Rgb(const QColor &c)
{
    return c.rgb() & 0xFFFFFF;
}

// Tabs with colours no theme uses, so a pixel tells which answer was painted.
class TwoColourTabs : public kit::TabPageContainerFlat
{
  public:
    void GetTabItemColors(int index, bool selected, bool hover, bool enabled, QColor &hi, QColor &sh,
                          QColor &dk, QColor &bk, QColor &tx) const override
    {
        kit::TabPageContainerFlat::GetTabItemColors(index, selected, hover, enabled, hi, sh, dk, bk, tx);
        bk = index == 0 ? QColor(10, 200, 30) : QColor(230, 20, 140);
        if (!selected)
            bk = bk.darker(150);
    }
};

// A point inside a tab, left of its text and clear of its slanted side.
Point InsideTab(const kit::TabPageContainerFlat &c, int index)
{
    const Rect r = c.TabItemRect(index);
    const int slant = c.GetTabItemExtent(true, c.StripRect());
    return Point(r.left + slant + 2, r.top + 3);
}

TEST(TabPageContainer, PagesAndSelection)
{
    kit::TabPageContainerFlat c;
    c.resize(400, 200);
    auto *a = new QWidget, *b = new QWidget, *d = new QWidget;
    QSignalSpy spy(&c, &kit::TabPageContainerFlat::pageSelected);
    EXPECT_EQ(c.PageInsert(a, QStringLiteral("A")), 0);
    EXPECT_EQ(c.PageInsert(b, QStringLiteral("B")), 1);
    EXPECT_EQ(c.PageSelectionGet(), -1); // appending does not select
    c.PageSelectionSet(1);
    EXPECT_EQ(c.PageSelectionGet(), 1);
    ASSERT_EQ(spy.count(), 1);
    c.PageSelectionSet(1); // no change, no signal
    c.PageSelectionSet(7); // ignored
    EXPECT_EQ(spy.count(), 1);
    // Inserting in front of the selected page keeps that page selected.
    EXPECT_EQ(c.PageInsert(d, QStringLiteral("D"), 0), 0);
    EXPECT_EQ(c.PageSelectionGet(), 2);
    EXPECT_EQ(c.PageGet(2), b);
    EXPECT_EQ(c.PageTitle(0), QStringLiteral("D"));
    EXPECT_EQ(c.PageCount(), 3);
    EXPECT_TRUE(b->isVisibleTo(&c));
    EXPECT_FALSE(a->isVisibleTo(&c));
    EXPECT_EQ(FromQRect(b->geometry()), c.PageAreaRect());
    EXPECT_EQ(c.PageAreaRect().bottom, c.StripRect().top);

    // Removing the selected page selects a neighbour; the caller owns the removed page.
    QWidget *removed = c.PageRemove(2);
    EXPECT_EQ(removed, b);
    EXPECT_EQ(removed->parent(), nullptr);
    delete removed;
    EXPECT_EQ(c.PageSelectionGet(), 1);
    EXPECT_EQ(c.PageGet(1), a);
    // A page deleted by its owner leaves the strip.
    delete d;
    EXPECT_EQ(c.PageCount(), 1);
    EXPECT_EQ(c.PageSelectionGet(), 0);
    EXPECT_EQ(c.PageGet(0), a);
    EXPECT_EQ(c.PageRemove(5), nullptr);

    // A page its owner moves elsewhere leaves the strip and stays where it was put.
    QWidget elsewhere;
    a->setParent(&elsewhere);
    EXPECT_EQ(a->parentWidget(), &elsewhere);
    EXPECT_EQ(c.PageCount(), 0);
    EXPECT_EQ(c.PageSelectionGet(), -1);
}

TEST(TabPageContainer, ClickOnATabSelectsIt)
{
    kit::TabPageContainerFlat c;
    c.resize(400, 200);
    for (const char *t : {"One", "Two", "Three"})
        c.PageInsert(new QWidget, QLatin1String(t));
    c.PageSelectionSet(0);
    c.show();
    QSignalSpy spy(&c, &kit::TabPageContainerFlat::pageSelected);
    for (int i : {2, 1, 0}) {
        const Point pt = c.TabItemRect(i).CenterPoint();
        EXPECT_EQ(c.HitTestTab(pt), i);
        QTest::mouseClick(&c, Qt::LeftButton, Qt::NoModifier, ToQPoint(pt));
        EXPECT_EQ(c.PageSelectionGet(), i);
    }
    EXPECT_EQ(spy.count(), 3);
    // The page area and the strip beyond the last tab hit nothing.
    EXPECT_EQ(c.HitTestTab(Point(200, 50)), -1);
    EXPECT_EQ(c.HitTestTab(Point(395, c.StripRect().top + 3)), -1);
}

TEST(TabPageContainer, TabsThatDoNotFitGiveWaySoEveryTabCanBeClicked)
{
    kit::TabPageContainerFlat c;
    for (const char *t : {"Points", "BasisFunction", "Data", "About f0-f5"})
        c.PageInsert(new QWidget, QLatin1String(t));
    c.PageSelectionSet(0);
    c.show();
    // wide enough: the tabs keep their full titles; narrower: the last tab still ends on the strip
    c.resize(800, 200);
    const int fullWidth = c.TabItemRect(1).Width();
    for (int width : {800, 300, 220, 160}) {
        SCOPED_TRACE(width);
        c.resize(width, 200);
        const Rect strip = c.StripRect();
        EXPECT_LE(c.TabItemRect(3).right, strip.right);
        if (width == 800) {
            EXPECT_EQ(c.TabItemRect(1).Width(), fullWidth);
            for (int i = 0; i < c.PageCount(); ++i)
                EXPECT_EQ(c.TabTitleShown(i), c.PageTitle(i));
        } else {
            EXPECT_LT(c.TabItemRect(1).Width(), fullWidth);
            EXPECT_NE(c.TabTitleShown(1), c.PageTitle(1));
            if (width >= 220) {
                EXPECT_TRUE(c.TabTitleShown(1).startsWith(QStringLiteral("Ba")));
            }
        }
        for (int i : {3, 2, 1, 0}) {
            const Point pt = c.TabItemRect(i).CenterPoint();
            EXPECT_EQ(c.HitTestTab(pt), i);
            QTest::mouseClick(&c, Qt::LeftButton, Qt::NoModifier, ToQPoint(pt));
            EXPECT_EQ(c.PageSelectionGet(), i);
        }
    }
    // the short title gives way last: "Data" keeps its width while the long ones shrink
    c.resize(800, 200);
    const int dataWidth = c.TabItemRect(2).Width();
    c.resize(300, 200);
    EXPECT_EQ(c.TabItemRect(2).Width(), dataWidth);
    EXPECT_EQ(c.TabTitleShown(2), QStringLiteral("Data"));
}

TEST(TabPageContainer, StripAtTheTop)
{
    kit::TabPageContainerFlat c;
    c.resize(300, 150);
    auto *page = new QWidget;
    c.PageInsert(page, QStringLiteral("One"), -1, true);
    c.PageInsert(new QWidget, QStringLiteral("Two"));
    c.SetStripAtTop(true);
    EXPECT_EQ(c.StripRect().top, 0);
    EXPECT_EQ(c.PageAreaRect().top, c.StripRect().bottom);
    EXPECT_EQ(c.PageAreaRect().bottom, 150);
    EXPECT_EQ(FromQRect(page->geometry()), c.PageAreaRect());
    c.show();
    const Point pt = c.TabItemRect(1).CenterPoint();
    EXPECT_EQ(c.HitTestTab(pt), 1);
    QTest::mouseClick(&c, Qt::LeftButton, Qt::NoModifier, ToQPoint(pt));
    EXPECT_EQ(c.PageSelectionGet(), 1);
    EXPECT_FALSE(page->isVisible());
}

TEST(TabPageContainer, InheritedBackgroundOnlyWhenSwitchedOnWithASelectedPage)
{
    kit::InstallTheme(QStringLiteral("CExtPaintManagerOffice2003"));
    TwoColourTabs c;
    c.resize(300, 160);
    QColor col;
    c.SetPaintInheritedBackground(true);
    EXPECT_FALSE(c.InheritedBackground(col)); // no pages

    auto *page = new kit::DialogPage;
    page->SetBkColor(QColor(255, 255, 255));
    auto *check = new QCheckBox(QStringLiteral("x"), page);
    check->setGeometry(10, 10, 200, 24);
    auto *edit = new QLineEdit(page); // fills its own background
    edit->setGeometry(10, 50, 200, 24);
    c.PageInsert(page, QStringLiteral("Page"));
    EXPECT_FALSE(c.InheritedBackground(col)); // no selection
    c.PageSelectionSet(0);
    ASSERT_TRUE(c.InheritedBackground(col));
    EXPECT_EQ(col, QColor(10, 200, 30));
    EXPECT_TRUE(kit::FindInheritedBackground(check, col));

    const Point inCheck(check->x() + 150, check->y() + 12);
    QImage img = c.grab().toImage();
    EXPECT_EQ(Px(img, inCheck), qRgb(10, 200, 30) & 0xFFFFFF);
    EXPECT_EQ(Px(img, Point(250, 100)), 0xFFFFFFu); // the page's own colour around it
    EXPECT_EQ(Px(img, Point(check->x() + 150, 62)), Rgb(edit->palette().color(QPalette::Base)));

    c.SetPaintInheritedBackground(false);
    EXPECT_FALSE(c.InheritedBackground(col));
    img = c.grab().toImage();
    EXPECT_EQ(Px(img, inCheck), 0xFFFFFFu);
    // The strip shows the tab's background either way.
    EXPECT_EQ(Px(img, InsideTab(c, 0)), qRgb(10, 200, 30) & 0xFFFFFF);
}

TEST(DialogPage, AnchorsKeepDistancesAndPaintsItsColour)
{
    kit::DialogPage page;
    page.resize(200, 100);
    auto *stretch = new QWidget(&page);
    stretch->setGeometry(10, 10, 180, 50); // right margin 10, bottom margin 40
    auto *corner = new QWidget(&page);
    corner->setGeometry(150, 70, 40, 20);
    auto *half = new QWidget(&page);
    half->setGeometry(0, 0, 100, 10);
    page.AddAnchor(stretch, kit::ANCHOR_TOPLEFT, kit::ANCHOR_BOTTOMRIGHT);
    page.AddAnchor(corner, kit::ANCHOR_BOTTOMRIGHT);
    page.AddAnchor(half, kit::ANCHOR_TOPLEFT, QPoint(50, 0));
    page.resize(400, 300);
    page.ArrangeLayout();
    EXPECT_EQ(stretch->geometry(), QRect(10, 10, 380, 250));
    EXPECT_EQ(corner->geometry(), QRect(350, 270, 40, 20));
    EXPECT_EQ(half->geometry(), QRect(0, 0, 200, 10));

    page.ShowSizeGrip(false);
    EXPECT_FALSE(page.IsSizeGripShown());
    page.ShowSizeGrip(true);
    EXPECT_TRUE(page.IsSizeGripShown());
    page.ShowSizeGrip(false);

    delete corner; // a deleted control drops out of the layout
    page.resize(300, 200);
    page.ArrangeLayout();
    // so does one moved to another parent: it keeps the place it was given there
    QWidget other;
    half->setParent(&other);
    half->setGeometry(5, 5, 20, 20);
    page.resize(320, 200);
    page.ArrangeLayout();
    EXPECT_EQ(half->geometry(), QRect(5, 5, 20, 20));
    EXPECT_EQ(stretch->geometry(), QRect(10, 10, 300, 150));

    page.SetBkColor(QColor(216, 224, 92));
    EXPECT_EQ(page.BkColor(), QColor(216, 224, 92));
    const QImage img = page.grab().toImage();
    EXPECT_EQ(Px(img, Point(5, 295 - 100)), qRgb(216, 224, 92) & 0xFFFFFF);
}

} // namespace
