// The one funnel for message boxes. Every box of the program goes through AfxMessageBox,
// which hands it to the installed application handler (CKurvexApp::DoMessageBox); that shows
// the themed box through ShowMessageBox, which asks the dialog hook (kit/DialogHook.h) first.
#pragma once

#include "kit/DialogHook.h"

#include <QString>
#include <functional>

class QWidget;

namespace kit {

// Win32 message-box flags and results, kept with their values.
enum : unsigned {
    MB_OK = 0x0,
    MB_OKCANCEL = 0x1,
    MB_ABORTRETRYIGNORE = 0x2,
    MB_YESNOCANCEL = 0x3,
    MB_YESNO = 0x4,
    MB_RETRYCANCEL = 0x5,
    MB_TYPEMASK = 0xF,
    MB_ICONHAND = 0x10,
    MB_ICONERROR = 0x10,
    MB_ICONSTOP = 0x10,
    MB_ICONQUESTION = 0x20,
    MB_ICONEXCLAMATION = 0x30,
    MB_ICONWARNING = 0x30,
    MB_ICONASTERISK = 0x40,
    MB_ICONINFORMATION = 0x40,
    MB_ICONMASK = 0xF0,
    MB_DEFBUTTON1 = 0x000,
    MB_DEFBUTTON2 = 0x100,
    MB_DEFBUTTON3 = 0x200,
    MB_DEFMASK = 0xF00,
};
enum : int { IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6, IDNO = 7 };

using MessageBoxAnswerer = std::function<int(const MessageBoxCall &)>;
// An answerer for message boxes alone, asked before the dialog hook. It stays for the tests
// that still use it; new tests answer every dialog through SetDialogAnswerer.
MessageBoxAnswerer SetMessageBoxAnswerer(MessageBoxAnswerer answerer);

using MessageBoxHandler = std::function<int(const QString &text, unsigned type, unsigned helpId)>;
// The application's DoMessageBox; without one, AfxMessageBox shows the box itself.
void SetMessageBoxHandler(MessageBoxHandler handler);

int AfxMessageBox(const QString &text, unsigned type = MB_OK, unsigned helpId = 0);

// The themed box itself: modal, owned by owner, titled "Kurvex" when caption is empty.
int ShowMessageBox(QWidget *owner, const QString &text, const QString &caption, unsigned type,
                   unsigned helpId = 0);

} // namespace kit
