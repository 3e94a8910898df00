// One hook for every dialog the program shows: message boxes, file dialogs and modal dialogs
// (About box, print, print preview, page set-up). A test installs one answerer; it sees each
// dialog before it would show and answers it, so no test waits on a window nobody closes.
// While an answerer is installed, a dialog that shows without passing a funnel is reported to
// it too and closed, so a missed dialog fails at once instead of hanging the run.
#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>

class QDialog;
class QWidget;

namespace kit {

struct MessageBoxCall
{
    QString text;    // exactly as the program passed it
    QString caption; // as shown: "Kurvex" when the program passes none
    unsigned type = 0;
    unsigned helpId = 0;
    QWidget *owner = nullptr;
};

enum class FileDialogKind { Open, Save };

struct FileDialogCall
{
    FileDialogKind kind = FileDialogKind::Open;
    QString caption;
    QString filter;          // as the program passed it
    QStringList filterPairs; // description, pattern, description, pattern, ...
    QString defaultName;     // file name the dialog offers at first; empty for none
};

enum class DialogKind {
    MessageBox,  // through AfxMessageBox / ShowMessageBox
    FileDialog,  // through RunFileDialog
    Modal,       // a QDialog run through ExecDialog
    Unannounced, // a QDialog that showed without passing a funnel
};

struct DialogCall
{
    DialogKind kind = DialogKind::Modal;
    MessageBoxCall messageBox; // kind MessageBox
    FileDialogCall fileDialog; // kind FileDialog
    // kinds Modal and Unannounced: the dialog itself, built but not shown yet (Modal) or
    // just shown (Unannounced)
    QPointer<QDialog> dialog;

    // One line for a test's failure message: the kind and what identifies the dialog.
    QString Describe() const;
};

struct DialogReply
{
    // Show the real dialog and let it run; the test drives it with real events.
    bool run = false;
    // MessageBox: the button (IDOK, IDYES...). Modal: what exec() would give
    // (QDialog::Accepted or QDialog::Rejected).
    int result = 0;
    // FileDialog: the chosen path; empty means cancelled.
    QString path;

    static DialogReply Run();
    static DialogReply Button(int id);
    static DialogReply Path(const QString &path);
    static DialogReply Accept();
    static DialogReply Reject();
};

// What Escape would give: the box's cancelling button (IDOK for a lone OK, IDNO for Yes/No,
// IDABORT for Abort/Retry/Ignore), no path, a rejected dialog.
DialogReply CancelReply(const DialogCall &call);

using DialogAnswerer = std::function<DialogReply(const DialogCall &)>;
// Installs (or with an empty function removes) the answerer; returns the previous one.
DialogAnswerer SetDialogAnswerer(DialogAnswerer answerer);
bool HasDialogAnswerer();

// The funnels ask here first: the answerer's reply, or a reply with run set when no answerer
// is installed (the funnel then shows its dialog).
DialogReply AskDialog(const DialogCall &call);

// The funnel for modal dialogs; returns what exec() returns. A print preview runs beside its
// main window instead of blocking it: the window's input is held off, but a close request
// still reaches it, and EndPreviewOf ends the preview.
int ExecDialog(QDialog &dialog);

// Ends the preview running beside window (see ExecDialog); false when none runs.
bool EndPreviewOf(QWidget *window);

// For the funnels that build their dialog themselves: registers it as announced while it
// runs, so the watcher for unannounced dialogs leaves it alone.
class AnnouncedDialog
{
  public:
    explicit AnnouncedDialog(QDialog *dialog);
    ~AnnouncedDialog();
    AnnouncedDialog(const AnnouncedDialog &) = delete;
    AnnouncedDialog &operator=(const AnnouncedDialog &) = delete;

  private:
    QPointer<QDialog> m_dialog;
};

} // namespace kit
