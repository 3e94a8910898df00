// Whole-file reading with a limit, and writing that leaves an existing file alone on failure.
#include "core/base/FileIo.h"

#include "support/SaveConditions.h"
#include "support/WriteFaults.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/xattr.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using savetest::Names;
using savetest::ReadBytes;
using savetest::WriteBytes;

// Copies of old bytes go to a cache folder of the test program's own.
const savetest::TestCacheFolder g_cache;

// Each test in a fresh folder of its own.
class FileIoTest : public ::testing::Test
{
  protected:
    // Fails the test at once if the scratch folder could not be made, since every path below is
    // built inside it.
    void SetUp() override { ASSERT_TRUE(m_scratch.Ok()); }

    savetest::ScratchFolder m_scratch{"kurvex_fileio"};
    // Declared after m_scratch, so it is initialized from a folder that already exists. Paths
    // append names straight onto it, so Path() ends in a slash.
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
    // Eight bytes with CR LF pairs and an embedded NUL. The length argument keeps the NUL, which
    // the C-string constructor would stop at, so a save that treats the bytes as text fails here.
    const std::string bytes("a\r\nb\0c\r\n", 8);
    Result<void> r = WriteFileReplacing(path, bytes);
    ASSERT_TRUE(r) << Text(r);
    EXPECT_EQ(ReadBytes(path), bytes);

    // A mode a new file would not get by default, so the second save must carry it over.
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    r = WriteFileReplacing(path, "second");
    ASSERT_TRUE(r) << Text(r);
    EXPECT_EQ(ReadBytes(path), "second");
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // 07777 keeps the permission, set-id and sticky bits and drops the file-type bits of st_mode.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(Names(m_dir), std::vector<std::string>{"points.csv"}); // no temporary left
}

TEST_F(FileIoTest, LongestNameAFolderTakesCanBeWritten)
{
    // 251 + 4 = 255 bytes, the usual longest name on Linux file systems. The save therefore cannot
    // rely on a longer name built from it in the same folder.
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
    // lstat looks at the link itself, where stat would follow it; writing through the link must
    // leave link.csv a link and change only real.csv.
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
    // Each path fails before anything is written: a parent that does not exist, a parent that is a
    // regular file, and the folder itself given as the file. The message must quote the path as
    // given.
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

    // The limit is inclusive. Ten bytes pass a limit of 10 and fail a limit of 9 with TooLarge,
    // which IsFileError does not count among the file errors.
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
    // MakeSocket returns an empty reason on success and hands back the listening descriptor, which
    // stays open until the end of the test.
    ASSERT_EQ(savetest::MakeSocket(socket, &listening), "");
    std::ofstream(locked) << "secret";
    // Mode 0 denies reading only to a process bound by file modes, which is why the cases run
    // after bound is ready.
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
        // Every message is "Cannot open", the quoted path, a full stop, a newline, then the
        // reason.
        EXPECT_EQ(FileErrorText(r.error()), "Cannot open \"" + c.path + "\".\n" + c.text);
    }
    close(listening);
}

// ---------------------------------------------------------------- full disks and folders without rights

namespace {

// Bytes that tell every position apart, so a short or shifted write shows.
std::string Pattern(size_t n, char seed)
{
    // Each byte is seed plus (i * 7 + i / 251) % 61. So i = 0 gives seed and i = 1 gives seed + 7,
    // and the i / 251 term shifts the 61-byte cycle every 251 bytes, so the bytes have no plain
    // 61-byte period. Two patterns of one length with different seeds differ at every byte.
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i)
        s[i] = char(seed + (i * 7 + i / 251) % 61);
    return s;
}

struct stat StatOf(const std::string &path)
{
    // Zeroed, so a failed stat, already reported, gives zeros rather than whatever was on the
    // stack.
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

// What a full disk says, or the file-size limit that stands in for one.
std::string NoRoom(const savetest::FullDisk &disk)
{
    return disk.Real() ? "There is not enough space on the disk."
                       : "The file is larger than this user may write.";
}

} // namespace

TEST(FileIoSaves, AFullDiskFailsTheSaveAndKeepsTheOldFileWhole)
{
    savetest::FullDisk disk;
    if (!disk.Ready())
        GTEST_SKIP() << "no disk to fill: " << disk.Why();
    SCOPED_TRACE(disk.How());
    const std::string path = disk.Folder() + "points.csv";
    // Old 3000 bytes and new 50000, so a room of 16384 bytes takes part of the new file but not
    // all of it.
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
            // The chmod makes the mode exactly 0604 whatever the process umask is, so the check
            // below can expect it.
            ASSERT_TRUE(WriteBytes(path, old, 0604));
            ASSERT_EQ(chmod(path.c_str(), 0604), 0);
        }
        ASSERT_TRUE(disk.Fill(c.room));
        const Result<void> r = WriteFileReplacing(path, bytes);
        // Emptied right after the save, so the checks and the next case run with room on the disk.
        disk.Empty();
        ASSERT_FALSE(r);
        EXPECT_EQ(FileErrorText(r.error()), "Cannot write \"" + path + "\".\n" + NoRoom(disk));
        if (c.existing) {
            EXPECT_EQ(ReadBytes(path), old);
            EXPECT_EQ(StatOf(path).st_mode & 07777, 0604u);
            EXPECT_EQ(Names(disk.Folder()), std::vector<std::string>{"points.csv"});
        } else {
            // A new name that could not be written leaves the folder empty: no partial file and no
            // temporary.
            EXPECT_EQ(Names(disk.Folder()), std::vector<std::string>{}) << "nothing half-written stays";
        }
        // Each case starts without the name. For the new-name cases it is already absent and the
        // unlink just fails.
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
    // The file inside stays writable (0666) while the folder is made 0555. Replacing the file by a
    // new one is then impossible, so the save has to write into the file itself.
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
        // The previous case left the folder at 0555; it is opened again so WriteBytes can make the
        // 4000-byte old file.
        ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
        ASSERT_TRUE(WriteBytes(path, Pattern(4000, 'o')));
        ASSERT_EQ(chmod(path.c_str(), 0666), 0);
        // Only root can give the file another group. The st_gid check then shows the file kept
        // that group rather than the saver's own.
        if (Root()) {
            ASSERT_EQ(chown(path.c_str(), uid_t(-1), kOtherGroup), 0);
        }
        const struct stat before = StatOf(path);
        ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
        Result<void> r, fresh;
        {
            // Bound only for this block: both saves run under it, and it ends before the checks.
            savetest::BoundByFileModes bound;
            if (!bound.Ready())
                GTEST_SKIP() << "cannot give up the rights to write any folder: " << bound.Why();
            // As root the folder's mode alone would not stop a new file, so the test first proves
            // the folder refuses one.
            ASSERT_TRUE(savetest::RefusesNewFiles(folder)) << "the folder must be read-only to the test";
            r = WriteFileReplacing(path, c.bytes);
            fresh = WriteFileReplacing(folder + "new.csv", c.bytes);
        }
        ASSERT_TRUE(r) << Text(r);
        EXPECT_EQ(ReadBytes(path), c.bytes);
        const struct stat after = StatOf(path);
        // The same inode means the bytes went into the existing file. The cases grow, shrink, keep
        // the length and empty it, so the file must also be cut to the new length.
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

    // Two fills past the old file's room: none, and 16384 bytes, which hold part of the 60000 -
    // 10000 = 50000 bytes of growth.
    for (size_t extra : {size_t(0), size_t(16384)}) {
        SCOPED_TRACE(extra ? "room for part of the growth" : "no room at all");
        ASSERT_TRUE(disk.Fill(room + extra));
        const Result<void> r = WriteFileReplacing(path, Pattern(60000, 'N'));
        disk.Empty();
        ASSERT_FALSE(r);
        EXPECT_EQ(FileErrorText(r.error()), "Cannot write \"" + path + "\".\n" + NoRoom(disk));
        // Same content and same length: a failed in-place save must neither change the old bytes
        // nor leave the file longer.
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
    // The scratch folder is opened to others, so user 4242 can reach the shared folder inside it.
    ASSERT_EQ(chmod(dir.Path().c_str(), 0755), 0);
    // Anyone may add files here, but only a file's owner may replace or remove it.
    const std::string folder = dir.Path() + "shared/", path = folder + "theirs.csv";
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    // 01777 is sticky and open to all. User 4242 may create files here but may not rename over or
    // remove the file owned by 4343.
    ASSERT_EQ(chmod(folder.c_str(), 01777), 0);
    ASSERT_TRUE(WriteBytes(path, "their old contents"));
    ASSERT_EQ(chmod(path.c_str(), 0666), 0);
    ASSERT_EQ(chown(path.c_str(), 4343, 4343), 0);

    const std::string bytes = Pattern(5000, 'n');
    // Runs the save in a child as uid and gid 4242. The lambda's 0 for success or 1 for failure is
    // the result compared below.
    const int result =
        savetest::InChildAs(4242, 4242, {}, [&] { return WriteFileReplacing(path, bytes) ? 0 : 1; });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(ReadBytes(path), bytes);
    const struct stat st = StatOf(path);
    // The owner is still 4343, so the file was written in place and not replaced by a file of the
    // saver's.
    EXPECT_EQ(st.st_uid, 4343u);
    EXPECT_EQ(st.st_mode & 07777, 0666u);
    EXPECT_EQ(Names(folder), std::vector<std::string>{"theirs.csv"}) << "no temporary left";
}

