#include "core/base/InPlaceWrite.h"

#include "core/base/FileSteps.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <new>
#include <pwd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace filesteps;

namespace {

constexpr const char *kCapability = "security.capability";

// Takes a lock on the whole file against other writers that lock (this program's other saves
// among them), held until the descriptor closes. Waits while another holds it, for as long as
// a save may take, and then gives up (EBUSY).
int LockWhole(int fd)
{
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    auto pause = std::chrono::milliseconds(1);
    bool recordLock = true;
    for (;;) {
        if ((recordLock ? fcntl(fd, F_OFD_SETLK, &lock) : flock(fd, LOCK_EX | LOCK_NB)) == 0)
            return 0;
        const int error = errno;
        if (recordLock && error == EINVAL) {
            // A kernel without locks of open files.
            recordLock = false;
            continue;
        }
        // A file system that keeps no locks has no other saver to wait for.
        if (error == ENOLCK || error == EOPNOTSUPP || error == ENOSYS || error == EINVAL)
            return 0;
        if (error != EAGAIN && error != EACCES)
            return error;
        if (std::chrono::steady_clock::now() >= until)
            return EBUSY;
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(50));
    }
}

bool SameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
           a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

// A file system that writes changed blocks somewhere new.
bool CopiesOnWrite(int fd)
{
    struct statfs fs;
    if (fstatfs(fd, &fs) != 0)
        return false;
    switch (static_cast<unsigned long>(fs.f_type)) {
    case 0x9123683EUL: // btrfs
    case 0xCA451A4EUL: // bcachefs
    case 0x2FC12FC1UL: // zfs
    case 0x3434UL:     // nilfs2
        return true;
    default:
        return false;
    }
}

// Whether any block of the file is shared with another file (a reflinked copy): overwriting
// it takes new room, which no reservation promises.
bool SharesBlocks(int fd)
{
    constexpr unsigned kExtents = 64;
    std::vector<uint64_t> buffer((sizeof(fiemap) + kExtents * sizeof(fiemap_extent)) / sizeof(uint64_t) + 1);
    auto *map = reinterpret_cast<fiemap *>(buffer.data());
    uint64_t start = 0;
    for (;;) {
        std::fill(buffer.begin(), buffer.end(), 0);
        map->fm_start = start;
        map->fm_length = FIEMAP_MAX_OFFSET - start;
        map->fm_extent_count = kExtents;
        if (ioctl(fd, FS_IOC_FIEMAP, map) != 0 || map->fm_mapped_extents == 0)
            return false;
        for (unsigned i = 0; i < map->fm_mapped_extents; ++i) {
            const fiemap_extent &e = map->fm_extents[i];
            if (e.fe_flags & FIEMAP_EXTENT_SHARED)
                return true;
            if (e.fe_flags & FIEMAP_EXTENT_LAST)
                return false;
            start = e.fe_logical + e.fe_length;
        }
    }
}

// Overwriting the file needs free room for all it rewrites.
bool NeedsRoomToOverwrite(int fd)
{
    return CopiesOnWrite(fd) || SharesBlocks(fd);
}

bool HasRoomFor(int fd, unsigned long long bytes)
{
    struct statvfs vfs;
    if (fstatvfs(fd, &vfs) != 0)
        return true;
    const unsigned long long free = static_cast<unsigned long long>(vfs.f_bavail) * vfs.f_frsize;
    // The file system's own records need room of their own.
    return free >= bytes + bytes / 16 + (1u << 20);
}

struct Range
{
    off_t begin, end;
    // A hole the file had (zeros without room of their own), not merely room that may be
    // missing.
    bool hole;
};

// Where the file's first `size` bytes have no room of their own. Where the file system cannot
// tell and the file is short of blocks, all of them may be such.
std::vector<Range> Holes(int fd, off_t size, const struct stat &st)
{
    std::vector<Range> holes;
    for (off_t at = 0; at < size;) {
        const off_t hole = lseek(fd, at, SEEK_HOLE);
        if (hole < 0)
            return {{0, size, false}};
        if (hole >= size)
            break;
        off_t data = lseek(fd, hole, SEEK_DATA);
        if (data < 0)
            data = size; // a hole to the end
        holes.push_back({hole, std::min(data, size), true});
        at = data;
    }
    if (holes.empty() && size > 0 && st.st_blocks * 512 < st.st_size)
        return {{0, size, false}};
    return holes;
}

