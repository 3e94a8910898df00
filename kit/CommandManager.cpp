/*
 * Keeps one QAction per command id and sends each trigger through the chain of targets the route
 * provider returns, where the first target that handles the id runs it. Updates are batched: input
 * events, dispatched commands and refused commands only mark an update pending. The zero-interval
 * single-shot timer or the dispatcher's aboutToBlock then runs one pass over all actions in the
 * order they were added. A menu about to show runs a pass at once, so its items reflect the
 * present state.
 */
#include "kit/CommandManager.h"

#include "kit/Exceptions.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QEvent>
#include <QMenu>
#include <QThread>

namespace kit {

void SplitCommandString(const QString &resource, QString *prompt, QString *tooltip)
{
    // Without a newline the whole resource is the prompt and the tooltip is empty; "Open\nOpen a
    // file" gives "Open" and "Open a file".
    const qsizetype nl = resource.indexOf(QLatin1Char('\n'));
    if (prompt)
        *prompt = nl < 0 ? resource : resource.left(nl);
    if (tooltip)
        *tooltip = nl < 0 ? QString() : resource.mid(nl + 1);
}

namespace {
// The menu text without its accelerator part ("&New\tCtrl+N" -> "&New").
QString WithoutAccelerator(const QString &menuText)
{
    const qsizetype tab = menuText.indexOf(QLatin1Char('\t'));
    return tab < 0 ? menuText : menuText.left(tab);
}
} // namespace

QString MenuTextToCaption(const QString &menuText)
{
    const QString text = WithoutAccelerator(menuText);
    QString out;
    // Trace of "Save &&Exit": the first "&" is followed by another, so one "&" is kept and both
    // are skipped, giving "Save &Exit"; a lone "&", even a trailing one, is dropped.
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('&')) {
            if (i + 1 < text.size() && text[i + 1] == QLatin1Char('&')) {
                out += QLatin1Char('&');
                ++i;
            }
            continue;
        }
        out += text[i];
    }
    return out;
}

CommandManager::CommandManager(const QString &profileName, QObject *parent)
    : QObject(parent), m_strProfile(profileName)
{
    // Fires after the events already queued; either this timer or aboutToBlock may reach OnIdle
    // first, and the later call finds no pass pending and does nothing.
    m_idleTimer.setSingleShot(true);
    m_idleTimer.setInterval(0);
    connect(&m_idleTimer, &QTimer::timeout, this, &CommandManager::OnIdle);
    if (qApp)
        qApp->installEventFilter(this);
    if (auto *dispatcher = QAbstractEventDispatcher::instance(QThread::currentThread()))
        m_idleConnection =
            connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, &CommandManager::OnIdle);
}

CommandManager::~CommandManager()
{
    disconnect(m_idleConnection);
    if (qApp)
        qApp->removeEventFilter(this);
}

QAction *CommandManager::AddCommand(const CommandInfo &info)
{
    // A repeated id reuses its action, keeping its connection and its place in m_order; only the
    // info and the texts are replaced.
    QAction *action = m_actions.value(info.id);
    if (!action) {
        action = new QAction(this);
        action->setData(info.id);
        const int id = info.id;
        connect(action, &QAction::triggered, this, [this, id] { ExecuteCommand(id); });
        m_actions.insert(id, action);
        m_order.push_back(id);
    }
    m_info.insert(info.id, info);
    action->setText(WithoutAccelerator(info.menuText));
    action->setStatusTip(info.prompt);
    // a command without a tooltip of its own shows its prompt, else its caption
    QString tip = info.tooltip;
    if (tip.isEmpty())
        tip = info.prompt;
    if (tip.isEmpty())
        tip = MenuTextToCaption(info.menuText);
    action->setToolTip(tip);
    return action;
}

QAction *CommandManager::Action(int id) const
{
    return m_actions.value(id);
}

const CommandInfo *CommandManager::Info(int id) const
{
    auto it = m_info.constFind(id);
    return it == m_info.constEnd() ? nullptr : &it.value();
}

QString CommandManager::CaptionOf(int id) const
{
    const CommandInfo *info = Info(id);
    return info ? MenuTextToCaption(info->menuText) : QString();
}

