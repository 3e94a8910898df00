// The exceptions a command may end in: the messages they show.
#include "kit/Exceptions.h"
#include "support/DialogScript.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TEST(Exceptions, FileExceptionMessages)
{
    // Each case gives a cause, the message passed to the constructor, and the text expected back.
    struct Case
    {
        CFileException::Cause cause;
        const char *own;
        const char *shown;
    };
    // With an empty own message, the text is built from the cause and the file name. The last case
    // shows that a non-empty own message replaces the cause text entirely.
    const Case cases[] = {
        {CFileException::fileNotFound, "", "The file /d/a.dat cannot be found."},
        {CFileException::accessDenied, "", "Access to /d/a.dat is denied."},
        {CFileException::diskFull, "", "There is no room left to write /d/a.dat."},
        {CFileException::sharingViolation, "", "/d/a.dat is in use by another program."},
        {CFileException::genericException, "", "An error occurred with the file /d/a.dat."},
        {CFileException::diskFull, "Graph data not saved.", "Graph data not saved."},
    };
    for (const Case &c : cases) {
        const CFileException e(c.cause, QStringLiteral("/d/a.dat"), QString::fromLatin1(c.own));
        EXPECT_EQ(e.GetErrorMessage(), QString::fromLatin1(c.shown));
        // what() gives the same text as GetErrorMessage, as a C string.
        EXPECT_STREQ(e.what(), c.shown);
    }
    // CUserException carries no message.
    EXPECT_TRUE(CUserException().GetErrorMessage().isEmpty());
}

TEST(Exceptions, FromAFailedFile)
{
    QTemporaryDir dir;
    QFile missing(dir.filePath(QStringLiteral("none.dat")));
    // The open must fail, so the QFile holds a not-found error for FromFile to map.
    ASSERT_FALSE(missing.open(QIODevice::ReadOnly));
    CFileException e = CFileException::FromFile(missing);
    EXPECT_EQ(e.m_cause, CFileException::fileNotFound);
    EXPECT_EQ(e.m_strFileName, missing.fileName());

    // a folder of that name exists, but it is no file to open
    QFile folder(dir.path());
    ASSERT_FALSE(folder.open(QIODevice::ReadOnly));
    // Opening a folder maps to access denied, not to not found.
    EXPECT_EQ(CFileException::FromFile(folder).m_cause, CFileException::accessDenied);
}

TEST(Exceptions, ReportErrorGoesThroughTheMessageBoxFunnel)
{
    DialogScript script;
    script.ExpectBox(QStringLiteral("Access to /d/a.dat is denied."));
    // The message goes through the scripted box, and ReportError returns the reply, IDOK.
    EXPECT_EQ(CFileException(CFileException::accessDenied, QStringLiteral("/d/a.dat")).ReportError(),
              kit::IDOK);
    ASSERT_EQ(script.Seen().size(), 1u);
    EXPECT_EQ(script.Seen()[0].messageBox.type, unsigned(kit::MB_ICONEXCLAMATION));
    // an exception without a message shows nothing
    EXPECT_EQ(CUserException().ReportError(), 0);
}

} // namespace
