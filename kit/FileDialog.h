// The one funnel for file dialogs. Filters come in the "description|pattern|...||" form;
// the first chosen path is returned as the dialog gives it (no extension or folder added).
// A test installs an answerer that sees every dialog and answers without blocking.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

namespace kit {

enum class FileDialogKind { Open, Save };

struct FileDialogCall
{
    FileDialogKind kind = FileDialogKind::Open;
    QString caption;
    QString filter;          // as the program passed it
    QStringList filterPairs; // description, pattern, description, pattern, ...
    QString defaultName;     // file name the dialog offers at first; empty for none
};

// Returns the chosen path, or an empty string when the user cancelled.
using FileDialogAnswerer = std::function<QString(const FileDialogCall &)>;
FileDialogAnswerer SetFileDialogAnswerer(FileDialogAnswerer answerer);

// Splits "desc|pat|desc|pat||" into its pairs (empty pieces at the end dropped).
QStringList SplitFilter(const QString &filter);

// Shows the dialog (modal, no parent), offering defaultName as the file name when given;
// true with *path set when the user chose a file.
bool RunFileDialog(FileDialogKind kind, const QString &caption, const QString &filter, QString *path,
                   const QString &defaultName = QString());

} // namespace kit
