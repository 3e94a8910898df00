/*
 * Holds a fixed table of looks, each with a Qt style name and its colours. InstallTheme applies a
 * look's style, palette and bar style sheet to the whole application, records it as current and
 * announces it through the notifier. The colour and look queries read either the current look,
 * falling back to the first table entry before any install, or a look named by class name. The
 * switcher bar and the theme menu build one exclusive, checkable action per look, install on
 * trigger, and re-sync their checks on every themeChanged.
 */
#include "kit/Theme.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QPointer>
#include <QStyle>
#include <QStyleFactory>

namespace kit {

namespace {

// className is the key IndexOf matches, displayName labels actions, and style is handed to
// QStyleFactory. A zero barTop means the look adds no style sheet, and a zero barText makes the
// bars use btnText.
struct ThemeDef
{
    const char *className;
    const char *displayName;
    const char *style;
    // Windows system colours of the look, as 0xRRGGBB.
    unsigned face, window, windowText, btnText, highlight, highlightText, btnHighlight, light3d, btnShadow,
        dkShadow, grayText, infoBk, infoText, frame, barTop, barBottom, barText;
};

// Each look has its own face and bar colours; the looks with bar colours add a style sheet
// with gradient bars. The dark looks keep their dark tones for the bars and give dialogs a
// grey face, so that texts on the coloured pages stay readable.
// clang-format off
const ThemeDef kThemes[15] = {
    {"CExtPaintManager", "Classic", "Windows",
     0xD4D0C8, 0xFFFFFF, 0x000000, 0x000000, 0x0A246A, 0xFFFFFF, 0xFFFFFF, 0xD4D0C8,
     0x808080, 0x404040, 0x808080, 0xFFFFE1, 0x000000, 0x808080, 0, 0, 0},
    {"CExtPaintManagerStudio2005", "Studio 2005", "Fusion",
     0xEEEDE5, 0xFFFFFF, 0x000000, 0x000000, 0x316AC5, 0xFFFFFF, 0xFFFFFF, 0xF3F2EC,
     0xACA899, 0x716F64, 0x8D8D8D, 0xFFFFE1, 0x000000, 0x7F9DB9, 0xFAF9F5, 0xD6D2C2, 0},
    {"CExtPaintManagerStudio2008", "Studio 2008", "Fusion",
     0xE9ECFA, 0xFFFFFF, 0x000000, 0x000000, 0x3399FF, 0xFFFFFF, 0xFFFFFF, 0xF0F2FC,
     0xA0A8C8, 0x6D7290, 0x8D8D8D, 0xFFFFE1, 0x000000, 0x8E9CC4, 0xF6F7FD, 0xD0D7F0, 0},
    {"CExtPaintManagerNativeXP", "Native XP", "Windows",
     0xECE9D8, 0xFFFFFF, 0x000000, 0x000000, 0x316AC5, 0xFFFFFF, 0xFFFFFF, 0xF1EFE2,
     0xACA899, 0x716F64, 0xACA899, 0xFFFFE1, 0x000000, 0x7F9DB9, 0, 0, 0},
    {"CExtPaintManagerOffice2003", "Office 2003", "Fusion",
     0xDDECFE, 0xFFFFFF, 0x000000, 0x000000, 0xFFEEC2, 0x000000, 0xFFFFFF, 0xE9F2FF,
     0x7B9CD4, 0x002D96, 0x8D8D8D, 0xFFFFE1, 0x000000, 0x7F9DB9, 0xE3EFFF, 0x9EBEF5, 0},
    {"CExtPaintManagerOffice2003NoThemes", "Office 2003 (no themes)", "Windows",
     0xDBD8D1, 0xFFFFFF, 0x000000, 0x000000, 0xB6BDD2, 0x000000, 0xFFFFFF, 0xE6E4DF,
     0x8F8A7F, 0x4C4A44, 0x8F8A7F, 0xFFFFE1, 0x000000, 0x8F8A7F, 0, 0, 0},
    {"CExtPaintManagerOffice2007_R1", "Office 2007 (R1)", "Fusion",
     0xBFDBFF, 0xFFFFFF, 0x000000, 0x15428B, 0xFFE7A2, 0x000000, 0xFFFFFF, 0xD7E6F9,
     0x8DB2E3, 0x3B5A82, 0x8D8D8D, 0xFFFFFF, 0x4C4C4C, 0x8DB2E3, 0xE3EFFF, 0xAFD2FF, 0},
    {"CExtPaintManagerOffice2007_R2_LunaBlue", "Office 2007 (R2) Luna Blue", "Fusion",
     0xC2D9F7, 0xFFFFFF, 0x000000, 0x15428B, 0xFFDB75, 0x000000, 0xFFFFFF, 0xDBE8F9,
     0x86A7D3, 0x2D4E7A, 0x8D8D8D, 0xFFFFFF, 0x4C4C4C, 0xABC1DE, 0xE4EFFD, 0xB5D1F5, 0},
    {"CExtPaintManagerOffice2007_R2_Silver", "Office 2007 (R2) Silver", "Fusion",
     0xD0D4DD, 0xFFFFFF, 0x000000, 0x4C535C, 0xFFDB75, 0x000000, 0xFFFFFF, 0xE2E4EA,
     0x9199A4, 0x4E545C, 0x8D8D8D, 0xFFFFFF, 0x4C4C4C, 0xA5ACB5, 0xF2F3F5, 0xC6CAD3, 0},
    {"CExtPaintManagerOffice2007_R3_LunaBlue", "Office 2007 (R3) Luna Blue", "Fusion",
     0xC9DDF6, 0xFFFFFF, 0x000000, 0x1E395B, 0xFFD55A, 0x000000, 0xFFFFFF, 0xDFEBFA,
     0x8BAEDB, 0x284A77, 0x8D8D8D, 0xFFFFFF, 0x4C4C4C, 0x9EB9DC, 0xEAF2FC, 0xBBD5F3, 0},
    {"CExtPaintManagerOffice2007_R2_Obsidian", "Office 2007 (R2) Obsidian", "Fusion",
     0xC6C6C6, 0xFFFFFF, 0x000000, 0x000000, 0xFFC85A, 0x000000, 0xF2F2F2, 0xD8D8D8,
     0x7A7A7A, 0x2E2E2E, 0x808080, 0xFFFFFF, 0x4C4C4C, 0x6F6F6F, 0x6E6E6E, 0x3C3C3C, 0xFFFFFF},
    {"CExtPaintManagerOffice2007_R3_Obsidian", "Office 2007 (R3) Obsidian", "Fusion",
     0xBABABE, 0xFAFAFA, 0x101010, 0x101010, 0xF5B84A, 0x000000, 0xEDEDF0, 0xCDCDD1,
     0x6E6E74, 0x26262A, 0x77777C, 0xFFFFFF, 0x4C4C4C, 0x5F5F64, 0x626262, 0x333333, 0xF0F0F0},
    {"CExtPaintManagerOffice2007_Blue", "Office 2007 Blue", "Fusion",
     0xADD1FF, 0xFFFFFF, 0x000000, 0x15428B, 0xFFE08C, 0x000000, 0xFFFFFF, 0xCFE3FF,
     0x6F9BD8, 0x1F4B8C, 0x8D8D8D, 0xFFFFFF, 0x4C4C4C, 0x7DA2CE, 0xDDEBFF, 0x99C2F8, 0},
    {"CExtPaintManagerOffice2007_Black", "Office 2007 Black", "Fusion",
     0xACACAC, 0xF2F2F2, 0x000000, 0x000000, 0xE2A93B, 0x000000, 0xE0E0E0, 0xC2C2C2,
     0x5E5E5E, 0x1C1C1C, 0x6A6A6A, 0xFFFFFF, 0x4C4C4C, 0x4A4A4A, 0x4E4E4E, 0x1E1E1E, 0xDCDCDC},
    {"CExtPaintManagerOffice2007_Silver", "Office 2007 Silver", "Fusion",
     0xDDE0E6, 0xFFFFFF, 0x000000, 0x3E4654, 0xFFD86B, 0x000000, 0xFFFFFF, 0xE9EBEF,
     0x9CA3AE, 0x555C66, 0x8D8D8D, 0xFFFFFF, 0x4C4C4C, 0xB1B6BE, 0xF6F7F9, 0xCDD1D8, 0},
};
// clang-format on

int g_current = -1;
// QPointer turns null if the application deletes the style, for example when a later setStyle
// replaces it. CurrentStyleName then returns an empty string.
QPointer<QStyle> g_style;

// Splits 0xRRGGBB into its channels: 0x123456 gives red 0x12, green 0x34 and blue 0x56, fully
// opaque.
QColor Rgb(unsigned v)
{
    return QColor((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
}

// Exact, case-sensitive match over all 15 entries. Returns -1 for an unknown name, which callers
// treat either as failure or as "use the current look".
int IndexOf(const QString &className)
{
    for (int i = 0; i < 15; ++i)
        if (className == QLatin1String(kThemes[i].className))
            return i;
    return -1;
}

// Several system colour indices share one field, for instance menu, both borders and button face
// all take face. Any index not listed gives black.
QColor Sys(const ThemeDef &t, int index)
{
    switch (index) {
    case COLOR_SCROLLBAR:
        return Rgb(t.light3d);
    case COLOR_BACKGROUND:
        return Rgb(t.btnShadow);
    case COLOR_ACTIVECAPTION:
        return Rgb(t.highlight);
    case COLOR_INACTIVECAPTION:
        return Rgb(t.btnShadow);
    case COLOR_MENU:
        return Rgb(t.face);
    case COLOR_WINDOW:
        return Rgb(t.window);
    case COLOR_WINDOWFRAME:
        return Rgb(t.dkShadow);
    case COLOR_MENUTEXT:
        return Rgb(t.btnText);
    case COLOR_WINDOWTEXT:
        return Rgb(t.windowText);
    case COLOR_CAPTIONTEXT:
        return Rgb(t.highlightText);
    case COLOR_ACTIVEBORDER:
        return Rgb(t.face);
    case COLOR_INACTIVEBORDER:
        return Rgb(t.face);
    case COLOR_APPWORKSPACE:
        return Rgb(t.btnShadow);
    case COLOR_HIGHLIGHT:
        return Rgb(t.highlight);
    case COLOR_HIGHLIGHTTEXT:
        return Rgb(t.highlightText);
    case COLOR_BTNFACE:
        return Rgb(t.face);
    case COLOR_BTNSHADOW:
        return Rgb(t.btnShadow);
    case COLOR_GRAYTEXT:
        return Rgb(t.grayText);
    case COLOR_BTNTEXT:
        return Rgb(t.btnText);
    case COLOR_INACTIVECAPTIONTEXT:
        return Rgb(t.face);
    case COLOR_BTNHIGHLIGHT:
        return Rgb(t.btnHighlight);
    case COLOR_3DDKSHADOW:
        return Rgb(t.dkShadow);
    case COLOR_3DLIGHT:
        return Rgb(t.light3d);
    case COLOR_INFOTEXT:
        return Rgb(t.infoText);
    case COLOR_INFOBK:
        return Rgb(t.infoBk);
    default:
        return QColor(0, 0, 0);
    }
}

// setColor without a group sets the colour for every group. The disabled text roles are therefore
// overridden afterwards with grayText, and doing it earlier would be overwritten.
QPalette PaletteOf(const ThemeDef &t)
{
    QPalette pal;
    const QColor face = Rgb(t.face);
    pal.setColor(QPalette::Window, face);
    pal.setColor(QPalette::WindowText, Rgb(t.btnText));
    pal.setColor(QPalette::Base, Rgb(t.window));
    pal.setColor(QPalette::AlternateBase, Rgb(t.light3d));
    pal.setColor(QPalette::Text, Rgb(t.windowText));
    pal.setColor(QPalette::Button, face);
    pal.setColor(QPalette::ButtonText, Rgb(t.btnText));
    pal.setColor(QPalette::BrightText, QColor(255, 255, 255));
    pal.setColor(QPalette::Light, Rgb(t.btnHighlight));
    pal.setColor(QPalette::Midlight, Rgb(t.light3d));
    pal.setColor(QPalette::Mid, Rgb(t.btnShadow));
    pal.setColor(QPalette::Dark, Rgb(t.btnShadow));
    pal.setColor(QPalette::Shadow, Rgb(t.dkShadow));
    pal.setColor(QPalette::Highlight, Rgb(t.highlight));
    pal.setColor(QPalette::HighlightedText, Rgb(t.highlightText));
    pal.setColor(QPalette::ToolTipBase, Rgb(t.infoBk));
    pal.setColor(QPalette::ToolTipText, Rgb(t.infoText));
    pal.setColor(QPalette::PlaceholderText, Rgb(t.grayText));
    // darker(130) divides the highlight's value by 1.3, so links read a little darker than
    // selections.
    pal.setColor(QPalette::Link, Rgb(t.highlight).darker(130));
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        pal.setColor(QPalette::Disabled, role, Rgb(t.grayText));
    return pal;
}

// Gives "#rrggbb", the form the style sheet text expects.
QString Hex(unsigned v)
{
    return Rgb(v).name();
}

// Returns an empty sheet for looks without bar colours, so installing such a look leaves the
// application with no sheet. The gradients run from barTop at the top to barBottom at the bottom.
QString StyleSheetOf(const ThemeDef &t)
{
    if (!t.barTop)
        return QString();
    // Bars get the look's gradient; the controls on pages keep the plain style.
    const QString grad = QStringLiteral("qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 %1, stop:1 %2)")
                             .arg(Hex(t.barTop), Hex(t.barBottom));
    // A bar caption is drawn in the window text colour, which a style sheet cannot change for
    // the caption alone; under the dark bars of a look the captions take a light title.
    const QString title =
        t.barText ? QStringLiteral("qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 %1, stop:1 %2)")
                        .arg(Hex(t.light3d), Hex(t.face))
                  : grad;
    // The multi-argument arg fills %1 to %6 in a single pass, so text from one colour is never
    // substituted again.
    return QStringLiteral("QToolBar { background: %1; border: 1px solid %2; spacing: 1px; }\n"
                          "QToolBar QToolButton { color: %3; }\n"
                          "QMenuBar { background: %1; color: %3; }\n"
                          "QMenuBar::item:selected { background: %4; color: %5; }\n"
                          "QDockWidget::title { background: %6; padding-left: 4px; }\n")
        .arg(grad, Hex(t.btnShadow), Hex(t.barText ? t.barText : t.btnText), Hex(t.highlight),
             Hex(t.highlightText), title);
}

// Falls back to the first look while nothing has been installed (g_current is -1), so the colour
// queries answer even before InstallTheme.
const ThemeDef &Current()
{
    return kThemes[g_current < 0 ? 0 : g_current];
}

} // namespace

// Names come in table order, which is also the order of the switcher's and menu's actions.
QStringList ThemeClassNames()
{
    QStringList names;
    for (const auto &t : kThemes)
        names << QLatin1String(t.className);
    return names;
}

QString ThemeDisplayName(const QString &className)
{
    const int i = IndexOf(className);
    return i < 0 ? QString() : QString::fromLatin1(kThemes[i].displayName);
}

// Returns false and changes nothing for an unknown name, or when the running application object is
// not a QApplication.
bool InstallTheme(const QString &className)
{
    const int i = IndexOf(className);
    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    if (i < 0 || !app)
        return false;
    const ThemeDef &t = kThemes[i];
    // The old sheet goes first: under it a widget already polished (the menu bar, while the
    // frame is still being built) would keep the sheet's colours through the style change.
    app->setStyleSheet(QString());
    // If the factory cannot create the named style, the current style stays and g_style is
    // untouched. The palette and sheet are still applied. QApplication takes ownership of a new
    // style.
    if (QStyle *style = QStyleFactory::create(QLatin1String(t.style))) {
        QApplication::setStyle(style);
        g_style = style;
    }
    // The palette is set before the new sheet, so the sheet is resolved against the new colours.
    QApplication::setPalette(PaletteOf(t));
    app->setStyleSheet(StyleSheetOf(t));
    // Widgets whose palette was resolved under the old sheet do not all hear of the new
    // palette (the status bar never did): each resolves its own again, explicit colours kept.
    for (QWidget *w : QApplication::allWidgets()) {
        QEvent e(QEvent::ApplicationPaletteChange);
        QApplication::sendEvent(w, &e);
    }
    // The index is recorded before the signal, so listeners asking CurrentThemeName already get
    // the new look.
    g_current = i;
    emit ThemeNotifier::instance()->themeChanged(className);
    return true;
}

QString CurrentThemeName()
{
    // Empty before the first successful install, even though SysColor already answers with the
    // first look.
    return g_current < 0 ? QString() : QString::fromLatin1(kThemes[g_current].className);
}

QString CurrentStyleName()
{
    return g_style ? g_style->name() : QString();
}

QColor SysColor(int index)
{
    return Sys(Current(), index);
}

QColor ControlFrameColor()
{
    return Rgb(Current().frame);
}

// Describes a look without installing it. An unknown name yields the current look.
ThemeLook ThemeLookOf(const QString &className)
{
    const int i = IndexOf(className);
    const ThemeDef &t = i < 0 ? Current() : kThemes[i];
    return ThemeLook{QString::fromLatin1(t.style), StyleSheetOf(t)};
}

QColor ThemeSysColor(const QString &className, int index)
{
    const int i = IndexOf(className);
    return Sys(i < 0 ? Current() : kThemes[i], index);
}

// Created on first use and never deleted, so connections to it stay valid for the whole run.
ThemeNotifier *ThemeNotifier::instance()
{
    static ThemeNotifier *notifier = new ThemeNotifier;
    return notifier;
}

// Draws a 16x16 swatch: the top half in barTop and the bottom half in barBottom (face where a bar
// colour is zero). A highlight block spans the middle, framed in dkShadow at the outer pixels.
QIcon ThemeIcon(const QString &className)
{
    const int i = IndexOf(className);
    const ThemeDef &t = i < 0 ? Current() : kThemes[i];
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.fillRect(1, 1, 14, 7, t.barTop ? Rgb(t.barTop) : Rgb(t.face));
    p.fillRect(1, 8, 14, 7, t.barBottom ? Rgb(t.barBottom) : Rgb(t.face));
    p.fillRect(4, 5, 8, 5, Rgb(t.highlight));
    p.setPen(Rgb(t.dkShadow));
    p.drawRect(0, 0, 15, 15);
    return QIcon(pm);
}

ThemeSwitcherBar::ThemeSwitcherBar(QWidget *parent) : QToolBar(parent)
{
    Build();
}

ThemeSwitcherBar::ThemeSwitcherBar(const QString &title, QWidget *parent) : QToolBar(title, parent)
{
    Build();
}

// The themeChanged connection keeps the checks right when a look is installed elsewhere, such as
// from the menu. Before any install no action is checked.
void ThemeSwitcherBar::Build()
{
    m_group = new QActionGroup(this);
    m_group->setExclusive(true);
    for (const QString &name : ThemeClassNames()) {
        QAction *a = addAction(ThemeIcon(name), ThemeDisplayName(name));
        a->setCheckable(true);
        a->setData(name);
        a->setToolTip(ThemeDisplayName(name));
        a->setStatusTip(ThemeDisplayName(name));
        m_group->addAction(a);
        // name is captured by value, so each action installs its own look after the loop has
        // ended.
        connect(a, &QAction::triggered, this, [name] { InstallTheme(name); });
    }
    connect(ThemeNotifier::instance(), &ThemeNotifier::themeChanged, this, &ThemeSwitcherBar::SyncChecks);
    SyncChecks(CurrentThemeName());
}

// Null when no action carries that class name.
QAction *ThemeSwitcherBar::ThemeAction(const QString &className) const
{
    for (QAction *a : m_group->actions())
        if (a->data().toString() == className)
            return a;
    return nullptr;
}

// An unknown name leaves every action unchecked.
void ThemeSwitcherBar::SyncChecks(const QString &className)
{
    for (QAction *a : m_group->actions())
        a->setChecked(a->data().toString() == className);
}

// Can be called again on the same menu. clear drops the previous actions, and the old group, found
// by its object name, is deleted, which also drops its themeChanged connection. Without that, the
// groups and connections would pile up. A null menu does nothing.
void FillThemeMenu(QMenu *menu)
{
    if (!menu)
        return;
    menu->clear();
    for (QActionGroup *old :
         menu->findChildren<QActionGroup *>(QStringLiteral("kitThemeGroup"), Qt::FindDirectChildrenOnly))
        delete old;
    auto *group = new QActionGroup(menu);
    group->setObjectName(QStringLiteral("kitThemeGroup"));
    group->setExclusive(true);
    for (const QString &name : ThemeClassNames()) {
        QAction *a = menu->addAction(ThemeIcon(name), ThemeDisplayName(name));
        a->setCheckable(true);
        a->setData(name);
        // Checked against the current look at build time. Later changes arrive through the
        // connection below.
        a->setChecked(name == CurrentThemeName());
        group->addAction(a);
        QObject::connect(a, &QAction::triggered, menu, [name] { InstallTheme(name); });
    }
    // The group is the connection's context, so the connection ends when the group is deleted,
    // whether by a later call or with the menu.
    QObject::connect(ThemeNotifier::instance(), &ThemeNotifier::themeChanged, group,
                     [group](const QString &current) {
                         for (QAction *a : group->actions())
                             a->setChecked(a->data().toString() == current);
                     });
}

} // namespace kit
