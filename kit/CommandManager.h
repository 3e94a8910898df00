// The command profile and router. Every command id of the main menu gets one QAction that
// carries its menu text, status prompt and tooltip; menus, toolbars and accelerators share
// it. A command is routed through a chain of command targets (view, document, frame,
// application): the first target with a handler runs it, and a command that no target
// handles is disabled. Update handlers run when the event loop goes idle after input or a
// command, and when a menu opens.
#pragma once

#include "kit/Command.h"

#include <QAction>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <functional>
#include <vector>

class QMenu;

namespace kit {

struct CommandInfo
{
    int id = 0;
    QString menuText; // as in the menu resource, "&New\tCtrl+N"
    QString prompt;   // status-bar text: the string resource up to its first "\n"
    QString tooltip;  // the string resource after its first "\n"
};

// Splits a string resource "prompt\ntooltip" into its two parts.
void SplitCommandString(const QString &resource, QString *prompt, QString *tooltip);
// The menu text as a caption: "&" removed ("&&" kept as one "&"), the accelerator part after
// a tab dropped.
QString MenuTextToCaption(const QString &menuText);

class CommandManager : public QObject
{
    Q_OBJECT
  public:
    explicit CommandManager(const QString &profileName, QObject *parent = nullptr);
    ~CommandManager() override;

    const QString &ProfileName() const { return m_strProfile; }

    // Adds the command (or refreshes its texts) and returns its action. The action's text is
    // the menu text without the accelerator part; status tip and tooltip come from info.
    QAction *AddCommand(const CommandInfo &info);
    QAction *Action(int id) const;
    const CommandInfo *Info(int id) const;
    std::vector<int> CommandIds() const { return m_order; }
    // The caption of a bar created without a name: the menu text of its id, "&" removed.
    QString CaptionOf(int id) const;

    // The chain asked for every command, first target first; nullptr entries are skipped.
    using RouteProvider = std::function<std::vector<CmdTarget *>()>;
    void SetRouteProvider(RouteProvider provider) { m_route = std::move(provider); }
    std::vector<CmdTarget *> Route() const;

    // Runs the update of one command through the chain. Returns false when no target has a
    // handler (the command is then disabled).
    bool UpdateCommand(int id, CmdUI &ui) const;
    // Whether the command would run now: some target handles it and its update enables it.
    bool IsCommandEnabled(int id) const;

    // A menu, toolbar or accelerator command: runs only when enabled now. Returns whether a
    // handler ran. An exception that leaves the handler ends the command: its message is
    // shown (kit::ReportException) and the program goes on.
    bool ExecuteCommand(int id);
    // A control's command (a page button): routed without asking the update handlers.
    bool RouteControlCommand(int id);

    // Updates every action now (enabled state, check mark, text).
    void RunUpdatePass();
    // Asks for an update pass when the event loop next goes idle.
    void RequestUpdate();
    bool UpdatePending() const { return m_bUpdatePending; }
    // Updates the commands when this menu is about to show.
    void WatchMenu(QMenu *menu);

    // Number of update passes run so far (idle, menus and direct calls).
    int UpdatePassCount() const { return m_nPasses; }

  signals:
    void commandRouted(int id);

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    void ApplyUpdate(QAction *action, int id);
    bool Dispatch(int id);
    void OnIdle();

    QString m_strProfile;
    QHash<int, CommandInfo> m_info;
    QHash<int, QPointer<QAction>> m_actions;
    std::vector<int> m_order;
    RouteProvider m_route;
    bool m_bUpdatePending = false;
    int m_nPasses = 0;
    QMetaObject::Connection m_idleConnection;
    QTimer m_idleTimer;
};

} // namespace kit
