/*
 * Builds and runs the main window. LoadFrame makes the view and ties it to the document. OnCreate
 * then fills the command profile from the menu and accelerator resources and builds the menu,
 * three toolbars, the status bar, the theme switcher and two dockable tab bars of pages. It also
 * loads the help text, applies the profile's theme, docks the bars and loads the TWAIN source
 * manager. Commands reach their handlers through the command manager, whose route tries the view,
 * the document, the frame and the application in that order. The frame also gives the view
 * status-bar services, a progress pane shown on demand and the scanner callbacks, and it unloads
 * the scanner when it closes.
 */
#include "app/MainFrame.h"

#include "app/KurvexDoc.h"
#include "core/twain/TwainMemory.h"
#include "kit/CommandManager.h"
#include "kit/ControlBar.h"
#include "kit/DialogHook.h"
#include "kit/Exceptions.h"
#include "kit/MessageBox.h"
#include "kit/ProgressWnd.h"
#include "kit/StatusBar.h"
#include "kit/Theme.h"
#include "kit/WinApp.h"
#include "platform/Profile.h"
#include "platform/ProgramFolder.h"
#include "platform/TextDecode.h"
#include "view/KurvexView.h"

#include <QCloseEvent>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>

// These are the starting texts of the edit pages, with \r\n line ends; LoadHelpText replaces the
// help page's text when help000.dat opens.
const char *const CMainFrame::kModelEditText = "             \r\n    SVDFIT Model\r\n";
const char *const CMainFrame::kInfoEditText = "             \r\n    Info.\r\n";
const char *const CMainFrame::kHelpNotFoundText = "             \r\n <help000.dat> is not found.\r\n";
const char *const CMainFrame::kHelpCutNote =
    " [The rest of <help000.dat> is left out: this page shows at most %1 bytes of it.]\r\n";
// The byte limit for help000.dat is 1 MiB. It is a static member that is not const, so it can be
// changed before a frame loads its help.
qint64 CMainFrame::s_nHelpTextLimit = 1024 * 1024;

namespace {

// These four colours equal the backgrounds of tabs 0 to 3 in CCustomColorsTabPageContainer, so
// each page matches its tab.
const QColor kBlueBk(200, 220, 255);
const QColor kRedBk(255, 200, 200);
const QColor kYellowBk(255, 255, 160);
const QColor kOliveBk(216, 224, 92);

// The defaults of the "THEME"i keys; all but slots 0, 1 and 4 carry a second leading "C".
const char *const kThemeDefaults[15] = {
    "CExtPaintManager",
    "CExtPaintManagerStudio2005",
    "CCExtPaintManagerStudio2008",
    "CCExtPaintManagerNativeXP",
    "CExtPaintManagerOffice2003",
    "CCExtPaintManagerOffice2003NoThemes",
    "CCExtPaintManagerOffice2007_R1",
    "CCExtPaintManagerOffice2007_R2_LunaBlue",
    "CCExtPaintManagerOffice2007_R2_Silver",
    "CCExtPaintManagerOffice2007_R3_LunaBlue",
    "CCExtPaintManagerOffice2007_R2_Obsidian",
    "CCExtPaintManagerOffice2007_R3_Obsidian",
    "CCExtPaintManagerOffice2007_Blue",
    "CCExtPaintManagerOffice2007_Black",
    "CCExtPaintManagerOffice2007_Silver",
};

// The start of a text cut off at a byte limit: up to its last line end, or, for one endless
// line, without the incomplete UTF-8 character at the cut.
QByteArray CutAtLastWholeLine(const QByteArray &bytes)
{
    // A whole line is preferred: a cut "ab\ncd" keeps "ab\n".
    const qsizetype nl = bytes.lastIndexOf('\n');
    if (nl >= 0)
        return bytes.left(nl + 1);
    qsizetype i = bytes.size();
    int continuation = 0;
    // Steps back over at most three trailing continuation bytes (bit pattern 10xxxxxx), so that
    // i-1 lands on the byte that should lead them.
    while (i > 0 && continuation < 3 && (uchar(bytes[i - 1]) & 0xC0) == 0x80) {
        --i;
        ++continuation;
    }
    if (i > 0) {
        const uchar lead = uchar(bytes[i - 1]);
        // needed is how many continuation bytes that lead byte calls for. A text ending E2 82 has
        // continuation 1 against needed 2, so both bytes are dropped; E2 82 AC is complete and
        // stays. A trailing ASCII byte gives needed 0 and keeps everything.
        const int needed = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
        if (needed > continuation)
            return bytes.left(i - 1);
    }
    return bytes;
}

// The same for a text already decoded from UTF-16: an endless line loses the first half of
// a surrogate pair cut in two.
QString CutAtLastWholeLine(const QString &text)
{
    const qsizetype nl = text.lastIndexOf(QLatin1Char('\n'));
    if (nl >= 0)
        return text.left(nl + 1);
    if (!text.isEmpty() && text.back().isHighSurrogate())
        return text.chopped(1);
    return text;
}

// The help text from the first bytes of the file: it ends at the first zero character, as a C
// string does (a zero byte in 8-bit and UTF-8 text, a zero pair of bytes in UTF-16); a file
// longer than those bytes shows its whole lines within them. cut says whether it was cut.
QString HelpTextFrom(QByteArray bytes, bool more, bool *cut)
{
    *cut = false;
    // The byte-order mark is found and removed first, so the zero search and the cut see only the
    // text after it.
    const ByteOrderMark mark = FindByteOrderMark(bytes);
    bytes.remove(0, mark.length);
    if (IsUtf16(mark.encoding)) {
        if (more) // an odd byte at the limit is half a character
            bytes.truncate(bytes.size() & ~qsizetype(1));
        QString text = DecodeText(bytes, mark.encoding);
        // In UTF-16 the zero is looked for after decoding, so only a whole zero code unit ends the
        // text, not the zero high byte of an ASCII character.
        const qsizetype nul = text.indexOf(QChar(u'\0'));
        if (nul >= 0) {
            text.truncate(nul);
        } else if (more) {
            text = CutAtLastWholeLine(text);
            *cut = true;
        }
        return text;
    }
    // For 8-bit and UTF-8 text, the zero search and the cut work on the raw bytes before decoding.
    const qsizetype nul = bytes.indexOf('\0');
    if (nul >= 0) {
        bytes.truncate(nul);
    } else if (more) {
        bytes = CutAtLastWholeLine(bytes);
        *cut = true;
    }
    return DecodeText(bytes, mark.encoding);
}

} // namespace

