/*
 * Tests CIniProfile, a reader built on one path, and the program folder lookup. Each profile test
 * writes a file into a temporary folder through the fixture's Write, builds a profile on that path
 * and compares GetProfileString, GetProfileInt or HasKey against expected values case by case. The
 * cases pin the parsing rules: names match in any case, the first matching section and key win,
 * quotes are stripped and integers are leading digits clamped to int. They also pin the file
 * handling for missing, non-regular, huge and byte-order-marked files, and that reading never
 * writes.
 */
#include "platform/Profile.h"
#include "platform/ProgramFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <climits>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

class ProfileTest : public ::testing::Test
{
  protected:
    // Overwrites name inside the temporary folder and returns its full path. The QFile closes when
    // it leaves scope, so the bytes are on disk before any profile reads them.
    QString Write(const QByteArray &text, const QString &name = QStringLiteral("Kurvex.ini"))
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
        return path;
    }
    // Removed with its content when the fixture is destroyed, so each test starts from an empty
    // folder.
    QTemporaryDir dir;
};

TEST_F(ProfileTest, StringsFollowTheProfileRules)
{
    // Every line ends in CRLF and the [ui_theme] header has blanks around it, so the reader must
    // trim both. The [Other] section before it shows that keys are looked up only inside the named
    // section.
    const QString path = Write("; settings\r\n"
                               "[Other]\r\n"
                               "THEME0=Wrong\r\n"
                               "  [ui_theme]  \r\n"
                               "Theme0 = CExtPaintManagerOffice2003  \r\n"
                               "THEME1=first\r\n"
                               "theme1=second\r\n"
                               "THEME2=\"  quoted  \"\r\n"
                               "THEME3='single'\r\n"
                               "THEME4=\"unbalanced\r\n"
                               "THEME5=\r\n"
                               "NOVALUE\r\n"
                               ";THEME6=commented\r\n"
                               "THEME7=a=b\r\n"
                               "[UI_THEME]\r\n"
                               "THEME1=third\r\n"
                               "THEME8=in the second section\r\n");
    const CIniProfile ini(path);
    struct Case
    {
        const char *section, *key, *expected;
    };
    // Each case is section, key and expected result, with "dflt" as the default. THEME4 keeps its
    // lone opening quote because there is no closing quote to pair it with.
    const Case cases[] = {
        {"UI_THEME", "THEME0", "CExtPaintManagerOffice2003"}, // any case, blanks dropped
        {"Ui_Theme", "theme0", "CExtPaintManagerOffice2003"},
        {"UI_THEME", "THEME1", "first"},      // first occurrence wins
        {"UI_THEME", "THEME2", "  quoted  "}, // quotes removed, inner blanks kept
        {"UI_THEME", "THEME3", "single"},
        {"UI_THEME", "THEME4", "\"unbalanced"},
        {"UI_THEME", "THEME5", ""},      // present but empty
        {"UI_THEME", "NOVALUE", "dflt"}, // no "=": the default
        {"UI_THEME", "THEME6", "dflt"},  // comment line
        {"UI_THEME", "THEME7", "a=b"},
        {"UI_THEME", "THEME8", "dflt"}, // only the first section is read
        {"UI_THEME", "THEME9", "dflt"},
        {"OTHER", "theme0", "Wrong"},
        {"Missing", "THEME0", "dflt"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ini.GetProfileString(QString::fromLatin1(c.section), QString::fromLatin1(c.key),
                                       QStringLiteral("dflt")),
                  QString::fromLatin1(c.expected))
            << c.section << "/" << c.key;
    // A key with an empty value counts as present, while a line without "=" does not.
    EXPECT_TRUE(ini.HasKey(QStringLiteral("ui_theme"), QStringLiteral("THEME5")));
    EXPECT_FALSE(ini.HasKey(QStringLiteral("ui_theme"), QStringLiteral("NOVALUE")));
}

TEST_F(ProfileTest, IntegersAreSignAndLeadingDigits)
{
    const QString path = Write("[UI_THEME]\n"
                               "A=12abc\nB=-7\nC=+5\nD=abc\nE=\nF=  42  \nG=0x10\nH=3.9\n"
                               "I=99999999999\nJ=-99999999999\nK=- 3\nL=\"8\"\n");
    const CIniProfile ini(path);
    struct Case
    {
        const char *key;
        int expected;
    };
    // Only an optional sign and the leading digits count. "12abc" gives 12, "0x10" stops at the x
    // and gives 0, "3.9" gives 3, and a blank after the sign gives 0. Out-of-range values clamp to
    // INT_MAX or INT_MIN, and quotes are removed first, so "8" gives 8. A value with no digits
    // gives 0, but an empty value gives the default, as a missing key does.
    const Case cases[] = {
        {"A", 12}, {"B", -7}, {"C", 5}, {"D", 0},       {"E", 10}, // empty value: the default
        {"F", 42}, {"G", 0},  {"H", 3}, {"I", INT_MAX}, {"J", INT_MIN}, {"K", 0}, {"L", 8}, {"MISSING", 10},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ini.GetProfileInt(QStringLiteral("ui_theme"), QString::fromLatin1(c.key), 10), c.expected)
            << c.key;
}

TEST_F(ProfileTest, MissingFileGivesDefaultsAndIsNeverCreated)
{
    // Nothing is written first, so this path does not exist when the profile is built.
    const QString path = dir.filePath(QStringLiteral("Kurvex.ini"));
    const CIniProfile ini(path);
    EXPECT_EQ(ini.GetProfileString(QStringLiteral("UI_THEME"), QStringLiteral("THEME10"),
                                   QStringLiteral("CCExtPaintManagerOffice2007_R2_Obsidian")),
              QStringLiteral("CCExtPaintManagerOffice2007_R2_Obsidian"));
    EXPECT_EQ(ini.GetProfileInt(QStringLiteral("UI_THEME"), QStringLiteral("INITIAL_THEME"), 10), 10);
    // Answering with defaults must not create the file.
    EXPECT_FALSE(QFileInfo::exists(path));

    // A path into a folder that does not exist creates neither.
    const CIniProfile nested(dir.filePath(QStringLiteral("sub/Kurvex.ini")));
    EXPECT_EQ(nested.GetProfileInt(QStringLiteral("S"), QStringLiteral("K"), -3), -3);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("sub"))));

    // An empty path reads nothing.
    EXPECT_EQ(CIniProfile().GetProfileString(QStringLiteral("S"), QStringLiteral("K"), QStringLiteral("d")),
              QStringLiteral("d"));
}

