// A main frame reduced to what the scanner needs of it, wired exactly as the program's frame
// is: the client as a base, the manager loaded last at creation with its box when it cannot
// be, the two commands and their update handlers, every event offered to an enabled source
// first, each scanned picture handed to the view, the manager unloaded when the window closes.
#pragma once

#include "app/KurvexDoc.h"
#include "core/twain/TwainMemory.h"
#include "kit/CommandManager.h"
#include "kit/DialogHook.h"
#include "kit/Exceptions.h"
#include "kit/MessageBox.h"
#include "res/Resources.h"
#include "twain/TwainEventFilter.h"
#include "view/KurvexView.h"

#include <QCloseEvent>
#include <QMainWindow>
#include <QMenuBar>
#include <gtest/gtest.h>
#include <memory>

class ScanFrame : public QMainWindow, public kit::CmdTarget, public CTwain
{
  public:
    using CTwain::m_bSourceEnabled;
    using CTwain::m_bSourceSelected;
    using CTwain::m_SrcId;

    ScanFrame()
    {
        m_pView = new CKurvexView(this);
        m_pView->SetDocument(&m_doc);
        m_doc.SetView(m_pView);
        setCentralWidget(m_pView);
        resize(800, 640);

        m_pCommands = std::make_unique<kit::CommandManager>(QStringLiteral("scanner-test-profile"));
        QMenu *file = menuBar()->addMenu(QStringLiteral("&File"));
        for (const auto &[id, text] : res::MenuCommands(res::MainMenu())) {
            if (id != ID_TWAIN_ACQUIRE && id != ID_TWAIN_SELECT_SOURCE)
                continue;
            kit::CommandInfo info;
            info.id = id;
            info.menuText = text;
            kit::SplitCommandString(res::LoadStringRes(id), &info.prompt, &info.tooltip);
            file->addAction(m_pCommands->AddCommand(info));
        }
        m_pCommands->WatchMenu(file);
        m_pCommands->SetRouteProvider([this]() -> std::vector<kit::CmdTarget *> {
            return {m_pView, &m_doc, this};
        });

        MapCommand(ID_TWAIN_SELECT_SOURCE, [this] { OnTwainSelectSource(); });
        MapUpdate(ID_TWAIN_SELECT_SOURCE, [this](kit::CmdUI &ui) { OnUpdateTwainSelectSource(ui); });
        MapCommand(ID_TWAIN_ACQUIRE, [this] { OnTwainAcquire(); });
        MapUpdate(ID_TWAIN_ACQUIRE, [this](kit::CmdUI &ui) { OnUpdateTwainAcquire(ui); });
    }

    // The last step of the frame's creation.
    int OnCreate()
    {
        m_twainFilter.Install();
        LoadSourceManager(TwainWindowHandle(this));
        if (!IsSourceManagerLoaded())
            kit::AfxMessageBox(QStringLiteral("Unable to load Twain Driver."), kit::MB_OK);
        return 0;
    }

    void OnTwainSelectSource() { SelectSource(); }
    void OnUpdateTwainSelectSource(kit::CmdUI &ui) { ui.Enable(IsSourceManagerLoaded()); }
    void OnTwainAcquire() { Acquire(); }
    void OnUpdateTwainAcquire(kit::CmdUI &ui) { ui.Enable(m_bSourceSelected); }

    void OnImageAcquired(TW_HANDLE hDib, TW_IMAGEINFO &) override
    {
        TwGlobalLockGuard dib(hDib);
        try {
            m_pView->SetImageFromDib(dib.data(), dib.size());
        } catch (const CNotSupportedException &e) {
            kit::AfxMessageBox(QString::fromLatin1(e.what()), kit::MB_OK | kit::MB_ICONSTOP);
        }
    }

    CKurvexView *View() const { return m_pView; }
    kit::CommandManager *Commands() const { return m_pCommands.get(); }
    QAction *Action(int id) const { return m_pCommands->Action(id); }
    // Chooses the command as from its menu: the menu updates its items as it opens.
    void Choose(int id)
    {
        m_pCommands->RunUpdatePass();
        m_pCommands->Action(id)->trigger();
    }
    bool Enabled(int id) const { return m_pCommands->IsCommandEnabled(id); }
    int UserEvents() const { return m_nUserEvents; }

  protected:
    void closeEvent(QCloseEvent *event) override
    {
        UnloadSourceManager();
        event->accept();
    }
    bool event(QEvent *e) override
    {
        if (e->type() == QEvent::User)
            ++m_nUserEvents;
        return QMainWindow::event(e);
    }

  private:
    CKurvexDoc m_doc;
    CKurvexView *m_pView = nullptr;
    std::unique_ptr<kit::CommandManager> m_pCommands;
    CTwainEventFilter m_twainFilter{this};
    int m_nUserEvents = 0;
};

// The manager's own dialogs pass none of the program's funnels; the test drives them itself.
struct ManagerDialogsRun
{
    kit::DialogAnswerer previous;
    ManagerDialogsRun()
    {
        previous = kit::SetDialogAnswerer([](const kit::DialogCall &call) {
            if (call.kind == kit::DialogKind::Unannounced)
                return kit::DialogReply::Run();
            ADD_FAILURE() << "unanswered " << call.Describe().toStdString();
            return kit::CancelReply(call);
        });
    }
    ~ManagerDialogsRun() { kit::SetDialogAnswerer(std::move(previous)); }
};
