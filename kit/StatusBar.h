// The status bar with panes by command id. Pane 0 (ID_SEPARATOR) is the stretching message
// pane: it shows the status prompt of the command under the mouse, or the idle text
// ("Ready"). Other panes have fixed widths and show a text or host a control.
#pragma once

#include <QPointer>
#include <QStatusBar>
#include <functional>
#include <vector>

namespace kit {

enum : int {
    ID_SEPARATOR = 0,
    ID_INDICATOR_EXT = 0xE700,
    ID_INDICATOR_CAPS = 0xE701,
    ID_INDICATOR_NUM = 0xE702,
    ID_INDICATOR_SCRL = 0xE703,
    ID_INDICATOR_OVR = 0xE704,
    ID_INDICATOR_REC = 0xE705,
};

class StatusPane;
class StatusPanesHost;

class StatusBar : public QStatusBar
{
    Q_OBJECT
  public:
    explicit StatusBar(QWidget *parent = nullptr);
    ~StatusBar() override;

    // The border pixel and gap kept on either side of a pane's text.
    static constexpr int kPanePadding = 3;

    // The initial text of a pane whose id is not a key indicator (string resources).
    using TextProvider = std::function<QString(int id)>;
    void SetTextProvider(TextProvider provider) { m_textProvider = std::move(provider); }
    // The message pane's text when no prompt is shown; "Ready" unless changed.
    void SetIdleText(const QString &text);
    QString IdleText() const { return m_strIdle; }

    // Replaces all panes. False (nothing changes) when an id other than ID_SEPARATOR is given
    // twice.
    bool SetIndicators(const std::vector<int> &ids);
    // Index of the first pane with this id, -1 when absent.
    int CommandToIndex(int id) const;
    int GetPaneCount() const;
    // The id at index; -1 for an index out of range.
    int GetPaneID(int index) const;
    void SetPaneWidth(int index, int cx);
    // -1 for an index out of range.
    int GetPaneWidth(int index) const;
    bool SetPaneText(int index, const QString &text, bool update = true);
    QString GetPaneText(int index) const;
    // Inserts a pane at index (0..count); false when the index is out of range or a pane with
    // this id exists already.
    bool AddPane(int id, int index);
    // Removes the pane with this id; false when there is none or it is the only pane.
    // A control placed with destroyOnRemove is deleted later (deleteLater), so an owner that
    // deletes it at once after the removal is safe; owners hold such controls in a QPointer.
    bool RemovePane(int id);
    // Puts control into the pane with this id (reparenting it); false when there is no such
    // pane. A null control takes a control out of the pane again.
    bool SetPaneControl(QWidget *control, int id, bool destroyOnRemove);
    QWidget *GetPaneControl(int index) const;
    // The pane's area in status-bar coordinates (empty for an index out of range).
    QRect GetItemRect(int index) const;

    // Shows text in the message pane until the next prompt or idle reset.
    void SetMessageText(const QString &text);
    QString MessageText() const;

  protected:
    void paintEvent(QPaintEvent *event) override;

  private:
    void OnMessageChanged(const QString &text);
    StatusPane *MakePane(int id);
    void Relayout();

    StatusPanesHost *m_panesHost = nullptr;
    std::vector<StatusPane *> m_panes;
    TextProvider m_textProvider;
    QString m_strIdle;
};

} // namespace kit
