// The command table, its actions, menus, toolbars, accelerators, enabled states and routing.
#include "test_shell_fixture.h"

#include "core/pictures/DibTypes.h"
#include "kit/Exceptions.h"
#include "platform/ImageConvert.h"

#include <QClipboard>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QStatusTipEvent>
#include <QTest>
#include <QToolBar>
#include <functional>
#include <new>
#include <stdexcept>

namespace {

// One row per checked command: its id and the three texts the command table must give it. Only
// menuText is compared raw against the command info; the other two are compared with the action's
// status tip and tool tip.
struct TextCase
{
    int id;
    const char *menuText;
    // For ID_VIEW_LIST_BAR and ID_CONVERT_BW the expected status tip is empty even though a
    // tooltip exists.
    const char *prompt;
    const char *tooltip;
};

// Menu text, status prompt and tooltip of the frame's own commands and a sample of the others.
const TextCase kTexts[] = {
    {ID_VIEW_MENUBAR, "&Menubar", "Show / hide the Menubar", "Show / hide the Menubar"},
    {ID_VIEW_EDITOR_BAR, "&Editor bar", "Show / hide the Editor Resizable Bar",
     "Show / hide the Editor Resizable Bar"},
    {ID_VIEW_DIALOG_VIEW_BAR, "&Dialog view bar", "Show / hide the Dialog View Resizable Bar",
     "Show / hide the Dialog View Resizable Bar"},
    {ID_VIEW_SIZE_BAR, "S&ize Bar", "Show or hide the Size Toolbar", "Toggle Size ToolBar"},
    {ID_VIEW_TOOLS_BAR, "T&ools Bar", "Show or hide the Toolbar", "Toggle ToolBar"},
    {ID_VIEW_THEME_SWITCHER, "UI Theme S&witcher Toolbar", "Show or hide the UI Theme Switcher toolbar",
     "Toggle UI Theme Switcher ToolBar"},
    {ID_TWAIN_ACQUIRE, "(TWAIN) Acquire...", "(TWAIN) Acquire...", "(TWAIN) Acquire..."},
    {ID_TWAIN_SELECT_SOURCE, "(TWAIN) Select Souce...", "(TWAIN) Select Souce...", "(TWAIN) Select Souce..."},
    {ID_VIEW_LIST_BAR, "&List Bar", "", "List Bar"},
    {ID_ZOOM_25, "25%", "Reduce the image dimensions by 25%", "25%"},
    {ID_ZOOM_FILL, "Fill", "Stretch the image to fill the window", "fill"},
    {ID_ZOOM_UP, "Zoom +    (Ctrl MouseWheel)", "Zoom Size Up (Ctrl + MouseWheel)",
     "zoom up (Ctrl + MouseWheel)"},
    {ID_GRID, "Grid", "Show/Hide Grid", "Grid"},
    {ID_SAVE_POINTS_DATA, "Save Points Data...", "Save Points Data", "Save Points Data"},
    {ID_EXPORT_GRAPH_DATA, "&Export Graph Data (CSV)", "Export Graph Data (CSV)", "Export Graph Data (CSV)"},
    {ID_CONVERT_BW, "Convert to B&&W", "", "Convert to B&W"},
    {ID_FILE_NEW, "&New\tCtrl+N", "Create a new document", "New"},
    {ID_APP_ABOUT, "&About Kurvex...", "Display program information, version number and copyright", "About"},
};

} // namespace

TEST_F(ShellTest, EveryMenuCommandHasOneActionWithItsTexts)
{
    // ASSERT_* inside the loops returns from the whole test body, so one missing command ends the
    // test. SCOPED_TRACE tags each failure with the id of the row being checked.
    ASSERT_TRUE(Start());
    for (const TextCase &c : kTexts) {
        SCOPED_TRACE(c.id);
        const kit::CommandInfo *info = Commands()->Info(c.id);
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->menuText, QString::fromUtf8(c.menuText));
        QAction *a = Commands()->Action(c.id);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->statusTip(), QString::fromUtf8(c.prompt));
        EXPECT_EQ(a->toolTip(), QString::fromUtf8(c.tooltip));
    }
    // the menu, the toolbars and the accelerators share one action per command
    const auto menuCommands = res::MenuCommands(res::MainMenu());
    int placeholders = 0;
    for (const auto &[id, text] : menuCommands) {
        // ID_UI_THEME_LIST has no action of its own; the menu builder swaps it for the theme
        // pop-up. It is skipped here and counted, so it must appear exactly once.
        if (id == ID_UI_THEME_LIST) {
            ++placeholders;
            continue;
        }
        EXPECT_NE(Commands()->Action(id), nullptr) << id;
    }
    EXPECT_EQ(placeholders, 1);
    QAction *newAction = Commands()->Action(ID_FILE_NEW);
    // The toolbar holds the very same QAction pointer, not a copy with equal texts.
    EXPECT_TRUE(Frame()->m_wndToolBar->actions().contains(newAction));
    // The "\tCtrl+N" part of the table text is cut from the action text and turned into a real
    // shortcut, checked on the next line.
    EXPECT_EQ(newAction->text(), "&New");
    EXPECT_EQ(newAction->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_N));
}