// Owner, group and mode stay, set-id bits among them, which writing clears: in the copy that
// takes the file's place and in the file written in place alike.
TEST(FileIoSaves, AFileKeepsItsOwnerGroupAndModeWhereACopyCannotHaveThem)
{
    if (!Root())
        GTEST_SKIP() << "acting as two users needs root";
    savetest::ScratchFolder dir;
    ASSERT_TRUE(dir.Ok());
    // Anyone may add, replace and remove files here.
    ASSERT_EQ(chmod(dir.Path().c_str(), 0777), 0);
    // A file of the user's in one of her groups is expected to be replaced by a copy that keeps
    // owner, group and mode. A group she is not in (6161), or another user's file, cannot be given
    // to a copy, so those are written in place. Set-id files are replaced with their bits
    // restored; those with a second name are written in place with the bits restored.
    struct Case
    {
        const char *name;
        uid_t owner;
        gid_t group;
        mode_t mode;
        bool replaced;           // a new file took its place, else it was written in place
        bool secondName = false; // which keeps it in place
    } cases[] = {
        {"mine-member.csv", 4242, 5151, 0664, true},    // the user's, in a group of theirs
        {"mine-stranger.csv", 4242, 6161, 0664, false}, // the user's, in a group not theirs
        {"theirs-member.csv", 4343, 5151, 0666, false}, // another's: a copy would be the user's
        {"theirs.csv", 4343, 4343, 0646, false},
        {"setuid.bin", 4242, 4242, 04755, true},
        {"setgid.bin", 4242, 5151, 02775, true},
        {"setuid-linked.bin", 4242, 4242, 04755, false, true},
        {"setgid-linked.bin", 4242, 5151, 02775, false, true},
    };
    // Inode numbers before the save, to tell a replaced file from one written in place.
    std::vector<ino_t> before;
    size_t names = 0;
    for (const Case &c : cases) {
        const std::string path = dir.Path() + c.name;
        ASSERT_TRUE(WriteBytes(path, "old"));
        ASSERT_EQ(chown(path.c_str(), c.owner, c.group), 0);
        ASSERT_EQ(chmod(path.c_str(), c.mode), 0);
        before.push_back(StatOf(path).st_ino);
        if (c.secondName) {
            ASSERT_EQ(link(path.c_str(), (path + ".2").c_str()), 0);
        }
        // Counts the second names too, for the total of names expected at the end.
        names += c.secondName ? 2 : 1;
    }
    // The child runs as 4242 with supplementary groups 4242 and 5151, so 5151 is one of the user's
    // groups and 6161 is not. It returns how many saves failed.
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
        // A new inode means a copy took the name; the same inode means the file was written in
        // place.
        EXPECT_EQ(st.st_ino != before[i], c.replaced);
    }
    // No temporary stays beside any of the eight files.
    EXPECT_EQ(Names(dir.Path()).size(), names) << "no temporary left";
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

// One row of the parameterized test below: the disk kind, who saves, the size of the new bytes,
// how the thing at the name is made, the expected failure reason and the check that follows. For
// the oldCopy case, newSize also sizes the old-bytes pattern the copy is compared with.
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
    // The file is damaged, and the message names the copy that keeps its old bytes.
    bool oldCopy = false;
};

// Makes an old file of Pattern(size, 'o'). ExpectOld rebuilds the same pattern, so both must be
// given the same size.
std::string MakeOld(const std::string &path, size_t size = 5000, mode_t mode = 0644)
{
    return savetest::MakeFile(path, Pattern(size, 'o'), mode);
}

void ExpectOld(const std::string &path, size_t size = 5000)
{
    EXPECT_EQ(ReadBytes(path), Pattern(size, 'o')) << "the old file byte for byte";
}

// A sparse file of the given size of which only the first and the last pages hold anything,
// and those contents.
std::string SparseBytes(size_t size)
{
    // Needs a size of at least 4096, or size - 4096 wraps around; at 8192 the two pages meet and
    // leave no zero stretch. The zeros stand for what the holes of MakeSparse read back as.
    std::string bytes(size, '\0');
    const std::string page = Pattern(4096, 'o');
    bytes.replace(0, 4096, page);
    bytes.replace(size - 4096, 4096, page);
    return bytes;
}

std::string MakeSparse(const std::string &path, size_t size)
{
    // Writes only the first and the last 4096 bytes. Nothing is written between, so that stretch
    // reads back as zeros and stays a hole on file systems that keep holes; fsync puts both pages
    // on disk before the save.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const std::string page = Pattern(4096, 'o');
    const bool ok = fd >= 0 && pwrite(fd, page.data(), page.size(), 0) == 4096 &&
                    pwrite(fd, page.data(), page.size(), off_t(size) - 4096) == 4096 && fsync(fd) == 0;
    if (fd >= 0)
        close(fd);
    // Empty on success; otherwise a reason, which the test turns into a skip.
    return ok ? std::string() : savetest::Errno("sparse file");
}

std::vector<std::string> Sorted(std::vector<std::string> names)
{
    std::sort(names.begin(), names.end());
    return names;
}

