/*
 * Keeps one process-wide answerer and two static lists, the announced dialogs and the running
 * previews. The funnels build a DialogCall, ask AskDialog, and show the dialog only when the reply
 * says run; ExecDialog registers its dialog as announced for the length of its run. While an
 * answerer is set, an application-wide event filter catches every other dialog window as it shows,
 * reports it as Unannounced and rejects it through a queued call unless the reply says run.
 */
#include "kit/DialogHook.h"

#include "kit/MessageBox.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QEventLoop>
#include <QList>
#include <QPrintPreviewDialog>

namespace kit {

namespace {

DialogAnswerer &Answerer()
{
    static DialogAnswerer answerer;
    return answerer;
}

QList<QPointer<QDialog>> &Announced()
{
    static QList<QPointer<QDialog>> list;
    return list;
}

bool IsAnnounced(const QDialog *dialog)
{
    // Entries are compared through QPointer, so an entry whose dialog is gone reads as null and
    // never matches a live dialog.
    for (const QPointer<QDialog> &d : Announced())
        if (d == dialog)
            return true;
    return false;
}

struct Preview
{
    QPointer<QWidget> window;
    QPointer<QDialog> dialog;
};

QList<Preview> &Previews()
{
    static QList<Preview> list;
    return list;
}

// Sees every dialog window that shows while an answerer is installed.
class UnannouncedWatcher : public QObject
{
  public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Show || !watched->isWidgetType())
            return false;
        auto *dialog = qobject_cast<QDialog *>(watched);
        // Dialogs embedded as child widgets are skipped; only dialog windows are reported.
        if (!dialog || !dialog->isWindow() || IsAnnounced(dialog) || !Answerer())
            return false;
        DialogCall call;
        call.kind = DialogKind::Unannounced;
        call.dialog = dialog;
        const DialogReply reply = Answerer()(call);
        if (!reply.run) {
            // closed from its own loop, so an exec() that is about to start ends at once
            QMetaObject::invokeMethod(dialog, "reject", Qt::QueuedConnection);
        }
        return false;
    }
};

void WatchUnannounced(bool on)
{
    // The static pointer keeps one filter at most; repeated calls with the same flag change
    // nothing.
    static UnannouncedWatcher *watcher = nullptr;
    if (!qApp)
        return;
    if (on && !watcher) {
        watcher = new UnannouncedWatcher;
        qApp->installEventFilter(watcher);
    } else if (!on && watcher) {
        qApp->removeEventFilter(watcher);
        delete watcher;
        watcher = nullptr;
    }
}

// A preview holds off input to its main window without blocking it, so that the window
// still hears a close request and can end the preview.
int RunBesideMainWindow(QDialog &dialog)
{
    // The top-level window of the parent is the one disabled; a parentless dialog disables
    // nothing.
    QPointer<QWidget> window = dialog.parentWidget() ? dialog.parentWidget()->window() : nullptr;
    const bool wasEnabled = window && window->isEnabled();
    Previews().append({window, &dialog});
    dialog.setWindowModality(Qt::NonModal);
    // Preset to Rejected, so a preview that never reaches a result reports a rejection.
    dialog.setResult(QDialog::Rejected);
    if (window)
        window->setEnabled(false);
    // a window of its own stays usable when its parent is disabled
    dialog.setEnabled(true);
    QEventLoop loop;
    QObject::connect(&dialog, &QDialog::finished, &loop, &QEventLoop::quit);
    dialog.show();
    // Skipping the loop when the dialog did not become visible avoids waiting for a finished
    // signal that may never come.
    if (dialog.isVisible())
        loop.exec(QEventLoop::DialogExec);
    // Re-enabled only if it was enabled before, so a window that was already disabled stays
    // disabled.
    if (window && wasEnabled)
        window->setEnabled(true);
    // Also drops entries whose dialog has been deleted.
    Previews().removeIf([&](const Preview &p) { return p.dialog == &dialog || !p.dialog; });
    return dialog.result();
}

} // namespace

