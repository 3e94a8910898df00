/*
 * Provides one TWAIN data source over a SaneScanner: Entry sends each triplet by group and data
 * type to a handler that checks m_state and moves it through SourceOpen, SourceEnabled,
 * TransferReady and Transferring. Enabling shows a SourceDialog whose Scan button runs
 * SaneScanner::Scan on a jthread; the thread's results come back to the window thread as queued
 * calls on m_scanEvents, tagged with a scan serial, and FinishScan keeps the packed DIB and posts
 * MSG_XFERREADY. Messages for the application wait in m_pending and go out one at a time as an
 * event posted to m_notifier, which the application's loop passes back through ProcessEvent. The
 * application then reads the image info, takes the DIB by native transfer and ends with
 * MSG_ENDXFER, which returns the source to enabled.
 */
#include "twain/dsm/Source.h"

#include "core/twain/TwainMemory.h"
#include "twain/TwainWindow.h"
#include "twain/dsm/Dialogs.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>
#include <atomic>
#include <cstring>
#include <thread>

// One scan on its own thread. The thread writes the outcome, then queues the end of the scan
// to the window thread, which reads the outcome after joining it.
struct ScanJob
{
    uint64_t serial = 0;
    // Written by the scanning thread through SaneScanner::Scan and read on the window thread by
    // ShowScanProgress.
    ScanProgress progress;
    // One progress call waits in the queue at most: a fast scanner does not flood the window.
    std::atomic<bool> progressQueued{false};
    // The packed picture, or why there is none (Stopped: cancelled).
    Result<PackedScan> outcome = Error{ErrorKind::Stopped, {}, {}};
    std::jthread thread; // last: stopped and joined before the rest goes
};

namespace {

// The event the source posts to itself to hand a message to the application.
QEvent::Type PostType()
{
    // Registered on first use; every source posts events of this one type.
    static const QEvent::Type type = QEvent::Type(QEvent::registerEventType());
    return type;
}

// What a source takes from the application's loop: the input of its own windows.
bool IsInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
        return true;
    default:
        return false;
    }
}

// Within the dialog, its pop-ups included.
bool Within(QWidget *w, const QWidget *root)
{
    // Walks up the parent chain, so a pop-up whose parent is the dialog or one of its children
    // counts as inside it.
    for (; w; w = w->parentWidget())
        if (w == root)
            return true;
    return false;
}

} // namespace

// m_notifier exists from the start, because PostPending posts to it; CloseDialog replaces it.
Source::Source(const TW_IDENTITY &identity, std::string device, QString title, QWidget *parent)
    : m_identity(identity), m_device(std::move(device)), m_title(std::move(title)), m_parent(parent),
      m_notifier(std::make_unique<QObject>())
{
}

Source::~Source()
{
    // CloseDialog already stops and joins any scan, so the StopScan that follows finds no job.
    CloseDialog();
    StopScan();
}

Result<void> Source::Open()
{
    return m_scanner.Open(m_device);
}

TW_UINT16 Source::Fail(TW_UINT16 cc)
{
    m_cc = cc;
    return TWRC_FAILURE;
}

void Source::TakeStatus(TW_STATUS *status)
{
    // Reading the status clears the condition code, so a second read reports success.
    status->ConditionCode = m_cc;
    status->Reserved = 0;
    m_cc = TWCC_SUCCESS;
}