// The case table's lambdas capture nothing, so state a make step hands to its check goes through
// these globals. They carry the Socket case's listening descriptor and the ext4 case's block count
// before the save.
int g_socket = -1;
blkcnt_t g_blocksBefore = 0;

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
         // Closes the socket the make step left listening, now that its kind was checked.
         close(g_socket);
     }},
    {"LinkToDevice", Disk::Ordinary, Saver::Root, 5000,
     [](const std::string &folder, const std::string &path) {
         return savetest::MakeLinkToDevice(folder, path);
     },
     "It is not a file.",
     [](const std::string &folder, const std::string &path, const std::string &) {
         // The link still stands, and so does the device it points at: the save refused before
         // touching either.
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
         // The dangling link stays a link, and the save makes its target, made.csv, beside it.
         ExpectKind(path, S_IFLNK);
         EXPECT_EQ(ReadBytes(folder + "made.csv"), bytes);
         // umask cannot be read without being set, so it is set and at once restored. A new file
         // gets 0666 less those bits, for example 0644 under 022.
         const mode_t mask = umask(022);
         umask(mask);
         EXPECT_EQ(StatOf(folder + "made.csv").st_mode & 07777, 0666u & ~mask) << "as any new file";
     }},
    {"LinkIntoAMissingFolder", Disk::Ordinary, Saver::Root, 5000,
     [](const std::string &folder, const std::string &path) {
         // An absolute link into a folder that does not exist, so there is no place to create the
         // file it names.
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
         // Both links of the circle still stand.
         ExpectKind(path, S_IFLNK);
         ExpectKind(folder + "other", S_IFLNK);
     }},
    {"SecondName", Disk::Ordinary, Saver::Root, 5000,
     [](const std::string &folder, const std::string &path) {
         const std::string why = MakeOld(path);
         // why is returned both when MakeOld failed, carrying its reason, and when link succeeded,
         // being empty. Only a failed link falls through to Errno.
         if (!why.empty() || link(path.c_str(), (folder + "other").c_str()) == 0)
             return why;
         return savetest::Errno("link");
     },
     "",
     [](const std::string &folder, const std::string &path, const std::string &bytes) {
         EXPECT_EQ(ReadBytes(folder + "other"), bytes) << "both names, one file";
         // One inode with two links: the file was written in place, not replaced under one of its
         // names.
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
         // The mode was made 0640, and the check expects 0660 because setting the ACL put its mask
         // in the group bits. The save must keep both attributes and that mode.
         EXPECT_EQ(StatOf(path).st_mode & 07777, 0660u) << "the group bits show the ACL's mask";
     }},
    {"FolderGivesAnAclTheFileHasNot", Disk::Ordinary, Saver::Root, 5000,
     [](const std::string &folder, const std::string &path) {
         std::string why = MakeOld(path, 5000, 0644);
         // A default ACL on the folder is handed to files made in it. The saved file must not pick
         // it up, so it ends with no attributes and its own 0644.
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
         // As in SecondName, a failed MakeOld returns its reason, and a successful chown returns
         // empty.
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
     [](const std::string &, const std::string &path) { return MakeSparse(path, 1 << 20); }, kNoRoom,
     [](const std::string &, const std::string &path, const std::string &) {
         // Compared with == rather than EXPECT_EQ, so a mismatch of megabyte strings is not
         // printed in full.
         EXPECT_TRUE(ReadBytes(path) == SparseBytes(1 << 20)) << "the old file byte for byte";
     }},
    {"FileOnAFullCopyOnWriteDisk", Disk::FullCow, Saver::RootWithoutFolderRights, 8 << 20,
     [](const std::string &, const std::string &path) { return MakeOld(path, 8 << 20); }, kNoRoom,
     [](const std::string &, const std::string &path, const std::string &) {
         EXPECT_TRUE(ReadBytes(path) == Pattern(8 << 20, 'o')) << "the old file byte for byte";
     }},
    {"FitsInItsOwnBlocksOnAFullXfs", Disk::FullXfs, Saver::RootWithoutFolderRights, 1 << 20,
     [](const std::string &, const std::string &path) { return MakeOld(path, (1 << 20) + 65536); }, "",
     [](const std::string &, const std::string &path, const std::string &bytes) {
         // The old file is 64 KiB longer than the new 1 MiB, so the new bytes fit in blocks it
         // already has even on a full disk.
         EXPECT_TRUE(ReadBytes(path) == bytes) << "the whole new file, in the old one's blocks";
     }},
    {"SharedBlocksOnAFullXfs", Disk::FullXfs, Saver::RootWithoutFolderRights, 1 << 20,
     [](const std::string &folder, const std::string &path) {
         // A reflinked twin shares every block of the file: overwriting them takes new room.
         const std::string why = MakeOld(path, 1 << 20);
         // Returns MakeOld's reason if it failed, else the reason from making the twin.
         return why.empty() ? savetest::MakeReflinkedTwin(path, folder + "twin") : why;
     },
     kNoRoom,
     [](const std::string &, const std::string &path, const std::string &) { ExpectOld(path, 1 << 20); }},
    {"SparseFileOnAFullExt4", Disk::FullExt4, Saver::RootWithoutFolderRights, 8 << 20,
     [](const std::string &, const std::string &path) {
         // Room for a quarter of the holes.
         const std::string why = MakeSparse(path, 8 << 20);
         // Read after the make step, for the check that a failed save gives back the blocks it
         // took.
         g_blocksBefore = StatOf(path).st_blocks;
         return why;
     },
     kNoRoom,
     [](const std::string &, const std::string &path, const std::string &) {
         EXPECT_TRUE(ReadBytes(path) == SparseBytes(8 << 20)) << "the old file byte for byte";
         EXPECT_EQ(StatOf(path).st_blocks, g_blocksBefore)
             << "the holes the reservation filled are given back";
     }},
    {"OverwriteFailsAndTheOldBytesGoBack", Disk::Ordinary, Saver::RootWithoutFolderRights, 65536,
     [](const std::string &, const std::string &path) { return MakeOld(path, 65536); }, kNoRoom,
     [](const std::string &, const std::string &path, const std::string &) { ExpectOld(path, 65536); }, 16384,
     1},
    {"PuttingBackFailsToo", Disk::Ordinary, Saver::RootWithoutFolderRights, 65536,
     [](const std::string &, const std::string &path) { return MakeOld(path, 65536); }, kNoRoom,
     [](const std::string &, const std::string &path, const std::string &bytes) {
         // A failed putting-back leaves a file that is neither old nor new; its old bytes are in
         // the copy the message names.
         const std::string now = ReadBytes(path);
         EXPECT_NE(now, Pattern(65536, 'o'));
         EXPECT_NE(now, bytes);
     },
     16384, -1, true},
    {"WriteOnlyFileFailsHalfWay", Disk::Ordinary, Saver::RootWithoutFolderRights, 65536,
     [](const std::string &, const std::string &path) { return MakeOld(path, 65536, 0200); },
     std::string(kNoRoom) + "\nThe file was damaged: it holds part of the new contents.",
     [](const std::string &, const std::string &path, const std::string &) {
         // The file keeps its mode 0200 even though the save failed half way.
         EXPECT_EQ(StatOf(path).st_mode & 07777, 0200u);
     },
     16384, 1},
};

// gtest prints a parameter through a PrintTo it finds for the type, so a failing case shows its
// name and not raw bytes.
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
    // An ordinary disk must always be ready; only the full disks of the special kinds may be
    // missing on a machine and skip.
    if (!disk.Ready()) {
        ASSERT_NE(c.disk, Disk::Ordinary) << disk.Why();
        GTEST_SKIP() << disk.Why();
    }
    const std::string folder = disk.Folder();
    if (c.saver == Saver::User && !Root())
        GTEST_SKIP() << "acting as another user needs root";
    const std::string name = "saved.csv", path = folder + name;
    // A non-empty reason means this machine cannot make the case, so it skips rather than fails.
    const std::string why = c.make(folder, path);
    if (!why.empty())
        GTEST_SKIP() << why;
    // Names before the save, to check that the save neither adds nor removes one.
    const std::vector<std::string> names = Names(folder);
    const std::string bytes = Pattern(c.newSize, 'N');
    if (c.disk == Disk::FullCow) {
        // Room for part of the file, so that a rewrite would get some way.
        ASSERT_TRUE(disk.Fill(size_t(5) << 19));
        ASSERT_LT(disk.Loop()->FreeRoom(), c.newSize) << "the disk must hold less than the new file";
    } else {
        // The ext4 disk keeps 2 MiB of room, about a quarter of the 8 MiB sparse file's holes;
        // every other disk is filled to no room.
        ASSERT_TRUE(disk.Fill(c.disk == Disk::FullExt4 ? size_t(2) << 20 : 0));
    }

    Result<void> r;
    {
        // The saver's identity, the fault and the save live in this block, so all of them end
        // before the disk is emptied and the checks run.
        const savetest::AsSaver saver(c.saver, folder);
        if (!saver.Missing().empty())
            GTEST_SKIP() << saver.Missing();
        ASSERT_EQ(saver.Fault(), "");
        std::unique_ptr<savetest::FailingWrites> fault;
        // A faultAfter of -1 means no fault.
        if (c.faultAfter >= 0)
            fault = std::make_unique<savetest::FailingWrites>(c.faultAfter, c.faultCount);
        r = WriteFileReplacing(path, bytes);
    }
    disk.Empty();

    if (c.reason.empty()) {
        EXPECT_TRUE(r) << Text(r);
    } else if (c.oldCopy) {
        ASSERT_FALSE(r);
        // The message, checked against the expected text, names the copy of the old bytes. The
        // copy must hold them whole and is removed afterwards.
        const std::string copy =
            savetest::OldCopyNamed(FileErrorText(r.error()), "Cannot write \"" + path + "\".\n" + c.reason);
        savetest::ExpectOldCopy(copy, Pattern(c.newSize, 'o'));
        unlink(copy.c_str());
    } else {
        ASSERT_FALSE(r);
        EXPECT_EQ(FileErrorText(r.error()), "Cannot write \"" + path + "\".\n" + c.reason);
    }
    c.check(folder, path, bytes);
    // Whatever the outcome, no copy of old bytes may stay in the cache folder.
    EXPECT_EQ(g_cache.Copies(), std::vector<std::string>{}) << "no copy of old bytes left";
    std::vector<std::string> expectedNames = names;
    // Only LinkToNothing adds a name, the target its link points at; the list is sorted again
    // after the append.
    if (std::string(c.name) == "LinkToNothing")
        expectedNames.push_back("made.csv");
    EXPECT_EQ(Names(folder), Sorted(expectedNames)) << "nothing replaced, nothing left beside it";
}

INSTANTIATE_TEST_SUITE_P(FileIoSaves, WhatStandsAtTheName, ::testing::ValuesIn(kOddCases),
                         [](const ::testing::TestParamInfo<OddCase> &info) {
                             // Each test is named after its case, so case names must stay unique
                             // and valid in a test name.
                             return std::string(info.param.name);
                         });

