/*
 * Checks how CExtFlatEdit paints itself under the themes that kit::InstallTheme sets. With a
 * frame, it draws a one-pixel border in ControlFrameColor on its outer edge and a one-pixel ring
 * just inside it. The ring is the window colour, or the button face colour when the edit is
 * read-only. Without a frame, it paints exactly like a plain QLineEdit. The last test only grabs a
 * 3 by 3 edit and sets its text, with no theme installed first.
 */
#include "kit/FlatEdit.h"
#include "kit/Theme.h"

#include <gtest/gtest.h>

namespace {

QRgb Px(const QImage &img, int x, int y)
{
    // The alpha byte is masked off, so only the RGB values of pixels and colours are compared.
    return img.pixel(x, y) & 0xFFFFFF;
}
QRgb Rgb(const QColor &c)
{
    return c.rgb() & 0xFFFFFF;
}

TEST(FlatEdit, RingAndFrameInTheThemesColours)
{
    for (const char *theme :
         {"CExtPaintManager", "CExtPaintManagerOffice2007_R2_Obsidian", "CExtPaintManagerStudio2005"}) {
        SCOPED_TRACE(theme);
        ASSERT_TRUE(kit::InstallTheme(QLatin1String(theme)));
        CExtFlatEdit edit(QStringLiteral("1.5"));
        edit.resize(120, 24);
        const QRgb frame = Rgb(kit::ControlFrameColor());
        const QRgb window = Rgb(kit::SysColor(kit::COLOR_WINDOW));
        const QRgb face = Rgb(kit::SysColor(kit::COLOR_BTNFACE));
        // If these colours were equal, the pixel checks could not tell the frame from the ring, or
        // the normal ring from the read-only one.
        ASSERT_NE(window, face);
        ASSERT_NE(frame, window);

        // On the 120 by 24 edit, the points checked below are its corners and edge midpoints at
        // offset 0 for the frame and offset 1 for the ring.
        QImage img = edit.grab().toImage();
        // The one-pixel frame on the outer edge, all round.
        for (auto [x, y] : {std::pair{0, 0}, {60, 0}, {119, 12}, {60, 23}, {0, 12}, {119, 23}})
            EXPECT_EQ(Px(img, x, y), frame) << x << "," << y;
        // The ring inside it: the window colour.
        for (auto [x, y] : {std::pair{1, 12}, {60, 1}, {118, 12}, {60, 22}})
            EXPECT_EQ(Px(img, x, y), window) << x << "," << y;

        edit.setReadOnly(true);
        // Making the edit read-only changes the ring colour that RingColor reports from the window
        // colour to COLOR_BTNFACE.
        EXPECT_EQ(edit.RingColor(), kit::SysColor(kit::COLOR_BTNFACE));
        img = edit.grab().toImage();
        for (auto [x, y] : {std::pair{1, 12}, {60, 1}, {118, 12}, {60, 22}})
            EXPECT_EQ(Px(img, x, y), face) << "read-only " << x << "," << y;
        EXPECT_EQ(Px(img, 0, 0), frame);
    }
}

TEST(FlatEdit, FollowsALiveThemeChange)
{
    ASSERT_TRUE(kit::InstallTheme(QStringLiteral("CExtPaintManager")));
    CExtFlatEdit edit;
    edit.resize(80, 22);
    const QRgb before = Px(edit.grab().toImage(), 0, 0);
    ASSERT_TRUE(kit::InstallTheme(QStringLiteral("CExtPaintManagerOffice2007_Blue")));
    const QRgb after = Px(edit.grab().toImage(), 0, 0);
    // The same edit, grabbed again after another theme is installed, shows that theme's frame
    // colour, with no call on the edit in between.
    EXPECT_NE(before, after);
    EXPECT_EQ(after, Rgb(kit::ControlFrameColor()));
    // Pixel (1, 11) lies on the ring halfway down the 22-pixel edit.
    EXPECT_EQ(Px(edit.grab().toImage(), 1, 11), Rgb(kit::SysColor(kit::COLOR_WINDOW)));
}

TEST(FlatEdit, EditWithoutBorderKeepsTheDefaultPainting)
{
    ASSERT_TRUE(kit::InstallTheme(QStringLiteral("CExtPaintManagerOffice2007_R2_LunaBlue")));
    CExtFlatEdit edit(QStringLiteral("12"));
    QLineEdit plain(QStringLiteral("12"));
    // The cast gives the initializer list a single element type, QLineEdit pointer, so both edits
    // go through the same steps.
    for (QLineEdit *e : {static_cast<QLineEdit *>(&edit), &plain}) {
        e->setFrame(false);
        e->resize(100, 22);
    }
    const QImage mine = edit.grab().toImage(), theirs = plain.grab().toImage();
    // The two grabs must match pixel for pixel, and the corner must not take the frame colour.
    EXPECT_EQ(mine, theirs);
    EXPECT_NE(Px(mine, 0, 0), Rgb(kit::ControlFrameColor()));
}

TEST(FlatEdit, TinyEditDoesNotBreak)
{
    CExtFlatEdit edit;
    edit.resize(3, 3);
    const QImage img = edit.grab().toImage();
    EXPECT_EQ(img.width(), 3);
    edit.setText(QStringLiteral("typed"));
    EXPECT_EQ(edit.text(), QStringLiteral("typed"));
}

} // namespace
