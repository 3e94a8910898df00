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
    MessageBoxAnswerer old = std::move(Answerer());
    Answerer() = std::move(answerer);
    return old;
}

void SetMessageBoxHandler(MessageBoxHandler handler) { Handler() = std::move(handler); }

int AfxMessageBox(const QString &text, unsigned type, unsigned helpId)
{
    if (Handler())
        return Handler()(text, type, helpId);
    return ShowMessageBox(QApplication::activeWindow(), text, QString(), type, helpId);
}

int ShowMessageBox(QWidget *owner, const QString &text, const QString &caption, unsigned type, unsigned helpId)
{
    MessageBoxCall call{text, caption.isEmpty() ? QStringLiteral("Kurvex") : caption, type, helpId, owner};
    if (Answerer())
        return Answerer()(call);

    QMessageBox box(owner);
    box.setWindowTitle(call.caption);
    box.setText(text);
    switch (type & MB_ICONMASK) {
    case MB_ICONERROR: box.setIcon(QMessageBox::Critical); break;
    case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
    case MB_ICONWARNING: box.setIcon(QMessageBox::Warning); break;
    case MB_ICONINFORMATION: box.setIcon(QMessageBox::Information); break;
    default: break;
    }
    struct B { QMessageBox::StandardButton button; int result; };
    std::vector<B> buttons;
    switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: buttons = {{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}}; break;
    case MB_ABORTRETRYIGNORE:
        buttons = {{QMessageBox::Abort, IDABORT}, {QMessageBox::Retry, IDRETRY}, {QMessageBox::Ignore, IDIGNORE}};
        break;
    case MB_YESNOCANCEL:
        buttons = {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}, {QMessageBox::Cancel, IDCANCEL}};
        break;
    case MB_YESNO: buttons = {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}}; break;
    case MB_RETRYCANCEL: buttons = {{QMessageBox::Retry, IDRETRY}, {QMessageBox::Cancel, IDCANCEL}}; break;
    default: buttons = {{QMessageBox::Ok, IDOK}}; break;
    }
    QMessageBox::StandardButtons set;
    for (const auto &b : buttons)
        set |= b.button;
    box.setStandardButtons(set);
    int clicked = box.exec();
    for (const auto &b : buttons)
        if (b.button == clicked)
            return b.result;
    return buttons.size() == 1 ? IDOK : IDCANCEL;
}

} // namespace kit
