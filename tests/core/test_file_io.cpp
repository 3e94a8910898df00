// Whole-file reading with a limit, and writing that leaves an existing file alone on failure.
#include "core/base/FileIo.h"

#include "support/SaveConditions.h"
#include "support/WriteFaults.h"

#include <csignal>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <random>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace {

using savetest::Names;
using savetest::ReadBytes;
using savetest::WriteBytes;

// Each test in a fresh folder of its own.
class FileIoTest : public ::testing::Test
{
  protected:
    void SetUp() override { ASSERT_TRUE(m_scratch.Ok()); }

    savetest::ScratchFolder m_scratch{"kurvex_fileio"};
    const std::string m_dir = m_scratch.Path();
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
    EXPECT_EQ(ReadBytes(path), bytes);

    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    r = WriteFileReplacing(path, "second");
    ASSERT_TRUE(r) << Text(r);
    EXPECT_EQ(ReadBytes(path), "second");
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(Names(m_dir), std::vector<std::string>{"points.csv"}); // no temporary left
}

TEST_F(FileIoTest, LongestNameAFolderTakesCanBeWritten)
{
    const std::string name = std::string(251, 'n') + ".csv";
    ASSERT_EQ(name.size(), 255u);
    const Result<void> r = WriteFileReplacing(m_dir + name, "x");
    ASSERT_TRUE(r) << Text(r);
    EXPECT_EQ(ReadBytes(m_dir + name), "x");
    EXPECT_EQ(Names(m_dir), std::vector<std::string>{name});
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
    EXPECT_EQ(ReadBytes(target), "new");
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
    EXPECT_EQ(ReadBytes(path), "precious");
    EXPECT_EQ(Names(m_dir), std::vector<std::string>{"keep.csv"});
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
    const std::string fifo = m_dir + "pipe.csv", locked = m_dir + "locked.csv", socket = m_dir + "socket.csv";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    int listening = -1;
    ASSERT_EQ(savetest::MakeSocket(socket, &listening), "");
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
        {socket, ErrorKind::NotAFile, "It is not a file."},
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
    close(listening);
}

// ---------------------------------------------------------------- full disks and folders without rights

namespace {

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

TEST(FileIoSaves, AFileKeepsItsOwnerAndGroupWhereACopyCannotHaveThem)
{
    if (!Root())
        GTEST_SKIP() << "acting as two users needs root";
    savetest::ScratchFolder dir;
    ASSERT_TRUE(dir.Ok());
    // Anyone may add, replace and remove files here.
    ASSERT_EQ(chmod(dir.Path().c_str(), 0777), 0);
    struct Case
    {
        const char *name;
        uid_t owner;
        gid_t group;
        mode_t mode;
        bool replaced; // a new file took its place, else it was written in place
    } cases[] = {
        {"mine-member.csv", 4242, 5151, 0664, true},    // the user's, in a group of theirs
        {"mine-stranger.csv", 4242, 6161, 0664, false}, // the user's, in a group not theirs
        {"theirs-member.csv", 4343, 5151, 0666, false}, // another's: a copy would be the user's
        {"theirs.csv", 4343, 4343, 0646, false},
    };
    std::vector<ino_t> before;
    for (const Case &c : cases) {
        const std::string path = dir.Path() + c.name;
        ASSERT_TRUE(WriteBytes(path, "old"));
        ASSERT_EQ(chown(path.c_str(), c.owner, c.group), 0);
        ASSERT_EQ(chmod(path.c_str(), c.mode), 0);
        before.push_back(StatOf(path).st_ino);
    }
    const int result = savetest::InChildAs(4242, 4242, {4242, 5151}, [&] {
        int failed = 0;
        for (const Case &c : cases)
            failed += WriteFileReplacing(dir.Path() + c.name, "new") ? 0 : 1;
        return failed;
    });
    EXPECT_EQ(result, 0);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case &c = cases[i];
        SCOPED_TRACE(c.name);
        const std::string path = dir.Path() + c.name;
        EXPECT_EQ(ReadBytes(path), "new");
        const struct stat st = StatOf(path);
        EXPECT_EQ(st.st_mode & 07777, c.mode);
        EXPECT_EQ(st.st_uid, c.owner) << "the owner can write her own file still";
        EXPECT_EQ(st.st_gid, c.group);
        EXPECT_EQ(st.st_ino != before[i], c.replaced);
    }
    EXPECT_EQ(Names(dir.Path()).size(), std::size(cases)) << "no temporary left";
}

