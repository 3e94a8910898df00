// Whole-file reading with a limit, and writing that leaves an existing file alone on failure.
#include "core/base/FileIo.h"

#include "support/SaveConditions.h"

#include <cstdio>
#include <dirent.h>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

class FileIoTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        std::string templ = std::string(::testing::TempDir()) + "kurvex_fileio_XXXXXX";
        ASSERT_NE(mkdtemp(templ.data()), nullptr);
        m_dir = templ + "/";
    }
    void TearDown() override
    {
        for (const std::string &name : Names())
            std::remove((m_dir + name).c_str());
        rmdir(m_dir.c_str());
    }

    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        if (DIR *d = opendir(m_dir.c_str())) {
            while (dirent *e = readdir(d)) {
                const std::string name = e->d_name;
                if (name != "." && name != "..")
                    names.push_back(name);
            }
            closedir(d);
        }
        return names;
    }
    static std::string Contents(const std::string &path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    std::string m_dir;
};

} // namespace

// The message a failed result gives, for a test's output; empty for success.
static std::string Text(const Result<void> &r)
{
    return r ? std::string() : FileErrorText(r.error());
}

TEST_F(FileIoTest, WritesNewAndReplacesOldFilesKeepingTheirMode)
{
    const std::string path = m_dir + "points.csv";
    const std::string bytes("a\r\nb\0c\r\n", 8);
    Result<void> r = WriteFileReplacing(path, bytes);
    ASSERT_TRUE(r) << Text(r);
    EXPECT_EQ(Contents(path), bytes);

    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    r = WriteFileReplacing(path, "second");
    ASSERT_TRUE(r) << Text(r);
    EXPECT_EQ(Contents(path), "second");
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(Names(), std::vector<std::string>{"points.csv"}); // no temporary left
}

TEST_F(FileIoTest, LongestNameAFolderTakesCanBeWritten)
{
    const std::string name = std::string(251, 'n') + ".csv";
    ASSERT_EQ(name.size(), 255u);
    const Result<void> r = WriteFileReplacing(m_dir + name, "x");
    ASSERT_TRUE(r) << Text(r);
    EXPECT_EQ(Contents(m_dir + name), "x");
    EXPECT_EQ(Names(), std::vector<std::string>{name});
}

TEST_F(FileIoTest, LinkIsFollowed)
{
    const std::string target = m_dir + "real.csv", link = m_dir + "link.csv";
    std::ofstream(target) << "old";
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    ASSERT_TRUE(WriteFileReplacing(link, "new"));
    struct stat st;
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(Contents(target), "new");
}

TEST_F(FileIoTest, FailedWritesLeaveTheOldFile)
{
    const std::string path = m_dir + "keep.csv";
    std::ofstream(path) << "precious";
    struct Case
    {
        const char *name;
        std::string path;
    } cases[] = {
        {"missing folder", m_dir + "no such folder/keep.csv"},
        {"folder that is a file", path + "/x.csv"},
        {"a folder as the file", m_dir},
    };
    for (const Case &c : cases) {
        const Result<void> r = WriteFileReplacing(c.path, "new bytes");
        ASSERT_FALSE(r) << c.name;
        EXPECT_EQ(r.error().kind, ErrorKind::CannotWrite) << c.name;
        EXPECT_NE(Text(r).find(c.path), std::string::npos) << Text(r);
    }
    EXPECT_EQ(Contents(path), "precious");
    EXPECT_EQ(Names(), std::vector<std::string>{"keep.csv"});
}

TEST_F(FileIoTest, ReadWithLimit)
{
    const std::string path = m_dir + "in.csv";
    std::ofstream(path, std::ios::binary) << std::string(10, 'a');
    Result<std::string> r = ReadWholeFile(path, 10);
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, std::string(10, 'a'));

    r = ReadWholeFile(path, 9);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, ErrorKind::TooLarge);
    EXPECT_FALSE(IsFileError(r.error()));
}

TEST_F(FileIoTest, ReadingTellsWhatKeptTheFileFromBeingRead)
{
    const std::string fifo = m_dir + "pipe.csv", locked = m_dir + "locked.csv";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::ofstream(locked) << "secret";
    ASSERT_EQ(chmod(locked.c_str(), 0), 0);
    struct Case
    {
        std::string path;
        ErrorKind kind;
        const char *text; // the message after the quoted path
    } cases[] = {
        {m_dir, ErrorKind::NotAFile, "It is a folder."},
        {fifo, ErrorKind::NotAFile, "It is not a file."},
        {m_dir + "missing.csv", ErrorKind::CannotOpen, "The folder or the file was not found."},
        {locked, ErrorKind::CannotOpen, "Access was denied."},
    };
    savetest::BoundByFileModes bound;
    if (!bound.Ready())
        GTEST_SKIP() << "cannot give up the rights to read any file: " << bound.Why();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        const Result<std::string> r = ReadWholeFile(c.path, 100);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().kind, c.kind);
        EXPECT_EQ(r.error().path, c.path);
        EXPECT_TRUE(IsFileError(r.error()));
        EXPECT_EQ(FileErrorText(r.error()), "Cannot open \"" + c.path + "\".\n" + c.text);
    }
}