// A save ended by SIGKILL at any moment leaves the old file or the new one and nothing else:
// the bytes go to a file without a name until they are all on disk.
TEST(FileIoSaves, AKilledSaveLeavesNoTemporaryBehind)
{
    savetest::ScratchFolder dir;
    ASSERT_TRUE(dir.Ok());
    const std::string path = dir.Path() + "big.bmp";
    // 48 MiB of new bytes make the write last long enough for a kill to land during it.
    const std::string old = Pattern(1000, 'o'), bytes = Pattern(size_t(48) << 20, 'N');
    ASSERT_TRUE(WriteBytes(path, old));
    // A fixed seed gives the same kill moments on every run.
    std::mt19937 random(12345);
    int killedMidWay = 0;
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        // In the child, _exit ends the process without running the test program's exit handlers or
        // destructors; the status carries only success or failure.
        if (pid == 0)
            _exit(WriteFileReplacing(path, bytes) ? 0 : 1);
        // The kill comes a while after the child opened its file in the folder.
        int countdown = int(random() % 400);
        // The countdown of 0 to 399 is spent only on polls in which the child has a file of the
        // folder open.
        bool killed = false;
        for (;;) {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid)
                break;
            // Each entry under /proc/<pid>/fd links to an open file. A target that starts with the
            // folder's path means the child is writing there.
            const std::string fds = "/proc/" + std::to_string(pid) + "/fd/";
            bool writing = false;
            for (const std::string &fd : Names(fds)) {
                // Zeroed and read into at most size - 1 bytes, since readlink adds no terminating
                // NUL.
                char to[PATH_MAX] = {};
                if (readlink((fds + fd).c_str(), to, sizeof to - 1) > 0 &&
                    std::string(to).rfind(dir.Path(), 0) == 0)
                    writing = true;
            }
            // A child that ends before the countdown runs out is not killed in that round.
            if (!killed && writing && countdown-- == 0) {
                kill(pid, SIGKILL);
                killed = true;
                ++killedMidWay;
            }
        }
        const std::string now = ReadBytes(path);
        EXPECT_TRUE(now == old || now == bytes) << "the old file or the new one, not a mix";
        // Only big.bmp remains: a killed save left no temporary in the folder.
        EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"big.bmp"});
        if (now == bytes) {
            // A round whose save finished puts the old bytes back, so every round starts alike.
            ASSERT_TRUE(WriteBytes(path, old));
        }
    }
    // Proof that at least one of the twelve rounds killed the child while it wrote.
    EXPECT_GT(killedMidWay, 0) << "no kill came while the file was being written";
    RecordProperty("KilledMidWay", killedMidWay);
}

// ---------------------------------------------------------------- the overwrite in place

namespace {

const char *const kChanged = "It was changed by another program meanwhile.";

// The file at path with the given bytes and a second name, other, so that every save writes
// it in place.
void MakeTwoNames(const std::string &path, const std::string &other, const std::string &bytes)
{
    // An ASSERT in a void helper returns only from the helper, so callers wrap it in
    // ASSERT_NO_FATAL_FAILURE to stop the test too.
    ASSERT_TRUE(WriteBytes(path, bytes));
    ASSERT_EQ(link(path.c_str(), other.c_str()), 0);
}

// The copies of old bytes beside the file named name in folder.
std::vector<std::string> CopiesBeside(const std::string &folder, const std::string &name)
{
    std::vector<std::string> copies;
    for (const std::string &n : Names(folder)) {
        // Matches names that start with "." plus the file's name plus "." and end with ".old".
        if (n.rfind("." + name + ".", 0) == 0 && n.size() > 4 && n.compare(n.size() - 4, 4, ".old") == 0)
            copies.push_back(folder + n);
    }
    return copies;
}

} // namespace

// Any failure after a byte of the file changed, the growth past its old end and the sync
// included, puts the old file back; the copy of its old bytes goes again.
TEST(FileIoSaves, InPlaceAnyFailureAfterAByteChangedPutsTheOldFileBack)
{
    const std::string old = Pattern(20000, 'o');
    // With old 20000 bytes and new 30000, the 10000 bytes of growth are written first. Letting 0,
    // 4000, 10000 and 15000 through therefore fails the growth's first write, part of it, the
    // first overwrite after it, and part of the overwrite. The 12000-byte file has no growth, so
    // 5000 falls inside its overwrite.
    struct Case
    {
        const char *what;
        size_t newSize;
        long long writesLetThrough; // -1: no failing write
        int failingSync;            // the file's own sync that fails, counted from 1; 0: none
        // The errno the injected write or sync fails with.
        int error;
    } cases[] = {
        {"the growth's first write", 30000, 0, 0, ENOSPC},
        {"part of the growth", 30000, 4000, 0, EIO},
        {"the first overwrite after the growth", 30000, 10000, 0, ENOSPC},
        {"part way through the overwrite", 30000, 15000, 0, EIO},
        {"the overwrite of a shorter file", 12000, 5000, 0, ENOSPC},
        {"the sync of a longer file", 30000, -1, 1, EIO},
        {"the sync of a shorter file", 12000, -1, 1, EIO},
        {"a second sync of a shorter file", 12000, -1, 2, EIO},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        savetest::ScratchFolder dir;
        ASSERT_TRUE(dir.Ok());
        const std::string path = dir.Path() + "saved.csv", other = dir.Path() + "other.csv";
        ASSERT_NO_FATAL_FAILURE(MakeTwoNames(path, other, old));
        const std::string bytes = Pattern(c.newSize, 'N');
        Result<void> r;
        {
            std::unique_ptr<savetest::FailingWrites> writes;
            // One failing write with c.error, after the given count has been let through.
            if (c.writesLetThrough >= 0)
                writes = std::make_unique<savetest::FailingWrites>(c.writesLetThrough, 1, c.error);
            int syncs = 0;
            const savetest::SyncLook look([&](int, const std::string &at) {
                // Counts only syncs of the saved file. A failingSync of 0 never matches, since
                // syncs is at least 1 when compared.
                return at == path && ++syncs == c.failingSync ? c.error : 0;
            });
            r = WriteFileReplacing(path, bytes);
        }
        // A save may still go through; if it does, the file must be whole.
        if (r) {
            EXPECT_TRUE(ReadBytes(path) == bytes) << "a save that went through wrote the whole file";
        } else {
            // The reason text is FileErrorReason of the injected errno.
            EXPECT_EQ(FileErrorText(r.error()),
                      "Cannot write \"" + path + "\".\n" + FileErrorReason(c.error));
            EXPECT_TRUE(ReadBytes(path) == old) << "the old file byte for byte";
        }
        // other.csv and saved.csv are still one file: the old bytes were put back in place, not by
        // a new file under one name.
        EXPECT_EQ(StatOf(other).st_ino, StatOf(path).st_ino);
        EXPECT_EQ(Names(dir.Path()), (std::vector<std::string>{"other.csv", "saved.csv"})) << "no copy left";
    }
}

// While the file is overwritten, its old bytes stand whole in a copy on disk that only the user
// may read: beside the file where its folder takes one, else in the user's cache folder. Once
// the new bytes are on disk the copy goes.
TEST(FileIoSaves, InPlaceTheOldBytesStayOnDiskUntilTheNewAre)
{
    for (const bool folderTakesIt : {true, false}) {
        SCOPED_TRACE(folderTakesIt ? "beside the file" : "in the cache folder");
        savetest::ScratchFolder dir;
        ASSERT_TRUE(dir.Ok());
        const std::string folder = dir.Path(), path = folder + "saved.csv";
        const std::string old = Pattern(30000, 'o'), bytes = Pattern(25000, 'N');
        ASSERT_NO_FATAL_FAILURE(MakeTwoNames(path, folder + "other.csv", old));
        std::unique_ptr<savetest::ReadOnlyFolder> readOnly;
        std::unique_ptr<savetest::BoundByFileModes> bound;
        // Without a writable folder, the copy has to go to the cache folder instead.
        if (!folderTakesIt) {
            readOnly = std::make_unique<savetest::ReadOnlyFolder>(folder);
            bound = std::make_unique<savetest::BoundByFileModes>();
            if (!bound->Ready())
                GTEST_SKIP() << bound->Why();
        }
        int looked = 0;
        // Called at each sync. At the sync of the saved file the new bytes are written but not yet
        // synced, and exactly one copy must hold the old bytes whole.
        const savetest::SyncLook look([&](int, const std::string &at) {
            if (at != path)
                return 0;
            ++looked;
            // The new bytes are written, not yet synced.
            const std::vector<std::string> copies =
                folderTakesIt ? CopiesBeside(folder, "saved.csv") : g_cache.Copies();
            EXPECT_EQ(copies.size(), 1u);
            // g_cache.Copies gives names under Kurvex(), so the path is joined before reading.
            for (const std::string &copy : copies)
                savetest::ExpectOldCopy(folderTakesIt ? copy : g_cache.Kurvex() + copy, old);
            return 0;
        });
        const Result<void> r = WriteFileReplacing(path, bytes);
        ASSERT_TRUE(r) << Text(r);
        // Proof the look ran at least once, so its checks counted.
        EXPECT_GT(looked, 0);
        EXPECT_TRUE(ReadBytes(path) == bytes);
        EXPECT_EQ(Names(folder), (std::vector<std::string>{"other.csv", "saved.csv"}));
        // After success the copy in the cache folder is gone too.
        EXPECT_EQ(g_cache.Copies(), std::vector<std::string>{});
    }
}