// ---------------------------------------------------------------- what stands at the name

namespace {

using savetest::AclForAnotherUser;
using savetest::AclXattr;
using savetest::Attributes;
using savetest::ExpectKind;
using savetest::kGroupObj;
using savetest::kMask;
using savetest::kNoId;
using savetest::kOther;
using savetest::kUser;
using savetest::kUserObj;
using savetest::MakeDevice;
using savetest::SetAttribute;

using savetest::Disk;
using savetest::Saver;
const char *const kNoRoom = "There is not enough space on the disk.";

struct OddCase
{
    const char *name;
    Disk disk;
    Saver saver;
    size_t newSize;
    // Makes what stands at path before the save: empty, or why this machine cannot.
    std::function<std::string(const std::string &folder, const std::string &path)> make;
    // The reason the save fails with, empty for success; the file is then checked by `check`.
    std::string reason;
    std::function<void(const std::string &folder, const std::string &path, const std::string &bytes)> check;
    // A fault for the writes in place: bytes let through, then that many failing writes.
    long long faultAfter = -1;
    int faultCount = 0;
};

std::string MakeOld(const std::string &path, size_t size = 5000, mode_t mode = 0644)
{
    return savetest::MakeFile(path, Pattern(size, 'o'), mode);
}

void ExpectOld(const std::string &path, size_t size = 5000)
{
    EXPECT_EQ(ReadBytes(path), Pattern(size, 'o')) << "the old file byte for byte";
}

std::vector<std::string> Sorted(std::vector<std::string> names)
{
    std::sort(names.begin(), names.end());
    return names;
}

int g_socket = -1;

const OddCase kOddCases[] = {
    {"Pipe", Disk::Ordinary, Saver::Root, 5000,
     [](const std::string &, const std::string &path) { return savetest::MakePipe(path); },
     "It is not a file.",
     [](const std::string &, const std::string &path, const std::string &) { ExpectKind(path, S_IFIFO); }},
    {"Device", Disk::Ordinary, Saver::Root, 5000,
     [](const std::string &, const std::string &path) { return MakeDevice(path); }, "It is not a file.",
     [](const std::string &, const std::string &path, const std::string &) {
         ExpectKind(path, S_IFCHR);
         EXPECT_EQ(StatOf(path).st_rdev, makedev(1, 3));
     }},
    {"Socket", Disk::Ordinary, Saver::Root, 5000,
     [](const std::string &, const std::string &path) { return savetest::MakeSocket(path, &g_socket); },
     "It is not a file.",
     [](const std::string &, const std::string &path, const std::string &) {
         ExpectKind(path, S_IFSOCK);
         close(g_socket);
     }},
    {"LinkToDevice", Disk::Ordinary, Saver::Root, 5000,
     [](const std::string &folder, const std::string &path) {
         return savetest::MakeLinkToDevice(folder, path);
     },
     "It is not a file.",
     [](const std::string &folder, const std::string &path, const std::string &) {
         ExpectKind(path, S_IFLNK);
         ExpectKind(folder + "device", S_IFCHR);
     }},
    {"LinkToNothing", Disk::Ordinary, Saver::Root, 5000,
     [](const std::string &, const std::string &path) {
         // A relative link, as the user's own links mostly are.
         return symlink("made.csv", path.c_str()) == 0 ? std::string() : savetest::Errno("symlink");
     },
     "",
     [](const std::string &folder, const std::string &path, const std::string &bytes) {
         ExpectKind(path, S_IFLNK);
         EXPECT_EQ(ReadBytes(folder + "made.csv"), bytes);
         const mode_t mask = umask(022);
         umask(mask);
         EXPECT_EQ(StatOf(folder + "made.csv").st_mode & 07777, 0666u & ~mask) << "as any new file";
     }},
    {"LinkIntoAMissingFolder", Disk::Ordinary, Saver::Root, 5000,
     [](const std::string &folder, const std::string &path) {
         return symlink((folder + "none/made.csv").c_str(), path.c_str()) == 0 ? std::string()
                                                                               : savetest::Errno("symlink");
     },
     "The folder or the file was not found.",
     [](const std::string &, const std::string &path, const std::string &) { ExpectKind(path, S_IFLNK); }},
    {"LinksInACircle", Disk::Ordinary, Saver::Root, 5000,
     [](const std::string &folder, const std::string &path) {
         return savetest::MakeLinksInACircle(folder, path);
     },
     "Its links lead round in a circle or too deep.",
     [](const std::string &folder, const std::string &path, const std::string &) {
         ExpectKind(path, S_IFLNK);
         ExpectKind(folder + "other", S_IFLNK);
     }},
    {"SecondName", Disk::Ordinary, Saver::Root, 5000,
     [](const std::string &folder, const std::string &path) {
         const std::string why = MakeOld(path);
         if (!why.empty() || link(path.c_str(), (folder + "other").c_str()) == 0)
             return why;
         return savetest::Errno("link");
     },
     "",
     [](const std::string &folder, const std::string &path, const std::string &bytes) {
         EXPECT_EQ(ReadBytes(folder + "other"), bytes) << "both names, one file";
         EXPECT_EQ(StatOf(path).st_ino, StatOf(folder + "other").st_ino);
         EXPECT_EQ(StatOf(path).st_nlink, 2u);
     }},
    {"AclAndAttributes", Disk::Ordinary, Saver::Root, 5000,
     [](const std::string &, const std::string &path) {
         std::string why = MakeOld(path, 5000, 0640);
         if (why.empty())
             why = SetAttribute(path, "user.kurvex.note", "kept");
         if (why.empty())
             why = SetAttribute(path, "system.posix_acl_access", AclForAnotherUser());
         return why;
     },
     "",
     [](const std::string &, const std::string &path, const std::string &bytes) {
         EXPECT_EQ(ReadBytes(path), bytes);
         const std::vector<std::pair<std::string, std::string>> expected = {
             {"system.posix_acl_access", AclForAnotherUser()}, {"user.kurvex.note", "kept"}};
         EXPECT_EQ(Attributes(path), expected);
         EXPECT_EQ(StatOf(path).st_mode & 07777, 0660u) << "the group bits show the ACL's mask";
     }},
    {"FolderGivesAnAclTheFileHasNot", Disk::Ordinary, Saver::Root, 5000,
     [](const std::string &folder, const std::string &path) {
         std::string why = MakeOld(path, 5000, 0644);
         if (why.empty())
             why = SetAttribute(folder, "system.posix_acl_default",
                                AclXattr({{kUserObj, 7, kNoId},
                                          {kUser, 7, 4343},
                                          {kGroupObj, 7, kNoId},
                                          {kMask, 7, kNoId},
                                          {kOther, 5, kNoId}}));
         return why;
     },
     "",
     [](const std::string &, const std::string &path, const std::string &bytes) {
         EXPECT_EQ(ReadBytes(path), bytes);
         EXPECT_EQ(Attributes(path), (std::vector<std::pair<std::string, std::string>>{}));
         EXPECT_EQ(StatOf(path).st_mode & 07777, 0644u) << "no write for the group";
     }},
    {"AnothersFileInAnOpenFolder", Disk::Ordinary, Saver::User, 5000,
     [](const std::string &, const std::string &path) {
         const std::string why = MakeOld(path, 5000, 0666);
         if (!why.empty() || chown(path.c_str(), 4343, 4343) == 0)
             return why;
         return savetest::Errno("chown");
     },
     "",
     [](const std::string &, const std::string &path, const std::string &bytes) {
         EXPECT_EQ(ReadBytes(path), bytes);
         const struct stat st = StatOf(path);
         EXPECT_EQ(st.st_uid, 4343u) << "she can still write her own file";
         EXPECT_EQ(st.st_gid, 4343u);
         EXPECT_EQ(st.st_mode & 07777, 0666u);
     }},
    {"SparseFileOnAFullDisk", Disk::FullTmpfs, Saver::RootWithoutFolderRights, 1 << 20,
     [](const std::string &, const std::string &path) {
         // A megabyte of which only the first and the last pages hold anything.
         const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
         const std::string page = Pattern(4096, 'o');
         const bool ok = fd >= 0 && pwrite(fd, page.data(), page.size(), 0) == 4096 &&
                         pwrite(fd, page.data(), page.size(), (1 << 20) - 4096) == 4096;
         if (fd >= 0)
             close(fd);
         return ok ? std::string() : savetest::Errno("sparse file");
     },
     kNoRoom,
     [](const std::string &, const std::string &path, const std::string &) {
         std::string old(1 << 20, '\0');
         const std::string page = Pattern(4096, 'o');
         old.replace(0, 4096, page);
         old.replace((1 << 20) - 4096, 4096, page);
         EXPECT_TRUE(ReadBytes(path) == old) << "the old file byte for byte";
     }},
    {"FileOnAFullCopyOnWriteDisk", Disk::FullCow, Saver::RootWithoutFolderRights, 8 << 20,
     [](const std::string &, const std::string &path) { return MakeOld(path, 8 << 20); }, kNoRoom,
     [](const std::string &, const std::string &path, const std::string &) {
         EXPECT_TRUE(ReadBytes(path) == Pattern(8 << 20, 'o')) << "the old file byte for byte";
     }},
    {"OverwriteFailsAndTheOldBytesGoBack", Disk::Ordinary, Saver::RootWithoutFolderRights, 65536,
     [](const std::string &, const std::string &path) { return MakeOld(path, 65536); }, kNoRoom,
     [](const std::string &, const std::string &path, const std::string &) { ExpectOld(path, 65536); }, 16384,
     1},
    {"PuttingBackFailsToo", Disk::Ordinary, Saver::RootWithoutFolderRights, 65536,
     [](const std::string &, const std::string &path) { return MakeOld(path, 65536); },
     std::string(kNoRoom) + "\nThe file was damaged: it holds part of the new contents.",
     [](const std::string &, const std::string &path, const std::string &bytes) {
         const std::string now = ReadBytes(path);
         EXPECT_NE(now, Pattern(65536, 'o'));
         EXPECT_NE(now, bytes);
     },
     16384, -1},
    {"WriteOnlyFileFailsHalfWay", Disk::Ordinary, Saver::RootWithoutFolderRights, 65536,
     [](const std::string &, const std::string &path) { return MakeOld(path, 65536, 0200); },
     std::string(kNoRoom) + "\nThe file was damaged: it holds part of the new contents.",
     [](const std::string &, const std::string &path, const std::string &) {
         EXPECT_EQ(StatOf(path).st_mode & 07777, 0200u);
     },
     16384, 1},
};

void PrintTo(const OddCase &c, std::ostream *out)
{
    *out << c.name;
}

class WhatStandsAtTheName : public ::testing::TestWithParam<OddCase>
{
};

} // namespace

