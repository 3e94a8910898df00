/*
 * Tests the theme layer: installing a theme by its exact class name, the system colours and
 * application palette each look sets, the change signal, and the switcher bar and menu that track
 * the current theme. The installed theme is process-wide state that carries from one test to the
 * next. The first test therefore skips once any theme is in place, and the later tests install a
 * known theme before they check anything. RenderedFace compares what is actually painted with the
 * colours the theme reports.
 */
#include "kit/Theme.h"

#include <QApplication>
#include <QMenu>
#include <QSignalSpy>
#include <QStyle>
#include <QWidget>
#include <gtest/gtest.h>
#include <set>
#include <tuple>

namespace {

// The order ThemeClassNames must report. The menu test's indices (6, 9, 13) refer to positions in
// this array.
const char *const kNames[15] = {
    "CExtPaintManager",
    "CExtPaintManagerStudio2005",
    "CExtPaintManagerStudio2008",
    "CExtPaintManagerNativeXP",
    "CExtPaintManagerOffice2003",
    "CExtPaintManagerOffice2003NoThemes",
    "CExtPaintManagerOffice2007_R1",
    "CExtPaintManagerOffice2007_R2_LunaBlue",
    "CExtPaintManagerOffice2007_R2_Silver",
    "CExtPaintManagerOffice2007_R3_LunaBlue",
    "CExtPaintManagerOffice2007_R2_Obsidian",
    "CExtPaintManagerOffice2007_R3_Obsidian",
    "CExtPaintManagerOffice2007_Blue",
    "CExtPaintManagerOffice2007_Black",
    "CExtPaintManagerOffice2007_Silver",
};

// Grabs a 20x20 widget that fills its own background and reads its centre pixel. The result is the
// button face as drawn through the current palette and style sheet, not merely as stored.
QRgb RenderedFace()
{
    QWidget w;
    w.setAutoFillBackground(true);
    w.resize(20, 20);
    const QImage img = w.grab().toImage();
    return img.pixel(10, 10);
}

TEST(Theme, ClassicColoursBeforeAnyInstall)
{
    // A theme installed by an earlier test stays installed, so the classic colours can only be
    // checked before any install.
    if (!kit::CurrentThemeName().isEmpty())
        GTEST_SKIP() << "a theme was installed earlier in this process";
    EXPECT_EQ(kit::SysColor(kit::COLOR_BTNFACE),
              kit::ThemeSysColor(QStringLiteral("CExtPaintManager"), kit::COLOR_BTNFACE));
    EXPECT_EQ(kit::SysColor(kit::COLOR_WINDOW), QColor(255, 255, 255));
    // Indices outside the table, here 99 and -1, both come back black.
    EXPECT_EQ(kit::SysColor(99), QColor(0, 0, 0));
    EXPECT_EQ(kit::SysColor(-1), QColor(0, 0, 0));
}

TEST(Theme, ClassNamesInSlotOrder)
{
    const QStringList names = kit::ThemeClassNames();
    ASSERT_EQ(names.size(), 15);
    for (int i = 0; i < 15; ++i)
        EXPECT_EQ(names[i], QLatin1String(kNames[i])) << i;
}

TEST(Theme, EachNameInstallsItsOwnDistinctLook)
{
    std::set<std::tuple<QRgb, QRgb, QRgb, QRgb, QRgb>> looks;
    std::set<QRgb> faces;
    for (const char *name : kNames) {
        const QString cls = QLatin1String(name);
        // A fresh spy for each name, so exactly one themeChanged with that name is required per
        // install.
        QSignalSpy spy(kit::ThemeNotifier::instance(), &kit::ThemeNotifier::themeChanged);
        ASSERT_TRUE(kit::InstallTheme(cls)) << name;
        EXPECT_EQ(kit::CurrentThemeName(), cls);
        ASSERT_EQ(spy.count(), 1);
        EXPECT_EQ(spy.at(0).at(0).toString(), cls);

        // The Qt style and the palette are the look's own.
        EXPECT_EQ(kit::CurrentStyleName().toLower(), kit::ThemeLookOf(cls).styleName.toLower()) << name;
        // With a style sheet set, the application's style object need not report the look's own
        // style name, so this comparison runs only for looks without one.
        if (kit::ThemeLookOf(cls).styleSheet.isEmpty()) {
            EXPECT_EQ(QApplication::style()->name().toLower(), kit::ThemeLookOf(cls).styleName.toLower())
                << name;
        }
        const QPalette pal = QApplication::palette();
        EXPECT_EQ(pal.color(QPalette::Button), kit::SysColor(kit::COLOR_BTNFACE)) << name;
        EXPECT_EQ(pal.color(QPalette::ButtonText), kit::SysColor(kit::COLOR_BTNTEXT)) << name;
        EXPECT_EQ(pal.color(QPalette::Base), kit::SysColor(kit::COLOR_WINDOW)) << name;
        EXPECT_EQ(pal.color(QPalette::Highlight), kit::SysColor(kit::COLOR_HIGHLIGHT)) << name;
        EXPECT_EQ(kit::SysColor(kit::COLOR_BTNFACE), kit::ThemeSysColor(cls, kit::COLOR_BTNFACE));
        EXPECT_EQ(qApp->styleSheet(), kit::ThemeLookOf(cls).styleSheet);

        // A widget filling its background shows the look's face colour.
        EXPECT_EQ(RenderedFace(), kit::SysColor(kit::COLOR_BTNFACE).rgb()) << name;

        // Collecting five palette roles per look; a final set size of 15 proves no two looks share
        // all five.
        looks.insert({pal.color(QPalette::Window).rgb(), pal.color(QPalette::WindowText).rgb(),
                      pal.color(QPalette::Highlight).rgb(), pal.color(QPalette::Light).rgb(),
                      pal.color(QPalette::Shadow).rgb()});
        // A separate set for the window colour alone, so every look must also have a face colour
        // of its own.
        faces.insert(pal.color(QPalette::Window).rgb());
        // Text stays readable on the face.
        EXPECT_NE(kit::SysColor(kit::COLOR_BTNTEXT), kit::SysColor(kit::COLOR_BTNFACE));
    }
    EXPECT_EQ(looks.size(), 15u);
    EXPECT_EQ(faces.size(), 15u);
}

// Case changes, surrounding spaces, a doubled leading C, a truncated name, and empty or null
// strings are all refused. None of them may emit a signal or change the painted face.
TEST(Theme, OnlyTheExactClassNameInstalls)
{
    ASSERT_TRUE(kit::InstallTheme(QStringLiteral("CExtPaintManagerOffice2003")));
    const QRgb face = RenderedFace();
    const QString refused[] = {
        QStringLiteral("cextpaintmanageroffice2007_r2_obsidian"),
        QStringLiteral("CEXTPAINTMANAGEROFFICE2007_R2_OBSIDIAN"),
        QStringLiteral("CExtPaintManagerOffice2007_r2_Obsidian"),
        QStringLiteral("CCExtPaintManagerOffice2007_R2_Obsidian"), // the defaults with a doubled C
        QStringLiteral("CCExtPaintManagerStudio2008"),
        QStringLiteral("CCExtPaintManagerNativeXP"),
        QStringLiteral(" CExtPaintManager"),
        QStringLiteral("CExtPaintManager "),
        QStringLiteral("CExtPaintManagerOffice2007"),
        QStringLiteral(""),
        QString(),
    };
    for (const QString &name : refused) {
        QSignalSpy spy(kit::ThemeNotifier::instance(), &kit::ThemeNotifier::themeChanged);
        EXPECT_FALSE(kit::InstallTheme(name)) << name.toStdString();
        EXPECT_EQ(spy.count(), 0);
        EXPECT_EQ(kit::CurrentThemeName(), QStringLiteral("CExtPaintManagerOffice2003"));
        EXPECT_EQ(RenderedFace(), face);
        // A refused name also has no display name.
        EXPECT_TRUE(kit::ThemeDisplayName(name).isEmpty());
    }
}

TEST(Theme, SwitcherBarAndMenuSwitchLive)
{
    ASSERT_TRUE(kit::InstallTheme(QStringLiteral("CExtPaintManager")));
    kit::ThemeSwitcherBar bar;
    ASSERT_EQ(bar.actions().size(), 15);
    EXPECT_TRUE(bar.ThemeAction(QStringLiteral("CExtPaintManager"))->isChecked());
    // An unknown name yields no action rather than a fallback.
    EXPECT_EQ(bar.ThemeAction(QStringLiteral("nope")), nullptr);

    bar.ThemeAction(QStringLiteral("CExtPaintManagerOffice2007_Black"))->trigger();
    EXPECT_EQ(kit::CurrentThemeName(), QStringLiteral("CExtPaintManagerOffice2007_Black"));
    EXPECT_EQ(
        RenderedFace(),
        kit::ThemeSysColor(QStringLiteral("CExtPaintManagerOffice2007_Black"), kit::COLOR_BTNFACE).rgb());
    EXPECT_FALSE(bar.ThemeAction(QStringLiteral("CExtPaintManager"))->isChecked());

    QMenu menu;
    // A placeholder entry: after filling, the menu holds exactly 15 actions, so the fill replaces
    // earlier contents instead of appending.
    menu.addAction(QStringLiteral("<<< Prof-UIS UI Themes List >>>"));
    kit::FillThemeMenu(&menu);
    kit::FillThemeMenu(&menu); // filling twice does not double the list
    ASSERT_EQ(menu.actions().size(), 15);
    for (int i = 0; i < 15; ++i)
        EXPECT_EQ(menu.actions()[i]->data().toString(), QLatin1String(kNames[i]));
    // Index 13 is the Office2007_Black theme the bar installed above.
    EXPECT_TRUE(menu.actions()[13]->isChecked());

    menu.actions()[6]->trigger();
    EXPECT_EQ(kit::CurrentThemeName(), QLatin1String(kNames[6]));
    // Both lists follow a theme however it was chosen.
    EXPECT_TRUE(bar.ThemeAction(QLatin1String(kNames[6]))->isChecked());
    // Installed directly, not through an action, yet both the menu and the bar must move their
    // checks.
    kit::InstallTheme(QLatin1String(kNames[9]));
    EXPECT_TRUE(menu.actions()[9]->isChecked());
    EXPECT_FALSE(menu.actions()[6]->isChecked());
    EXPECT_TRUE(bar.ThemeAction(QLatin1String(kNames[9]))->isChecked());
}

} // namespace