// ---------------------------------------------------------------------------------------
// creation

CMainFrame::CMainFrame()
{
    // Qt does not delete the frame on close; the application deletes it in DestroyMainWindow.
    setAttribute(Qt::WA_DeleteOnClose, false);
    MapMessages();
}

CMainFrame::~CMainFrame()
{
    // The frame owns the progress control, not the status bar, so it is deleted here if
    // HideProgressPane has not already done it.
    delete m_pwndProgress;
    m_pwndProgress = nullptr;
    // The document's back pointer is cleared only while it still names this frame.
    if (m_pDocument && m_pDocument->GetFrame() == this)
        m_pDocument->SetFrame(nullptr);
}

void CMainFrame::MapMessages()
{
    // Each bar command toggles its own bar. All of them share one update handler, which takes the
    // command id from the CmdUI.
    for (int id : {ID_VIEW_MENUBAR, ID_VIEW_EDITOR_BAR, ID_VIEW_SIZE_BAR, ID_VIEW_TOOLS_BAR, ID_VIEW_LIST_BAR,
                   ID_VIEW_THEME_SWITCHER, ID_VIEW_TOOLBAR, ID_VIEW_STATUS_BAR}) {
        MapCommand(id, [this, id] { OnBarCheck(id); });
        MapUpdate(id, [this](kit::CmdUI &ui) { OnUpdateControlBarMenu(ui); });
    }
    MapCommand(ID_TWAIN_SELECT_SOURCE, [this] { OnTwainSelectSource(); });
    MapUpdate(ID_TWAIN_SELECT_SOURCE, [this](kit::CmdUI &ui) { OnUpdateTwainSelectSource(ui); });
    MapCommand(ID_TWAIN_ACQUIRE, [this] { OnTwainAcquire(); });
    MapUpdate(ID_TWAIN_ACQUIRE, [this](kit::CmdUI &ui) { OnUpdateTwainAcquire(ui); });
}

bool CMainFrame::PreCreateWindow()
{
    resize(800, 640);
    return true;
}

bool CMainFrame::LoadFrame(CKurvexDoc *doc, const ViewFactory &makeView)
{
    m_pDocument = doc;
    if (!PreCreateWindow())
        return false;
    // the base part of the frame makes the view first
    m_pView = makeView ? makeView(this) : nullptr;
    // An empty view factory counts like a null view: LoadFrame fails, and the application then
    // deletes the frame and the document.
    if (!m_pView)
        return false;
    m_pView->SetDocument(doc);
    m_pView->SetFrame(this);
    if (doc) {
        doc->SetView(m_pView);
        doc->SetFrame(this);
        // Every later title change of the document also updates the window title.
        connect(doc, &kit::Document::titleChanged, this, [this] { OnUpdateFrameTitle(); });
    }
    setCentralWidget(m_pView);
    // The view is already the central widget when OnCreate builds the bars, pages and command
    // route around it.
    if (OnCreate() == -1)
        return false;
    OnUpdateFrameTitle();
    return true;
}