// ---------------------------------------------------------------- full disks and folders without rights

namespace {

using savetest::Names;
using savetest::ReadBytes;
using savetest::WriteBytes;

// Bytes that tell every position apart, so a short or shifted write shows.
std::string Pattern(size_t n, char seed)
{
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i)
        s[i] = char(seed + (i * 7 + i / 251) % 61);
    return s;
}

struct stat StatOf(const std::string &path)
{
    struct stat st = {};
    EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
    return st;
}

// A group the old files carry, other than the one a new file gets.
constexpr gid_t kOtherGroup = 4242;

bool Root()
{
    return geteuid() == 0;
}

} // namespace

TEST(FileIoSaves, AFullDiskFailsTheSaveAndKeepsTheOldFileWhole)
{
    savetest::FullDisk disk;
    if (!disk.Ready())
        GTEST_SKIP() << "no disk to fill: " << disk.Why();
    SCOPED_TRACE(disk.How());
    const std::string path = disk.Folder() + "points.csv";
    const std::string old = Pattern(3000, 'a'), bytes = Pattern(50000, 'A');
    struct Case
    {
        const char *what;
        bool existing;
        size_t room;
    } cases[] = {
        {"a new name on a full disk", false, 0},
        {"a new name with room for part of the file", false, 16384},
        {"an existing name on a full disk", true, 0},
        {"an existing name with room for part of the file", true, 16384},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.existing) {
            ASSERT_TRUE(WriteBytes(path, old, 0604));
            ASSERT_EQ(chmod(path.c_str(), 0604), 0);
        }
        ASSERT_TRUE(disk.Fill(c.room));
        const Result<void> r = WriteFileReplacing(path, bytes);
        disk.Empty();
        ASSERT_FALSE(r);
        EXPECT_EQ(FileErrorText(r.error()),
                  "Cannot write \"" + path + "\".\nThere is not enough space on the disk.");
        if (c.existing) {
            EXPECT_EQ(ReadBytes(path), old);
            EXPECT_EQ(StatOf(path).st_mode & 07777, 0604u);
            EXPECT_EQ(Names(disk.Folder()), std::vector<std::string>{"points.csv"});
        } else {
            EXPECT_EQ(Names(disk.Folder()), std::vector<std::string>{}) << "nothing half-written stays";
        }
        unlink(path.c_str());
    }
    // With the room back the same bytes go down whole.
    const Result<void> r = WriteFileReplacing(path, bytes);
    ASSERT_TRUE(r) << Text(r);
    EXPECT_EQ(ReadBytes(path), bytes);
}