TEST_F(ProfileTest, ReadingLeavesTheFileUntouchedAndSeesLaterChanges)
{
    const QByteArray text = "[UI_THEME]\nINITIAL_THEME=4\n";
    const QString path = Write(text);
    const CIniProfile ini(path);
    EXPECT_EQ(ini.GetProfileInt(QStringLiteral("UI_THEME"), QStringLiteral("INITIAL_THEME"), 10), 4);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The bytes on disk are identical after reading, so the reader never rewrites or normalises
    // the file.
    EXPECT_EQ(f.readAll(), text);
    f.close();
    Write("[UI_THEME]\nINITIAL_THEME=1\n");
    // The same object sees the rewritten value without being rebuilt, so the file is read again on
    // each query.
    EXPECT_EQ(ini.GetProfileInt(QStringLiteral("UI_THEME"), QStringLiteral("INITIAL_THEME"), 10), 1);
    // The folder still holds only the one file: reading leaves no backup or lock file beside it.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("Kurvex.ini")});
}

TEST_F(ProfileTest, ByteOrderMarkDoesNotHideTheFirstSection)
{
    // The file opens with the UTF-8 byte order mark directly before the first header.
    const QString path = Write("\xEF\xBB\xBF[UI_THEME]\nTHEME0=x\n");
    EXPECT_EQ(CIniProfile(path).GetProfileString(QStringLiteral("UI_THEME"), QStringLiteral("THEME0")),
              QStringLiteral("x"));
    // a file saved as UTF-16 with its mark, as Windows editors write "Unicode"
    const QString text = QStringLiteral("[UI_THEME]\r\nTHEME10=CExtPaintManagerOffice2007_R2_Obsidian\r\n");
    // Builds UTF-16 by hand: each code unit is split into its low and high byte and written in the
    // order its mark announces. For example, '[' (0x005B) becomes 5B 00 little-endian or 00 5B
    // big-endian.
    for (bool bigEndian : {false, true}) {
        QByteArray utf16 = bigEndian ? QByteArray("\xFE\xFF", 2) : QByteArray("\xFF\xFE", 2);
        for (QChar c : text) {
            const char lo = char(c.unicode() & 0xFF), hi = char(c.unicode() >> 8);
            utf16 += bigEndian ? hi : lo;
            utf16 += bigEndian ? lo : hi;
        }
        // Written under its own name so plain Kurvex.ini is not overwritten.
        EXPECT_EQ(CIniProfile(Write(utf16, QStringLiteral("u16.ini")))
                      .GetProfileString(QStringLiteral("UI_THEME"), QStringLiteral("THEME10")),
                  QStringLiteral("CExtPaintManagerOffice2007_R2_Obsidian"))
            << (bigEndian ? "big-endian" : "little-endian");
    }
}