void CMainFrame::FillCommandProfile()
{
    // The profile is made afresh here, and BuildMenu and CreateToolBar only place actions that it
    // holds.
    m_pCommands = std::make_unique<kit::CommandManager>(kit::WinApp::CommandProfileName());
    auto add = [this](int id, const QString &menuText) {
        kit::CommandInfo info;
        info.id = id;
        info.menuText = menuText;
        // The command's string resource is split into the status-bar prompt and the tooltip.
        kit::SplitCommandString(res::LoadStringRes(id), &info.prompt, &info.tooltip);
        QAction *action = m_pCommands->AddCommand(info);
        const QIcon icon = res::ToolbarIcon(id);
        if (!icon.isNull())
            action->setIcon(icon);
        addAction(action);
    };
    // The theme-list placeholder gets no action; BuildMenu fills its popup from the kit instead.
    for (const auto &[id, text] : res::MenuCommands(res::MainMenu()))
        if (id != ID_UI_THEME_LIST)
            add(id, text);
    // commands reached only by the accelerator table
    for (const res::Accelerator &acc : res::Accelerators())
        if (!m_pCommands->Action(acc.id))
            add(acc.id, QString());
    // Each command gets every accelerator bound to its id, so two keys for one id both work; a
    // command without keys gets no shortcut.
    for (int id : m_pCommands->CommandIds()) {
        QList<QKeySequence> keys;
        for (const res::Accelerator &acc : res::Accelerators())
            if (acc.id == id)
                keys << acc.key;
        if (!keys.isEmpty())
            m_pCommands->Action(id)->setShortcuts(keys);
    }
    m_pCommands->SetRouteProvider([this]() -> std::vector<kit::CmdTarget *> {
        return {m_pView, m_pDocument, this, kit::WinApp::Instance()};
    });
}

void CMainFrame::BuildMenu(QMenu *menu, const std::vector<res::MenuItem> &items)
{
    for (const res::MenuItem &item : items) {
        switch (item.kind) {
        case res::MenuItem::Separator:
            menu->addSeparator();
            break;
        case res::MenuItem::Popup: {
            QMenu *sub = menu->addMenu(item.text);
            m_pCommands->WatchMenu(sub);
            // A popup is taken as the theme menu only when its single item is ID_UI_THEME_LIST.
            if (item.items.size() == 1 && item.items[0].id == ID_UI_THEME_LIST) {
                // the kit replaces the placeholder by its list of themes
                m_pThemeMenu = sub;
                kit::FillThemeMenu(sub);
            } else {
                BuildMenu(sub, item.items);
            }
            break;
        }
        case res::MenuItem::Command:
            // An id with no action in the profile is left out of the menu without notice.
            if (QAction *action = m_pCommands->Action(item.id))
                menu->addAction(action);
            break;
        }
    }
}

QToolBar *CMainFrame::CreateToolBar(int id, const QString &title, int toolbarResource)
{
    const std::vector<int> &buttons = res::ToolbarButtons(toolbarResource);
    // A toolbar resource without buttons makes no bar, and CreateToolBars then fails, which makes
    // OnCreate fail too.
    if (buttons.empty())
        return nullptr;
    auto *bar = new QToolBar(title, this);
    bar->setObjectName(QStringLiteral("ToolBar%1").arg(id));
    bar->setIconSize(QSize(res::kButtonWidth, res::kButtonHeight));
    bar->setAllowedAreas(Qt::AllToolBarAreas);
    bar->setProperty("kurvexBarId", id);
    for (int cmd : buttons) {
        // A zero in the button list marks a separator.
        if (cmd == 0)
            bar->addSeparator();
        else if (QAction *action = m_pCommands->Action(cmd))
            bar->addAction(action);
    }
    return bar;
}

CMainFrame::CExtNCSB_CExtEdit *CMainFrame::CreateTextPage(QWidget *parent, const QString &text,
                                                          const QColor &bk)
{
    auto *edit = new CExtNCSB_CExtEdit(parent);
    edit->SetWindowText(text);
    // An invalid colour, such as QColor(), leaves the edit with the background the kit gives it.
    if (bk.isValid())
        edit->SetBkColor(bk);
    return edit;
}

