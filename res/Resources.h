// Resource ids, the string table, menu 128, the three toolbars, the accelerator table and
// the toolbar icons. The ids keep their Windows values so that message maps read the same.
#pragma once

#include <QIcon>
#include <QImage>
#include <QKeySequence>
#include <QString>
#include <vector>

// ---- frame, dialogs, strings ----
constexpr int ID_SEPARATOR = 0;
constexpr int IDR_MAINFRAME = 128;
constexpr int IDR_SIZEBAR = 135;
constexpr int IDR_TOOLSBAR = 140;
constexpr int IDD_ABOUTBOX = 100;
constexpr int IDP_OLE_INIT_FAILED = 100;
constexpr int IDD_POINTS_PAGE = 145;
constexpr int IDD_DATA_PAGE = 148;
constexpr int IDD_BASIS_PAGE = 149;
constexpr int AFX_IDS_APP_TITLE = 57344;
constexpr int AFX_IDS_IDLEMESSAGE = 57345;
constexpr int AFX_IDS_UNTITLED = 61443;
constexpr int AFX_IDW_PANE_FIRST = 0xE900;
constexpr int AFX_IDW_TOOLBAR = 0xE800;
constexpr int AFX_IDW_STATUS_BAR = 0xE801;
constexpr int IDC_TAB_CONTAINER = 32766;
constexpr int IDC_UPDATE = 1003;
constexpr int IDC_EXEC = 1004;

// ---- status indicators ----
constexpr int ID_INDICATOR_POSITION = 400;
constexpr int ID_INDICATOR_COLOR = 401;
constexpr int ID_INDICATOR_PROGRESS = 402;
constexpr int ID_INDICATOR_CAPS = 0xE701;
constexpr int ID_INDICATOR_NUM = 0xE702;
constexpr int ID_INDICATOR_SCRL = 0xE703;

// ---- commands ----
constexpr int ID_FILE_NEW = 57600;
constexpr int ID_FILE_OPEN = 57601;
constexpr int ID_FILE_SAVE = 57603;
constexpr int ID_FILE_SAVE_AS = 57604;
constexpr int ID_FILE_PRINT_SETUP = 57606;
constexpr int ID_FILE_PRINT = 57607;
constexpr int ID_FILE_PRINT_DIRECT = 57608;
constexpr int ID_FILE_PRINT_PREVIEW = 57609;
constexpr int ID_FILE_MRU_FILE1 = 57616;
constexpr int ID_EDIT_COPY = 57634;
constexpr int ID_EDIT_CUT = 57635;
constexpr int ID_EDIT_PASTE = 57637;
constexpr int ID_EDIT_UNDO = 57643;
constexpr int ID_APP_ABOUT = 57664;
constexpr int ID_APP_EXIT = 57665;
constexpr int ID_NEXT_PANE = 57680;
constexpr int ID_PREV_PANE = 57681;
constexpr int ID_VIEW_TOOLBAR = 59392;
constexpr int ID_VIEW_STATUS_BAR = 59393;

constexpr int ID_VIEW_DIALOG_VIEW_BAR = 23341;
constexpr int ID_VIEW_MENUBAR = 23366;
constexpr int ID_VIEW_EDITOR_BAR = 23369;
constexpr int ID_UI_THEME_LIST = 29999;

constexpr int ID_ZOOM_25 = 32771;
constexpr int ID_ZOOM_50 = 32772;
constexpr int ID_ZOOM_100 = 32773;
constexpr int ID_ZOOM_200 = 32774;
constexpr int ID_ZOOM_400 = 32775;
constexpr int ID_ZOOM_800 = 32776;
constexpr int ID_ZOOM_1600 = 32777;
constexpr int ID_ZOOM_3200 = 32778;
constexpr int ID_ZOOM_FILL = 32779;
constexpr int ID_ZOOM_UP = 32780;
constexpr int ID_ZOOM_DOWN = 32781;
constexpr int ID_GRID = 32782;
constexpr int ID_VIEW_SIZE_BAR = 32783;
constexpr int ID_PIXEL_INFO = 32784;
constexpr int ID_VIEW_TOOLS_BAR = 32786;
constexpr int ID_CONVERT_BW = 32787;
constexpr int ID_SHOW_SOURCE_IMAGE = 32788;
constexpr int ID_SHOW_PROCESSING_IMAGE = 32789;
constexpr int ID_TRANSFORM_TYPE_AFFINE = 32795;
constexpr int ID_TRANSFORM_TYPE_4POINT = 32796;
constexpr int ID_TRANSFORM = 32797;
constexpr int ID_VIEW_LIST_BAR = 32800;
constexpr int ID_ARRANGE_POINT = 32804;
constexpr int ID_DELETE_POINT = 32805;
constexpr int ID_SAVE_POINTS_DATA = 32808;
constexpr int ID_OPEN_POINTS_DATA = 32810;
constexpr int ID_SHOW_GRAPH = 32812;
constexpr int ID_EXPORT_GRAPH_DATA = 32814;
constexpr int ID_SAVE_GRAPH_IMAGE = 32816;
constexpr int ID_DEBUG_DUMP = 32820;
constexpr int ID_TWAIN_ACQUIRE = 32823;
constexpr int ID_TWAIN_SELECT_SOURCE = 32824;
constexpr int ID_VIEW_THEME_SWITCHER = 32827;

namespace res {

// The string table; an id without a string gives the empty text.
QString LoadStringRes(int id);
bool HasStringRes(int id);

// One entry of a menu resource.
struct MenuItem
{
    enum Kind { Command, Separator, Popup };
    Kind kind = Command;
    QString text;                // as in the resource: "&New\tCtrl+N"
    int id = 0;                  // commands only
    std::vector<MenuItem> items; // pop-ups only
};

// Menu 128, the main menu, top-level pop-ups in order.
const std::vector<MenuItem> &MainMenu();

// Every command of a menu, pop-ups included, in menu order: (id, menu text).
std::vector<std::pair<int, QString>> MenuCommands(const std::vector<MenuItem> &menu);

// Buttons of toolbar 128, 135 or 140; 0 is a separator. Empty for other ids.
const std::vector<int> &ToolbarButtons(int toolbarId);

// Accelerator table 128.
struct Accelerator
{
    QKeySequence key;
    int id;
};
const std::vector<Accelerator> &Accelerators();

// The 16 x 15 toolbar picture of a command, grey RGB(192, 192, 192) already made transparent;
// a null image for a command without one.
QImage ToolbarImage(int id);
QIcon ToolbarIcon(int id);
constexpr int kButtonWidth = 16;
constexpr int kButtonHeight = 15;

// The program icon (icon resource 128), drawn at the given size.
QIcon ProgramIcon();

} // namespace res
