// The exceptions of the class library's style. The program uses none for its own errors, but
// a command may end in one (a file that cannot be written, a refused bitmap); the command
// dispatcher catches whatever leaves a handler, shows its message through the message-box
// funnel and goes on, so nothing ever unwinds through Qt's event loop.
#pragma once

#include "kit/MessageBox.h"

#include <QByteArray>
#include <QString>
#include <exception>

class QFileDevice;

// The base: an exception that carries the text the user is shown.
class CException : public std::exception
{
  public:
    explicit CException(QString message = QString());

    // The text shown when the exception ends a command; empty for none.
    virtual QString GetErrorMessage() const;
    const char *what() const noexcept override;
    // Shows the message (when there is one) through the message-box funnel; returns the box's
    // answer, or 0 when nothing was shown.
    int ReportError(unsigned type = kit::MB_ICONEXCLAMATION) const;

  private:
    QString m_strMessage;
    mutable QByteArray m_what;
};

// A file operation that failed; the message names the file and what went wrong.
class CFileException : public CException
{
  public:
    enum Cause {
        none,
        genericException,
        fileNotFound,
        badPath,
        tooManyOpenFiles,
        accessDenied,
        invalidFile,
        removeCurrentDir,
        directoryFull,
        badSeek,
        hardIO,
        sharingViolation,
        lockViolation,
        diskFull,
        endOfFile,
    };

    // With an empty message the text comes from the cause and the file name.
    CFileException(Cause cause, QString fileName, QString message = QString());

    // The exception for a failed Qt file: the cause from its error, the name from its path.
    static CFileException FromFile(const QFileDevice &file);

    QString GetErrorMessage() const override;

    Cause m_cause;
    QString m_strFileName;

  private:
    QString m_strOwnMessage;
};

// Ends a command without a word (the user was told already, or chose to stop).
class CUserException : public CException
{
  public:
    QString GetErrorMessage() const override { return QString(); }
};

// The refusal of an operation the object cannot do: the scanned-image intake raises it for a
// bitmap it cannot take.
struct CNotSupportedException
{
    const char *what() const { return "Attempted an unsupported operation."; }
};

namespace kit {

// Shows what the exception held in e means to the user, as a command that ended in it does:
// a CUserException says nothing, a CException its message, the refused bitmap "Attempted an
// unsupported operation.", a standard exception its text. Never throws.
void ReportException(std::exception_ptr e) noexcept;

} // namespace kit