// Another program that writes the file (without a lock) after its old bytes were read stops
// the save before it changes a byte.
TEST(FileIoSaves, InPlaceAFileChangedMeanwhileIsNotOverwritten)
{
    savetest::ScratchFolder dir;
    ASSERT_TRUE(dir.Ok());
    const std::string path = dir.Path() + "saved.csv";
    const std::string old = Pattern(20000, 'o');
    ASSERT_NO_FATAL_FAILURE(MakeTwoNames(path, dir.Path() + "other.csv", old));
    bool changed = false;
    // The copy of the old bytes is synced after they were read: the other program writes then.
    const savetest::SyncLook look([&](int, const std::string &at) {
        if (!changed && at != path && at.find(dir.Path()) == 0) {
            changed = true;
            // O_APPEND adds one '+' after the old bytes, without a lock, as an unrelated program
            // would.
            const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
            EXPECT_EQ(write(fd, "+", 1), 1);
            close(fd);
        }
        return 0;
    });
    const Result<void> r = WriteFileReplacing(path, Pattern(30000, 'N'));
    EXPECT_TRUE(changed);
    ASSERT_FALSE(r);
    EXPECT_EQ(FileErrorText(r.error()), "Cannot write \"" + path + "\".\n" + kChanged);
    // The save changed nothing: the file is the old bytes plus the other program's '+'.
    EXPECT_TRUE(ReadBytes(path) == old + "+") << "the other program's file as it left it";
    EXPECT_EQ(Names(dir.Path()), (std::vector<std::string>{"other.csv", "saved.csv"}));
}

