/*
 * Checks a tab container that gives each tab its own colours, both through its colour and layout
 * queries and through pixels of grabbed images. The first two tests call GetTabItemColors,
 * GetTabLineColor, GetTabItemExtent and GetTabStripSpacing directly and compare them with tables
 * of expected values. The ListBarTabs fixture builds a real container with three coloured dialog
 * pages and a plain text edit, then samples pixels inside tabs, in their text areas and on the
 * pages. Colours that depend on the theme are read through kit::SysColor after a theme is
 * installed, so the expectations follow whichever theme is active.
 */
#include "app/CustomColorsTabs.h"
#include "kit/Theme.h"

#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <gtest/gtest.h>

namespace {

// Drops the alpha byte, because qRgb sets alpha to 0xFF; every expected value is masked the same
// way before comparing.
QRgb Px(const QImage &img, Point pt)
{
    return img.pixel(pt.x, pt.y) & 0xFFFFFF;
}
QRgb Rgb(const QColor &c)
{
    return c.rgb() & 0xFFFFFF;
}

// Holds the five out-parameters of GetTabItemColors, in the order the call fills them.
struct Colors
{
    QColor hi, sh, dk, bk, tx;
};

// Hover and enabled have defaults, so most calls name only the tab index and the selection.
Colors Ask(const CCustomColorsTabPageContainer &c, int index, bool selected, bool hover = false,
           bool enabled = true)
{
    Colors r;
    c.GetTabItemColors(index, selected, hover, enabled, r.hi, r.sh, r.dk, r.bk, r.tx);
    return r;
}

TEST(CustomColorsTabs, ColourTable)
{
    // ASSERT rather than EXPECT, because every theme colour read below depends on this theme being
    // active.
    ASSERT_TRUE(kit::InstallTheme(QStringLiteral("CExtPaintManagerOffice2007_R2_Obsidian")));
    CCustomColorsTabPageContainer c;
    // The highlight colour is the same for every row, so it is checked against this one value
    // rather than kept in the table.
    const QColor themeHi = kit::SysColor(kit::COLOR_BTNHIGHLIGHT);
    const QColor themeText = kit::SysColor(kit::COLOR_BTNTEXT);
    const QColor red(255, 0, 0);
    struct Row
    {
        int index;
        bool selected;
        QColor sh, dk, bk, tx;
    };
    // Tabs 0 to 3 keep their own shadow, dark and background colours whether or not they are
    // selected, and selection only turns their text red. Tab 4 and index -1 fall back to the
    // defaults, where selection changes the background (160,220,0 becomes 250,240,50) and leaves
    // the text alone.
    const Row rows[] = {
        {0, false, {153, 120, 2}, {0, 120, 150}, {200, 220, 255}, themeText},
        {0, true, {153, 120, 2}, {0, 120, 150}, {200, 220, 255}, red},
        {1, false, {220, 0, 0}, {0, 0, 0}, {255, 200, 200}, {0, 0, 0}},
        {1, true, {220, 0, 0}, {0, 0, 0}, {255, 200, 200}, red},
        {2, false, {153, 120, 2}, {150, 124, 116}, {255, 255, 160}, themeText},
        {2, true, {153, 120, 2}, {150, 124, 116}, {255, 255, 160}, red},
        {3, false, {220, 0, 0}, {127, 150, 23}, {216, 224, 92}, {0, 0, 255}},
        {3, true, {220, 0, 0}, {127, 150, 23}, {216, 224, 92}, red},
        // A fifth tab keeps the defaults, and its selected text is not red.
        {4, false, {220, 0, 0}, {0, 120, 150}, {160, 220, 0}, themeText},
        {4, true, {220, 0, 0}, {0, 120, 150}, {250, 240, 50}, themeText},
        {-1, true, {220, 0, 0}, {0, 120, 150}, {250, 240, 50}, themeText},
    };
    for (const auto &r : rows) {
        for (bool hover : {false, true}) {
            for (bool enabled : {true, false}) { // neither flag changes anything
                const Colors got = Ask(c, r.index, r.selected, hover, enabled);
                // On a failure, this names the exact combination of row, hover and enabled that
                // failed.
                SCOPED_TRACE(testing::Message() << "tab " << r.index << " selected " << r.selected
                                                << " hover " << hover << " enabled " << enabled);
                EXPECT_EQ(got.hi, themeHi);
                EXPECT_EQ(got.sh, r.sh);
                EXPECT_EQ(got.dk, r.dk);
                EXPECT_EQ(got.bk, r.bk);
                EXPECT_EQ(got.tx, r.tx);
            }
        }
    }
    // The two theme colours follow the installed theme.
    kit::InstallTheme(QStringLiteral("CExtPaintManagerOffice2007_R2_LunaBlue"));
    // These values are read again after the theme switch, which shows the container asks the theme
    // on each call instead of keeping the colours it saw at construction.
    EXPECT_EQ(Ask(c, 0, false).tx, kit::SysColor(kit::COLOR_BTNTEXT));
    EXPECT_EQ(Ask(c, 2, false).hi, kit::SysColor(kit::COLOR_BTNHIGHLIGHT));
    // Proves the two themes really differ in button text; without it, the two checks above would
    // show nothing.
    EXPECT_NE(Ask(c, 0, false).tx, themeText);

    // Starts from a colour that is not black, so the check shows that GetTabLineColor actually
    // wrote its result.
    QColor line(1, 2, 3);
    c.GetTabLineColor(line);
    EXPECT_EQ(line, QColor(0, 0, 0));
}

TEST(CustomColorsTabs, ExtentAndSpacing)
{
    CCustomColorsTabPageContainer c;
    struct Case
    {
        int field;
        bool horizontal;
        Rect strip;
        int expected;
    };
    const Case cases[] = {
        {-1, true, {0, 0, 300, 22}, 6},  // a quarter, rounded: 5.5 -> 6
        {-1, true, {0, 0, 300, 21}, 5},  // 5.25 -> 5
        {-1, true, {0, 10, 300, 30}, 5}, // the height, not the bottom
        {-1, false, {0, 0, 30, 400}, 8}, // a vertical strip uses its width: 7.5 -> 8
        {-1, true, {0, 0, 300, 0}, 0},   {0, true, {0, 0, 300, 22}, 0}, // 0 or more is used as it is
        {7, false, {0, 0, 30, 400}, 7},
    };
    for (const auto &cs : cases) {
        // The field is written directly, so each case replaces the value the previous case set.
        c.m_nItemExtent = cs.field;
        EXPECT_EQ(c.GetTabItemExtent(cs.horizontal, cs.strip), cs.expected) << cs.field;
    }
    struct SCase
    {
        int field, expected;
    };
    // Any value below 1 gives 16, and a positive value is returned unchanged. The argument 12345
    // does not change the result in any of these cases.
    for (const auto &cs : {SCase{-1, 16}, SCase{0, 16}, SCase{1, 1}, SCase{25, 25}}) {
        c.m_nStripSpacing = cs.field;
        EXPECT_EQ(c.GetTabStripSpacing(12345), cs.expected);
    }
}

class ListBarTabs : public ::testing::Test
{
  protected:
    // The theme is installed before anything paints, so the grabbed pixels match the colours the
    // table tests expect.
    void SetUp() override
    {
        kit::InstallTheme(QStringLiteral("CExtPaintManagerOffice2007_R2_LunaBlue"));
        QFont f = c.font();
        f.setPixelSize(16);
        f.setBold(true);
        c.setFont(f); // thick strokes, so the text colour shows in whole pixels
        c.resize(640, 240);
        const char *titles[] = {"Points", "BasisFunction", "Data", "About f0-f5"};
        const QColor colours[] = {{200, 220, 255}, {255, 200, 200}, {255, 255, 160}, {216, 224, 92}};
        // Only the first three pages are dialog pages with their own background; the fourth tab
        // still gets its colour, 216,224,92, from the container's tab table.
        for (int i = 0; i < 3; ++i) {
            auto *page = new kit::DialogPage;
            page->ShowSizeGrip(false);
            SetPageBkColor(colours[i], page);
            pages[i] = page;
            c.PageInsert(page, QLatin1String(titles[i]));
        }
        c.PageSelectionSet(0);
        auto *help = new QPlainTextEdit(QStringLiteral("help"));
        c.PageInsert(help, QLatin1String(titles[3]));
    }
    // Scans the rectangle as half-open, leaving out its right and bottom edges, and returns at the
    // first pixel that matches.
    bool HasColour(const QImage &img, const Rect &r, const std::function<bool(QColor)> &pred) const
    {
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                if (pred(QColor(img.pixel(x, y))))
                    return true;
        return false;
    }
    // Steps in from the tab's left edge by the item extent plus two pixels, and three pixels down,
    // so the sample lands on the tab's fill and not on its outline.
    Point InsideTab(int index) const
    {
        const Rect r = c.TabItemRect(index);
        const int slant = c.GetTabItemExtent(true, c.StripRect());
        return Point(r.left + slant + 2, r.top + 3);
    }
    // Trims the item extent plus four pixels from each side, so only the inner pixels where the
    // title is drawn are scanned.
    Rect TextArea(int index) const
    {
        Rect r = c.TabItemRect(index);
        const int slant = c.GetTabItemExtent(true, c.StripRect());
        r.left += slant + 4;
        r.right -= slant + 4;
        r.top += 2;
        r.bottom -= 1;
        return r;
    }
    CCustomColorsTabPageContainer c;
    // Kept so the tests can recolour the dialog pages or put controls on them.
    kit::DialogPage *pages[3] = {};
};

TEST_F(ListBarTabs, EachTabShowsItsBackgroundAndTheLineIsBlack)
{
    ASSERT_EQ(c.PageSelectionGet(), 0);
    EXPECT_EQ(c.PageCount(), 4);
    const QRgb expected[] = {qRgb(200, 220, 255), qRgb(255, 200, 200), qRgb(255, 255, 160),
                             qRgb(216, 224, 92)};
    // The order 0, 2, 1 moves the selection both forward and back; each tab's fill must stay the
    // same whichever tab is selected.
    for (int sel : {0, 2, 1}) {
        c.PageSelectionSet(sel);
        const QImage img = c.grab().toImage();
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(Px(img, InsideTab(i)), expected[i] & 0xFFFFFF)
                << "tab " << i << " with " << sel << " selected";
        // The strip's line, right of the last tab.
        const Rect strip = c.StripRect();
        // The ASSERT keeps the sample inside the strip; otherwise, the black check would read a
        // pixel that is not on the line.
        const int afterLast = c.TabItemRect(3).right + 10;
        ASSERT_LT(afterLast, strip.right);
        EXPECT_EQ(Px(img, Point(afterLast, strip.top)), 0u);
        // The strip layout follows the custom extent and spacing.
        EXPECT_EQ(c.TabItemRect(0).left, 16);
        // On a fresh container the extent equals a quarter of the strip's height, the same rule a
        // negative field gives in ExtentAndSpacing.
        EXPECT_EQ(c.GetTabItemExtent(true, strip), MulDiv(strip.Height(), 1, 4));
    }
}

TEST_F(ListBarTabs, TextColoursOfTheTabs)
{
    // The thresholds are loose because anti-aliased text blends into the tab fill; the bold
    // 16-pixel font set up earlier gives strokes wide enough to hit.
    auto isRed = [](QColor q) { return q.red() > 200 && q.green() < 60 && q.blue() < 60; };
    auto isBlue = [](QColor q) { return q.blue() > 200 && q.red() < 60 && q.green() < 60; };
    auto isBlack = [](QColor q) { return q.red() < 40 && q.green() < 40 && q.blue() < 40; };
    const QColor themeText = kit::SysColor(kit::COLOR_BTNTEXT);
    auto isThemeText = [&](QColor q) {
        return std::abs(q.red() - themeText.red()) < 12 && std::abs(q.green() - themeText.green()) < 12 &&
               std::abs(q.blue() - themeText.blue()) < 12;
    };

    c.PageSelectionSet(0);
    QImage img = c.grab().toImage();
    // With tab 0 selected, each tab shows its table text colour: red for the selected tab, black
    // for tab 1, theme text for tab 2 and blue for tab 3.
    EXPECT_TRUE(HasColour(img, TextArea(0), isRed)) << "selected tab's text is red";
    EXPECT_TRUE(HasColour(img, TextArea(1), isBlack));
    EXPECT_FALSE(HasColour(img, TextArea(1), isRed));
    EXPECT_TRUE(HasColour(img, TextArea(2), isThemeText));
    EXPECT_FALSE(HasColour(img, TextArea(2), isRed));
    EXPECT_TRUE(HasColour(img, TextArea(3), isBlue));

    // Selecting tab 3 turns its blue text red and gives tab 0 back its unselected text colour.
    c.PageSelectionSet(3);
    img = c.grab().toImage();
    EXPECT_TRUE(HasColour(img, TextArea(3), isRed));
    EXPECT_FALSE(HasColour(img, TextArea(3), isBlue));
    EXPECT_FALSE(HasColour(img, TextArea(0), isRed));
    // A disabled container keeps the tab text colours.
    c.setEnabled(false);
    img = c.grab().toImage();
    EXPECT_TRUE(HasColour(img, TextArea(3), isRed));
    EXPECT_TRUE(HasColour(img, TextArea(1), isBlack));
}

TEST_F(ListBarTabs, ControlsOnAPageShowTheSelectedTabsColour)
{
    // The page's own colour differs here, so the pixel tells who painted it.
    SetPageBkColor(QColor(255, 255, 255), pages[0]);
    auto *check = new QCheckBox(QStringLiteral("Log X"), pages[0]);
    check->setGeometry(10, 10, 220, 24);
    auto *label = new QLabel(QStringLiteral("x min"), pages[1]);
    label->setGeometry(20, 40, 220, 20);
    auto *radio = new QRadioButton(QStringLiteral("Affine"), pages[2]);
    radio->setGeometry(30, 60, 220, 20);
    auto *filled = new QLabel(QStringLiteral("own"), pages[2]);
    filled->setAutoFillBackground(true);
    filled->setGeometry(30, 100, 220, 20);

    c.PageSelectionSet(0);
    QImage img = c.grab().toImage();
    // A point on the check box shows the tab's colour, while a point clear of the controls,
    // checked next, shows the page's own white.
    EXPECT_EQ(Px(img, Point(200, 22)), qRgb(200, 220, 255) & 0xFFFFFF);
    EXPECT_EQ(Px(img, Point(400, 100)), 0xFFFFFFu);

    c.PageSelectionSet(1);
    img = c.grab().toImage();
    EXPECT_EQ(Px(img, Point(200, 50)), qRgb(255, 200, 200) & 0xFFFFFF);

    c.PageSelectionSet(2);
    img = c.grab().toImage();
    EXPECT_EQ(Px(img, Point(200, 70)), qRgb(255, 255, 160) & 0xFFFFFF);
    // A control that fills its own background is left alone.
    EXPECT_EQ(Px(img, Point(200, 110)), Rgb(filled->palette().color(QPalette::Window)));
}

TEST(SetPageBkColor, ReturnsThePreviousColourAndRepaints)
{
    kit::DialogPage page;
    page.resize(50, 50);
    // A page that has never had a colour set returns an invalid QColor, and so does a null page.
    EXPECT_FALSE(SetPageBkColor(QColor(200, 220, 255), &page).isValid());
    EXPECT_EQ(page.grab().toImage().pixel(25, 25) & 0xFFFFFF, qRgb(200, 220, 255) & 0xFFFFFF);
    EXPECT_EQ(SetPageBkColor(QColor(255, 200, 200), &page), QColor(200, 220, 255));
    EXPECT_EQ(page.BkColor(), QColor(255, 200, 200));
    EXPECT_EQ(page.grab().toImage().pixel(25, 25) & 0xFFFFFF, qRgb(255, 200, 200) & 0xFFFFFF);
    EXPECT_FALSE(SetPageBkColor(QColor(1, 2, 3), nullptr).isValid());
}

} // namespace
