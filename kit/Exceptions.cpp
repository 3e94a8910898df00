/*
 * Exception types carrying a message for the user, and a reporter that shows any caught exception
 * in a message box. CException holds its text; CFileException builds one from a cause derived from
 * a QFileDevice error and a file name unless given its own text. ReportException rethrows the
 * pointer and picks the message by exception type.
 */
#include "kit/Exceptions.h"

#include <QFileDevice>
#include <QFileInfo>
#include <new>

CException::CException(QString message) : m_strMessage(std::move(message))
{
}

QString CException::GetErrorMessage() const
{
    return m_strMessage;
}

const char *CException::what() const noexcept
{
    try {
        // what() is noexcept, so a failing conversion yields an empty string instead of throwing;
        // the UTF-8 bytes live in a member, so the pointer holds until the next call or the
        // exception's destruction.
        m_what = GetErrorMessage().toUtf8();
    } catch (...) {
        return "";
    }
    return m_what.constData();
}

int CException::ReportError(unsigned type) const
{
    const QString message = GetErrorMessage();
    // An empty message shows no box and returns 0.
    if (message.isEmpty())
        return 0;
    return kit::AfxMessageBox(message, type);
}

CFileException::CFileException(Cause cause, QString fileName, QString message)
    : m_cause(cause), m_strFileName(std::move(fileName)), m_strOwnMessage(std::move(message))
{
}

CFileException CFileException::FromFile(const QFileDevice &file)
{
    Cause cause = genericException;
    switch (file.error()) {
    case QFileDevice::NoError:
        cause = none;
        break;
    case QFileDevice::OpenError:
        // Qt reports one open error for several causes: an existing file is taken as access
        // denied, a missing one as not found.
        cause = QFileInfo::exists(file.fileName()) ? accessDenied : fileNotFound;
        break;
    case QFileDevice::PermissionsError:
        cause = accessDenied;
        break;
    case QFileDevice::ReadError:
        cause = hardIO;
        break;
    case QFileDevice::WriteError:
    case QFileDevice::ResourceError:
        cause = diskFull;
        break;
    case QFileDevice::PositionError:
        cause = badSeek;
        break;
    default:
        break;
    }
    // A file without error gets cause none, whose message falls to the generic text.
    return CFileException(cause, file.fileName());
}

QString CFileException::GetErrorMessage() const
{
    // A message given at construction overrides the cause's text.
    if (!m_strOwnMessage.isEmpty())
        return m_strOwnMessage;
    const QString name = m_strFileName.isEmpty() ? QStringLiteral("an unnamed file") : m_strFileName;
    switch (m_cause) {
    case fileNotFound:
        return QStringLiteral("The file %1 cannot be found.").arg(name);
    case badPath:
        return QStringLiteral("The path %1 is not valid.").arg(name);
    case tooManyOpenFiles:
        return QStringLiteral("Too many files are open to open %1.").arg(name);
    case accessDenied:
        return QStringLiteral("Access to %1 is denied.").arg(name);
    case invalidFile:
        return QStringLiteral("%1 is not a usable file.").arg(name);
    case directoryFull:
    case diskFull:
        return QStringLiteral("There is no room left to write %1.").arg(name);
    case badSeek:
        return QStringLiteral("A position in %1 could not be reached.").arg(name);
    case hardIO:
        return QStringLiteral("The device failed while %1 was being read or written.").arg(name);
    case sharingViolation:
    case lockViolation:
        return QStringLiteral("%1 is in use by another program.").arg(name);
    case endOfFile:
        return QStringLiteral("%1 ends too early.").arg(name);
    default:
        return QStringLiteral("An error occurred with the file %1.").arg(name);
    }
}

namespace kit {

void ReportException(std::exception_ptr e) noexcept
{
    // The outer try keeps the noexcept promise if showing a message throws, which would otherwise
    // end the program through std::terminate.
    try {
        try {
            // Handlers are tried in order: CUserException before CException, so it stays silent,
            // and CNotSupportedException before std::exception, its what() read as Latin-1.
            std::rethrow_exception(e);
        } catch (const CUserException &) {
            // the command ends silently
        } catch (const CException &ex) {
            ex.ReportError(MB_ICONEXCLAMATION);
        } catch (const CNotSupportedException &ex) {
            AfxMessageBox(QString::fromLatin1(ex.what()), MB_ICONSTOP);
        } catch (const std::bad_alloc &) {
            AfxMessageBox(QStringLiteral("Out of memory."), MB_ICONSTOP);
        } catch (const std::exception &ex) {
            const QString text = QString::fromUtf8(ex.what());
            AfxMessageBox(text.isEmpty() ? QStringLiteral("The command could not be completed.") : text,
                          MB_ICONEXCLAMATION);
        } catch (...) {
            AfxMessageBox(QStringLiteral("The command could not be completed."), MB_ICONEXCLAMATION);
        }
    } catch (...) {
        // showing the message failed as well; the command has ended either way
    }
}

} // namespace kit