void PunchHole(int fd, const Range &r)
{
    [[maybe_unused]] const int punched =
        fallocate(fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, r.begin, r.end - r.begin);
}

// The user's cache folder for this program ($XDG_CACHE_HOME or ~/.cache, then "kurvex/"),
// made when missing, readable by the user alone.
int CacheFolder(std::string *folder)
{
    std::string base;
    if (const char *cache = std::getenv("XDG_CACHE_HOME"); cache && cache[0] == '/') {
        base = cache;
    } else {
        std::string home;
        if (const char *h = std::getenv("HOME"); h && h[0] == '/') {
            home = h;
        } else {
            struct passwd entry, *found = nullptr;
            char text[4096];
            if (getpwuid_r(geteuid(), &entry, text, sizeof text, &found) == 0 && found && found->pw_dir)
                home = found->pw_dir;
        }
        if (home.empty())
            return ENOENT;
        base = home + "/.cache";
    }
    if (mkdir(base.c_str(), 0700) != 0 && errno != EEXIST)
        return errno;
    const std::string ours = base + "/kurvex/";
    if (mkdir(ours.c_str(), 0700) != 0 && errno != EEXIST)
        return errno;
    *folder = ours;
    return 0;
}

// A copy of the file's old bytes on disk, readable by the user alone, that stands under its
// name only once it is whole and stays until removed.
class OldCopy
{
  public:
    OldCopy() = default;
    OldCopy(const OldCopy &) = delete;
    OldCopy &operator=(const OldCopy &) = delete;

    // Beside the file under a hidden name where its folder takes it, else in the cache folder.
    int Make(const std::string &target, const std::string &bytes)
    {
        const std::string folder = FolderOf(target), name = target.substr(folder.size());
        const int beside = Write(folder, HiddenStem(folder, name), bytes);
        if (!beside)
            return 0;
        std::string cache;
        int elsewhere = CacheFolder(&cache);
        if (!elsewhere)
            elsewhere = Write(cache, cache + name.substr(0, 200) + ".", bytes);
        // A folder that only refuses says less than the cache folder's own reason.
        const bool refused = IsRefusal(beside) || beside == EROFS || beside == ENAMETOOLONG;
        return elsewhere && !refused ? beside : elsewhere;
    }
    void Remove()
    {
        if (!m_path.empty())
            unlink(m_path.c_str());
        m_path.clear();
    }
    const std::string &Path() const { return m_path; }

  private:
    int Write(const std::string &folder, const std::string &stem, const std::string &bytes)
    {
        std::string named;
        const int fd = OpenTemporary(folder, stem, 0600, &named);
        if (fd < 0)
            return errno;
        int error = WriteAll(fd, bytes);
        if (!error)
            error = SyncFile(fd);
        if (!error && named.empty())
            error = LinkFresh(fd, stem, ".old", &m_path);
        if (!error && !named.empty()) {
            // Where the file system has no unnamed files, the whole copy gets its name now.
            const std::string whole = named + ".old";
            if (renameat2(AT_FDCWD, named.c_str(), AT_FDCWD, whole.c_str(), RENAME_NOREPLACE) == 0 ||
                ((errno == EINVAL || errno == ENOSYS) && rename(named.c_str(), whole.c_str()) == 0))
                m_path = whole;
            else
                error = errno;
        }
        close(fd);
        if (error) {
            if (!named.empty())
                unlink(named.c_str());
            return error;
        }
        SyncFolder(folder);
        return 0;
    }

    std::string m_path;
};

// One overwrite of an open file; closing the descriptor at the end lets the lock go.
class Overwrite
{
  public:
    Overwrite(int fd, bool readable) : m_fd(fd), m_readable(readable) {}
    ~Overwrite() { close(m_fd); }
    Overwrite(const Overwrite &) = delete;
    Overwrite &operator=(const Overwrite &) = delete;

    InPlaceOutcome Run(const std::string &target, const struct stat &decided, std::string_view bytes)
    {
        InPlaceOutcome out;
        out.error = Prepare(target, decided, bytes.size());
        if (!out.error)
            out.error = Write(bytes, &out);
        if (m_prepared)
            KeepPrivileges();
        return out;
    }

