// The one funnel for file dialogs. Filters come in the "description|pattern|...||" form;
// the first chosen path is returned as the dialog gives it (no extension or folder added).
// The dialog hook (kit/DialogHook.h) sees every call first. The dialog keeps no memory: it
// starts in the current folder every time, and nothing of it is stored in the user's
// configuration.
#pragma once

#include "kit/DialogHook.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace kit {

// Returns the chosen path, or an empty string when the user cancelled. An answerer for file
// dialogs alone, asked before the dialog hook; it stays for the tests that still use it.
using FileDialogAnswerer = std::function<QString(const FileDialogCall &)>;
FileDialogAnswerer SetFileDialogAnswerer(FileDialogAnswerer answerer);

// Splits "desc|pat|desc|pat||" into its pairs (empty pieces at the end dropped).
QStringList SplitFilter(const QString &filter);

// Shows the dialog (modal, no parent), offering defaultName as the file name when given;
// true with *path set when the user chose a file.
bool RunFileDialog(FileDialogKind kind, const QString &caption, const QString &filter, QString *path,
                   const QString &defaultName = QString());

} // namespace kit
