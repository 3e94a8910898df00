/*
 * Builds the program's fixed resources on first use and hands them out by reference: a string
 * table keyed by id, the main menu as a tree of MenuItem values, three toolbar button lists and an
 * accelerator list. Every accessor keeps its data in a function-local static, so the data are
 * built once and then shared unchanged for the rest of the run. The menu tree is written with the
 * Cmd, Sep and Pop helpers, and MenuCommands walks it depth first so that commands come out in the
 * order the menu shows them. All tables use the id constants from Resources.h, so one id ties
 * together its string, menu entry, toolbar button and accelerator.
 */
#include "res/Resources.h"

#include <QHash>

namespace res {

namespace {

// The table is filled by a lambda that runs once, at the first call; a function-local static is
// initialised exactly once even if the first calls come from several threads. An id that is never
// inserted here, such as ID_SHOW_SOURCE_IMAGE or ID_TRANSFORM, has no entry at all.
const QHash<int, QString> &StringTable()
{
    static const QHash<int, QString> table = [] {
        // The three custom indicators (position, colour, progress) share one string of 32 spaces
        // rather than a word, unlike CAP, NUM and SCRL below.
        const QString blanks32(32, QLatin1Char(' '));
        QHash<int, QString> t;
        // Seven newline-separated fields, the second one empty: "Kurvex", "", "Kurvex", the filter
        // "Kurvex Files (*.kvx)", the extension ".kvx" and "Kurvex.Document" twice; code that
        // picks a field by position must count the empty one.
        t.insert(
            IDR_MAINFRAME,
            QStringLiteral("Kurvex\n\nKurvex\nKurvex Files (*.kvx)\n.kvx\nKurvex.Document\nKurvex.Document"));
        t.insert(IDP_OLE_INIT_FAILED,
                 QStringLiteral("OLE initialization failed.  Make sure that the OLE libraries "
                                "are the correct version."));
        t.insert(AFX_IDS_APP_TITLE, QStringLiteral("Kurvex"));
        t.insert(AFX_IDS_IDLEMESSAGE, QStringLiteral("Ready"));
        t.insert(AFX_IDS_UNTITLED, QStringLiteral("Untitled"));
        t.insert(ID_INDICATOR_POSITION, blanks32);
        t.insert(ID_INDICATOR_COLOR, blanks32);
        t.insert(ID_INDICATOR_PROGRESS, blanks32);
        t.insert(ID_INDICATOR_CAPS, QStringLiteral("CAP"));
        t.insert(ID_INDICATOR_NUM, QStringLiteral("NUM"));
        t.insert(ID_INDICATOR_SCRL, QStringLiteral("SCRL"));

        // the class library's own commands
        t.insert(ID_FILE_NEW, QStringLiteral("Create a new document\nNew"));
        t.insert(ID_FILE_OPEN, QStringLiteral("Open an existing document\nOpen"));
        t.insert(ID_FILE_SAVE, QStringLiteral("Save the active document\nSave"));
        t.insert(ID_FILE_SAVE_AS, QStringLiteral("Save the active document with a new name\nSave As"));
        t.insert(ID_FILE_PRINT_SETUP, QStringLiteral("Change the printer and printing options\nPrint Setup"));
        t.insert(ID_FILE_PRINT, QStringLiteral("Print the active document\nPrint"));
        t.insert(ID_FILE_PRINT_PREVIEW, QStringLiteral("Display full pages\nPrint Preview"));
        t.insert(ID_FILE_MRU_FILE1, QStringLiteral("Open this document"));
        t.insert(ID_APP_ABOUT,
                 QStringLiteral("Display program information, version number and copyright\nAbout"));
        t.insert(ID_APP_EXIT, QStringLiteral("Quit the application; prompts to save documents\nExit"));
        t.insert(ID_EDIT_UNDO, QStringLiteral("Undo the last action\nUndo"));
        t.insert(ID_EDIT_CUT, QStringLiteral("Cut the selection and put it on the Clipboard\nCut"));
        t.insert(ID_EDIT_COPY, QStringLiteral("Copy the selection and put it on the Clipboard\nCopy"));
        t.insert(ID_EDIT_PASTE, QStringLiteral("Insert Clipboard contents\nPaste"));
        t.insert(ID_NEXT_PANE, QStringLiteral("Switch to the next window pane\nNext Pane"));
        t.insert(ID_PREV_PANE, QStringLiteral("Switch back to the previous window pane\nPrevious Pane"));
        t.insert(ID_VIEW_TOOLBAR, QStringLiteral("Show or hide the toolbar\nToggle ToolBar"));
        t.insert(ID_VIEW_STATUS_BAR, QStringLiteral("Show or hide the status bar\nToggle StatusBar"));

        // the frame's commands
        t.insert(ID_VIEW_MENUBAR, QStringLiteral("Show / hide the Menubar\nShow / hide the Menubar"));
        t.insert(
            ID_VIEW_EDITOR_BAR,
            QStringLiteral("Show / hide the Editor Resizable Bar\nShow / hide the Editor Resizable Bar"));
        t.insert(ID_VIEW_DIALOG_VIEW_BAR,
                 QStringLiteral("Show / hide the Dialog View Resizable Bar\nShow / hide "
                                "the Dialog View Resizable Bar"));
        t.insert(ID_VIEW_SIZE_BAR, QStringLiteral("Show or hide the Size Toolbar\nToggle Size ToolBar"));
        t.insert(ID_VIEW_TOOLS_BAR, QStringLiteral("Show or hide the Toolbar\nToggle ToolBar"));
        t.insert(ID_VIEW_THEME_SWITCHER,
                 QStringLiteral("Show or hide the UI Theme Switcher toolbar\nToggle UI "
                                "Theme Switcher ToolBar"));
        t.insert(ID_TWAIN_ACQUIRE, QStringLiteral("(TWAIN) Acquire...\n(TWAIN) Acquire..."));
        t.insert(ID_TWAIN_SELECT_SOURCE, QStringLiteral("(TWAIN) Select Souce...\n(TWAIN) Select Souce..."));

        // the view's commands
        t.insert(ID_ZOOM_25, QStringLiteral("Reduce the image dimensions by 25%\n25%"));
        t.insert(ID_ZOOM_50, QStringLiteral("Reduce the image dimensions by 50%\n50%"));
        t.insert(ID_ZOOM_100, QStringLiteral("Display the image at original size\n100%"));
        t.insert(ID_ZOOM_200, QStringLiteral("Double the dimensions of the image\n200%"));
        t.insert(ID_ZOOM_400, QStringLiteral("400% the dimensions of the image\n400%"));
        t.insert(ID_ZOOM_800, QStringLiteral("800% the dimensions of the image\n800%"));
        t.insert(ID_ZOOM_1600, QStringLiteral("1600% the dimensions of the image\n1600%"));
        t.insert(ID_ZOOM_3200, QStringLiteral("3200% the dimensions of the image\n3200%"));
        t.insert(ID_ZOOM_FILL, QStringLiteral("Stretch the image to fill the window\nfill"));
        t.insert(ID_ZOOM_UP, QStringLiteral("Zoom Size Up (Ctrl + MouseWheel)\nzoom up (Ctrl + MouseWheel)"));
        t.insert(ID_ZOOM_DOWN,
                 QStringLiteral("Zoom Size Down (Ctrl + MouseWheel)\nzoom down (Ctrl + MouseWheel)"));
        t.insert(ID_GRID, QStringLiteral("Show/Hide Grid\nGrid"));
        t.insert(ID_ARRANGE_POINT, QStringLiteral("Arrange Point"));
        t.insert(ID_DELETE_POINT, QStringLiteral("Delete Point"));
        t.insert(ID_SHOW_GRAPH, QStringLiteral("Show Graph"));
        t.insert(ID_SAVE_POINTS_DATA, QStringLiteral("Save Points Data\nSave Points Data"));
        t.insert(ID_OPEN_POINTS_DATA, QStringLiteral("Open Points Data\nOpen Points Data"));
        t.insert(ID_PIXEL_INFO, QStringLiteral("Show/Hide Pixel Information"));
        t.insert(ID_EXPORT_GRAPH_DATA, QStringLiteral("Export Graph Data (CSV)\nExport Graph Data (CSV)"));
        return t;
    }();
    return table;
}

// Makes a command entry; the text is read as UTF-8 and may hold "&" mnemonics and a tab before
// shortcut text, and the child list stays empty.
MenuItem Cmd(const char *text, int id)
{
    return MenuItem{MenuItem::Command, QString::fromUtf8(text), id, {}};
}
// A separator carries no text and id 0, the same value as ID_SEPARATOR.
MenuItem Sep()
{
    return MenuItem{MenuItem::Separator, QString(), 0, {}};
}
// A pop-up has id 0 and owns its children; the vector is moved into the entry rather than copied.
MenuItem Pop(const char *text, std::vector<MenuItem> items)
{
    return MenuItem{MenuItem::Popup, QString::fromUtf8(text), 0, std::move(items)};
}

// Depth-first walk: a command adds (id, text), a pop-up adds nothing for itself but recurses into
// its children at that point, and a separator is skipped. Results are appended, so out is not
// cleared first and must be passed empty for a fresh list.
void CollectCommands(const std::vector<MenuItem> &menu, std::vector<std::pair<int, QString>> &out)
{
    for (const MenuItem &m : menu) {
        if (m.kind == MenuItem::Command)
            out.emplace_back(m.id, m.text);
        else if (m.kind == MenuItem::Popup)
            CollectCommands(m.items, out);
    }
}

} // namespace

// QHash::value gives a default-constructed, empty QString for a missing id, so an absent id and an
// empty string look the same here; HasStringRes tells them apart.
QString LoadStringRes(int id)
{
    return StringTable().value(id);
}
// True for every id inserted into the table, whatever its text, and false otherwise.
bool HasStringRes(int id)
{
    return StringTable().contains(id);
}

// Six top-level pop-ups, File to Help, with two nested pop-ups: Transform Type under Tools and UI
// theme under View. Text after a tab is the shortcut shown beside the entry and matches the keys
// in Accelerators(); "&&" in "Convert to B&&W" stands for a literal ampersand, while a single "&"
// marks the mnemonic letter.
const std::vector<MenuItem> &MainMenu()
{
    static const std::vector<MenuItem> menu = {
        Pop("&File", {Cmd("&New\tCtrl+N", ID_FILE_NEW), Cmd("&Open...\tCtrl+O", ID_FILE_OPEN),
                      Cmd("&Save\tCtrl+S", ID_FILE_SAVE), Cmd("Save &As...", ID_FILE_SAVE_AS), Sep(),
                      Cmd("(TWAIN) Acquire...", ID_TWAIN_ACQUIRE),
                      Cmd("(TWAIN) Select Souce...", ID_TWAIN_SELECT_SOURCE), Sep(),
                      Cmd("&Print...\tCtrl+P", ID_FILE_PRINT), Cmd("Print Pre&view", ID_FILE_PRINT_PREVIEW),
                      Cmd("P&rint Setup...", ID_FILE_PRINT_SETUP), Sep(),
                      Cmd("Recent File", ID_FILE_MRU_FILE1), Sep(), Cmd("E&xit", ID_APP_EXIT)}),
        Pop("&Edit", {Cmd("&Undo\tCtrl+Z", ID_EDIT_UNDO), Sep(), Cmd("Cu&t\tCtrl+X", ID_EDIT_CUT),
                      Cmd("&Copy\tCtrl+C", ID_EDIT_COPY), Cmd("&Paste\tCtrl+V", ID_EDIT_PASTE)}),
        Pop("Image Size", {Cmd("25%", ID_ZOOM_25), Cmd("50%", ID_ZOOM_50), Cmd("100%", ID_ZOOM_100),
                           Cmd("200%", ID_ZOOM_200), Cmd("400%", ID_ZOOM_400), Cmd("800%", ID_ZOOM_800),
                           Cmd("1600%", ID_ZOOM_1600), Cmd("3200%", ID_ZOOM_3200), Cmd("Fill", ID_ZOOM_FILL),
                           Cmd("Zoom +    (Ctrl MouseWheel)", ID_ZOOM_UP),
                           Cmd("Zoom -    (Ctrl MouseWheel)", ID_ZOOM_DOWN), Sep(), Cmd("Grid", ID_GRID)}),
        Pop("Tools", {Cmd("Source Image", ID_SHOW_SOURCE_IMAGE),
                      Cmd("Processing Image", ID_SHOW_PROCESSING_IMAGE),
                      Cmd("Graph", ID_SHOW_GRAPH),
                      Sep(),
                      Pop("Transform Type", {Cmd("Affine", ID_TRANSFORM_TYPE_AFFINE),
                                             Cmd("4Point Mapping", ID_TRANSFORM_TYPE_4POINT)}),
                      Cmd("Transform", ID_TRANSFORM),
                      Sep(),
                      Cmd("&Arrange Point", ID_ARRANGE_POINT),
                      Cmd("&Delete Point", ID_DELETE_POINT),
                      Cmd("Save Points Data...", ID_SAVE_POINTS_DATA),
                      Cmd("Open Points Data...", ID_OPEN_POINTS_DATA),
                      Sep(),
                      Cmd("&Export Graph Data (CSV)", ID_EXPORT_GRAPH_DATA),
                      Cmd("Save Graph &Image", ID_SAVE_GRAPH_IMAGE),
                      Sep(),
                      Cmd("Convert to B&&W", ID_CONVERT_BW),
                      Sep(),
                      Cmd("Pixel Information", ID_PIXEL_INFO),
                      Sep(),
                      Cmd("(Debug Dump)", ID_DEBUG_DUMP)}),
        Pop("&View",
            {Cmd("&Menubar", ID_VIEW_MENUBAR), Cmd("Main &Toolbar", ID_VIEW_TOOLBAR),
             Cmd("S&ize Bar", ID_VIEW_SIZE_BAR), Cmd("T&ools Bar", ID_VIEW_TOOLS_BAR),
             Cmd("&Editor bar", ID_VIEW_EDITOR_BAR), Cmd("&Dialog view bar", ID_VIEW_DIALOG_VIEW_BAR),
             Cmd("&Status Bar", ID_VIEW_STATUS_BAR), Cmd("&List Bar", ID_VIEW_LIST_BAR), Sep(),
             Cmd("UI Theme S&witcher Toolbar", ID_VIEW_THEME_SWITCHER),
             Pop("&UI theme", {Cmd("<<< Prof-UIS UI Themes List >>>", ID_UI_THEME_LIST)})}),
        Pop("&Help", {Cmd("&About Kurvex...", ID_APP_ABOUT)}),
    };
    return menu;
}

// Flattens the tree through CollectCommands into a new vector. For the Help pop-up alone it gives
// one pair, (ID_APP_ABOUT, "&About Kurvex..."); pop-up titles and separators never appear, and
// each text keeps its "&" and tab parts.
std::vector<std::pair<int, QString>> MenuCommands(const std::vector<MenuItem> &menu)
{
    std::vector<std::pair<int, QString>> out;
    CollectCommands(menu, out);
    return out;
}

// The lists are statics so that a reference can be returned, and the empty static serves any other
// id. Zero entries are separators: the main bar has 10 entries with 2 separators, so 8 buttons;
// the size bar 15 entries with 3 separators, 12 buttons; the tools bar 16 entries with 4
// separators, 12 buttons. Every nonzero id in these lists has a picture drawn by ToolbarImage.
const std::vector<int> &ToolbarButtons(int toolbarId)
{
    static const std::vector<int> main = {ID_FILE_NEW,   ID_FILE_OPEN, ID_FILE_SAVE,  0,
                                          ID_EDIT_CUT,   ID_EDIT_COPY, ID_EDIT_PASTE, 0,
                                          ID_FILE_PRINT, ID_APP_ABOUT};
    static const std::vector<int> size = {ID_ZOOM_25,  ID_ZOOM_50,   ID_ZOOM_100,  ID_ZOOM_200, ID_ZOOM_400,
                                          ID_ZOOM_800, ID_ZOOM_1600, ID_ZOOM_3200, 0,           ID_ZOOM_FILL,
                                          0,           ID_ZOOM_UP,   ID_ZOOM_DOWN, 0,           ID_GRID};
    static const std::vector<int> tools = {ID_SHOW_SOURCE_IMAGE,
                                           ID_SHOW_PROCESSING_IMAGE,
                                           ID_SHOW_GRAPH,
                                           0,
                                           ID_TRANSFORM,
                                           ID_CONVERT_BW,
                                           0,
                                           ID_ARRANGE_POINT,
                                           ID_DELETE_POINT,
                                           ID_SAVE_POINTS_DATA,
                                           ID_OPEN_POINTS_DATA,
                                           0,
                                           ID_EXPORT_GRAPH_DATA,
                                           ID_SAVE_GRAPH_IMAGE,
                                           0,
                                           ID_PIXEL_INFO};
    static const std::vector<int> none;
    // IDR_MAINFRAME also keys the seven-field document string in StringTable, while 135 and 140
    // are used only here.
    switch (toolbarId) {
    case IDR_MAINFRAME:
        return main;
    case IDR_SIZEBAR:
        return size;
    case IDR_TOOLSBAR:
        return tools;
    default:
        return none;
    }
}

// Fourteen bindings; undo, cut, copy and paste are each bound twice, once with Ctrl and once with
// Alt+Backspace, Shift+Delete, Ctrl+Insert or Shift+Insert, so two entries may share an id but no
// key appears twice. F6 and Shift+F6 switch panes and have no menu entry.
const std::vector<Accelerator> &Accelerators()
{
    static const std::vector<Accelerator> table = {
        {QKeySequence(Qt::CTRL | Qt::Key_N), ID_FILE_NEW},
        {QKeySequence(Qt::CTRL | Qt::Key_O), ID_FILE_OPEN},
        {QKeySequence(Qt::CTRL | Qt::Key_S), ID_FILE_SAVE},
        {QKeySequence(Qt::CTRL | Qt::Key_P), ID_FILE_PRINT},
        {QKeySequence(Qt::CTRL | Qt::Key_Z), ID_EDIT_UNDO},
        {QKeySequence(Qt::CTRL | Qt::Key_X), ID_EDIT_CUT},
        {QKeySequence(Qt::CTRL | Qt::Key_C), ID_EDIT_COPY},
        {QKeySequence(Qt::CTRL | Qt::Key_V), ID_EDIT_PASTE},
        {QKeySequence(Qt::ALT | Qt::Key_Backspace), ID_EDIT_UNDO},
        {QKeySequence(Qt::SHIFT | Qt::Key_Delete), ID_EDIT_CUT},
        {QKeySequence(Qt::CTRL | Qt::Key_Insert), ID_EDIT_COPY},
        {QKeySequence(Qt::SHIFT | Qt::Key_Insert), ID_EDIT_PASTE},
        {QKeySequence(Qt::Key_F6), ID_NEXT_PANE},
        {QKeySequence(Qt::SHIFT | Qt::Key_F6), ID_PREV_PANE},
    };
    return table;
}

} // namespace res