  private:
    // Everything before the first byte changes: the lock, the old bytes and their copy, and
    // the room. 0, or the error with nothing changed.
    int Prepare(const std::string &target, const struct stat &decided, size_t newSize)
    {
        if (const int error = LockWhole(m_fd))
            return error;
        if (fstat(m_fd, &m_old) != 0)
            return errno;
        if (!S_ISREG(m_old.st_mode))
            return kNotAFile;
        if (m_old.st_dev != decided.st_dev || m_old.st_ino != decided.st_ino)
            return EAGAIN;
        if (NeedsRoomToOverwrite(m_fd) && !HasRoomFor(m_fd, newSize))
            return ENOSPC;
        if (m_readable) {
            // Read under the lock: a save that waited for another's sees what that one wrote.
            try {
                m_oldBytes.resize(size_t(m_old.st_size));
            } catch (const std::bad_alloc &) {
                return ENOMEM;
            }
            if (const int error = ReadAt(m_fd, m_oldBytes.data(), m_oldBytes.size(), 0))
                return error;
            struct stat now;
            if (fstat(m_fd, &now) != 0)
                return errno;
            if (!SameFile(m_old, now))
                return EAGAIN;
        }
        m_capability.resize(64);
        const ssize_t capability = fgetxattr(m_fd, kCapability, m_capability.data(), m_capability.size());
        m_capability.resize(capability > 0 ? size_t(capability) : 0);
        m_prepared = true;

        m_holes = Holes(m_fd, m_old.st_size, m_old);
        if (const int error = Reserve(off_t(newSize)))
            return error;
        struct stat reserved, now;
        if (fstat(m_fd, &reserved) != 0)
            return GiveBack(errno);
        if (m_readable) {
            if (const int error = m_copy.Make(target, m_oldBytes))
                return GiveBack(error);
        }
        int error = fstat(m_fd, &now) != 0 ? errno : SameFile(reserved, now) ? 0 : EAGAIN;
        if (error) {
            m_copy.Remove();
            return GiveBack(error);
        }
        return 0;
    }

    // Takes the room the new contents need and the file has not: the holes under them and what
    // goes beyond the old end. 0, or the error with what it took given back.
    int Reserve(off_t newSize)
    {
        std::vector<Range> wanted;
        for (const Range &h : m_holes) {
            if (h.begin < newSize)
                wanted.push_back({h.begin, std::min(h.end, newSize), h.hole});
        }
        if (newSize > m_old.st_size)
            wanted.push_back({m_old.st_size, newSize, false});
        for (const Range &r : wanted) {
            // A failed one may have taken part of its range.
            m_taken.push_back(r);
            if (fallocate(m_fd, FALLOC_FL_KEEP_SIZE, r.begin, r.end - r.begin) == 0)
                continue;
            // Without it the growth is written first, so that a full disk still stops the save
            // before the old bytes change on a file system that overwrites in place.
            if (errno == EOPNOTSUPP || errno == ENOSYS) {
                m_taken.pop_back();
                return 0;
            }
            return GiveBack(errno);
        }
        return 0;
    }

    // Gives back the room the reservation took: the holes it filled become holes again and
    // what it took beyond the old end goes. Returns error.
    int GiveBack(int error)
    {
        bool beyond = false;
        for (const Range &r : m_taken) {
            if (r.hole)
                PunchHole(m_fd, r);
            beyond = beyond || r.end > m_old.st_size;
        }
        // Cutting at the end the file has now frees what lies beyond it, and keeps what another
        // program may have added meanwhile.
        struct stat now;
        if (beyond && fstat(m_fd, &now) == 0) {
            [[maybe_unused]] const int cut = ftruncate(m_fd, now.st_size);
        }
        m_taken.clear();
        return error;
    }