int CMainFrame::OnCreate()
{
    FillCommandProfile();
    // Any failing bar ends OnCreate with -1 and LoadFrame with false. The status bar must exist
    // before the pane widths below are set.
    if (!CreateMenuBar() || !CreateToolBars() || !CreateStatusBar() || !CreateThemeSwitcher())
        return -1;
    // pane widths
    m_wndStatusBar->SetPaneWidth(m_wndStatusBar->CommandToIndex(ID_SEPARATOR), 200);
    m_wndStatusBar->SetPaneWidth(m_wndStatusBar->CommandToIndex(ID_INDICATOR_POSITION), 200);
    m_wndStatusBar->SetPaneWidth(m_wndStatusBar->CommandToIndex(ID_INDICATOR_COLOR), 150);
    if (!CreateEditorBar() || !CreateListBar())
        return -1;
    // This must come after CreateListBar, since it writes into the help edit made there.
    LoadHelpText();

    // the pages' buttons reach the view through the frame
    for (kit::DialogPage *page :
         {static_cast<kit::DialogPage *>(m_wndPointsPage), static_cast<kit::DialogPage *>(m_wndBasisPage),
          static_cast<kit::DialogPage *>(m_wndDataPage)})
        connect(page, &kit::DialogPage::commandSent, this, [this](int id) { OnPageCommand(id); });
    // a row selected in the points grid goes to the active view
    connect(m_wndPointsPage, &CDialogPageGridPoints::pointRowSelected, this, [this](int row) {
        if (CKurvexView *view = GetActiveView())
            view->OnPointRowSelected(row);
    });

    // The profile's theme comes after all bars exist. It replaces the theme SetupUiKit installed
    // only when it names a known theme.
    ApplyThemeFromProfile();
    DockBars();

    // every event is offered to an enabled source before anything else sees it
    m_twainFilter.Install();
    LoadSourceManager(TwainWindowHandle(this));
    // A failed load only warns; Select Source then stays disabled by its update handler.
    if (!IsSourceManagerLoaded())
        kit::AfxMessageBox(QStringLiteral("Unable to load Twain Driver."), kit::MB_OK);

    // One update pass sets the enabled and check states of all commands before the frame is shown.
    m_pCommands->RunUpdatePass();
    return 0;
}

bool CMainFrame::CreateMenuBar()
{
    m_wndMenuBar = new QMenuBar(this);
    m_wndMenuBar->setObjectName(QStringLiteral("MenuBar"));
    for (const res::MenuItem &top : res::MainMenu()) {
        QMenu *menu = m_wndMenuBar->addMenu(top.text);
        m_pCommands->WatchMenu(menu);
        BuildMenu(menu, top.items);
    }
    setMenuBar(m_wndMenuBar);
    return true;
}

bool CMainFrame::CreateToolBars()
{
    // The main toolbar takes the standard toolbar id and the caption of its View command.
    m_wndToolBar = CreateToolBar(AFX_IDW_TOOLBAR, m_pCommands->CaptionOf(ID_VIEW_TOOLBAR), IDR_MAINFRAME);
    m_wndSizeBar = CreateToolBar(ID_VIEW_SIZE_BAR, QStringLiteral("Size Bar"), IDR_SIZEBAR);
    m_wndToolsBar = CreateToolBar(ID_VIEW_TOOLS_BAR, QStringLiteral("Tools Bar"), IDR_TOOLSBAR);
    return m_wndToolBar && m_wndSizeBar && m_wndToolsBar;
}

bool CMainFrame::CreateStatusBar()
{
    m_wndStatusBar = new kit::StatusBar(this);
    m_wndStatusBar->setObjectName(QStringLiteral("StatusBar"));
    m_wndStatusBar->SetTextProvider([](int id) { return res::LoadStringRes(id); });
    m_wndStatusBar->SetIdleText(res::LoadStringRes(AFX_IDS_IDLEMESSAGE));
    setStatusBar(m_wndStatusBar);
    // The indicator list decides the result: if SetIndicators fails, OnCreate stops.
    return m_wndStatusBar->SetIndicators({ID_SEPARATOR, ID_INDICATOR_POSITION, ID_INDICATOR_COLOR,
                                          ID_INDICATOR_CAPS, ID_INDICATOR_NUM, ID_INDICATOR_SCRL});
}

