// Command targets in the class library's style: each target maps command ids to handlers and
// update handlers; a router asks the targets in order (view, document, frame, application).
#pragma once

#include <QString>
#include <functional>
#include <map>
#include <optional>

namespace kit {

// What an update handler may say about one command.
class CmdUI
{
  public:
    explicit CmdUI(int id) : m_nID(id) {}
    int Id() const { return m_nID; }
    void Enable(bool on = true)
    {
        m_bEnabled = on;
        m_bSetEnabled = true;
    }
    void SetCheck(bool check = true) { m_bCheck = check; }
    void SetRadio(bool on = true)
    {
        m_bCheck = on;
        m_bRadio = true;
    }
    void SetText(const QString &text) { m_strText = text; }

    bool IsEnabled() const { return m_bEnabled; }
    bool EnableWasSet() const { return m_bSetEnabled; }
    std::optional<bool> Check() const { return m_bCheck; }
    bool IsRadio() const { return m_bRadio; }
    const std::optional<QString> &Text() const { return m_strText; }

  private:
    int m_nID;
    bool m_bEnabled = true;
    bool m_bSetEnabled = false;
    bool m_bRadio = false;
    std::optional<bool> m_bCheck;
    std::optional<QString> m_strText;
};

class CmdTarget
{
  public:
    using Handler = std::function<void(int id)>;
    using UpdateHandler = std::function<void(CmdUI &)>;

    virtual ~CmdTarget() = default;

    // Message-map entries. A later entry for the same id does not replace an earlier one:
    // the first entry in map order wins, as in a message map.
    void MapCommand(int id, std::function<void()> handler);
    void MapCommandRange(int first, int last, Handler handler);
    void MapUpdate(int id, UpdateHandler handler);
    void MapUpdateRange(int first, int last, UpdateHandler handler);

    // Runs this target's handler (ui == nullptr) or update handler (ui != nullptr) for id.
    // Returns true when this target has the entry. An update finds the command handler too:
    // a target with a command handler but no update handler leaves the command enabled.
    virtual bool OnCmdMsg(int id, CmdUI *ui);

    bool HasCommandHandler(int id) const;
    bool HasUpdateHandler(int id) const;

  private:
    struct Range
    {
        int first, last;
        Handler handler;
    };
    struct URange
    {
        int first, last;
        UpdateHandler handler;
    };
    std::vector<Range> m_commands;
    std::vector<URange> m_updates;
};

} // namespace kit