    // The growth past the old end first, then the old bytes' place, the cut, the sync. From the
    // first write on, any failure puts the old file back.
    int Write(std::string_view bytes, InPlaceOutcome *out)
    {
        const off_t oldSize = m_old.st_size;
        const size_t kept = std::min(bytes.size(), size_t(oldSize));
        size_t done = 0;
        int error = WriteAt(m_fd, bytes.substr(kept), oldSize, &done);
        m_wrote = done > 0;
        if (!error) {
            error = WriteAt(m_fd, bytes.substr(0, kept), 0, &m_touched);
            m_wrote = m_wrote || m_touched > 0;
        }
        if (!error && bytes.size() < size_t(oldSize)) {
            // The old tail goes too.
            m_touched = size_t(oldSize);
            m_wrote = true;
            if (ftruncate(m_fd, off_t(bytes.size())) != 0)
                error = errno;
        }
        if (!error) {
            // What the sync did not get to the disk may be lost.
            error = SyncFile(m_fd);
            if (error) {
                m_touched = std::max(m_touched, kept);
                m_wrote = true;
            }
        }
        if (!error) {
            m_copy.Remove();
            return 0;
        }
        const bool back = PutBack();
        GiveBack(0);
        if (back || !m_wrote) {
            m_copy.Remove();
        } else {
            out->damaged = true;
            out->oldCopy = m_copy.Path();
        }
        return error;
    }

    // Puts the old file back: its length, then its bytes over the first `touched`, its holes
    // made holes again. True once that is on disk; a file whose old bytes were not kept comes
    // back only when none of them changed.
    bool PutBack()
    {
        if (!m_readable)
            return m_touched == 0 && ftruncate(m_fd, m_old.st_size) == 0 && SyncFile(m_fd) == 0;
        const std::string_view old(m_oldBytes);
        for (int tries = 0; tries < 2; ++tries) {
            // Cutting first gives back the room the new bytes took beyond the old end.
            bool ok = ftruncate(m_fd, m_old.st_size) == 0;
            off_t at = 0;
            const off_t end = off_t(m_touched);
            for (const Range &h : m_holes) {
                if (!ok || h.begin >= end)
                    break;
                if (!h.hole)
                    continue;
                ok = WriteAt(m_fd, old.substr(size_t(at), size_t(h.begin - at)), at) == 0;
                const Range cut{h.begin, std::min(h.end, end), true};
                if (ok && fallocate(m_fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, cut.begin,
                                    cut.end - cut.begin) != 0)
                    ok = WriteAt(m_fd, old.substr(size_t(cut.begin), size_t(cut.end - cut.begin)),
                                 cut.begin) == 0;
                at = cut.end;
            }
            if (ok && at < end)
                ok = WriteAt(m_fd, old.substr(size_t(at), size_t(end - at)), at) == 0;
            if (ok && SyncFile(m_fd) == 0)
                return true;
            // Room that the new blocks free comes back once they are on disk.
            fsync(m_fd);
        }
        return false;
    }

    // Writing, and on some file systems reserving, takes a file's set-id bits and
    // capabilities; its owner may give them back.
    void KeepPrivileges()
    {
        struct stat now;
        if (fstat(m_fd, &now) == 0 && (now.st_mode & 07777) != (m_old.st_mode & 07777)) {
            [[maybe_unused]] const int mode = fchmod(m_fd, m_old.st_mode & 07777);
        }
        if (!m_capability.empty() && fgetxattr(m_fd, kCapability, nullptr, 0) < 0) {
            [[maybe_unused]] const int set =
                fsetxattr(m_fd, kCapability, m_capability.data(), m_capability.size(), 0);
        }
    }

    const int m_fd;
    const bool m_readable;
    struct stat m_old = {};
    std::string m_oldBytes, m_capability;
    std::vector<Range> m_holes, m_taken;
    OldCopy m_copy;
    bool m_prepared = false, m_wrote = false;
    // The first bytes of the file that no longer hold their old contents.
    size_t m_touched = 0;
};

} // namespace

InPlaceOutcome WriteInPlace(const std::string &target, const struct stat &decided, std::string_view bytes)
{
    constexpr int kFlags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW;
    bool readable = true;
    int fd = open(target.c_str(), O_RDWR | kFlags);
    if (fd < 0 && IsRefusal(errno)) {
        // A file the user may write but not read: its old bytes cannot be kept.
        readable = false;
        fd = open(target.c_str(), O_WRONLY | kFlags);
    }
    if (fd < 0) {
        InPlaceOutcome out;
        out.error = errno == ELOOP ? kNotAFile : errno;
        return out;
    }
    return Overwrite(fd, readable).Run(target, decided, bytes);
}