bool CMainFrame::CreateThemeSwitcher()
{
    m_wndThemeSwitcher = new kit::ThemeSwitcherBar(m_pCommands->CaptionOf(ID_VIEW_THEME_SWITCHER), this);
    m_wndThemeSwitcher->setObjectName(QStringLiteral("ThemeSwitcher"));
    m_wndThemeSwitcher->setIconSize(QSize(res::kButtonWidth, res::kButtonHeight));
    // The switcher counts as made only if the kit gave it at least one action.
    return !m_wndThemeSwitcher->actions().isEmpty();
}

bool CMainFrame::CreateEditorBar()
{
    m_wndEditorBar =
        new kit::ControlBar(ID_VIEW_EDITOR_BAR, m_pCommands->CaptionOf(ID_VIEW_EDITOR_BAR), this);
    m_wndEditorBar->setObjectName(QStringLiteral("EditorBar"));
    // These are the sizes for each docking side; ApplyDesiredSize is called for the bar after
    // docking and each time it is shown again.
    m_wndEditorBar->SetInitDesiredSizeHorizontal(QSize(600, 160));
    m_wndEditorBar->SetInitDesiredSizeVertical(QSize(160, 600));
    m_wndEditorBar->SetInitDesiredSizeFloating(QSize(600, 160));
    m_wndEditorTabs = new CCustomColorsTabPageContainer(m_wndEditorBar);
    m_wndEditorTabs->setObjectName(QStringLiteral("EditorTabs"));
    m_wndEditorTabs->setAccessibleName(m_wndEditorBar->windowTitle());
    m_wndEditorBar->setWidget(m_wndEditorTabs);
    // Both edits are made without a colour and then coloured: blue behind the model, to match tab
    // 0, and red behind the info text, to match tab 1.
    m_wndModelEdit = CreateTextPage(m_wndEditorTabs, QString::fromLatin1(kModelEditText), QColor());
    m_wndModelEdit->setObjectName(QStringLiteral("ModelEdit"));
    m_wndInfoEdit = CreateTextPage(m_wndEditorTabs, QString::fromLatin1(kInfoEditText), QColor());
    m_wndInfoEdit->setObjectName(QStringLiteral("InfoEdit"));
    m_wndModelEdit->SetBkColor(kBlueBk);
    m_wndInfoEdit->SetBkColor(kRedBk);
    m_wndEditorTabs->PageInsert(m_wndModelEdit, QStringLiteral("SVDFIT Model"), -1, false);
    m_wndEditorTabs->PageInsert(m_wndInfoEdit, QStringLiteral("Info."), -1, false);
    m_wndEditorTabs->PageSelectionSet(0);
    return true;
}

bool CMainFrame::CreateListBar()
{
    m_wndListBar = new kit::ControlBar(ID_VIEW_LIST_BAR, m_pCommands->CaptionOf(ID_VIEW_LIST_BAR), this);
    m_wndListBar->setObjectName(QStringLiteral("ListBar"));
    m_wndListBar->SetInitDesiredSizeHorizontal(QSize(400, 320));
    m_wndListBar->SetInitDesiredSizeVertical(QSize(320, 400));
    m_wndListBar->SetInitDesiredSizeFloating(QSize(400, 400));
    m_wndListTabs = new CCustomColorsTabPageContainer(m_wndListBar);
    m_wndListTabs->setObjectName(QStringLiteral("ListTabs"));
    m_wndListTabs->setAccessibleName(m_wndListBar->windowTitle());
    m_wndListBar->setWidget(m_wndListTabs);

    m_wndPointsPage = new CDialogPageGridPoints(m_wndListTabs);
    m_wndPointsPage->ShowSizeGrip(false);
    // Each page's colour matches its tab; SetPageBkColor also repaints the page straight away.
    SetPageBkColor(kBlueBk, m_wndPointsPage);
    m_wndListTabs->PageInsert(m_wndPointsPage, QStringLiteral("Points"));

    m_wndBasisPage = new CDialogPageBasisFunction(m_wndListTabs);
    m_wndBasisPage->ShowSizeGrip(false);
    SetPageBkColor(kRedBk, m_wndBasisPage);
    m_wndListTabs->PageInsert(m_wndBasisPage, QStringLiteral("BasisFunction"));

    m_wndDataPage = new CDialogPageGridData(m_wndListTabs);
    m_wndDataPage->ShowSizeGrip(false);
    SetPageBkColor(kYellowBk, m_wndDataPage);
    m_wndListTabs->PageInsert(m_wndDataPage, QStringLiteral("Data"));

    // The first page is selected before the help page goes in as the fourth tab.
    m_wndListTabs->PageSelectionSet(0);

    // The help page starts with the not-found text and keeps it whenever LoadHelpText cannot open
    // the file.
    m_wndHelpEdit = CreateTextPage(m_wndListTabs, QString::fromLatin1(kHelpNotFoundText), kOliveBk);
    m_wndHelpEdit->setObjectName(QStringLiteral("HelpEdit"));
    m_wndListTabs->PageInsert(m_wndHelpEdit, QStringLiteral("About f0-f5"));
    return true;
}

