/*
 * Stores each target's command and update entries as inclusive id ranges in the order they were
 * mapped, and answers every lookup by scanning from the front, so the earliest matching entry
 * wins.
 */
#include "kit/Command.h"

namespace kit {

void CmdTarget::MapCommand(int id, std::function<void()> handler)
{
    // A single command becomes a one-id range whose wrapper drops the id argument, so single and
    // range entries share one list and one lookup.
    m_commands.push_back({id, id, [h = std::move(handler)](int) { h(); }});
}

void CmdTarget::MapCommandRange(int first, int last, Handler handler)
{
    m_commands.push_back({first, last, std::move(handler)});
}

void CmdTarget::MapUpdate(int id, UpdateHandler handler)
{
    m_updates.push_back({id, id, std::move(handler)});
}

void CmdTarget::MapUpdateRange(int first, int last, UpdateHandler handler)
{
    m_updates.push_back({first, last, std::move(handler)});
}

bool CmdTarget::HasCommandHandler(int id) const
{
    for (const auto &r : m_commands)
        if (id >= r.first && id <= r.last)
            return true;
    return false;
}

bool CmdTarget::HasUpdateHandler(int id) const
{
    for (const auto &r : m_updates)
        if (id >= r.first && id <= r.last)
            return true;
    return false;
}

bool CmdTarget::OnCmdMsg(int id, CmdUI *ui)
{
    // An update asks the update entries first; with none, a command entry alone enables the
    // command, so a target that can run it never leaves it disabled.
    if (ui) {
        for (const auto &r : m_updates)
            if (id >= r.first && id <= r.last) {
                r.handler(*ui);
                return true;
            }
        if (HasCommandHandler(id)) {
            ui->Enable(true);
            return true;
        }
        return false;
    }
    for (const auto &r : m_commands)
        if (id >= r.first && id <= r.last) {
            r.handler(id);
            return true;
        }
    return false;
}

} // namespace kit