TEST_F(ShellTest, MenuBarShowsMenu128)
{
    ASSERT_TRUE(Start());
    QMenuBar *bar = Frame()->m_wndMenuBar;
    QStringList tops;
    for (QAction *a : bar->actions())
        tops << a->text();
    // The order fixes the indexes used below: 0 is File, 1 is Edit, 3 is Tools, 4 is View.
    EXPECT_EQ(tops, QStringList({"&File", "&Edit", "Image Size", "Tools", "&View", "&Help"}));

    // the File menu item by item: ids, 0 for a separator
    QMenu *file = bar->actions().at(0)->menu();
    std::vector<int> ids;
    for (QAction *a : file->actions())
        ids.push_back(a->isSeparator() ? 0 : a->data().toInt());
    const std::vector<int> expected = {ID_FILE_NEW,
                                       ID_FILE_OPEN,
                                       ID_FILE_SAVE,
                                       ID_FILE_SAVE_AS,
                                       0,
                                       ID_TWAIN_ACQUIRE,
                                       ID_TWAIN_SELECT_SOURCE,
                                       0,
                                       ID_FILE_PRINT,
                                       ID_FILE_PRINT_PREVIEW,
                                       ID_FILE_PRINT_SETUP,
                                       0,
                                       ID_FILE_MRU_FILE1,
                                       0,
                                       ID_APP_EXIT};
    EXPECT_EQ(ids, expected);

    // the "&UI theme" pop-up holds the kit's theme list instead of the placeholder
    QMenu *view = bar->actions().at(4)->menu();
    QMenu *themes = nullptr;
    // Found by title, since the View menu holds other items whose position could change.
    for (QAction *a : view->actions())
        if (a->menu() && a->text() == "&UI theme")
            themes = a->menu();
    ASSERT_NE(themes, nullptr);
    // One entry per theme class the kit reports, so adding a theme grows this pop-up without
    // editing the menu resource.
    EXPECT_EQ(themes->actions().size(), kit::ThemeClassNames().size());

    // Tools has the "Transform Type" pop-up with its two items
    QMenu *tools = bar->actions().at(3)->menu();
    QMenu *transform = nullptr;
    // Keeps the last pop-up found, so this relies on Tools having only one sub-menu.
    for (QAction *a : tools->actions())
        if (a->menu())
            transform = a->menu();
    ASSERT_NE(transform, nullptr);
    EXPECT_EQ(transform->title(), "Transform Type");
    ASSERT_EQ(transform->actions().size(), 2);
    EXPECT_EQ(transform->actions()[0]->data().toInt(), ID_TRANSFORM_TYPE_AFFINE);
    EXPECT_EQ(transform->actions()[1]->data().toInt(), ID_TRANSFORM_TYPE_4POINT);
}