TW_UINT16 Source::Entry(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data)
{
    // Every handled triplet needs a data pointer; a null one fails with BADVALUE before any
    // dispatch.
    if (!data)
        return Fail(TWCC_BADVALUE);
    if (dg == DG_CONTROL) {
        switch (dat) {
        case DAT_CAPABILITY:
            return Capability(msg, static_cast<TW_CAPABILITY *>(data));
        case DAT_USERINTERFACE:
            return UserInterface(msg, static_cast<TW_USERINTERFACE *>(data));
        case DAT_EVENT:
            if (msg == MSG_PROCESSEVENT)
                return ProcessEvent(static_cast<TW_EVENT *>(data));
            break;
        case DAT_PENDINGXFERS:
            return PendingTransfers(msg, static_cast<TW_PENDINGXFERS *>(data));
        default:
            break;
        }
    } else if (dg == DG_IMAGE) {
        if (dat == DAT_IMAGEINFO)
            return ImageInfo(msg, static_cast<TW_IMAGEINFO *>(data));
        if (dat == DAT_IMAGENATIVEXFER)
            return NativeTransfer(msg, static_cast<TW_HANDLE *>(data));
    }
    // DAT_EVENT with a message other than MSG_PROCESSEVENT, and any triplet not handled above,
    // ends here.
    return Fail(TWCC_BADPROTOCOL);
}

TW_UINT16 Source::Capability(TW_UINT16 msg, TW_CAPABILITY *cap)
{
    // CAP_XFERCOUNT is the only capability; any other fails for every message.
    if (cap->Cap != CAP_XFERCOUNT)
        return Fail(TWCC_CAPUNSUPPORTED);
    switch (msg) {
    case MSG_SET: {
        if (m_state != TwainState::SourceOpen)
            return Fail(TWCC_SEQERROR);
        if (cap->ConType != TWON_ONEVALUE)
            return Fail(TWCC_BADVALUE);
        TW_ONEVALUE one{};
        {
            // The lock ends with this block; the container must hold at least a whole TW_ONEVALUE.
            TwGlobalLockGuard lock(cap->hContainer);
            if (!lock.data() || lock.size() < sizeof one)
                return Fail(TWCC_BADVALUE);
            std::memcpy(&one, lock.data(), sizeof one);
        }
        if (one.ItemType != TWTY_INT16 && one.ItemType != TWTY_UINT16)
            return Fail(TWCC_BADVALUE);
        // The item is read as a signed 16-bit value: 0xFFFF becomes -1, while 5 stays 5.
        const TW_INT16 count = TW_INT16(TW_UINT16(one.Item));
        // -1: as many as the user scans; one picture comes with each "Scan"
        if (count == 0 || count < -1)
            return Fail(TWCC_BADVALUE);
        m_xferCount = count;
        return TWRC_SUCCESS;
    }
    case MSG_RESET:
        if (m_state != TwainState::SourceOpen)
            return Fail(TWCC_SEQERROR);
        // The reset sets -1, then falls through to report the new value like MSG_GET.
        m_xferCount = -1;
        [[fallthrough]];
    case MSG_GET:
    case MSG_GETCURRENT:
    case MSG_GETDEFAULT: {
        TW_HANDLE h = TwGlobalAlloc(sizeof(TW_ONEVALUE));
        if (!h)
            return Fail(TWCC_LOWMEMORY);
        TW_ONEVALUE one{};
        one.ItemType = TWTY_INT16;
        // MSG_GETDEFAULT always reports -1; the other messages report the current count.
        one.Item = TW_UINT16(msg == MSG_GETDEFAULT ? TW_INT16(-1) : m_xferCount);
        {
            TwGlobalLockGuard lock(h);
            std::memcpy(lock.data(), &one, sizeof one);
        }
        cap->ConType = TWON_ONEVALUE;
        cap->hContainer = h;
        return TWRC_SUCCESS;
    }
    default:
        return Fail(TWCC_CAPBADOPERATION);
    }
}

