/*
 * Finds the running program's folder: a folder set for testing comes first, then Qt's application
 * folder, then the target of /proc/self/exe, then the current folder, each with trailing
 * separators removed.
 */
#include "platform/ProgramFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {
QString &TestFolder()
{
    static QString folder;
    return folder;
}

QString Trimmed(QString folder)
{
    // The loop stops at one character, so a root "/" stays "/" instead of becoming empty.
    while (folder.size() > 1 && (folder.endsWith(u'/') || folder.endsWith(u'\\')))
        folder.chop(1);
    return folder;
}
} // namespace

QString ProgramFolder()
{
    if (!TestFolder().isEmpty())
        return TestFolder();
    if (QCoreApplication::instance())
        return Trimmed(QCoreApplication::applicationDirPath());
    // Before the application object exists: the executable's link in /proc.
    const QFileInfo exe(QStringLiteral("/proc/self/exe"));
    const QString target = exe.symLinkTarget();
    if (!target.isEmpty())
        return Trimmed(QFileInfo(target).absolutePath());
    // This is the fallback when the /proc link gives no target.
    return Trimmed(QDir::currentPath());
}

QString ProgramFolderFile(const QString &name)
{
    return ProgramFolder() + u'/' + name;
}

void SetProgramFolderForTesting(const QString &folder)
{
    TestFolder() = Trimmed(folder);
}
