/*
 * Routes message boxes through up to four stages. AfxMessageBox hands a box to the installed
 * handler, or without one to ShowMessageBox. ShowMessageBox asks the message-box answerer, then
 * the dialog hook, and shows a modal QMessageBox only when both let it through. The Win32-style
 * type word is split by masks into buttons, icon and default button, and the clicked button is
 * mapped back to its ID result.
 */
#include "kit/MessageBox.h"

#include <QApplication>
#include <QMessageBox>

namespace kit {

namespace {
MessageBoxAnswerer &Answerer()
{
    static MessageBoxAnswerer answerer;
    return answerer;
}
MessageBoxHandler &Handler()
{
    static MessageBoxHandler handler;
    return handler;
}
} // namespace

MessageBoxAnswerer SetMessageBoxAnswerer(MessageBoxAnswerer answerer)
{
    // The previous answerer is returned so a caller can restore it afterwards.
    MessageBoxAnswerer old = std::move(Answerer());
    Answerer() = std::move(answerer);
    return old;
}

void SetMessageBoxHandler(MessageBoxHandler handler)
{
    Handler() = std::move(handler);
}

int AfxMessageBox(const QString &text, unsigned type, unsigned helpId)
{
    if (Handler())
        return Handler()(text, type, helpId);
    return ShowMessageBox(QApplication::activeWindow(), text, QString(), type, helpId);
}

int ShowMessageBox(QWidget *owner, const QString &text, const QString &caption, unsigned type,
                   unsigned helpId)
{
    MessageBoxCall call{text, caption.isEmpty() ? QStringLiteral("Kurvex") : caption, type, helpId, owner};
    if (Answerer())
        return Answerer()(call);
    DialogCall hookCall;
    hookCall.kind = DialogKind::MessageBox;
    hookCall.messageBox = call;
    // A reply with run false answers the box without showing it.
    const DialogReply reply = AskDialog(hookCall);
    if (!reply.run)
        return reply.result;

    // the box takes the application's theme (style and palette) like every other window;
    // texts are plain, never rich text, and Windows line ends show as line breaks
    QMessageBox box(owner);
    box.setWindowModality(Qt::ApplicationModal);
    box.setWindowTitle(call.caption);
    box.setTextFormat(Qt::PlainText);
    QString shown = text;
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    box.setText(shown);
    // Example: MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2 is 0x124; the masks give 0x4 (Yes and No
    // buttons), 0x20 (question icon) and 0x100 (second button, No, as default).
    switch (type & MB_ICONMASK) {
    case MB_ICONERROR:
        box.setIcon(QMessageBox::Critical);
        break;
    case MB_ICONQUESTION:
        box.setIcon(QMessageBox::Question);
        break;
    case MB_ICONWARNING:
        box.setIcon(QMessageBox::Warning);
        break;
    case MB_ICONINFORMATION:
        box.setIcon(QMessageBox::Information);
        break;
    default:
        break;
    }
    struct B
    {
        QMessageBox::StandardButton button;
        int result;
    };
    std::vector<B> buttons;
    switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL:
        buttons = {{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}};
        break;
    case MB_ABORTRETRYIGNORE:
        buttons = {
            {QMessageBox::Abort, IDABORT}, {QMessageBox::Retry, IDRETRY}, {QMessageBox::Ignore, IDIGNORE}};
        break;
    case MB_YESNOCANCEL:
        buttons = {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}, {QMessageBox::Cancel, IDCANCEL}};
        break;
    case MB_YESNO:
        buttons = {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}};
        break;
    case MB_RETRYCANCEL:
        buttons = {{QMessageBox::Retry, IDRETRY}, {QMessageBox::Cancel, IDCANCEL}};
        break;
    default:
        // MB_OK and any button code without a case here show a lone OK.
        buttons = {{QMessageBox::Ok, IDOK}};
        break;
    }
    QMessageBox::StandardButtons set;
    for (const auto &b : buttons)
        set |= b.button;
    box.setStandardButtons(set);
    // A default position beyond the list, such as the third button of a two-button box, sets no
    // default at all.
    const size_t def = (type & MB_DEFMASK) == MB_DEFBUTTON3   ? 2
                       : (type & MB_DEFMASK) == MB_DEFBUTTON2 ? 1
                                                              : 0;
    if (def < buttons.size())
        box.setDefaultButton(buttons[def].button);
    const AnnouncedDialog announced(&box);
    const int clicked = box.exec();
    for (const auto &b : buttons)
        if (b.button == clicked)
            return b.result;
    // No listed button came back: a lone OK box counts as OK, any other as cancelled.
    return buttons.size() == 1 ? IDOK : IDCANCEL;
}

} // namespace kit