TEST_P(WhatStandsAtTheName, IsWrittenAsItShouldBeOrLeftAsItWas)
{
    const OddCase &c = GetParam();
    savetest::SaveDisk disk(c.disk);
    if (!disk.Ready()) {
        ASSERT_NE(c.disk, Disk::Ordinary) << disk.Why();
        GTEST_SKIP() << disk.Why();
    }
    const std::string folder = disk.Folder();
    if (c.saver == Saver::User && !Root())
        GTEST_SKIP() << "acting as another user needs root";
    const std::string name = "saved.csv", path = folder + name;
    const std::string why = c.make(folder, path);
    if (!why.empty())
        GTEST_SKIP() << why;
    const std::vector<std::string> names = Names(folder);
    const std::string bytes = Pattern(c.newSize, 'N');
    if (disk.Cow()) {
        // Room for part of the file, so that a rewrite would get some way.
        ASSERT_TRUE(disk.Fill(size_t(5) << 19));
        ASSERT_LT(disk.Cow()->FreeRoom(), c.newSize) << "the disk must hold less than the new file";
    } else {
        ASSERT_TRUE(disk.Fill(0));
    }

    Result<void> r;
    {
        const savetest::AsSaver saver(c.saver, folder);
        if (!saver.Missing().empty())
            GTEST_SKIP() << saver.Missing();
        ASSERT_EQ(saver.Fault(), "");
        std::unique_ptr<savetest::FailingWrites> fault;
        if (c.faultAfter >= 0)
            fault = std::make_unique<savetest::FailingWrites>(c.faultAfter, c.faultCount);
        r = WriteFileReplacing(path, bytes);
    }
    disk.Empty();

    if (c.reason.empty()) {
        EXPECT_TRUE(r) << Text(r);
    } else {
        ASSERT_FALSE(r);
        EXPECT_EQ(FileErrorText(r.error()), "Cannot write \"" + path + "\".\n" + c.reason);
    }
    c.check(folder, path, bytes);
    std::vector<std::string> expectedNames = names;
    if (std::string(c.name) == "LinkToNothing")
        expectedNames.push_back("made.csv");
    EXPECT_EQ(Names(folder), Sorted(expectedNames)) << "nothing replaced, nothing left beside it";
}