TEST_F(ShellTest, ToolbarsCarryTheirButtonsInOrder)
{
    ASSERT_TRUE(Start());
    // A toolbar, its expected button ids in order (0 for a separator) and its window title.
    struct BarCase
    {
        QToolBar *bar;
        std::vector<int> ids;
        const char *title;
    };
    const BarCase cases[] = {
        {Frame()->m_wndToolBar,
         {ID_FILE_NEW, ID_FILE_OPEN, ID_FILE_SAVE, 0, ID_EDIT_CUT, ID_EDIT_COPY, ID_EDIT_PASTE, 0,
          ID_FILE_PRINT, ID_APP_ABOUT},
         "Main Toolbar"},
        {Frame()->m_wndSizeBar,
         {ID_ZOOM_25, ID_ZOOM_50, ID_ZOOM_100, ID_ZOOM_200, ID_ZOOM_400, ID_ZOOM_800, ID_ZOOM_1600,
          ID_ZOOM_3200, 0, ID_ZOOM_FILL, 0, ID_ZOOM_UP, ID_ZOOM_DOWN, 0, ID_GRID},
         "Size Bar"},
        {Frame()->m_wndToolsBar,
         {ID_SHOW_SOURCE_IMAGE, ID_SHOW_PROCESSING_IMAGE, ID_SHOW_GRAPH, 0, ID_TRANSFORM, ID_CONVERT_BW, 0,
          ID_ARRANGE_POINT, ID_DELETE_POINT, ID_SAVE_POINTS_DATA, ID_OPEN_POINTS_DATA, 0,
          ID_EXPORT_GRAPH_DATA, ID_SAVE_GRAPH_IMAGE, 0, ID_PIXEL_INFO},
         "Tools Bar"},
    };
    for (const BarCase &c : cases) {
        SCOPED_TRACE(c.title);
        std::vector<int> ids;
        for (QAction *a : c.bar->actions())
            ids.push_back(a->isSeparator() ? 0 : a->data().toInt());
        EXPECT_EQ(ids, c.ids);
        EXPECT_EQ(c.bar->windowTitle(), c.title);
        // 16 by 15 is also the size every toolbar picture must have in the next test.
        EXPECT_EQ(c.bar->iconSize(), QSize(16, 15));
    }
    // Bars with no button list are checked only by title. Each title is the menu text of its
    // toggle with the '&' removed, as MenuTextToCaption does.
    EXPECT_EQ(Frame()->m_wndEditorBar->windowTitle(), "Editor bar");
    EXPECT_EQ(Frame()->m_wndListBar->windowTitle(), "List Bar");
    EXPECT_EQ(Frame()->m_wndThemeSwitcher->windowTitle(), "UI Theme Switcher Toolbar");
}

TEST_F(ShellTest, ToolbarIconsAreDistinctTransparentPictures)
{
    // Needs no Start(): the pictures come straight from the resource functions. seen collects
    // every icon so far, across all three bars.
    std::vector<QImage> seen;
    for (int bar : {IDR_MAINFRAME, IDR_SIZEBAR, IDR_TOOLSBAR})
        for (int id : res::ToolbarButtons(bar)) {
            // A 0 in a button list is a separator and has no picture.
            if (id == 0)
                continue;
            SCOPED_TRACE(id);
            const QImage img = res::ToolbarImage(id);
            ASSERT_FALSE(img.isNull());
            EXPECT_EQ(img.size(), QSize(16, 15));
            int opaque = 0;
            bool grey = false;
            for (int y = 0; y < img.height(); ++y)
                for (int x = 0; x < img.width(); ++x) {
                    const QColor c = img.pixelColor(x, y);
                    if (c.alpha() == 255)
                        ++opaque;
                    // Any visible pixel of the exact 192,192,192 grey fails the test. That grey
                    // must have been turned fully transparent when the picture was built.
                    if (c.alpha() != 0 && c.rgb() == qRgb(192, 192, 192))
                        grey = true;
                }
            EXPECT_FALSE(grey) << "the toolbar grey is transparent";
            // Of the 240 pixels, more than 15 and fewer than all 240 must be opaque. This rejects
            // a blank icon as well as a solid block with no transparent background.
            EXPECT_GT(opaque, 15);
            EXPECT_LT(opaque, 16 * 15);
            // Each icon is compared with every earlier one, so two commands drawn with the same
            // picture fail here.
            for (const QImage &other : seen)
                EXPECT_NE(img, other);
            seen.push_back(img);
        }
    // A command with no button picture yields a null image rather than a placeholder.
    EXPECT_TRUE(res::ToolbarImage(ID_VIEW_LIST_BAR).isNull());
}

TEST_F(ShellTest, AcceleratorTable)
{
    ASSERT_TRUE(Start());
    struct Keys
    {
        int id;
        QList<QKeySequence> keys;
    };
    // shortcuts() is compared as an ordered list, so the first key listed is the primary one shown
    // in the menu. ID_APP_ABOUT expects an empty list, meaning no accelerator at all.
    const Keys cases[] = {
        {ID_FILE_NEW, {QKeySequence(Qt::CTRL | Qt::Key_N)}},
        {ID_FILE_OPEN, {QKeySequence(Qt::CTRL | Qt::Key_O)}},
        {ID_FILE_SAVE, {QKeySequence(Qt::CTRL | Qt::Key_S)}},
        {ID_FILE_PRINT, {QKeySequence(Qt::CTRL | Qt::Key_P)}},
        {ID_EDIT_UNDO, {QKeySequence(Qt::CTRL | Qt::Key_Z), QKeySequence(Qt::ALT | Qt::Key_Backspace)}},
        {ID_EDIT_CUT, {QKeySequence(Qt::CTRL | Qt::Key_X), QKeySequence(Qt::SHIFT | Qt::Key_Delete)}},
        {ID_EDIT_COPY, {QKeySequence(Qt::CTRL | Qt::Key_C), QKeySequence(Qt::CTRL | Qt::Key_Insert)}},
        {ID_EDIT_PASTE, {QKeySequence(Qt::CTRL | Qt::Key_V), QKeySequence(Qt::SHIFT | Qt::Key_Insert)}},
        {ID_NEXT_PANE, {QKeySequence(Qt::Key_F6)}},
        {ID_PREV_PANE, {QKeySequence(Qt::SHIFT | Qt::Key_F6)}},
        {ID_APP_ABOUT, {}},
    };
    for (const Keys &c : cases) {
        SCOPED_TRACE(c.id);
        ASSERT_NE(Commands()->Action(c.id), nullptr);
        EXPECT_EQ(Commands()->Action(c.id)->shortcuts(), c.keys);
    }
}