QString DialogCall::Describe() const
{
    switch (kind) {
    case DialogKind::MessageBox:
        return QStringLiteral("message box \"%1\"").arg(messageBox.text);
    case DialogKind::FileDialog:
        return QStringLiteral("%1 file dialog \"%2\"")
            .arg(fileDialog.kind == FileDialogKind::Open ? QStringLiteral("open") : QStringLiteral("save"),
                 fileDialog.caption);
    case DialogKind::Modal:
    case DialogKind::Unannounced:
        return QStringLiteral("%1 dialog %2 \"%3\"")
            .arg(kind == DialogKind::Modal ? QStringLiteral("modal") : QStringLiteral("unannounced"),
                 dialog ? QString::fromLatin1(dialog->metaObject()->className()) : QStringLiteral("(gone)"),
                 dialog ? dialog->windowTitle() : QString());
    }
    return QString();
}

DialogReply DialogReply::Run()
{
    DialogReply r;
    r.run = true;
    return r;
}

DialogReply DialogReply::Button(int id)
{
    DialogReply r;
    r.result = id;
    return r;
}

DialogReply DialogReply::Path(const QString &path)
{
    DialogReply r;
    r.path = path;
    return r;
}

DialogReply DialogReply::Accept()
{
    return Button(QDialog::Accepted);
}

DialogReply DialogReply::Reject()
{
    return Button(QDialog::Rejected);
}

DialogReply CancelReply(const DialogCall &call)
{
    switch (call.kind) {
    case DialogKind::MessageBox:
        // Only the button-set bits of the type count; MB_YESNO gives IDNO, while any set not
        // listed, such as OK/Cancel, gives IDCANCEL.
        switch (call.messageBox.type & MB_TYPEMASK) {
        case MB_OK:
            return DialogReply::Button(IDOK);
        case MB_ABORTRETRYIGNORE:
            return DialogReply::Button(IDABORT);
        case MB_YESNO:
            return DialogReply::Button(IDNO);
        default:
            return DialogReply::Button(IDCANCEL);
        }
    case DialogKind::FileDialog:
        return DialogReply::Path(QString());
    case DialogKind::Modal:
    case DialogKind::Unannounced:
        break;
    }
    return DialogReply::Reject();
}

DialogAnswerer SetDialogAnswerer(DialogAnswerer answerer)
{
    // The old answerer is moved out before the new one goes in; the watcher is then switched to
    // match whether an answerer is set.
    DialogAnswerer old = std::move(Answerer());
    Answerer() = std::move(answerer);
    WatchUnannounced(bool(Answerer()));
    return old;
}

bool HasDialogAnswerer()
{
    return bool(Answerer());
}

DialogReply AskDialog(const DialogCall &call)
{
    if (Answerer())
        return Answerer()(call);
    return DialogReply::Run();
}

int ExecDialog(QDialog &dialog)
{
    DialogCall call;
    call.kind = DialogKind::Modal;
    call.dialog = &dialog;
    const DialogReply reply = AskDialog(call);
    if (!reply.run) {
        dialog.setResult(reply.result);
        return reply.result;
    }
    // Only a dialog that will really show is announced; the guard removes it when ExecDialog
    // returns on either path.
    AnnouncedDialog announced(&dialog);
    if (qobject_cast<QPrintPreviewDialog *>(&dialog))
        return RunBesideMainWindow(dialog);
    return dialog.exec();
}

bool EndPreviewOf(QWidget *window)
{
    for (const Preview &p : Previews())
        if (p.dialog && p.window == window) {
            // Rejecting emits finished, which ends the preview's loop; only the first preview
            // found for the window is ended.
            p.dialog->reject();
            return true;
        }
    return false;
}

AnnouncedDialog::AnnouncedDialog(QDialog *dialog) : m_dialog(dialog)
{
    Announced().append(m_dialog);
}

AnnouncedDialog::~AnnouncedDialog()
{
    // Also prunes entries whose dialog has been deleted.
    Announced().removeIf([this](const QPointer<QDialog> &d) { return !d || d == m_dialog; });
}

} // namespace kit
