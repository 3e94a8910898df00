// The user-interface themes. Each of the fifteen theme class names installs a look of our
// own: a Qt style (Fusion or Windows), its palette and, where useful, a style sheet for the
// bars. A theme is chosen by its exact class name; the kit's painters read the current
// theme's colours through SysColor.
#pragma once

#include <QColor>
#include <QMenu>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QToolBar>

class QActionGroup;

namespace kit {

// Windows system colour indices the program and the kit ask for.
enum SysColorIndex : int {
    COLOR_SCROLLBAR = 0,
    COLOR_BACKGROUND = 1,
    COLOR_ACTIVECAPTION = 2,
    COLOR_INACTIVECAPTION = 3,
    COLOR_MENU = 4,
    COLOR_WINDOW = 5,
    COLOR_WINDOWFRAME = 6,
    COLOR_MENUTEXT = 7,
    COLOR_WINDOWTEXT = 8,
    COLOR_CAPTIONTEXT = 9,
    COLOR_ACTIVEBORDER = 10,
    COLOR_INACTIVEBORDER = 11,
    COLOR_APPWORKSPACE = 12,
    COLOR_HIGHLIGHT = 13,
    COLOR_HIGHLIGHTTEXT = 14,
    COLOR_BTNFACE = 15,
    COLOR_3DFACE = 15,
    COLOR_BTNSHADOW = 16,
    COLOR_3DSHADOW = 16,
    COLOR_GRAYTEXT = 17,
    COLOR_BTNTEXT = 18,
    COLOR_INACTIVECAPTIONTEXT = 19,
    COLOR_BTNHIGHLIGHT = 20,
    COLOR_3DHIGHLIGHT = 20,
    COLOR_3DDKSHADOW = 21,
    COLOR_3DLIGHT = 22,
    COLOR_INFOTEXT = 23,
    COLOR_INFOBK = 24,
    COLOR_COUNT = 25
};

// The fifteen theme class names, in slot order 0..14.
QStringList ThemeClassNames();
// A short human name for the switcher and the menu ("Office 2007 (R2) Obsidian"); empty for
// an unknown class name.
QString ThemeDisplayName(const QString &className);
// Installs the theme with exactly this class name (case-sensitive) on the running
// application and announces it; false (nothing changes) for any other string or when no
// QApplication exists yet.
bool InstallTheme(const QString &className);
// The class name of the installed theme; empty before the first InstallTheme.
QString CurrentThemeName();
// The name of the Qt style the installed theme runs on ("fusion", "windows"); with a style
// sheet the application's style is a wrapper around it.
QString CurrentStyleName();

// The current theme's colour for a Windows system colour index (the classic colours before
// any theme is installed; black for an unknown index).
QColor SysColor(int index);
// The colour the current theme frames edits and other controls with.
QColor ControlFrameColor();
// The palette a theme installs (for tests and previews); an invalid name gives the palette
// of the current theme.
struct ThemeLook
{
    QString styleName;  // "Fusion" or "Windows"
    QString styleSheet; // may be empty
};
ThemeLook ThemeLookOf(const QString &className);
QColor ThemeSysColor(const QString &className, int index);

class ThemeNotifier : public QObject
{
    Q_OBJECT
  public:
    static ThemeNotifier *instance();
  signals:
    void themeChanged(const QString &className);

  private:
    ThemeNotifier() = default;
};

// The theme-switcher toolbar: one checkable button per theme; a click installs the theme at
// once. The checked button follows the installed theme however it was installed.
class ThemeSwitcherBar : public QToolBar
{
    Q_OBJECT
  public:
    explicit ThemeSwitcherBar(QWidget *parent = nullptr);
    explicit ThemeSwitcherBar(const QString &title, QWidget *parent = nullptr);
    // The button action of a theme (nullptr for an unknown name).
    QAction *ThemeAction(const QString &className) const;

  private:
    void Build();
    void SyncChecks(const QString &className);
    QActionGroup *m_group = nullptr;
};

// Fills menu with one checkable item per theme that installs it at once; the checks follow
// the installed theme. Items already in the menu are removed first.
void FillThemeMenu(QMenu *menu);

// A small swatch icon of a theme's colours, used by the switcher and the menu.
QIcon ThemeIcon(const QString &className);

} // namespace kit