std::vector<CmdTarget *> CommandManager::Route() const
{
    std::vector<CmdTarget *> chain;
    if (m_route)
        for (CmdTarget *t : m_route())
            if (t)
                chain.push_back(t);
    return chain;
}

bool CommandManager::UpdateCommand(int id, CmdUI &ui) const
{
    // Two scans: the first decides whether any target can run id, the second runs only the first
    // target that has an update handler, which need not be the target holding the command handler.
    const std::vector<CmdTarget *> chain = Route();
    bool anyHandler = false;
    for (CmdTarget *t : chain)
        if (t->HasCommandHandler(id)) {
            anyHandler = true;
            break;
        }
    bool updated = false;
    for (CmdTarget *t : chain)
        if (t->HasUpdateHandler(id)) {
            try {
                t->OnCmdMsg(id, &ui);
            } catch (...) {
                // an update runs whenever the program goes idle: a failing one disables its
                // command quietly rather than raising a box at every pass
                ui.Enable(false);
            }
            updated = true;
            break;
        }
    // an update handler that says nothing about the enabled state leaves it to the handlers
    if (!ui.EnableWasSet())
        ui.Enable(anyHandler);
    // A command with only an update handler still returns true, but stays enabled only if that
    // handler enabled it explicitly, because anyHandler is false.
    return anyHandler || updated;
}

bool CommandManager::IsCommandEnabled(int id) const
{
    CmdUI ui(id);
    UpdateCommand(id, ui);
    return ui.IsEnabled();
}

bool CommandManager::Dispatch(int id)
{
    // ran is set by the exception path too, so commandRouted is emitted for a command whose
    // handler threw.
    bool ran = false;
    try {
        for (CmdTarget *t : Route())
            if (t->OnCmdMsg(id, nullptr)) {
                ran = true;
                break;
            }
    } catch (...) {
        // the exception ends the command, never the event loop
        ran = true;
        ReportException(std::current_exception());
    }
    if (ran)
        emit commandRouted(id);
    // Every dispatch, handled or not, asks for a pass because a handler may have changed what
    // other commands allow.
    RequestUpdate();
    return ran;
}

bool CommandManager::ExecuteCommand(int id)
{
    // the state may have changed since the last update: ask again before running
    if (!IsCommandEnabled(id)) {
        RequestUpdate();
        return false;
    }
    return Dispatch(id);
}

bool CommandManager::RouteControlCommand(int id)
{
    return Dispatch(id);
}

void CommandManager::ApplyUpdate(QAction *action, int id)
{
    CmdUI ui(id);
    UpdateCommand(id, ui);
    action->setEnabled(ui.IsEnabled());
    // An update that says nothing about the check mark unchecks a checkable action instead of
    // keeping its last state; the action stays checkable.
    if (ui.Check()) {
        if (!action->isCheckable())
            action->setCheckable(true);
        action->setChecked(*ui.Check());
    } else if (action->isCheckable()) {
        action->setChecked(false);
    }
    if (ui.Text())
        action->setText(WithoutAccelerator(*ui.Text()));
}

void CommandManager::RunUpdatePass()
{
    // Cleared before the pass, so a RequestUpdate made by an update handler during the pass
    // schedules another one.
    m_bUpdatePending = false;
    ++m_nPasses;
    // An action deleted elsewhere reads back as null through its QPointer and is skipped.
    for (int id : m_order)
        if (QAction *action = m_actions.value(id))
            ApplyUpdate(action, id);
}

void CommandManager::RequestUpdate()
{
    m_bUpdatePending = true;
    // runs once the events queued now are done
    if (!m_idleTimer.isActive())
        m_idleTimer.start();
}

void CommandManager::WatchMenu(QMenu *menu)
{
    connect(menu, &QMenu::aboutToShow, this, &CommandManager::RunUpdatePass);
}

void CommandManager::OnIdle()
{
    if (m_bUpdatePending)
        RunUpdatePass();
}

// Installed on the application, so it sees these events for every object; it only requests an
// update and never consumes the event.
bool CommandManager::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Wheel:
    case QEvent::Drop:
    case QEvent::FocusIn:
    case QEvent::WindowActivate:
    case QEvent::Show:
    case QEvent::Hide:
        RequestUpdate();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace kit