void CMainFrame::DockBars()
{
    // the main toolbar on top, the Size Bar on a row of its own below it with the Tools Bar
    // right of it, the Editor bar along the bottom, the List Bar and the (hidden) theme
    // switcher on the right
    setDockOptions(QMainWindow::AnimatedDocks | QMainWindow::AllowTabbedDocks |
                   QMainWindow::AllowNestedDocks);
    // Both bottom corners go to the bottom area, so the Editor bar spans the full width beneath
    // the right-hand List Bar.
    setCorner(Qt::BottomLeftCorner, Qt::BottomDockWidgetArea);
    setCorner(Qt::BottomRightCorner, Qt::BottomDockWidgetArea);
    for (QDockWidget *bar :
         {static_cast<QDockWidget *>(m_wndEditorBar), static_cast<QDockWidget *>(m_wndListBar)}) {
        bar->setAllowedAreas(Qt::AllDockWidgetAreas);
        bar->setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable |
                         QDockWidget::DockWidgetFloatable);
    }
    m_wndThemeSwitcher->setAllowedAreas(Qt::AllToolBarAreas);
    addToolBar(Qt::TopToolBarArea, m_wndToolBar);
    // The break starts a new toolbar row for the Size Bar.
    addToolBarBreak(Qt::TopToolBarArea);
    addToolBar(Qt::TopToolBarArea, m_wndSizeBar);
    addToolBar(Qt::TopToolBarArea, m_wndToolsBar);
    addDockWidget(Qt::BottomDockWidgetArea, m_wndEditorBar);
    addDockWidget(Qt::RightDockWidgetArea, m_wndListBar);
    // Desired sizes are applied only once the bars are docked.
    m_wndEditorBar->ApplyDesiredSize();
    m_wndListBar->ApplyDesiredSize();
    addToolBar(Qt::RightToolBarArea, m_wndThemeSwitcher);
    // The switcher is docked but hidden; its View command can show it.
    m_wndThemeSwitcher->hide();
}

void CMainFrame::LoadHelpText()
{
    // only a plain file: a pipe or device of that name would block or never end
    const QString path = ProgramFolderFile(QStringLiteral("help000.dat"));
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        return; // the page keeps its "is not found" text
    // a help text is a page of notes; a huge file must neither exhaust the memory nor keep
    // the start waiting while the page lays out one endless line
    const QByteArray bytes = file.read(s_nHelpTextLimit);
    const bool more = file.size() > bytes.size();
    file.close();
    bool cut = false;
    QString text = HelpTextFrom(bytes, more, &cut);
    if (cut) {
        // The note goes on a line of its own; an empty text, or one ending in a line end, needs no
        // extra break.
        if (!text.isEmpty() && !text.endsWith(QLatin1Char('\n')))
            text += QStringLiteral("\r\n");
        // %1 becomes the limit in bytes, for example 1048576.
        text += QString::fromLatin1(kHelpCutNote).arg(s_nHelpTextLimit);
    }
    m_wndHelpEdit->SetWindowText(text);
    QTextCursor cursor = m_wndHelpEdit->textCursor();
    // The cursor moves to the end so that the last lines, and any cut note, are in view.
    cursor.movePosition(QTextCursor::End);
    m_wndHelpEdit->setTextCursor(cursor);
    m_wndHelpEdit->ensureCursorVisible();
}

void CMainFrame::InitialUpdateFrame()
{
    // Runs for each new or opened document: the view's initial update first, then the title and a
    // fresh pass over the command states.
    if (m_pView)
        m_pView->OnInitialUpdate();
    OnUpdateFrameTitle();
    if (m_pCommands)
        m_pCommands->RunUpdatePass();
}

void CMainFrame::OnUpdateFrameTitle()
{
    const QString app = res::LoadStringRes(AFX_IDS_APP_TITLE);
    QString title = m_pDocument ? m_pDocument->GetTitle() : QString();
    // A document with an empty title shows as "untitled - " followed by the application title.
    if (title.isEmpty())
        title = QStringLiteral("untitled");
    setWindowTitle(title + QStringLiteral(" - ") + app);
}

