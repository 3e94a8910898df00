// The main frame: menu bar, the three toolbars, the status bar with its services, the theme
// switcher and the two resizable bars with their pages. It routes commands to the view first,
// then the document, itself and the application.
#pragma once

#include "app/CustomColorsTabs.h"
#include "core/twain/Twain.h"
#include "fit/DialogPageBasisFunction.h"
#include "fit/DialogPageGridData.h"
#include "kit/Command.h"
#include "kit/ProgressWnd.h"
#include "kit/TextPageEdit.h"
#include "res/Resources.h"
#include "twain/TwainEventFilter.h"
#include "view/DialogPageGridPoints.h"
#include "view/ViewFrame.h"

#include <QMainWindow>
#include <QPointer>
#include <functional>
#include <memory>

class CKurvexDoc;
class CKurvexView;
class QMenu;
class QToolBar;

namespace kit {
class CommandManager;
class ControlBar;
class StatusBar;
class ThemeSwitcherBar;
} // namespace kit

class CMainFrame : public QMainWindow, public kit::CmdTarget, public IViewFrame, public CTwain
{
    Q_OBJECT
  public:
    using CCustomColorsTabPageContainer = ::CCustomColorsTabPageContainer;

    // The text pages of the bars.
    using CExtNCSB_CExtEdit = ::CExtNCSB_CExtEdit;

    // How the view is made; the document template supplies it.
    using ViewFactory = std::function<CKurvexView *(QWidget *parent)>;

    CMainFrame();
    ~CMainFrame() override;

    // PreCreateWindow and OnCreate: builds everything; false when a step failed.
    bool LoadFrame(CKurvexDoc *doc, const ViewFactory &makeView);
    bool PreCreateWindow();
    int OnCreate();
    // The frame's initial update: the view's OnInitialUpdate.
    void InitialUpdateFrame();
    // The caption: the document title ("untitled" when it is empty), " - " and "Kurvex". It
    // follows the document's title notification.
    void OnUpdateFrameTitle();

    CKurvexView *GetActiveView() const { return m_pView; }
    CKurvexDoc *GetActiveDocument() const { return m_pDocument; }
    kit::CommandManager *GetCommandManager() const { return m_pCommands.get(); }

    // ---- status-bar services ----
    void SetStatusPaneText(int paneId, const QString &text) override;
    bool IsPointOverFloatingBar(const QPoint &screenPt) const override;
    void ShowProgressPane() override;
    void HideProgressPane() override;
    void SetProgressRangePercent() override;
    void SetProgressPos(int pos) override;

    // ---- pages, as the view reaches them ----
    CDialogPageGridPoints *GetPointsPage() const override { return m_wndPointsPage; }
    CDialogPageBasisFunction *GetBasisPage() const override { return m_wndBasisPage; }
    CDialogPageGridData *GetDataPage() const override { return m_wndDataPage; }
    void SetTextPageText(int page, const QString &text) override
    {
        if (CExtNCSB_CExtEdit *edit = TextPage(page))
            edit->SetWindowText(text);
    }
    QString GetTextPageText(int page) const override
    {
        const CExtNCSB_CExtEdit *edit = TextPage(page);
        return edit ? edit->GetWindowText() : QString();
    }
    void SelectListPage(int page) override
    {
        if (m_wndListTabs)
            m_wndListTabs->PageSelectionSet(page);
    }
    int GetSelectedListPage() const override
    {
        return m_wndListTabs ? m_wndListTabs->PageSelectionGet() : -1;
    }

    // ---- theme ----
    void ApplyThemeFromProfile();

    // ---- bars ----
    bool OnBarCheck(int id);
    void OnUpdateControlBarMenu(kit::CmdUI &ui);
    QWidget *GetControlBar(int id) const;

    // A page button's command (Update 1003, Exec 1004): routed without the update check.
    bool OnPageCommand(int id);

    // Members other parts of the program reach through the frame.
    int m_nInitialTheme = 9;
    // The frame is the progress control's one owner: it makes and deletes it; the status bar
    // only hosts it. Guarded, so it can never dangle.
    QPointer<kit::ProgressWnd> m_pwndProgress;
    QMenuBar *m_wndMenuBar = nullptr;
    kit::StatusBar *m_wndStatusBar = nullptr;
    QToolBar *m_wndToolBar = nullptr;
    QToolBar *m_wndSizeBar = nullptr;
    QToolBar *m_wndToolsBar = nullptr;
    kit::ThemeSwitcherBar *m_wndThemeSwitcher = nullptr;
    kit::ControlBar *m_wndEditorBar = nullptr;
    CExtNCSB_CExtEdit *m_wndModelEdit = nullptr;
    CExtNCSB_CExtEdit *m_wndInfoEdit = nullptr;
    CExtNCSB_CExtEdit *m_wndHelpEdit = nullptr;
    CCustomColorsTabPageContainer *m_wndEditorTabs = nullptr;
    CCustomColorsTabPageContainer *m_wndListTabs = nullptr;
    kit::ControlBar *m_wndListBar = nullptr;
    CDialogPageGridPoints *m_wndPointsPage = nullptr;
    CDialogPageGridData *m_wndDataPage = nullptr;
    CDialogPageBasisFunction *m_wndBasisPage = nullptr;

    // The texts the text pages start with.
    static const char *const kModelEditText;
    static const char *const kInfoEditText;
    static const char *const kHelpNotFoundText;
    // At most this many bytes of "help000.dat" are shown; a longer file is shown up to its
    // last whole line within the limit, followed by a note that the rest was left out.
    static qint64 s_nHelpTextLimit;
    // The note: %1 is the limit in bytes.
    static const char *const kHelpCutNote;

    // ---- scanner ----
    void OnTwainSelectSource();
    void OnUpdateTwainSelectSource(kit::CmdUI &ui);
    void OnTwainAcquire();
    void OnUpdateTwainAcquire(kit::CmdUI &ui);
    void OnImageAcquired(TW_HANDLE hDib, TW_IMAGEINFO &info) override;

  protected:
    void closeEvent(QCloseEvent *event) override;

  private:
    CExtNCSB_CExtEdit *TextPage(int page) const
    {
        return page == TEXT_MODEL ? m_wndModelEdit : page == TEXT_INFO ? m_wndInfoEdit : nullptr;
    }
    // The steps of OnCreate; each false fails the creation.
    void FillCommandProfile();
    bool CreateMenuBar();
    bool CreateToolBars();
    bool CreateStatusBar();
    bool CreateThemeSwitcher();
    bool CreateEditorBar();
    bool CreateListBar();
    void DockBars();

    void BuildMenu(QMenu *menu, const std::vector<res::MenuItem> &items);
    QToolBar *CreateToolBar(int id, const QString &title, int toolbarResource);
    CExtNCSB_CExtEdit *CreateTextPage(QWidget *parent, const QString &text, const QColor &bk);
    void LoadHelpText();
    void MapMessages();

    std::unique_ptr<kit::CommandManager> m_pCommands;
    CKurvexView *m_pView = nullptr;
    CKurvexDoc *m_pDocument = nullptr;
    QMenu *m_pThemeMenu = nullptr;
    // last, so that it is removed before anything it could hand events to goes
    CTwainEventFilter m_twainFilter{this};
};

// The frame that holds a widget (the view, a page, a bar), or nullptr.
CMainFrame *GetMainFrame(QWidget *child);