TEST_F(ShellTest, EnabledStatesOfTheShellsCommands)
{
    ASSERT_TRUE(Start());
    // Enabled and checked states are only set by an update pass, so one runs before anything is
    // read.
    Commands()->RunUpdatePass();
    struct State
    {
        int id;
        bool enabled;
        int check; // -1 no check mark shown, 0 unchecked, 1 checked
    };
    // The edit and pane commands, ID_VIEW_MENUBAR, ID_VIEW_DIALOG_VIEW_BAR and ID_TWAIN_ACQUIRE
    // are expected disabled. The bar toggles are checkable, with the mark following whether the
    // bar is shown; the theme switcher starts unchecked.
    const State cases[] = {
        {ID_VIEW_MENUBAR, false, -1},   {ID_VIEW_DIALOG_VIEW_BAR, false, -1},
        {ID_TWAIN_ACQUIRE, false, -1},  {ID_TWAIN_SELECT_SOURCE, true, -1},
        {ID_FILE_MRU_FILE1, false, -1}, {ID_EDIT_UNDO, false, -1},
        {ID_EDIT_CUT, false, -1},       {ID_EDIT_COPY, false, -1},
        {ID_EDIT_PASTE, false, -1},     {ID_NEXT_PANE, false, -1},
        {ID_PREV_PANE, false, -1},      {ID_APP_ABOUT, true, -1},
        {ID_APP_EXIT, true, -1},        {ID_FILE_PRINT_SETUP, true, -1},
        {ID_FILE_OPEN, true, -1},       {ID_VIEW_TOOLBAR, true, 1},
        {ID_VIEW_STATUS_BAR, true, 1},  {ID_VIEW_SIZE_BAR, true, 1},
        {ID_VIEW_TOOLS_BAR, true, 1},   {ID_VIEW_EDITOR_BAR, true, 1},
        {ID_VIEW_LIST_BAR, true, 1},    {ID_VIEW_THEME_SWITCHER, true, 0},
    };
    for (const State &s : cases) {
        SCOPED_TRACE(s.id);
        QAction *a = Commands()->Action(s.id);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->isEnabled(), s.enabled);
        // The manager's own answer must agree with the action after the pass, because command
        // execution and the widgets both rely on it.
        EXPECT_EQ(Commands()->IsCommandEnabled(s.id), s.enabled);
        // Rows with -1 skip the checkable test, so those actions may or may not be checkable.
        if (s.check >= 0) {
            EXPECT_TRUE(a->isCheckable());
            EXPECT_EQ(a->isChecked(), s.check == 1);
        }
    }
}

TEST_F(ShellTest, BarTogglesShowAndHideTheirBars)
{
    ASSERT_TRUE(Start());
    struct Toggle
    {
        int id;
        QWidget *bar;
    };
    const Toggle cases[] = {
        {ID_VIEW_TOOLBAR, Frame()->m_wndToolBar},
        {ID_VIEW_STATUS_BAR, Frame()->m_wndStatusBar},
        {ID_VIEW_SIZE_BAR, Frame()->m_wndSizeBar},
        {ID_VIEW_TOOLS_BAR, Frame()->m_wndToolsBar},
        {ID_VIEW_EDITOR_BAR, Frame()->m_wndEditorBar},
        {ID_VIEW_LIST_BAR, Frame()->m_wndListBar},
        {ID_VIEW_THEME_SWITCHER, Frame()->m_wndThemeSwitcher},
    };
    for (const Toggle &t : cases) {
        SCOPED_TRACE(t.id);
        // Each toggle is triggered twice, so every bar ends as it started and the next row begins
        // from the start-up layout.
        const bool before = t.bar->isVisible();
        QAction *a = Commands()->Action(t.id);
        a->trigger();
        // The pass between trigger and check makes the check mark come from the update handlers,
        // which must then agree with the bar's real visibility.
        Commands()->RunUpdatePass();
        EXPECT_EQ(t.bar->isVisible(), !before);
        EXPECT_EQ(a->isChecked(), !before);
        a->trigger();
        Commands()->RunUpdatePass();
        EXPECT_EQ(t.bar->isVisible(), before);
        EXPECT_EQ(a->isChecked(), before);
    }
    // the menu bar cannot be hidden from the menu
    Commands()->Action(ID_VIEW_MENUBAR)->trigger();
    EXPECT_TRUE(Frame()->m_wndMenuBar->isVisible());
    EXPECT_FALSE(Commands()->ExecuteCommand(ID_VIEW_MENUBAR));
}