void CMainFrame::closeEvent(QCloseEvent *event)
{
    // the scanner goes first, also when the close only ends the print preview
    UnloadSourceManager();
    // with the print preview showing, a close ends the preview and nothing more
    if (kit::EndPreviewOf(this)) {
        event->ignore();
        return;
    }
    // the document is never modified: no save prompt
    event->accept();
}

// ---------------------------------------------------------------------------------------
// scanner

void CMainFrame::OnTwainSelectSource()
{
    SelectSource();
}

void CMainFrame::OnUpdateTwainSelectSource(kit::CmdUI &ui)
{
    ui.Enable(IsSourceManagerLoaded());
}

void CMainFrame::OnTwainAcquire()
{
    Acquire();
}

void CMainFrame::OnUpdateTwainAcquire(kit::CmdUI &ui)
{
    ui.Enable(m_bSourceSelected);
}

void CMainFrame::OnImageAcquired(TW_HANDLE hDib, TW_IMAGEINFO &)
{
    // The guard keeps the DIB locked for the whole call and releases it on every exit from the
    // function, the catch included.
    TwGlobalLockGuard dib(hDib);
    try {
        if (m_pView)
            m_pView->SetImageFromDib(dib.data(), dib.size());
    } catch (const CNotSupportedException &e) {
        // the refusal ends here, so the client frees the bitmap and the transfer goes on
        kit::AfxMessageBox(QString::fromLatin1(e.what()), kit::MB_OK | kit::MB_ICONSTOP);
    }
}

// ---------------------------------------------------------------------------------------
// bars

QWidget *CMainFrame::GetControlBar(int id) const
{
    // Maps a View command id to its bar. Any other id gives nullptr, which OnBarCheck and
    // OnUpdateControlBarMenu treat as no bar.
    switch (id) {
    case ID_VIEW_MENUBAR:
        return m_wndMenuBar;
    case ID_VIEW_TOOLBAR:
        return m_wndToolBar;
    case ID_VIEW_STATUS_BAR:
        return m_wndStatusBar;
    case ID_VIEW_SIZE_BAR:
        return m_wndSizeBar;
    case ID_VIEW_TOOLS_BAR:
        return m_wndToolsBar;
    case ID_VIEW_EDITOR_BAR:
        return m_wndEditorBar;
    case ID_VIEW_LIST_BAR:
        return m_wndListBar;
    case ID_VIEW_THEME_SWITCHER:
        return m_wndThemeSwitcher;
    default:
        return nullptr;
    }
}

bool CMainFrame::OnBarCheck(int id)
{
    QWidget *bar = GetControlBar(id);
    if (!bar)
        return false;
    // A hidden bar is shown and a shown bar is hidden.
    bar->setVisible(bar->isHidden());
    // A dock bar that has just become visible is sized again to its desired size.
    if (auto *cb = qobject_cast<kit::ControlBar *>(bar); cb && !cb->isHidden())
        cb->ApplyDesiredSize();
    // A new update pass is requested so that the View menu's check marks follow the change.
    m_pCommands->RequestUpdate();
    return true;
}

void CMainFrame::OnUpdateControlBarMenu(kit::CmdUI &ui)
{
    // The menu bar command is always disabled, so the menu bar cannot be hidden from its own menu.
    if (ui.Id() == ID_VIEW_MENUBAR) {
        ui.Enable(false);
        return;
    }
    QWidget *bar = GetControlBar(ui.Id());
    if (!bar) {
        ui.Enable(false);
        return;
    }
    ui.Enable(true);
    // The item is checked while its bar is not hidden.
    ui.SetCheck(!bar->isHidden());
}

bool CMainFrame::OnPageCommand(int id)
{
    // Returns false before the command profile exists, as well as when no target handles the id.
    return m_pCommands && m_pCommands->RouteControlCommand(id);
}

// ---------------------------------------------------------------------------------------
// status-bar services

void CMainFrame::SetStatusPaneText(int paneId, const QString &text)
{
    if (!m_wndStatusBar)
        return;
    const int index = m_wndStatusBar->CommandToIndex(paneId);
    // An unknown pane id changes nothing.
    if (index >= 0)
        m_wndStatusBar->SetPaneText(index, text, true);
}

bool CMainFrame::IsPointOverFloatingBar(const QPoint &screenPt) const
{
    // a floating bar is a small window of its own; the menu bar, the List Bar, the theme
    // switcher and the status bar are not asked
    for (QWidget *bar : {static_cast<QWidget *>(m_wndToolBar), static_cast<QWidget *>(m_wndSizeBar),
                         static_cast<QWidget *>(m_wndToolsBar), static_cast<QWidget *>(m_wndEditorBar)})
        if (bar && bar->isVisible() && bar->isWindow() && bar->frameGeometry().contains(screenPt))
            return true;
    return false;
}