// A pipe would block the start-up on open and a device would never end: only a plain file
// (or a link to one) is read; anything else gives the defaults at once.
TEST_F(ProfileTest, OnlyAPlainFileIsRead)
{
    const QString plain = Write("[UI_THEME]\nINITIAL_THEME=4\n", QStringLiteral("plain.ini"));
    const QString pipe = dir.filePath(QStringLiteral("pipe.ini"));
    // A named pipe: opening it for reading would wait for a writer, which is why the type must be
    // checked before opening.
    ASSERT_EQ(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString folder = dir.filePath(QStringLiteral("folder.ini"));
    ASSERT_TRUE(QDir().mkdir(folder));
    const QString linkToPlain = dir.filePath(QStringLiteral("link.ini"));
    ASSERT_TRUE(QFile::link(plain, linkToPlain));
    const QString linkToDevice = dir.filePath(QStringLiteral("zero.ini"));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), linkToDevice));
    struct Case
    {
        QString path;
        int expected;
    };
    // A link to a plain file reads like the file itself. The pipe, the folder and the link to
    // /dev/zero all give the default 10.
    const Case cases[] = {{plain, 4}, {linkToPlain, 4}, {pipe, 10}, {folder, 10}, {linkToDevice, 10}};
    for (const Case &c : cases) {
        const CIniProfile ini(c.path);
        EXPECT_EQ(ini.GetProfileInt(QStringLiteral("UI_THEME"), QStringLiteral("INITIAL_THEME"), 10),
                  c.expected)
            << c.path.toStdString();
        // HasKey also answers false, so none of the five paths yields THEME0.
        EXPECT_FALSE(ini.HasKey(QStringLiteral("UI_THEME"), QStringLiteral("THEME0")));
    }
    // The pipe is readable, so its default comes from the file type check, not from a permission
    // failure.
    EXPECT_TRUE(QFileInfo(pipe).isReadable());
}

TEST_F(ProfileTest, AHugeFileIsReadOnlyUpToItsStart)
{
    // the first section is found; one placed after a megabyte of comments is not read
    QByteArray text = "[UI_THEME]\nINITIAL_THEME=4\n";
    // Each comment line is "; " plus 97 x and a newline, 100 bytes. The loop adds them until the
    // text passes 1100 KiB.
    const QByteArray comment = "; " + QByteArray(97, 'x') + "\n";
    while (text.size() < 1100 * 1024)
        text += comment;
    text += "[LATE]\nKEY=7\n";
    const CIniProfile ini(Write(text));
    EXPECT_EQ(ini.GetProfileInt(QStringLiteral("UI_THEME"), QStringLiteral("INITIAL_THEME"), 10), 4);
    // The [LATE] section lies after the megabyte of comments, so its key is not seen and the
    // default -1 comes back.
    EXPECT_EQ(ini.GetProfileInt(QStringLiteral("LATE"), QStringLiteral("KEY"), -1), -1);
}

TEST(ProgramFolder, TestsCanPointItElsewhere)
{
    const QString real = ProgramFolder();
    // Without an override, the folder is the application's own folder, given without a trailing
    // slash.
    EXPECT_EQ(real, QCoreApplication::applicationDirPath());
    EXPECT_FALSE(real.endsWith(u'/'));
    // The trailing slash of the override is dropped, and ProgramFolderFile joins the name with
    // exactly one slash.
    SetProgramFolderForTesting(QStringLiteral("/tmp/some/where/"));
    EXPECT_EQ(ProgramFolder(), QStringLiteral("/tmp/some/where"));
    EXPECT_EQ(ProgramFolderFile(QStringLiteral("Kurvex.ini")), QStringLiteral("/tmp/some/where/Kurvex.ini"));
    // An empty string clears the override, so the real folder comes back for later code.
    SetProgramFolderForTesting(QString());
    EXPECT_EQ(ProgramFolder(), real);
}

} // namespace