// Which target runs a command when several have a handler: view, document, frame, application.
TEST_F(ShellTest, RoutingAsksViewThenDocumentThenFrameThenApplication)
{
    ASSERT_TRUE(Start());
    // The array order is the routing order, and the index is what each handler records.
    kit::CmdTarget *targets[4] = {Frame()->GetActiveView(), m_app->GetDocument(), Frame(), m_app.get()};
    // bit i set: target i has a handler for the command; expected: the target that runs it
    struct Case
    {
        // Bit i set means targets[i] maps the command; expected is the lowest set bit, or -1 when
        // none is set. For example, 0b1010 sets document (1) and application (3); the document is
        // asked first, so 1 runs. 0b0101 gives the view (0).
        int mask;
        int expected;
    };
    const Case cases[] = {{0b1111, 0}, {0b1110, 1}, {0b1100, 2}, {0b1000, 3},
                          {0b0101, 0}, {0b1010, 1}, {0b0100, 2}, {0b0000, -1}};
    // commands no part of the program handles, one per case
    const int ids[] = {ID_EDIT_UNDO,
                       ID_EDIT_CUT,
                       ID_EDIT_COPY,
                       ID_EDIT_PASTE,
                       ID_NEXT_PANE,
                       ID_PREV_PANE,
                       ID_VIEW_DIALOG_VIEW_BAR,
                       ID_FILE_MRU_FILE1};
    int ran = -1;
    for (size_t k = 0; k < std::size(cases); ++k)
        for (int t = 0; t < 4; ++t)
            if (cases[k].mask & (1 << t))
                targets[t]->MapCommand(ids[k], [&ran, t] { ran = t; });
    for (size_t k = 0; k < std::size(cases); ++k) {
        SCOPED_TRACE(k);
        ran = -1;
        // ExecuteCommand returns true only when some target ran the command; with mask 0 nothing
        // runs and ran stays -1.
        const bool handled = Commands()->ExecuteCommand(ids[k]);
        EXPECT_EQ(ran, cases[k].expected);
        EXPECT_EQ(handled, cases[k].expected >= 0);
        Commands()->RunUpdatePass();
        // A mapped command with no update handler comes out enabled after a pass; an unmapped one
        // comes out disabled.
        EXPECT_EQ(Commands()->Action(ids[k])->isEnabled(), cases[k].expected >= 0);
    }
}