TW_UINT16 Source::UserInterface(TW_UINT16 msg, TW_USERINTERFACE *ui)
{
    switch (msg) {
    case MSG_ENABLEDS: {
        if (m_state != TwainState::SourceOpen)
            return Fail(TWCC_SEQERROR);
        // A parent from the application is used if LiveWidget resolves it; otherwise the manager's
        // parent, which may be null.
        QWidget *parent = LiveWidget(ui->hParent);
        ShowDialog(parent ? parent : m_parent.data());
        // ModalUI is true only when the dialog has a parent, the case in which ShowDialog makes it
        // window-modal.
        ui->ModalUI = m_dialog && m_dialog->parentWidget() ? TW_TRUE : TW_FALSE;
        m_state = TwainState::SourceEnabled;
        return TWRC_SUCCESS;
    }
    case MSG_DISABLEDS:
        if (m_state != TwainState::SourceEnabled)
            return Fail(TWCC_SEQERROR);
        CloseDialog();
        m_state = TwainState::SourceOpen;
        return TWRC_SUCCESS;
    default:
        return Fail(TWCC_BADPROTOCOL);
    }
}

TW_UINT16 Source::ProcessEvent(TW_EVENT *event)
{
    // The comparison relies on the order of TwainState: enabled and every later state pass.
    if (m_state < TwainState::SourceEnabled)
        return Fail(TWCC_SEQERROR);
    // Cleared first, so a return without a message to hand over carries MSG_NULL.
    event->TWMessage = MSG_NULL;
    const auto *msg = static_cast<const MSG *>(event->pEvent);
    if (!msg || !msg->receiver || !msg->event)
        return TWRC_NOTDSEVENT;
    auto *receiver = static_cast<QObject *>(msg->receiver);
    auto *e = static_cast<QEvent *>(msg->event);

    // The source's own notification has come back: m_posted is cleared so another can be posted.
    // Only one message is handed over per notification, and only while enabled; in TransferReady
    // the rest stay queued until BackToEnabled posts again.
    if (receiver == m_notifier.get()) {
        m_posted = false;
        if (m_state == TwainState::SourceEnabled && !m_pending.empty()) {
            event->TWMessage = m_pending.front();
            m_pending.pop_front();
            if (event->TWMessage == MSG_XFERREADY)
                m_state = TwainState::TransferReady;
        }
        // Posts again if more messages are waiting.
        PostPending();
        return TWRC_DSEVENT;
    }

    // The source's own input is delivered here, and nowhere else: no shortcut of the
    // application sees it, and it does not travel past the source's windows.
    if (e == m_delivering || !IsInput(e->type()) || !receiver->isWidgetType() || !m_dialog ||
        !Within(static_cast<QWidget *>(receiver), m_dialog))
        return TWRC_NOTDSEVENT;
    // If the event being sent reaches ProcessEvent again during sendEvent, the check above lets it
    // pass instead of sending it twice; the previous value is restored, so nested deliveries work.
    QEvent *outer = m_delivering;
    m_delivering = e;
    QCoreApplication::sendEvent(receiver, e);
    m_delivering = outer;
    e->accept();
    return TWRC_DSEVENT;
}

TW_UINT16 Source::ImageInfo(TW_UINT16 msg, TW_IMAGEINFO *info)
{
    if (msg != MSG_GET)
        return Fail(TWCC_BADPROTOCOL);
    // The image info can be read from TransferReady onwards, Transferring included.
    if (m_state < TwainState::TransferReady)
        return Fail(TWCC_SEQERROR);
    *info = m_info;
    return TWRC_SUCCESS;
}

TW_UINT16 Source::NativeTransfer(TW_UINT16 msg, TW_HANDLE *handle)
{
    if (msg != MSG_GET)
        return Fail(TWCC_BADPROTOCOL);
    if (m_state != TwainState::TransferReady)
        return Fail(TWCC_SEQERROR);
    // The application gets its own copy; m_dib is kept until MSG_ENDXFER or MSG_RESET clears it.
    TW_HANDLE h = TwGlobalAlloc(m_dib.size());
    if (!h)
        return Fail(TWCC_LOWMEMORY);
    {
        TwGlobalLockGuard lock(h);
        std::memcpy(lock.data(), m_dib.data(), m_dib.size());
    }
    *handle = h;
    m_state = TwainState::Transferring;
    return TWRC_XFERDONE;
}