void CMainFrame::ShowProgressPane()
{
    // the callers pair every call with HideProgressPane; a second call keeps the first control
    if (m_pwndProgress || !m_wndStatusBar)
        return;
    m_pwndProgress = new kit::ProgressWnd(m_wndStatusBar);
    m_pwndProgress->setObjectName(QStringLiteral("ProgressCtrl"));
    m_pwndProgress->setGeometry(0, 0, 0, 0);
    // The range is 0 to 300 with step 1 until SetProgressRangePercent makes it 0 to 100.
    m_pwndProgress->SetRange(0, 300);
    m_pwndProgress->SetPos(0);
    m_pwndProgress->SetStep(1);
    // The progress pane goes in at index 1, right after the first pane. On failure the control
    // stays allocated until HideProgressPane deletes it.
    if (!m_wndStatusBar->AddPane(ID_INDICATOR_PROGRESS, 1)) {
        kit::AfxMessageBox(
            QStringLiteral("Pane index out of range\nor pane with same ID already exists in the status bar"),
            kit::MB_ICONERROR);
        return;
    }
    const int index = m_wndStatusBar->CommandToIndex(ID_INDICATOR_PROGRESS);
    if (index >= 0) {
        m_wndStatusBar->SetPaneWidth(index, 80);
        // the status bar hosts the control; the frame alone deletes it
        m_wndStatusBar->SetPaneControl(m_pwndProgress, ID_INDICATOR_PROGRESS, false);
    }
}

void CMainFrame::HideProgressPane()
{
    // The error shows when the pane is missing, but the control is deleted either way.
    if (!m_wndStatusBar || !m_wndStatusBar->RemovePane(ID_INDICATOR_PROGRESS))
        kit::AfxMessageBox(
            QStringLiteral(
                "Pane ProgressCtrl was not found in the status bar \nor must be at least one of them."),
            kit::MB_ICONERROR);
    delete m_pwndProgress;
    m_pwndProgress = nullptr;
}

void CMainFrame::SetProgressRangePercent()
{
    // Both setters do nothing while no progress pane is shown.
    if (m_pwndProgress)
        m_pwndProgress->SetRange(0, 100);
}

void CMainFrame::SetProgressPos(int pos)
{
    if (m_pwndProgress)
        m_pwndProgress->SetPos(pos);
}

// ---------------------------------------------------------------------------------------
// theme

void CMainFrame::ApplyThemeFromProfile()
{
    QString path;
    if (const kit::WinApp *app = kit::WinApp::Instance())
        path = app->GetProfileName();
    // Without an application object, or with an empty profile path, Kurvex.ini in the program
    // folder is read.
    if (path.isEmpty())
        path = ProgramFolderFile(QStringLiteral("Kurvex.ini"));
    const CIniProfile profile(path);
    const QString section = QStringLiteral("UI_THEME");

    QString values[15];
    // All fifteen keys, THEME0 to THEME14, are read from section UI_THEME, each falling back to
    // its slot's default.
    for (int i = 0; i < 15; ++i)
        values[i] = profile.GetProfileString(section, QStringLiteral("THEME%1").arg(i),
                                             QString::fromLatin1(kThemeDefaults[i]));
    const int k = profile.GetProfileInt(section, QStringLiteral("INITIAL_THEME"), 10);
    m_nInitialTheme = k;
    // INITIAL_THEME defaults to 10 and is stored even when out of range, but only 0 to 14 picks a
    // theme.
    if (k < 0 || k > 14)
        return;
    const QStringList names = kit::ThemeClassNames();
    const qsizetype i = names.indexOf(values[k]);
    // The slot's name must exactly match one of the kit's theme class names; otherwise the theme
    // SetupUiKit installed stays.
    if (i < 0)
        return;
    // Before Windows XP the profile's theme is not applied.
    if (kit::WinApp::IsWindowsXPOrLater())
        kit::InstallTheme(names[i]);
}

// ---------------------------------------------------------------------------------------

CMainFrame *GetMainFrame(QWidget *child)
{
    // The search starts at child itself, so a frame passed in returns itself; a null child gives
    // nullptr.
    for (QWidget *w = child; w; w = w->parentWidget())
        if (auto *frame = qobject_cast<CMainFrame *>(w))
            return frame;
    return nullptr;
}