TEST_F(ShellTest, AnUpdateThatDisablesBlocksMenuAndAcceleratorButNotPageButtons)
{
    ASSERT_TRUE(Start());
    // Makes the frame the active window so its window shortcuts respond to the key clicks below.
    QApplication::setActiveWindow(Frame());
    CKurvexView *view = Frame()->GetActiveView();
    bool enabled = true;
    int cuts = 0, execs = 0, updates = 0;
    view->MapCommand(ID_EDIT_CUT, [&] { ++cuts; });
    // The update handler reads enabled by reference, so changing the flag changes the next answer
    // without remapping anything.
    view->MapUpdate(ID_EDIT_CUT, [&](kit::CmdUI &ui) { ui.Enable(enabled); });
    // "Exec" and "Update" reach the view's own handlers: without a picture Exec does nothing,
    // and Update shows by the page's calibration copy of the picture size.
    QSignalSpy routed(Commands(), &kit::CommandManager::commandRouted);
    // Both page-button updates answer "disabled". If routing consulted them, the sends below would
    // be blocked, so one routed call of each proves the pages skip the check.
    view->MapUpdate(IDC_EXEC, [](kit::CmdUI &ui) { ui.Enable(false); });
    view->MapUpdate(IDC_UPDATE, [](kit::CmdUI &ui) { ui.Enable(false); });

    Commands()->RunUpdatePass();
    QAction *cut = Commands()->Action(ID_EDIT_CUT);
    EXPECT_TRUE(cut->isEnabled());
    cut->trigger();
    EXPECT_EQ(cuts, 1);

    // the action still looks enabled (no update pass yet), but the command must not run
    enabled = false;
    cut->trigger();
    EXPECT_EQ(cuts, 1);
    EXPECT_FALSE(Commands()->ExecuteCommand(ID_EDIT_CUT));
    EXPECT_EQ(cuts, 1);

    // the accelerator on the frame: runs when enabled, not when disabled
    Frame()->setFocus();
    enabled = true;
    Commands()->RunUpdatePass();
    // The Ctrl+X accelerator follows the state set by the last update pass: it runs at one cut and
    // does nothing after a pass that disabled it.
    QTest::keyClick(Frame(), Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(cuts, 2);
    enabled = false;
    Commands()->RunUpdatePass();
    QTest::keyClick(Frame(), Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(cuts, 2);

    // the pages' buttons are routed without the update check
    Frame()->m_wndBasisPage->SendCommand(IDC_EXEC);
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(Qt::white);
    // The same 64 by 48 white picture is used for both pictures, so the update below has a known
    // width to report.
    view->TakePictures(FromQImage(picture, 24), FromQImage(picture, 24));
    Frame()->m_wndPointsPage->SendCommand(IDC_UPDATE);
    // Counts over every routed signal, so exactly one of each also rules out a duplicate dispatch.
    for (const QList<QVariant> &args : routed) {
        execs += args.at(0).toInt() == IDC_EXEC ? 1 : 0;
        updates += args.at(0).toInt() == IDC_UPDATE ? 1 : 0;
    }
    EXPECT_EQ(execs, 1);
    EXPECT_EQ(updates, 1);
    // The page's calibration copy now holds the picture's width of 64, showing Update really
    // reached the view's handler.
    EXPECT_EQ(Frame()->m_wndPointsPage->CalibrationCopy().imageWidth, 64);
}

TEST_F(ShellTest, UpdatesRunWhenAMenuOpensAndWhenIdleAfterACommand)
{
    ASSERT_TRUE(Start());
    bool enabled = false;
    Frame()->GetActiveView()->MapCommand(ID_EDIT_PASTE, [] {});
    Frame()->GetActiveView()->MapUpdate(ID_EDIT_PASTE, [&](kit::CmdUI &ui) { ui.Enable(enabled); });
    Commands()->RunUpdatePass();
    QAction *paste = Commands()->Action(ID_EDIT_PASTE);
    EXPECT_FALSE(paste->isEnabled());

    enabled = true;
    QMenu *edit = Frame()->m_wndMenuBar->actions().at(1)->menu();
    // The pass counter tells whether opening the menu triggered a pass, separately from whether
    // paste changed state.
    const int before = Commands()->UpdatePassCount();
    // Emitting aboutToShow directly acts as if the Edit menu (index 1) were opened, without
    // showing a popup.
    emit edit->aboutToShow();
    EXPECT_GT(Commands()->UpdatePassCount(), before);
    EXPECT_TRUE(paste->isEnabled());

    // a command asks for an update; the idle loop then runs it
    enabled = false;
    // A command leaves an update pending instead of running a pass at once; qWaitFor turns the
    // event loop until the idle pass clears it or the wait times out.
    Commands()->ExecuteCommand(ID_VIEW_STATUS_BAR);
    EXPECT_TRUE(Commands()->UpdatePending());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !Commands()->UpdatePending(); }));
    EXPECT_FALSE(paste->isEnabled());
    // The second toggle brings the status bar back as it was.
    Commands()->ExecuteCommand(ID_VIEW_STATUS_BAR);
}

