#include "kit/FileDialog.h"

#include <QDir>
#include <QFileDialog>
#include <QSettings>
#include <QTemporaryDir>

namespace kit {

namespace {
FileDialogAnswerer &Answerer()
{
    static FileDialogAnswerer answerer;
    return answerer;
}

// Qt's dialog reads its last folder, history and layout from the user's configuration when it
// is built and writes them back when it goes. The program keeps no settings of its own (and
// no other Qt settings), so all of them go to a private folder that goes with the process.
void KeepDialogStateOutOfTheUsersConfiguration()
{
    static QTemporaryDir privateFolder;
    if (!privateFolder.isValid())
        return;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, privateFolder.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, privateFolder.path());
}
} // namespace

FileDialogAnswerer SetFileDialogAnswerer(FileDialogAnswerer answerer)
{
    FileDialogAnswerer old = std::move(Answerer());
    Answerer() = std::move(answerer);
    return old;
}

QStringList SplitFilter(const QString &filter)
{
    QStringList parts = filter.split(QLatin1Char('|'));
    while (!parts.isEmpty() && parts.last().isEmpty())
        parts.removeLast();
    return parts;
}

bool RunFileDialog(FileDialogKind kind, const QString &caption, const QString &filter, QString *path,
                   const QString &defaultName)
{
    FileDialogCall call{kind, caption, filter, SplitFilter(filter), defaultName};
    QString chosen;
    DialogCall hookCall;
    hookCall.kind = DialogKind::FileDialog;
    hookCall.fileDialog = call;
    const DialogReply reply = Answerer() ? DialogReply::Path(Answerer()(call)) : AskDialog(hookCall);
    if (!reply.run) {
        chosen = reply.path;
    } else {
        KeepDialogStateOutOfTheUsersConfiguration();
        QStringList nameFilters, suffixes;
        for (int i = 0; i + 1 < call.filterPairs.size(); i += 2) {
            // "*.bmp" gives "bmp"; a wildcard pattern gives none.
            const QString first = call.filterPairs[i + 1].section(QLatin1Char(';'), 0, 0).trimmed();
            suffixes << (first.startsWith(QLatin1String("*.")) && !first.mid(2).contains(QLatin1Char('*'))
                             ? first.mid(2)
                             : QString());
            QString patterns = call.filterPairs[i + 1];
            patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
            QString desc = call.filterPairs[i];
            nameFilters << (desc.contains(QLatin1Char('(')) ? desc.section(QLatin1Char('('), 0, 0).trimmed()
                                                            : desc) +
                               QStringLiteral(" (") + patterns + QStringLiteral(")");
        }
        QFileDialog dialog(nullptr, caption);
        // no memory between uses either: every dialog starts in the current folder
        dialog.setDirectory(QDir::currentPath());
        dialog.setHistory({});
        dialog.setAcceptMode(kind == FileDialogKind::Open ? QFileDialog::AcceptOpen
                                                          : QFileDialog::AcceptSave);
        dialog.setFileMode(kind == FileDialogKind::Open ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
        dialog.setNameFilters(nameFilters);
        if (kind == FileDialogKind::Save && !suffixes.isEmpty()) {
            // A name typed without an extension gets the chosen type's.
            dialog.setDefaultSuffix(suffixes.first());
            QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&](const QString &f) {
                const qsizetype i = nameFilters.indexOf(f);
                dialog.setDefaultSuffix(i >= 0 ? suffixes[i] : QString());
            });
        }
        if (!defaultName.isEmpty())
            dialog.selectFile(defaultName);
        const AnnouncedDialog announced(&dialog);
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            chosen = dialog.selectedFiles().first();
    }
    if (chosen.isEmpty())
        return false;
    if (path)
        *path = chosen;
    return true;
}

} // namespace kit