INSTANTIATE_TEST_SUITE_P(FileIoSaves, WhatStandsAtTheName, ::testing::ValuesIn(kOddCases),
                         [](const ::testing::TestParamInfo<OddCase> &info) {
                             return std::string(info.param.name);
                         });

// A save ended by SIGKILL at any moment leaves the old file or the new one and nothing else:
// the bytes go to a file without a name until they are all on disk.
TEST(FileIoSaves, AKilledSaveLeavesNoTemporaryBehind)
{
    savetest::ScratchFolder dir;
    ASSERT_TRUE(dir.Ok());
    const std::string path = dir.Path() + "big.bmp";
    const std::string old = Pattern(1000, 'o'), bytes = Pattern(size_t(48) << 20, 'N');
    ASSERT_TRUE(WriteBytes(path, old));
    std::mt19937 random(12345);
    int killedMidWay = 0;
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0)
            _exit(WriteFileReplacing(path, bytes) ? 0 : 1);
        // The kill comes a while after the child opened its file in the folder.
        int countdown = int(random() % 400);
        bool killed = false;
        for (;;) {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid)
                break;
            const std::string fds = "/proc/" + std::to_string(pid) + "/fd/";
            bool writing = false;
            for (const std::string &fd : Names(fds)) {
                char to[PATH_MAX] = {};
                if (readlink((fds + fd).c_str(), to, sizeof to - 1) > 0 &&
                    std::string(to).rfind(dir.Path(), 0) == 0)
                    writing = true;
            }
            if (!killed && writing && countdown-- == 0) {
                kill(pid, SIGKILL);
                killed = true;
                ++killedMidWay;
            }
        }
        const std::string now = ReadBytes(path);
        EXPECT_TRUE(now == old || now == bytes) << "the old file or the new one, not a mix";
        EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"big.bmp"});
        if (now == bytes) {
            ASSERT_TRUE(WriteBytes(path, old));
        }
    }
    EXPECT_GT(killedMidWay, 0) << "no kill came while the file was being written";
    RecordProperty("KilledMidWay", killedMidWay);
}