// The edit commands have no handler, so their keys leave the text pages their own editing
// keys: a report can be copied out and a page edited, and every edit can be undone, so a
// report cut or pasted over by mistake comes back.
TEST_F(ShellTest, EditKeysInATextPageWorkOnThePageAndCanBeUndone)
{
    ASSERT_TRUE(Start());
    QApplication::setActiveWindow(Frame());
    const QString report = "A0 = 1.500000E+000\r\n";
    struct Key
    {
        const char *name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    };
    const Key undoKeys[] = {{"Ctrl+Z", Qt::Key_Z, Qt::ControlModifier},
                            {"Alt+Backspace", Qt::Key_Backspace, Qt::AltModifier}};
    for (CExtNCSB_CExtEdit *edit : {Frame()->m_wndModelEdit, Frame()->m_wndInfoEdit}) {
        for (const Key &undo : undoKeys) {
            SCOPED_TRACE(undo.name);
            edit->SetWindowText(report);
            // Text set by the program leaves no undo step, so each undo below returns to the
            // report and never to an earlier text.
            EXPECT_FALSE(edit->document()->isUndoAvailable()); // a text set by the program
            edit->setFocus();

            // copy out: the report reaches the clipboard unchanged
            edit->selectAll();
            // Cleared first, so a text left from an earlier round cannot satisfy the check.
            QApplication::clipboard()->clear();
            QTest::keyClick(edit, Qt::Key_C, Qt::ControlModifier);
            EXPECT_EQ(QApplication::clipboard()->text(), "A0 = 1.500000E+000\n");
            EXPECT_EQ(edit->GetWindowText(), report);

            // cut away, then back
            QTest::keyClick(edit, Qt::Key_X, Qt::ControlModifier);
            EXPECT_EQ(edit->GetWindowText(), "");
            QTest::keyClick(edit, undo.key, undo.modifiers);
            EXPECT_EQ(edit->GetWindowText(), report);

            // Shift+Del cuts too, and comes back
            edit->selectAll();
            QTest::keyClick(edit, Qt::Key_Delete, Qt::ShiftModifier);
            EXPECT_EQ(edit->GetWindowText(), "");
            QTest::keyClick(edit, undo.key, undo.modifiers);
            EXPECT_EQ(edit->GetWindowText(), report);

            // pasted over the whole report, then back
            QApplication::clipboard()->setText("pasted");
            edit->selectAll();
            QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
            EXPECT_EQ(edit->GetWindowText(), "pasted");
            QTest::keyClick(edit, undo.key, undo.modifiers);
            EXPECT_EQ(edit->GetWindowText(), report);

            // typing goes into the page
            QTest::keyClick(edit, Qt::Key_End, Qt::ControlModifier);
            QTest::keyClicks(edit, "ok");
            EXPECT_EQ(edit->GetWindowText(), report + "ok");
            QTest::keyClick(edit, undo.key, undo.modifiers);
            EXPECT_EQ(edit->GetWindowText(), report);
        }
    }
    // Page keys never went through the command table: Copy and Undo remain disabled, and no
    // message box was shown.
    EXPECT_FALSE(Commands()->Action(ID_EDIT_COPY)->isEnabled());
    EXPECT_FALSE(Commands()->Action(ID_EDIT_UNDO)->isEnabled());
    EXPECT_TRUE(m_boxes->calls.empty());
}

// An exception that leaves a command handler ends that command, never the program: the
// dispatcher shows its message through the message-box funnel, and the next command runs.
TEST_F(ShellTest, ACommandThatThrowsShowsItsMessageAndTheProgramGoesOn)
{
    ASSERT_TRUE(Start());
    struct Case
    {
        const char *name;
        std::function<void()> raise;
        // With nullptr no box is expected and icon is ignored. Otherwise the box type is masked
        // with MB_ICONMASK, so only the icon bits are compared.
        const char *shown; // nullptr: no box
        unsigned icon;
    };
    // Message and icon depend on the exception type. A file exception uses its own text, else a
    // text built from cause and path, e.g. "The file /tmp/none.dat cannot be found."
    // CUserException shows nothing; bad_alloc and CNotSupportedException use the stop icon.
    const Case cases[] = {
        {"file exception with its own message",
         [] { throw CFileException(CFileException::diskFull, "/tmp/out.csv", "Disk full writing out.csv"); },
         "Disk full writing out.csv", kit::MB_ICONEXCLAMATION},
        {"file exception from its cause",
         [] { throw CFileException(CFileException::fileNotFound, "/tmp/none.dat"); },
         "The file /tmp/none.dat cannot be found.", kit::MB_ICONEXCLAMATION},
        {"user exception ends the command silently", [] { throw CUserException(); }, nullptr, 0},
        {"refused bitmap", [] { throw CNotSupportedException(); }, "Attempted an unsupported operation.",
         kit::MB_ICONSTOP},
        {"standard exception", [] { throw std::runtime_error("no room for the graph"); },
         "no room for the graph", kit::MB_ICONEXCLAMATION},
        {"out of memory", [] { throw std::bad_alloc(); }, "Out of memory.", kit::MB_ICONSTOP},
        {"anything else", [] { throw 42; }, "The command could not be completed.", kit::MB_ICONEXCLAMATION},
    };
    // Points at the current case's throwing function; it is set before each trigger.
    const std::function<void()> *current = nullptr;
    int after = 0;
    // a command of the view, reached through the real routing from its menu item
    Frame()->GetActiveView()->MapCommand(ID_EDIT_CUT, [&] {
        (*current)();
        ++after; // never reached
    });
    // A second, plain command whose run after each exception shows dispatch still works.
    Frame()->GetActiveView()->MapCommand(ID_EDIT_PASTE, [&] { ++after; });
    Commands()->RunUpdatePass();
    QAction *cut = Commands()->Action(ID_EDIT_CUT);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        m_boxes->calls.clear();
        current = &c.raise;
        cut->trigger();
        EXPECT_EQ(after, 0);
        if (c.shown) {
            ASSERT_EQ(m_boxes->calls.size(), 1u);
            EXPECT_EQ(m_boxes->calls[0].text, QString::fromLatin1(c.shown));
            EXPECT_EQ(m_boxes->calls[0].type & kit::MB_ICONMASK, c.icon);
        } else {
            EXPECT_TRUE(m_boxes->calls.empty());
        }
        // the program lives on: the event loop turns and the next command runs
        Commands()->RequestUpdate();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !Commands()->UpdatePending(); }));
        EXPECT_TRUE(Commands()->ExecuteCommand(ID_EDIT_PASTE));
        EXPECT_EQ(after, 1);
        after = 0;
        EXPECT_TRUE(Frame()->isVisible());
    }
}