TW_UINT16 Source::PendingTransfers(TW_UINT16 msg, TW_PENDINGXFERS *pending)
{
    switch (msg) {
    case MSG_GET:
        // At most one picture is ever pending.
        pending->Count = m_state >= TwainState::TransferReady ? 1 : 0;
        pending->EOJ = 0;
        return TWRC_SUCCESS;
    case MSG_ENDXFER:
        // MSG_ENDXFER is accepted before or after the transfer, MSG_RESET only before it; both
        // return the source to enabled.
        if (m_state != TwainState::TransferReady && m_state != TwainState::Transferring)
            return Fail(TWCC_SEQERROR);
        pending->Count = 0;
        pending->EOJ = 0;
        BackToEnabled();
        return TWRC_SUCCESS;
    case MSG_RESET:
        if (m_state != TwainState::TransferReady)
            return Fail(TWCC_SEQERROR);
        pending->Count = 0;
        pending->EOJ = 0;
        BackToEnabled();
        return TWRC_SUCCESS;
    default:
        return Fail(TWCC_BADPROTOCOL);
    }
}

void Source::BackToEnabled()
{
    m_dib.clear();
    // Releases the picture's memory; an empty m_dib also lets Scan start again.
    m_dib.shrink_to_fit();
    m_state = TwainState::SourceEnabled;
    if (m_dialog)
        m_dialog->SetPhase(SourceDialog::Phase::Idle);
    // Messages that waited during the transfer go out now.
    PostPending();
}

