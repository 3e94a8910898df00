// The manager's source-selection dialog and a source's own dialog.
#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <vector>

class QComboBox;
class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;

// Lists the sources; "Select" takes the highlighted one. Without sources the list says so.
class SelectSourceDialog : public QDialog
{
  public:
    static const char *const kNoSourceText;

    SelectSourceDialog(QWidget *parent, const QStringList &sources, int current);
    // The chosen row once accepted, else -1.
    int Selected() const;

  private:
    QListWidget *m_list = nullptr;
    QPushButton *m_select = nullptr;
    bool m_empty = false;
};

// The source's interface: resolution and colour mode, a progress bar, "Scan" and "Cancel". It
// stays open until the application disables the source; "Cancel", Esc and the window's close
// button ask for that, or, while a scan runs, stop the scan.
class SourceDialog : public QDialog
{
  public:
    enum class Phase {
        Idle,         // everything works
        Scanning,     // only "Cancel" works: it stops the scan
        Transferring, // a picture waits for the application: nothing works
    };

    SourceDialog(QWidget *parent, const QString &title);

    void SetResolutions(const std::vector<int> &dpis, int current);
    void SetModes(const QStringList &modes, const QString &current);
    int ChosenResolution() const;
    QString ChosenMode() const;
    void SetPhase(Phase phase);
    Phase CurrentPhase() const { return m_phase; }
    void SetStatus(const QString &text);
    // Bytes read of the expected ones; without an expected size the bar only shows activity.
    void SetProgress(uint64_t done, uint64_t expected);

    std::function<void()> onScan;
    std::function<void()> onCancel;

  protected:
    void closeEvent(QCloseEvent *event) override;
    void reject() override;

  private:
    QComboBox *m_resolution = nullptr;
    QComboBox *m_mode = nullptr;
    QLabel *m_status = nullptr;
    QProgressBar *m_progress = nullptr;
    QPushButton *m_scan = nullptr;
    QPushButton *m_cancel = nullptr;
    Phase m_phase = Phase::Idle;
};