// An update handler that throws disables its command quietly; it is asked at every idle
// pass, so a box there would never end.
TEST_F(ShellTest, AnUpdateHandlerThatThrowsDisablesItsCommand)
{
    ASSERT_TRUE(Start());
    // The command itself has a handler; only its update handler throws.
    Frame()->GetActiveView()->MapCommand(ID_EDIT_CUT, [] {});
    Frame()->GetActiveView()->MapUpdate(ID_EDIT_CUT,
                                        [](kit::CmdUI &) { throw std::runtime_error("broken"); });
    Commands()->RunUpdatePass();
    EXPECT_FALSE(Commands()->Action(ID_EDIT_CUT)->isEnabled());
    // Execution asks the update handler too, so the throw there also refuses the command itself,
    // again without a box.
    EXPECT_FALSE(Commands()->ExecuteCommand(ID_EDIT_CUT));
    EXPECT_TRUE(m_boxes->calls.empty());
}

// SplitCommandString puts the text before the newline in the prompt and the rest in the tip; with
// no newline the tip is empty. MenuTextToCaption drops a single '&', turns "&&" into "&" and cuts
// at the tab.
TEST(CommandStrings, SplitAndCaption)
{
    QString prompt, tip;
    kit::SplitCommandString("Show or hide the Size Toolbar\nToggle Size ToolBar", &prompt, &tip);
    EXPECT_EQ(prompt, "Show or hide the Size Toolbar");
    EXPECT_EQ(tip, "Toggle Size ToolBar");
    kit::SplitCommandString("Arrange Point", &prompt, &tip);
    EXPECT_EQ(prompt, "Arrange Point");
    EXPECT_EQ(tip, "");
    EXPECT_EQ(kit::MenuTextToCaption("&Editor bar"), "Editor bar");
    EXPECT_EQ(kit::MenuTextToCaption("UI Theme S&witcher Toolbar"), "UI Theme Switcher Toolbar");
    EXPECT_EQ(kit::MenuTextToCaption("Convert to B&&W"), "Convert to B&W");
    EXPECT_EQ(kit::MenuTextToCaption("&New\tCtrl+N"), "New");
}

TEST_F(ShellTest, PromptOfTheCommandUnderTheMouseInTheMessagePane)
{
    ASSERT_TRUE(Start());
    kit::StatusBar *bar = Frame()->m_wndStatusBar;
    // Pane 0 is the message pane, and "Ready" is its idle text.
    EXPECT_EQ(bar->GetPaneText(0), "Ready");
    QAction *size = Commands()->Action(ID_VIEW_SIZE_BAR);
    // showStatusText sends the action's status tip as an event, and the frame shows it in pane 0
    // whichever widget it came from.
    size->showStatusText(Frame()->m_wndToolBar);
    EXPECT_EQ(bar->GetPaneText(0), "Show or hide the Size Toolbar");
    QAction *zoom = Commands()->Action(ID_ZOOM_200);
    QWidget *button = Frame()->m_wndSizeBar->widgetForAction(zoom);
    ASSERT_NE(button, nullptr);
    zoom->showStatusText(button);
    EXPECT_EQ(bar->GetPaneText(0), "Double the dimensions of the image");
    // The tooltip may sit on the button widget or only on the action, so either one is accepted as
    // long as it reads "200%".
    EXPECT_EQ(button->toolTip().isEmpty() ? zoom->toolTip() : button->toolTip(), "200%");
    // leaving the button brings the idle text back
    QStatusTipEvent leave{QString()};
    QApplication::sendEvent(button, &leave);
    EXPECT_EQ(bar->GetPaneText(0), "Ready");
}