void Source::ShowDialog(QWidget *parent)
{
    auto *dialog = new SourceDialog(parent, m_title);
    // Window-modal only over a parent; without one the dialog is a free window.
    if (parent)
        dialog->setWindowModality(Qt::WindowModal);
    dialog->SetResolutions(m_scanner.Resolutions(), m_scanner.Resolution());
    QStringList modes;
    for (const std::string &mode : m_scanner.Modes())
        modes << QString::fromStdString(mode);
    dialog->SetModes(modes, QString::fromStdString(m_scanner.Mode()));
    // The callbacks capture this; CloseDialog clears them before the dialog is deleted.
    dialog->onScan = [this] { Scan(); };
    dialog->onCancel = [this] { CancelRequested(); };
    m_dialog = dialog;
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

void Source::CloseDialog()
{
    // The scan is stopped first, since its queued calls would use the dialog and the state.
    StopScan();
    // Posted messages die with their receiver.
    m_notifier = std::make_unique<QObject>();
    // With the old receiver gone, no notification remains in flight, so m_posted can be cleared.
    m_pending.clear();
    m_posted = false;
    if (!m_dialog)
        return;
    SourceDialog *dialog = m_dialog;
    m_dialog = nullptr;
    dialog->onScan = nullptr;
    dialog->onCancel = nullptr;
    dialog->hide();
    // It may be in the middle of one of its own events.
    dialog->deleteLater();
}

void Source::Scan()
{
    // One scan at a time, and none while a picture waits for transfer.
    if (!m_dialog || m_state != TwainState::SourceEnabled || m_job || !m_dib.empty())
        return;
    const QString mode = m_dialog->ChosenMode();
    // Settings are applied before the scan and their failures ignored; the resolution is then read
    // back, so the DIB records the value the device holds.
    if (!mode.isEmpty())
        m_scanner.SetMode(mode.toStdString());
    const int dpi = m_dialog->ChosenResolution();
    if (dpi > 0)
        m_scanner.SetResolution(dpi);
    const double resolution = double(m_scanner.Resolution());
    m_dialog->SetPhase(SourceDialog::Phase::Scanning);
    m_dialog->SetStatus(QStringLiteral("Scanning..."));

    m_job = std::make_unique<ScanJob>();
    ScanJob *job = m_job.get();
    // Each scan gets a new serial; FinishScan and StopScan clear m_job, so a leftover call finds
    // no job or a different serial.
    job->serial = ++m_scanSerial;
    // A call still queued for a scan that was stopped meanwhile finds another serial, or none.
    auto queue = [this, serial = job->serial](void (Source::*call)()) {
        QMetaObject::invokeMethod(
            &m_scanEvents,
            [this, serial, call] {
                if (m_job && m_job->serial == serial)
                    (this->*call)();
            },
            Qt::QueuedConnection);
    };
    // The first change sets the flag and queues a call; later changes skip until ShowScanProgress
    // clears it.
    job->progress.changed = [job, queue] {
        if (!job->progressQueued.exchange(true))
            queue(&Source::ShowScanProgress);
    };
    // The thread keeps raw pointers; StopScan and FinishScan join it before the job or the source
    // goes away.
    SaneScanner *scanner = &m_scanner;
    job->thread = std::jthread([job, scanner, resolution, queue](std::stop_token stop) {
        const Result<std::vector<ScanFrame>> frames = scanner->Scan(&job->progress, stop);
        // Packing into a DIB also runs on the scanning thread; a failed scan passes its error
        // through unchanged.
        job->outcome = frames ? PackScanAsDib(*frames, resolution) : Result<PackedScan>(frames.error());
        queue(&Source::FinishScan);
    });
}

void Source::ShowScanProgress()
{
    // cleared before reading, so a change from now on queues another call
    m_job->progressQueued = false;
    // The dialog may already be gone; the flag is still cleared.
    if (m_dialog)
        m_dialog->SetProgress(m_job->progress.bytesRead, m_job->progress.bytesExpected);
}

void Source::FinishScan()
{
    // m_job is taken first, so any later queued call with this serial finds no job.
    std::unique_ptr<ScanJob> job = std::move(m_job);
    // its last act was to queue this call
    job->thread.join();
    // If the dialog closed or the source left the enabled state, the result is dropped.
    if (!m_dialog || m_state != TwainState::SourceEnabled)
        return;
    if (!job->outcome) {
        const Error &e = job->outcome.error();
        m_dialog->SetStatus(e.kind == ErrorKind::Stopped
                                ? QStringLiteral("Scan cancelled.")
                                : QStringLiteral("Scanning failed: ") + QString::fromStdString(e.why));
        m_dialog->SetPhase(SourceDialog::Phase::Idle);
        return;
    }
    m_dib = std::move(job->outcome->dib);
    m_info = job->outcome->info;
    // The bar is shown as complete, even when the expected size was unknown.
    m_dialog->SetProgress(1, 1);
    m_dialog->SetPhase(SourceDialog::Phase::Transferring);
    m_dialog->SetStatus(
        QStringLiteral("Scanned %1 x %2 pixels.").arg(m_info.ImageWidth).arg(m_info.ImageLength));
    // the buttons come back when the picture has been transferred
    Post(MSG_XFERREADY);
}

void Source::StopScan()
{
    if (!m_job)
        return;
    // The join waits for the read under way to return and the thread to finish.
    m_job->thread.request_stop();
    m_job->thread.join();
    m_job.reset();
}

void Source::CancelRequested()
{
    // With no scan running, Cancel asks the application to close the source.
    if (!m_job) {
        Post(MSG_CLOSEDSREQ);
        return;
    }
    // the scan ends after the read under way; the source stays enabled
    m_job->thread.request_stop();
    if (m_dialog)
        m_dialog->SetStatus(QStringLiteral("Cancelling..."));
}

void Source::Post(TW_UINT16 message)
{
    m_pending.push_back(message);
    PostPending();
}

void Source::PostPending()
{
    // Only one notification is in flight at a time, and only while enabled; others wait in
    // m_pending.
    if (m_posted || m_pending.empty() || m_state != TwainState::SourceEnabled)
        return;
    m_posted = true;
    QCoreApplication::postEvent(m_notifier.get(), new QEvent(PostType()));
}
