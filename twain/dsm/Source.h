// One open source: a scanner library device behind the protocol's source states (open,
// enabled, transfer ready, transferring), with its dialog in the program's loop.
#pragma once

#include "core/twain/TwainProtocol.h"
#include "twain/dsm/SaneScanner.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <deque>
#include <memory>
#include <string>
#include <vector>

class QEvent;
class QWidget;
class SourceDialog;
struct ScanJob;

class Source
{
  public:
    // parent: the window the dialog belongs to when the application names none.
    Source(const TW_IDENTITY &identity, std::string device, QString title, QWidget *parent);
    ~Source();
    Source(const Source &) = delete;
    Source &operator=(const Source &) = delete;

    // Fails as the scanner's Open does.
    Result<void> Open();
    const TW_IDENTITY &Identity() const { return m_identity; }
    TwainState State() const { return m_state; }

    // One triplet addressed to this source.
    TW_UINT16 Entry(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data);
    // DG_CONTROL / DAT_STATUS / MSG_GET: the condition of the last failure, then cleared.
    void TakeStatus(TW_STATUS *status);

  private:
    TW_UINT16 Fail(TW_UINT16 cc);
    TW_UINT16 Capability(TW_UINT16 msg, TW_CAPABILITY *cap);
    TW_UINT16 UserInterface(TW_UINT16 msg, TW_USERINTERFACE *ui);
    TW_UINT16 ProcessEvent(TW_EVENT *event);
    TW_UINT16 ImageInfo(TW_UINT16 msg, TW_IMAGEINFO *info);
    TW_UINT16 NativeTransfer(TW_UINT16 msg, TW_HANDLE *handle);
    TW_UINT16 PendingTransfers(TW_UINT16 msg, TW_PENDINGXFERS *pending);

    void ShowDialog(QWidget *parent);
    void CloseDialog();
    // "Scan": reads the picture on a thread of its own while the dialog shows its progress.
    // The thread reports progress and its end as calls queued to the window thread.
    void Scan();
    void ShowScanProgress();
    void FinishScan();
    // Stops a scan under way and waits for its thread.
    void StopScan();
    // "Cancel": stops a scan under way, else asks to be closed.
    void CancelRequested();
    // Queues a message for the application; it leaves with the next event the source sees.
    void Post(TW_UINT16 message);
    void PostPending();
    void BackToEnabled();

    TW_IDENTITY m_identity;
    std::string m_device;
    QString m_title;
    QPointer<QWidget> m_parent;
    SaneScanner m_scanner;
    TwainState m_state = TwainState::SourceOpen;
    TW_UINT16 m_cc = TWCC_SUCCESS;
    TW_INT16 m_xferCount = -1;

    QPointer<SourceDialog> m_dialog;
    std::unique_ptr<QObject> m_notifier;
    std::deque<TW_UINT16> m_pending;
    bool m_posted = false;
    QEvent *m_delivering = nullptr;

    std::vector<uint8_t> m_dib;
    TW_IMAGEINFO m_info{};

    // The scan under way, if any; the scanner is its thread's until the thread ends.
    std::unique_ptr<ScanJob> m_job;
    uint64_t m_scanSerial = 0;
    // Receives the scanning thread's calls on the window thread; queued calls die with it.
    QObject m_scanEvents;
};