TEST(FileIoSaves, AWritableFileInAFolderWithoutRightsIsOverwrittenInPlace)
{
    savetest::ScratchFolder dir;
    ASSERT_TRUE(dir.Ok());
    const std::string folder = dir.Path() + "read-only/";
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    const std::string path = folder + "kept.csv";
    struct Case
    {
        const char *what;
        std::string bytes;
    } cases[] = {
        {"longer than the old file", Pattern(9000, 'L')},
        {"shorter than the old file", Pattern(100, 's')},
        {"as long as the old file", Pattern(4000, 'e')},
        {"empty", std::string()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
        ASSERT_TRUE(WriteBytes(path, Pattern(4000, 'o')));
        ASSERT_EQ(chmod(path.c_str(), 0666), 0);
        if (Root()) {
            ASSERT_EQ(chown(path.c_str(), uid_t(-1), kOtherGroup), 0);
        }
        const struct stat before = StatOf(path);
        ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
        Result<void> r, fresh;
        {
            savetest::BoundByFileModes bound;
            if (!bound.Ready())
                GTEST_SKIP() << "cannot give up the rights to write any folder: " << bound.Why();
            ASSERT_TRUE(savetest::RefusesNewFiles(folder)) << "the folder must be read-only to the test";
            r = WriteFileReplacing(path, c.bytes);
            fresh = WriteFileReplacing(folder + "new.csv", c.bytes);
        }
        ASSERT_TRUE(r) << Text(r);
        EXPECT_EQ(ReadBytes(path), c.bytes);
        const struct stat after = StatOf(path);
        EXPECT_EQ(after.st_ino, before.st_ino) << "the file itself was written";
        EXPECT_EQ(after.st_mode & 07777, 0666u);
        EXPECT_EQ(after.st_gid, before.st_gid);
        // A new name needs the folder's right after all.
        ASSERT_FALSE(fresh);
        EXPECT_EQ(FileErrorText(fresh.error()),
                  "Cannot write \"" + folder + "new.csv\".\nAccess was denied.");
        EXPECT_EQ(Names(folder), std::vector<std::string>{"kept.csv"});
    }
}

TEST(FileIoSaves, InPlaceAFullDiskStopsTheSaveBeforeTheOldFileChanges)
{
    savetest::FullDisk disk;
    if (!disk.Ready())
        GTEST_SKIP() << "no disk to fill: " << disk.Why();
    SCOPED_TRACE(disk.How());
    const std::string folder = disk.Folder(), path = folder + "kept.csv";
    const std::string old = Pattern(10000, 'o');
    ASSERT_TRUE(WriteBytes(path, old, 0666));
    ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
    // The room the old file takes stays; a write limit stands in for that with its size.
    const size_t room = disk.Real() ? 0 : old.size();
    savetest::BoundByFileModes bound;
    if (!bound.Ready())
        GTEST_SKIP() << "cannot give up the rights to write any folder: " << bound.Why();
    ASSERT_TRUE(savetest::RefusesNewFiles(folder));

    for (size_t extra : {size_t(0), size_t(16384)}) {
        SCOPED_TRACE(extra ? "room for part of the growth" : "no room at all");
        ASSERT_TRUE(disk.Fill(room + extra));
        const Result<void> r = WriteFileReplacing(path, Pattern(60000, 'N'));
        disk.Empty();
        ASSERT_FALSE(r);
        EXPECT_EQ(FileErrorText(r.error()),
                  "Cannot write \"" + path + "\".\nThere is not enough space on the disk.");
        EXPECT_EQ(ReadBytes(path), old) << "old contents whole, and no longer";
    }
    // What fits in the old file's own room goes through, cut to its length.
    ASSERT_TRUE(disk.Fill(room));
    const std::string shorter = Pattern(6000, 'S');
    const Result<void> r = WriteFileReplacing(path, shorter);
    disk.Empty();
    ASSERT_TRUE(r) << Text(r);
    EXPECT_EQ(ReadBytes(path), shorter);
    EXPECT_EQ(Names(folder), std::vector<std::string>{"kept.csv"});
}

TEST(FileIoSaves, AnothersFileInAStickyFolderIsWrittenInPlace)
{
    if (!Root())
        GTEST_SKIP() << "acting as two users needs root";
    savetest::ScratchFolder dir;
    ASSERT_TRUE(dir.Ok());
    ASSERT_EQ(chmod(dir.Path().c_str(), 0755), 0);
    // Anyone may add files here, but only a file's owner may replace or remove it.
    const std::string folder = dir.Path() + "shared/", path = folder + "theirs.csv";
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    ASSERT_EQ(chmod(folder.c_str(), 01777), 0);
    ASSERT_TRUE(WriteBytes(path, "their old contents"));
    ASSERT_EQ(chmod(path.c_str(), 0666), 0);
    ASSERT_EQ(chown(path.c_str(), 4343, 4343), 0);

    const std::string bytes = Pattern(5000, 'n');
    const int result =
        savetest::InChildAs(4242, 4242, {}, [&] { return WriteFileReplacing(path, bytes) ? 0 : 1; });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(ReadBytes(path), bytes);
    const struct stat st = StatOf(path);
    EXPECT_EQ(st.st_uid, 4343u);
    EXPECT_EQ(st.st_mode & 07777, 0666u);
    EXPECT_EQ(Names(folder), std::vector<std::string>{"theirs.csv"}) << "no temporary left";
}

TEST(FileIoSaves, AReplacedFileKeepsItsGroupWhereTheUserMaySetIt)
{
    if (!Root())
        GTEST_SKIP() << "acting as two users needs root";
    savetest::ScratchFolder dir;
    ASSERT_TRUE(dir.Ok());
    ASSERT_EQ(chmod(dir.Path().c_str(), 0777), 0);
    struct Case
    {
        const char *name;
        gid_t group;
        mode_t mode;
        gid_t expectedGroup;
    } cases[] = {
        {"member.csv", 5151, 0664, 5151},   // the user belongs to the file's group
        {"stranger.csv", 6161, 0646, 4242}, // the user may not give it that group: their own
    };
    for (const Case &c : cases) {
        const std::string path = dir.Path() + c.name;
        ASSERT_TRUE(WriteBytes(path, "old"));
        ASSERT_EQ(chown(path.c_str(), 4343, c.group), 0);
        ASSERT_EQ(chmod(path.c_str(), c.mode), 0);
    }
    const int result = savetest::InChildAs(4242, 4242, {4242, 5151}, [&] {
        int failed = 0;
        for (const Case &c : cases)
            failed += WriteFileReplacing(dir.Path() + c.name, "new") ? 0 : 1;
        return failed;
    });
    EXPECT_EQ(result, 0);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.Path() + c.name;
        EXPECT_EQ(ReadBytes(path), "new");
        const struct stat st = StatOf(path);
        EXPECT_EQ(st.st_mode & 07777, c.mode);
        EXPECT_EQ(st.st_gid, c.expectedGroup);
        EXPECT_EQ(st.st_uid, 4242u) << "replaced: the owner cannot be handed back";
    }
}