// Another program's lock on the file: the save waits for it, and overwrites the file once it
// is let go; a lock held longer than a save may take is reported, and nothing is written.
TEST(FileIoSaves, InPlaceASaveWaitsForAnotherProgramsLock)
{
    struct Case
    {
        const char *what;
        std::chrono::milliseconds held; // when it lets go (the one held on, after the save)
        bool saved;
    };
    const Case cases[] = {
        {"let go after a moment", std::chrono::milliseconds(300), true},
        {"held on", std::chrono::milliseconds(0), false},
    };
    const std::string old = Pattern(20000, 'o'), bytes = Pattern(30000, 'N');
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        savetest::ScratchFolder dir;
        ASSERT_TRUE(dir.Ok());
        const std::string path = dir.Path() + "saved.csv";
        ASSERT_NO_FATAL_FAILURE(MakeTwoNames(path, dir.Path() + "other.csv", old));
        // A lock of its own open file, as another program's would be.
        const int holder = open(path.c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(holder, 0);
        struct flock lock = {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        // F_OFD_SETLK ties the lock to this open file description, so it conflicts even with a
        // lock taken by the same process, which a classic POSIX lock would not. l_start and l_len
        // of 0 cover the whole file.
        ASSERT_EQ(fcntl(holder, F_OFD_SETLK, &lock), 0);
        std::thread letGo;
        if (c.saved) {
            letGo = std::thread([&] {
                std::this_thread::sleep_for(c.held);
                // Closing the descriptor lets go of the lock.
                close(holder);
            });
        }
        const auto start = std::chrono::steady_clock::now();
        const Result<void> r = WriteFileReplacing(path, bytes);
        const auto waited = std::chrono::steady_clock::now() - start;
        // The held lock is closed only after the save returned, so that save had to give up on its
        // own.
        if (c.saved)
            letGo.join();
        else
            close(holder);
        if (c.saved) {
            ASSERT_TRUE(r) << Text(r);
            // The save took at least the 300 ms the lock was held.
            EXPECT_GE(waited, c.held) << "written while the other program held the file";
            EXPECT_TRUE(ReadBytes(path) == bytes);
        } else {
            ASSERT_FALSE(r);
            EXPECT_EQ(FileErrorText(r.error()),
                      "Cannot write \"" + path + "\".\nIt is in use by another program.");
            EXPECT_TRUE(ReadBytes(path) == old);
        }
        EXPECT_EQ(Names(dir.Path()), (std::vector<std::string>{"other.csv", "saved.csv"}));
    }
}

// Two saves of one file with two names at once: each locks the file for its whole overwrite
// and reads the old bytes under the lock, so the file ends as one of them wrote it, whole.
TEST(FileIoSaves, TwoSaversOfOneFileNeverMixIt)
{
    savetest::ScratchFolder dir;
    ASSERT_TRUE(dir.Ok());
    const std::string path = dir.Path() + "a.bin", other = dir.Path() + "b.bin";
    const std::string old = Pattern(size_t(1) << 20, 'o');
    const std::string two = Pattern(size_t(2) << 20, 'T'), three = Pattern(size_t(3) << 20, 'H');
    int bothWent = 0;
    for (int round = 0; round < 50; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        unlink(path.c_str());
        unlink(other.c_str());
        ASSERT_NO_FATAL_FAILURE(MakeTwoNames(path, other, old));
        int go[2];
        // A pipe as a starting gate: both children block in read until the parent closes the write
        // end. read then returns end of file in both at once.
        ASSERT_EQ(pipe(go), 0);
        pid_t savers[2];
        for (int i = 0; i < 2; ++i) {
            savers[i] = fork();
            ASSERT_GE(savers[i], 0);
            if (savers[i] == 0) {
                close(go[1]);
                char c;
                [[maybe_unused]] const ssize_t started = read(go[0], &c, 1);
                // Saver 0 writes two (2 MiB) through a.bin and saver 1 writes three (3 MiB)
                // through b.bin, both names of one file.
                const Result<void> r = WriteFileReplacing(i ? other : path, i ? three : two);
                // Exit 1 for the kChanged reason, 2 for any other failure, 0 for success.
                _exit(r ? 0 : r.error().why == kChanged ? 1 : 2);
            }
        }
        close(go[0]);
        close(go[1]); // both start
        int codes[2];
        for (int i = 0; i < 2; ++i) {
            int status = 0;
            ASSERT_EQ(waitpid(savers[i], &status, 0), savers[i]);
            ASSERT_TRUE(WIFEXITED(status));
            codes[i] = WEXITSTATUS(status);
            EXPECT_NE(codes[i], 2) << "saver " << i << " failed for another reason";
        }
        const std::string now = ReadBytes(path);
        EXPECT_TRUE(now == two || now == three) << "one saver's file, whole, not a mix";
        // Saver 0, having said the file changed, must have written nothing, so the file is saver
        // 1's.
        if (codes[0] == 1) {
            EXPECT_TRUE(now == three) << "the first saver reported the change and wrote nothing";
        }
        if (codes[1] == 1) {
            EXPECT_TRUE(now == two) << "the second saver reported the change and wrote nothing";
        }
        // Counts rounds in which both saves went through, one after the other.
        bothWent += codes[0] == 0 && codes[1] == 0;
        // Still two names on one file: neither save replaced it by a copy.
        EXPECT_EQ(StatOf(path).st_nlink, 2u);
        EXPECT_EQ(Names(dir.Path()), (std::vector<std::string>{"a.bin", "b.bin"}));
    }
    RecordProperty("BothWent", bothWent);
}

// A save killed at any moment of an overwrite in place leaves the old file, the new one, or a
// whole copy of the old bytes beside it or in the cache folder.
TEST(FileIoSaves, AKilledOverwriteLeavesTheFileOrAWholeOldCopy)
{
    std::mt19937 random(4242);
    int mixedWithCopy = 0, killedMidWay = 0;
    for (const bool folderTakesIt : {true, false}) {
        SCOPED_TRACE(folderTakesIt ? "copy beside" : "copy in the cache folder");
        savetest::ScratchFolder dir;
        ASSERT_TRUE(dir.Ok());
        const std::string folder = dir.Path(), path = folder + "big.bin", other = folder + "other.bin";
        // 12 MiB old. Odd rounds save 16 MiB, with 4 MiB of growth; even rounds save 8 MiB, with
        // none.
        const std::string old = Pattern(size_t(12) << 20, 'o');
        for (int round = 0; round < 22; ++round) {
            SCOPED_TRACE("round " + std::to_string(round));
            const std::string bytes = Pattern(round % 2 ? size_t(16) << 20 : size_t(8) << 20, 'N');
            unlink(path.c_str());
            unlink(other.c_str());
            ASSERT_NO_FATAL_FAILURE(MakeTwoNames(path, other, old));
            // The first rounds die in the middle of the overwrite: after part of the growth,
            // after all of it, and part way over the old bytes; the others at a random moment.
            const size_t growth = bytes.size() > old.size() ? bytes.size() - old.size() : 0;
            // Death points in bytes let through: half the growth plus one, all the growth plus
            // one, and the growth plus half the shorter of the two files.
            const long long killAt[] = {(long long)growth / 2 + 1, (long long)growth + 1,
                                        (long long)growth +
                                            (long long)(std::min(old.size(), bytes.size()) / 2)};
            // Planned deaths fall in round 1 at 4 MiB + 1, round 2 at 4 MiB, round 3 at 2 MiB + 1
            // and round 5 at 10 MiB. That is four per folder mode and eight across both, the count
            // mixedWithCopy must reach.
            const long long dieAfter = round < 6 && (growth > 0 || round % 3 == 2) ? killAt[round % 3] : -1;
            pid_t pid;
            {
                // The child is forked while these stand, so it saves under them; the parent drops
                // them at the end of the block.
                std::unique_ptr<savetest::ReadOnlyFolder> readOnly;
                std::unique_ptr<savetest::BoundByFileModes> bound;
                if (!folderTakesIt) {
                    readOnly = std::make_unique<savetest::ReadOnlyFolder>(folder);
                    bound = std::make_unique<savetest::BoundByFileModes>();
                    if (!bound->Ready())
                        GTEST_SKIP() << bound->Why();
                }
                pid = fork();
                ASSERT_GE(pid, 0);
                if (pid == 0) {
                    std::unique_ptr<savetest::FailingWrites> die;
                    if (dieAfter >= 0)
                        die = std::make_unique<savetest::FailingWrites>(dieAfter, 1, savetest::kKilledThere);
                    _exit(WriteFileReplacing(path, bytes) ? 0 : 1);
                }
            }
            // The kill comes a while after the saver opened the file.
            int countdown = dieAfter >= 0 ? -1 : int(random() % 1500);
            // A countdown of -1 never reaches 0, so rounds with a planned death get no SIGKILL.
            bool killed = false;
            for (;;) {
                int status = 0;
                if (waitpid(pid, &status, WNOHANG) == pid)
                    break;
                const std::string fds = "/proc/" + std::to_string(pid) + "/fd/";
                bool open = false;
                // The child has the file open under its own name.
                for (const std::string &fd : Names(fds))
                    open = open || savetest::LinkText(fds + fd) == path;
                if (!killed && open && countdown-- == 0) {
                    kill(pid, SIGKILL);
                    killed = true;
                    ++killedMidWay;
                }
            }
            const std::string now = ReadBytes(path);
            std::vector<std::string> copies = CopiesBeside(folder, "big.bin");
            for (const std::string &copy : g_cache.Copies())
                copies.push_back(g_cache.Kurvex() + copy);
            // Every copy found must hold the old bytes whole; each is removed so the next round
            // starts clean.
            for (const std::string &copy : copies) {
                savetest::ExpectOldCopy(copy, old);
                unlink(copy.c_str());
            }
            if (now != old && now != bytes) {
                // A mix is allowed only beside exactly one whole copy of the old bytes.
                EXPECT_EQ(copies.size(), 1u) << "a mix with no whole copy of the old bytes";
                ++mixedWithCopy;
            } else {
                // A planned death part way must have left a mix.
                EXPECT_LT(dieAfter, 0) << "a save that died part way left no mix";
            }
            EXPECT_LE(copies.size(), 1u);
            EXPECT_EQ(Names(folder), (std::vector<std::string>{"big.bin", "other.bin"}));
        }
    }
    EXPECT_GT(killedMidWay, 0) << "no kill came while the file was open";
    // At least the eight planned deaths left a mix.
    EXPECT_GE(mixedWithCopy, 8) << "the saves that died part way";
    RecordProperty("KilledMidWay", killedMidWay);
    RecordProperty("MixedWithACopy", mixedWithCopy);
}

// ---------------------------------------------------------------- links

namespace {

// A link in a folder of the given mode and owner, of the given owner, to a file of the saver's
// own elsewhere.
struct SharedFolderCase
{
    const char *what;
    mode_t folderMode;
    uid_t folderOwner, linkOwner, saver;
    bool followed;
};

} // namespace

// A link in a sticky folder that anyone may write (such as /tmp) is followed only when it is
// the saver's own or the folder owner's, whatever the machine's protected_symlinks says: else
// "Access was denied." and nothing is written.
TEST(FileIoSaves, LinksInSharedFoldersAreFollowedOnlyAsTheKernelWould)
{
    if (!Root())
        GTEST_SKIP() << "acting as other users needs root";
    // The cases follow the kernel's rule for a folder that is sticky and writable by all: a link
    // there is followed only by its owner, or when it belongs to the folder's owner. Root is held
    // to this too. A folder not writable by all (01775) or not sticky (0777) lifts the rule.
    const SharedFolderCase cases[] = {
        {"another user's link in a shared folder", 01777, 0, 4343, 4242, false},
        {"another user's link, root saving", 01777, 0, 4343, 0, false},
        {"another user's link in a shared folder of a third", 01777, 4444, 4343, 4242, false},
        {"the user's own link", 01777, 0, 4242, 4242, true},
        {"the folder owner's link", 01777, 4444, 4444, 4242, true},
        {"another's link in a sticky folder not open to all", 01775, 0, 4343, 4242, true},
        {"another's link in an open folder that is not sticky", 0777, 0, 4343, 4242, true},
    };
    for (const SharedFolderCase &c : cases) {
        SCOPED_TRACE(c.what);
        savetest::ScratchFolder dir;
        ASSERT_TRUE(dir.Ok());
        // The parent is opened, so the saver can reach both folders inside it.
        ASSERT_EQ(chmod(dir.Path().c_str(), 0755), 0);
        const std::string shared = dir.Path() + "shared/", mine = dir.Path() + "mine/";
        const std::string target = mine + "target.csv", link = shared + "points.csv";
        ASSERT_EQ(mkdir(shared.c_str(), 0755), 0);
        ASSERT_EQ(chown(shared.c_str(), c.folderOwner, c.folderOwner), 0);
        ASSERT_EQ(chmod(shared.c_str(), c.folderMode), 0);
        ASSERT_EQ(mkdir(mine.c_str(), 0755), 0);
        ASSERT_EQ(chown(mine.c_str(), c.saver, c.saver), 0);
        ASSERT_TRUE(WriteBytes(target, "mine"));
        ASSERT_EQ(chown(target.c_str(), c.saver, c.saver), 0);
        ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
        // lchown changes the owner of the link itself, not of the file it points at.
        ASSERT_EQ(lchown(link.c_str(), c.linkOwner, c.linkOwner), 0);

        const std::string bytes = Pattern(3000, 'N');
        const std::string denied = "Cannot write \"" + link + "\".\nAccess was denied.";
        auto save = [&] {
            const Result<void> r = WriteFileReplacing(link, bytes);
            // 0 saved, 1 refused with exactly "Access was denied.", 2 any other outcome.
            return r ? 0 : FileErrorText(r.error()) == denied ? 1 : 2;
        };
        // Root saves in this process; any other saver saves in a child as that user and group.
        const int result = c.saver == 0 ? save() : savetest::InChildAs(c.saver, c.saver, {c.saver}, save);
        EXPECT_EQ(result, c.followed ? 0 : 1);
        // A refused link leaves the target's "mine" untouched.
        EXPECT_EQ(ReadBytes(target), c.followed ? bytes : std::string("mine"));
        ExpectKind(link, S_IFLNK);
        EXPECT_EQ(Names(shared), std::vector<std::string>{"points.csv"});
        EXPECT_EQ(Names(mine), std::vector<std::string>{"target.csv"});
    }
}

// The system follows 40 links in one path; so does the save, and refuses the 41st.
TEST_F(FileIoTest, FortyLinksAreFollowedAndNoMore)
{
    const std::string target = m_dir + "target.csv";
    ASSERT_TRUE(WriteBytes(target, "old"));
    // link0 -> link1 -> ... -> link40 -> target: 41 links from link0, 40 from link1.
    for (int i = 40; i >= 0; --i) {
        // Made from the far end, so each link's target exists: link40 points at target, and every
        // linkN at linkN+1.
        const std::string to = i == 40 ? target : m_dir + "link" + std::to_string(i + 1);
        ASSERT_EQ(symlink(to.c_str(), (m_dir + "link" + std::to_string(i)).c_str()), 0);
    }
    Result<void> r = WriteFileReplacing(m_dir + "link1", "forty");
    ASSERT_TRUE(r) << Text(r);
    EXPECT_EQ(ReadBytes(target), "forty");
    // link0 needs 41 links, one over the limit, and must fail before writing anything.
    r = WriteFileReplacing(m_dir + "link0", "forty-one");
    ASSERT_FALSE(r);
    EXPECT_EQ(FileErrorText(r.error()),
              "Cannot write \"" + m_dir + "link0\".\nIts links lead round in a circle or too deep.");
    EXPECT_EQ(ReadBytes(target), "forty");
}

// ---------------------------------------------------------------- set-id bits and capabilities

namespace {

// A file capability as the system keeps it (revision 2): CAP_NET_BIND_SERVICE, effective.
std::string Capability()
{
    std::string bytes;
    for (uint32_t word : {0x02000001u, 1u << 10, 0u, 0u, 0u})
        for (int i = 0; i < 4; ++i)
            bytes += char((word >> (8 * i)) & 0xff);
    return bytes;
}

std::string CapabilityOf(const std::string &path)
{
    // 64 bytes hold the attribute. getxattr gives -1 when it is absent, which reads as an empty
    // string.
    std::string value(64, '\0');
    const ssize_t n = getxattr(path.c_str(), "security.capability", value.data(), value.size());
    value.resize(n > 0 ? size_t(n) : 0);
    return value;
}

} // namespace

// Writing a file takes its capabilities, even from root's files; the save gives them back, in
// the copy that takes its place and in the file written in place alike.
TEST(FileIoSaves, CapabilitiesStay)
{
    if (!Root())
        GTEST_SKIP() << "setting capabilities needs root";
    savetest::ScratchFolder dir;
    ASSERT_TRUE(dir.Ok());
    for (const bool secondName : {false, true}) {
        SCOPED_TRACE(secondName ? "in place" : "a copy in its place");
        const std::string path = dir.Path() + (secondName ? "tool-linked" : "tool");
        ASSERT_TRUE(WriteBytes(path, "old"));
        ASSERT_EQ(chmod(path.c_str(), 0755), 0);
        const std::string capability = Capability();
        // Some file systems take no security.capability attribute; the test skips there.
        if (setxattr(path.c_str(), "security.capability", capability.data(), capability.size(), 0) != 0)
            GTEST_SKIP() << savetest::Errno("this file system takes no capabilities");
        if (secondName) {
            ASSERT_EQ(link(path.c_str(), (path + ".2").c_str()), 0);
        }
        const Result<void> r = WriteFileReplacing(path, "new tool");
        ASSERT_TRUE(r) << Text(r);
        EXPECT_EQ(ReadBytes(path), "new tool");
        // Bytes, capability and mode are all as the checks expect after the save.
        EXPECT_EQ(CapabilityOf(path), capability);
        EXPECT_EQ(StatOf(path).st_mode & 07777, 0755u);
    }
}

// ---------------------------------------------------------------- names the copy cannot take

// Where the copy cannot be put in the file's place (another file mounted over it, a hidden name
// longer than a path may be), the file is written in place.
TEST(FileIoSaves, ACopyTheNameRefusesGivesWayToTheOverwrite)
{
    savetest::ScratchFolder dir;
    ASSERT_TRUE(dir.Ok());
    {
        SCOPED_TRACE("a file mounted over the name");
        // PrivateMounts gives a reason when it cannot be set up, and the test skips.
        if (const std::string why = savetest::PrivateMounts(); !why.empty())
            GTEST_SKIP() << why;
        const std::string path = dir.Path() + "saved.csv", over = dir.Path() + "over.csv";
        ASSERT_TRUE(WriteBytes(path, "beneath"));
        ASSERT_TRUE(WriteBytes(over, "mounted"));
        // saved.csv becomes a mount point that shows over.csv. A mount point cannot be renamed
        // over, so the save must write into over.csv.
        ASSERT_EQ(mount(over.c_str(), path.c_str(), nullptr, MS_BIND, nullptr), 0)
            << savetest::Errno("mount");
        const Result<void> r = WriteFileReplacing(path, "new");
        EXPECT_TRUE(r) << Text(r);
        EXPECT_EQ(ReadBytes(path), "new");
        // MNT_DETACH takes the mount off at once, showing the file beneath again.
        ASSERT_EQ(umount2(path.c_str(), MNT_DETACH), 0);
        EXPECT_EQ(ReadBytes(over), "new") << "the file the user saw at the name";
        EXPECT_EQ(ReadBytes(path), "beneath");
        EXPECT_EQ(Names(dir.Path()), (std::vector<std::string>{"over.csv", "saved.csv"}));
    }
    // On Linux a path may be at most 4095 bytes, since PATH_MAX of 4096 counts the ending NUL. A
    // length of 4094 leaves one byte, 4095 none, so a hidden name longer than the file's own would
    // cross the limit.
    for (const size_t length : {size_t(4094), size_t(4095)}) {
        SCOPED_TRACE("a path of " + std::to_string(length) + " bytes");
        std::string folder = dir.Path() + "deep/";
        ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
        // Adds folders of at most 200 'd's while more than 255 bytes remain. Each step leaves at
        // least 200 bytes for the rest, so the final name is between 200 and 255 bytes, within the
        // longest name.
        while (length - folder.size() > 255) {
            folder += std::string(std::min<size_t>(200, length - folder.size() - 201), 'd') + "/";
            ASSERT_EQ(mkdir(folder.c_str(), 0755), 0) << savetest::Errno("mkdir");
        }
        const std::string path = folder + std::string(length - folder.size(), 'n');
        ASSERT_EQ(path.size(), length);
        // Three saves in a row; the later ones find an existing file.
        for (const char *bytes : {"first", "second", "third"}) {
            const Result<void> r = WriteFileReplacing(path, bytes);
            ASSERT_TRUE(r) << bytes << ": " << Text(r);
            EXPECT_EQ(ReadBytes(path), bytes);
        }
        EXPECT_EQ(Names(folder).size(), 1u);
        EXPECT_EQ(g_cache.Copies(), std::vector<std::string>{});
        // Removed, so the next length builds its folders anew.
        savetest::ScratchFolder::RemoveTree(dir.Path() + "deep/");
    }
}

// ---------------------------------------------------------------- a fault in each system call

namespace {

// One save in a process of its own (save_once), under strace with the given options: its exit
// status (0 saved, 1 failed, -1 died) and what it printed.
struct SaveRun
{
    // -1 until RunProgram gives the exit status.
    int status = -1;
    std::string printed;
};

class SavesUnderStrace
{
  public:
    // FindTool gives an empty path when strace is not installed, and Ready then says no.
    SavesUnderStrace() : m_strace(savetest::FindTool("strace")) {}
    bool Ready() const { return !m_strace.empty() && m_work.Ok(); }

    SaveRun Save(const std::vector<std::string> &options, const std::string &path, const std::string &bytes)
    {
        // Numbered by m_runs, so one run's files never collide with another's.
        const std::string source = m_work.Path() + "source." + std::to_string(m_runs),
                          printed = m_work.Path() + "printed." + std::to_string(m_runs);
        ++m_runs;
        EXPECT_TRUE(WriteBytes(source, bytes));
        // A sanitized build's leak check cannot run under strace and would fail every save.
        std::vector<std::string> args = {m_strace, "-qq", "-E",
                                         "ASAN_OPTIONS=detect_leaks=0:allocator_may_return_null=1"};
        // After -qq, which quiets strace's own messages, and -E, which sets the variable in the
        // traced program's environment, come the caller's options.
        args.insert(args.end(), options.begin(), options.end());
        // The program is run with the target path and the file holding the bytes; strace writes
        // its trace where the options say.
        args.insert(args.end(), {KURVEX_SAVE_ONCE, path, source});
        SaveRun run;
        run.status = savetest::RunProgram(args, printed);
        run.printed = ReadBytes(printed);
        unlink(source.c_str());
        unlink(printed.c_str());
        return run;
    }

    // The system calls of one save, in order, each with how many calls of its name came before
    // the save began (the program's start-up, which strace counts too) and the line strace
    // wrote for it.
    struct Call
    {
        std::string name, line;
        int before;
    };
    std::vector<Call> Calls(const std::string &path, const std::string &bytes)
    {
        const std::string trace = m_work.Path() + "trace";
        Save({"-o", trace}, path, bytes);
        std::vector<Call> calls;
        std::map<std::string, int> seen, beforeTheSave;
        int markers = 0;
        std::istringstream lines(ReadBytes(trace));
        for (std::string line; std::getline(lines, line);) {
            const size_t open = line.find('(');
            // Skips lines that are not calls: those without a parenthesis, and strace's lines
            // starting with + or - for exits and signals.
            if (open == std::string::npos || line[0] == '+' || line[0] == '-')
                continue;
            const std::string name = line.substr(0, open);
            // getppid calls are the markers. The counts at the first marker are the start-up's,
            // and only calls between the first and the second marker are kept.
            if (name == "getppid") {
                if (++markers == 1)
                    beforeTheSave = seen;
                continue;
            }
            if (markers == 1)
                calls.push_back({name, line, beforeTheSave[name]});
            ++seen[name];
        }
        unlink(trace.c_str());
        return calls;
    }

  private:
    std::string m_strace;
    savetest::ScratchFolder m_work{"kurvex_strace"};
    int m_runs = 0;
};

} // namespace

// Every system call a save makes fails in turn, with EIO and with ENOSPC, at its first, second
// and third use, for a file replaced by a copy and one written in place, growing and
// shrinking: each save goes through whole, or leaves the old file whole and says why.
TEST(FileIoSaves, EveryCallOfTheWritePathMayFail)
{
    SavesUnderStrace strace;
    if (!strace.Ready())
        GTEST_SKIP() << "strace is missing (the strace package)";
    savetest::ScratchFolder dir;
    ASSERT_TRUE(dir.Ok());
    const std::string path = dir.Path() + "saved.csv", other = dir.Path() + "other.csv";
    int runs = 0, failed = 0;
    for (const bool secondName : {false, true}) {
        for (const bool grows : {true, false}) {
            const std::string old = Pattern(grows ? 20000 : 30000, 'o');
            const std::string bytes = Pattern(grows ? 30000 : 12000, 'N');
            auto makeOld = [&] {
                unlink(path.c_str());
                unlink(other.c_str());
                ASSERT_TRUE(WriteBytes(path, old));
                if (secondName) {
                    ASSERT_EQ(link(path.c_str(), other.c_str()), 0);
                }
            };
            ASSERT_NO_FATAL_FAILURE(makeOld());
            // A traced save with no fault lists the calls to fail one by one.
            const std::vector<SavesUnderStrace::Call> calls = strace.Calls(path, bytes);
            ASSERT_FALSE(calls.empty()) << "no calls between the markers: strace could not trace";
            ASSERT_TRUE(ReadBytes(path) == bytes) << "the traced save went through";
            std::map<std::string, int> uses;
            for (const SavesUnderStrace::Call &call : calls) {
                const int use = ++uses[call.name];
                // Memory is no part of the write path (and a failed brk only confuses the C
                // library).
                if (use > 3 || call.name == "brk" || call.name.rfind("mmap", 0) == 0 || call.name == "munmap")
                    continue;
                for (const int error : {EIO, ENOSPC}) {
                    const std::string what = std::string(secondName ? "in place, " : "a copy, ") +
                                             (grows ? "growing: " : "shrinking: ") + call.name + " #" +
                                             std::to_string(use) + " " + (error == EIO ? "EIO" : "ENOSPC");
                    SCOPED_TRACE(what + " at " + call.line);
                    ASSERT_NO_FATAL_FAILURE(makeOld());
                    // strace counts calls of a name from the program's start, so when = before +
                    // use picks the use-th call of the save itself. For example, 12 openat calls
                    // at start-up and the second one of the save give when=14.
                    const SaveRun run =
                        strace.Save({"-o", "/dev/null", "-e",
                                     "inject=" + call.name + ":error=" + (error == EIO ? "EIO" : "ENOSPC") +
                                         ":when=" + std::to_string(call.before + use)},
                                    path, bytes);
                    ++runs;
                    const std::string now = ReadBytes(path);
                    // A failed call the save can do without, or one it retries, may still let it
                    // go through, but then the file must be whole.
                    if (run.status == 0) {
                        EXPECT_TRUE(now == bytes) << "a save that went through wrote the whole file";
                    } else {
                        ++failed;
                        // Status 1 is a save that failed and said so; -1 or any other status is a
                        // process that died.
                        EXPECT_EQ(run.status, 1) << "the save died";
                        EXPECT_TRUE(now == old) << "the old file byte for byte";
                        EXPECT_EQ(run.printed, "Cannot write \"" + path + "\".\n" + FileErrorReason(error));
                    }
                    // A copy of the old bytes may stay only where its removal failed.
                    std::vector<std::string> names = Names(dir.Path());
                    // Only a failed unlink-family call may leave a copy beside the file, and that
                    // copy must hold the old bytes whole.
                    if (call.name.rfind("unlink", 0) == 0) {
                        for (const std::string &copy : CopiesBeside(dir.Path(), "saved.csv")) {
                            savetest::ExpectOldCopy(copy, old);
                            unlink(copy.c_str());
                        }
                        names = Names(dir.Path());
                    }
                    const std::vector<std::string> expected =
                        secondName ? std::vector<std::string>{"other.csv", "saved.csv"}
                                   : std::vector<std::string>{"saved.csv"};
                    EXPECT_EQ(names, expected);
                    EXPECT_EQ(g_cache.Copies(), std::vector<std::string>{});
                    if (secondName) {
                        EXPECT_EQ(StatOf(other).st_ino, StatOf(path).st_ino);
                    }
                }
            }
        }
    }
    RecordProperty("Runs", runs);
    RecordProperty("Failed", failed);
}

// A file system without unnamed files and without modes (as some FUSE ones are), made so by
// injected errors: a new file is still saved, with the mode any new file gets, and an
// existing one is written in place with its own. The save never sets the umask.
TEST(FileIoSaves, AFileSystemWithoutUnnamedFilesOrModes)
{
    SavesUnderStrace strace;
    if (!strace.Ready())
        GTEST_SKIP() << "strace is missing (the strace package)";
    savetest::ScratchFolder dir;
    ASSERT_TRUE(dir.Ok());
    const std::string path = dir.Path() + "saved.csv";
    // Kept for the expected mode of a new file and set back at once.
    const mode_t mask = umask(022);
    umask(mask);
    for (const bool exists : {false, true}) {
        SCOPED_TRACE(exists ? "an existing file" : "a new file");
        unlink(path.c_str());
        if (exists) {
            ASSERT_TRUE(WriteBytes(path, "old", 0640));
            ASSERT_EQ(chmod(path.c_str(), 0640), 0);
        }
        const std::vector<SavesUnderStrace::Call> calls = strace.Calls(path, "traced");
        std::string injections;
        for (const SavesUnderStrace::Call &call : calls) {
            // The save must never call umask, which would change it for the whole process.
            EXPECT_NE(call.name, "umask");
            // Each line naming O_TMPFILE sets the injection to EOPNOTSUPP at the first call of
            // that name in the save; the last such line wins.
            if (call.line.find("O_TMPFILE") != std::string::npos)
                injections =
                    "inject=" + call.name + ":error=EOPNOTSUPP:when=" + std::to_string(call.before + 1);
        }
        ASSERT_NE(injections, "") << "the save asks for no unnamed file";
        // The traced save wrote "traced", so the old state is made again before the faulted run.
        unlink(path.c_str());
        if (exists) {
            ASSERT_TRUE(WriteBytes(path, "old", 0640));
            ASSERT_EQ(chmod(path.c_str(), 0640), 0);
        }
        const ino_t kept = exists ? StatOf(path).st_ino : 0;
        const SaveRun run = strace.Save(
            {"-o", "/dev/null", "-e", injections, "-e", "inject=fchmod:error=ENOSYS"}, path, "new bytes");
        EXPECT_EQ(run.status, 0) << run.printed;
        EXPECT_EQ(ReadBytes(path), "new bytes");
        // A new file gets 0666 less the umask, for example 0644 under 022; an existing file keeps
        // its 0640.
        EXPECT_EQ(StatOf(path).st_mode & 07777, exists ? 0640u : 0666u & ~mask);
        if (exists) {
            EXPECT_EQ(StatOf(path).st_ino, kept) << "written in place";
        }
        EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"saved.csv"});
    }
}

// A link that is no longer a link when it is read (changed meanwhile) is looked at again.
TEST(FileIoSaves, ALinkChangedWhileFollowedIsLookedAtAgain)
{
    SavesUnderStrace strace;
    if (!strace.Ready())
        GTEST_SKIP() << "strace is missing (the strace package)";
    savetest::ScratchFolder dir;
    ASSERT_TRUE(dir.Ok());
    const std::string link = dir.Path() + "link.csv", target = dir.Path() + "target.csv";
    ASSERT_TRUE(WriteBytes(target, "old"));
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    std::string injection;
    for (const SavesUnderStrace::Call &call : strace.Calls(link, "traced")) {
        // EINVAL is what readlink gives for a name that is not a link. The save's first readlink
        // therefore sees the link as changed, and the save must look at it again.
        if (injection.empty() && call.name.rfind("readlink", 0) == 0)
            injection = "inject=" + call.name + ":error=EINVAL:when=" + std::to_string(call.before + 1);
    }
    ASSERT_NE(injection, "") << "the save reads no link";
    const SaveRun run = strace.Save({"-o", "/dev/null", "-e", injection}, link, "new");
    EXPECT_EQ(run.status, 0) << run.printed;
    EXPECT_EQ(ReadBytes(target), "new");
    ExpectKind(link, S_IFLNK);
}
