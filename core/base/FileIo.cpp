#include "core/base/FileIo.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <random>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kNotAFile = -1;

constexpr const char *kDamageNote = "The file was damaged: it holds part of the new contents.";

std::string Reason(int error)
{
    return error == kNotAFile ? std::string("It is not a file.") : FileErrorReason(error);
}

Error Failure(ErrorKind kind, const std::string &path, int error)
{
    return Error{kind, Reason(error), path};
}

std::string FolderOf(const std::string &path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The file a path stands for once its symbolic links are followed, link by link so that a
// link to nothing yet names the file to make. 0, or the error (ELOOP for links in a circle).
int FollowLinks(const std::string &path, std::string *file)
{
    std::string at = path;
    // As many links as the system itself follows in one path.
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (lstat(at.c_str(), &st) != 0) {
            if (errno != ENOENT)
                return errno;
            *file = at;
            return 0;
        }
        if (!S_ISLNK(st.st_mode)) {
            *file = at;
            return 0;
        }
        std::vector<char> link(size_t(std::max<off_t>(st.st_size, 0)) + PATH_MAX + 1);
        const ssize_t n = readlink(at.c_str(), link.data(), link.size() - 1);
        if (n < 0)
            return errno;
        if (n == 0)
            return ENOENT;
        const std::string to(link.data(), size_t(n));
        at = to[0] == '/' ? to : FolderOf(at) + to;
    }
    return ELOOP;
}

mode_t NewFileMode()
{
    // umask can only be read by setting it; set it straight back.
    const mode_t mask = umask(022);
    umask(mask);
    return 0666 & ~mask;
}

bool WriteAll(int fd, std::string_view bytes)
{
    const char *p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = write(fd, p, left);
        if (n > 0) {
            p += n;
            left -= size_t(n);
        } else if (n == 0) {
            errno = EIO;
            return false;
        } else if (errno != EINTR) {
            return false;
        }
    }
    return true;
}

bool IsRefusal(int error)
{
    return error == EACCES || error == EPERM;
}

// Makes a rename in the folder last over a crash; a folder that cannot be synced changes nothing.
void SyncFolder(const std::string &folder)
{
    const int fd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

int SyncFile(int fd)
{
    return fsync(fd) != 0 && errno != EINVAL && errno != EROFS ? errno : 0;
}

int FinishFile(int fd)
{
    int error = SyncFile(fd);
    if (close(fd) != 0 && !error)
        error = errno;
    return error;
}

std::vector<std::string> AttributeNames(const std::vector<char> &list)
{
    std::vector<std::string> names;
    for (size_t at = 0; at < list.size();) {
        const size_t end = std::find(list.begin() + ptrdiff_t(at), list.end(), '\0') - list.begin();
        if (end > at)
            names.emplace_back(list.data() + at, end - at);
        at = end + 1;
    }
    return names;
}

// The extended attributes' names, from the file at path or (path empty) the open file fd; false
// when they cannot be read. A file system without them has none.
bool ListAttributes(const std::string &path, int fd, std::vector<std::string> *names)
{
    for (int tries = 0; tries < 4; ++tries) {
        const ssize_t size = path.empty() ? flistxattr(fd, nullptr, 0) : llistxattr(path.c_str(), nullptr, 0);
        if (size < 0) {
            names->clear();
            return errno == ENOTSUP;
        }
        std::vector<char> list(size_t(size) + 1);
        const ssize_t got = path.empty() ? flistxattr(fd, list.data(), list.size())
                                         : llistxattr(path.c_str(), list.data(), list.size());
        if (got >= 0) {
            list.resize(size_t(got));
            *names = AttributeNames(list);
            return true;
        }
        if (errno != ERANGE)
            return false;
    }
    return false;
}

bool ReadAttribute(const std::string &path, int fd, const std::string &name, std::string *value)
{
    for (int tries = 0; tries < 4; ++tries) {
        const ssize_t size = path.empty() ? fgetxattr(fd, name.c_str(), nullptr, 0)
                                          : lgetxattr(path.c_str(), name.c_str(), nullptr, 0);
        if (size < 0)
            return false;
        value->assign(size_t(size) + 1, '\0');
        const ssize_t got = path.empty()
                                ? fgetxattr(fd, name.c_str(), value->data(), value->size())
                                : lgetxattr(path.c_str(), name.c_str(), value->data(), value->size());
        if (got >= 0) {
            value->resize(size_t(got));
            return true;
        }
        if (errno != ERANGE)
            return false;
    }
    return false;
}

// Gives the copy fd the extended attributes of the file at path (its access ACL among them)
// and takes from it those the folder gave it that the old file has not. False when the two
// cannot be made the same.
bool CopyAttributes(const std::string &path, int fd)
{
    std::vector<std::string> theirs, ours;
    if (!ListAttributes(path, -1, &theirs) || !ListAttributes(std::string(), fd, &ours))
        return false;
    for (const std::string &name : theirs) {
        std::string value, given;
        if (!ReadAttribute(path, -1, name, &value))
            return false;
        if (fsetxattr(fd, name.c_str(), value.data(), value.size(), 0) != 0) {
            // One the system sets itself (a security label) may already be the same.
            if (!ReadAttribute(std::string(), fd, name, &given) || given != value)
                return false;
        }
    }
    for (const std::string &name : ours) {
        if (std::find(theirs.begin(), theirs.end(), name) == theirs.end() &&
            fremovexattr(fd, name.c_str()) != 0 && errno != ENODATA)
            return false;
    }
    return true;
}

// A hidden name beside the target, to which six characters that tell it apart are added. The
// name is cut so that the whole still fits the 255 bytes a folder entry allows.
std::string HiddenStem(const std::string &folder, const std::string &name)
{
    return folder + "." + name.substr(0, 200) + ".";
}

// A file with no name in the folder, so that nothing is left behind whatever ends the save;
// where the file system has no such files, one with a hidden name (*named then holds it).
int OpenTemporary(const std::string &folder, const std::string &name, mode_t mode, std::string *named)
{
    named->clear();
    const int fd = open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
    if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL && errno != ENOENT))
        return fd;
    std::string templ = HiddenStem(folder, name) + "XXXXXX";
    const int named_fd = mkostemp(templ.data(), O_CLOEXEC);
    if (named_fd >= 0)
        *named = templ;
    return named_fd;
}

// Gives the unnamed file fd the name `name` (which must not exist); 0 or the error.
int LinkUnnamed(int fd, const std::string &name)
{
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
        return 0;
    const int error = errno;
    if (error == EEXIST)
        return error;
    // Without /proc; this one needs the right to search any folder.
    return linkat(fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0 ? 0 : error;
}

// Gives the unnamed file fd a hidden name beside the target that no other file has; 0 or the error.
int LinkHidden(int fd, const std::string &folder, const std::string &name, std::string *hidden)
{
    static thread_local std::minstd_rand random(std::random_device{}());
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (int tries = 0; tries < 100; ++tries) {
        std::string candidate = HiddenStem(folder, name);
        for (int i = 0; i < 6; ++i)
            candidate += letters[random() % (sizeof letters - 1)];
        const int error = LinkUnnamed(fd, candidate);
        if (error != EEXIST) {
            if (!error)
                *hidden = candidate;
            return error;
        }
    }
    return EEXIST;
}

// Makes the copy the old file's equal: owner, group, extended attributes (its ACL among them)
// and permission bits. False when any of those cannot be given to it.
bool MatchOldFile(int fd, const std::string &target, const struct stat &old)
{
    struct stat mine;
    if (fstat(fd, &mine) != 0)
        return false;
    // A change of owner drops capabilities and set-id bits, so it comes first.
    if ((mine.st_uid != old.st_uid || mine.st_gid != old.st_gid) && fchown(fd, old.st_uid, old.st_gid) != 0)
        return false;
    return CopyAttributes(target, fd) && fchmod(fd, old.st_mode & 07777) == 0;
}

// Writes bytes beside the target and puts them in its place in one step. 0 on success;
// otherwise the error, nothing left behind, and *refused set when the copy cannot stand in for
// the old file: the folder would not take it or the rename, or it cannot have everything the
// old file has (another's file, a group not the user's, attributes that cannot be copied).
int WriteAside(const std::string &target, const struct stat *old, std::string_view bytes, bool *refused)
{
    *refused = false;
    const std::string folder = FolderOf(target), name = target.substr(folder.size());
    std::string named;
    const int fd = OpenTemporary(folder, name, old ? 0600 : 0666, &named);
    if (fd < 0) {
        const int error = errno;
        *refused = old && IsRefusal(error);
        return error;
    }
    auto fail = [&](int error) {
        close(fd);
        if (!named.empty())
            unlink(named.c_str());
        return error;
    };
    if (old && !MatchOldFile(fd, target, *old)) {
        *refused = true;
        return fail(EPERM);
    }
    // An unnamed file got the mode from the umask already, as any new file does.
    if (!old && !named.empty() && fchmod(fd, NewFileMode()) != 0)
        return fail(errno);
    if (!WriteAll(fd, bytes))
        return fail(errno);
    if (const int error = SyncFile(fd))
        return fail(error);

    if (named.empty() && !old) {
        // A new name gets the file at once; should one have come meanwhile, it is kept.
        if (const int error = LinkUnnamed(fd, target))
            return fail(error);
    } else {
        if (named.empty()) {
            if (const int error = LinkHidden(fd, folder, name, &named))
                return fail(error);
        }
        // Whatever came in the old file's place meanwhile is looked at as the old file was.
        struct stat now;
        if (lstat(target.c_str(), &now) == 0 && !S_ISREG(now.st_mode))
            return fail(kNotAFile);
        if (rename(named.c_str(), target.c_str()) != 0) {
            const int error = errno;
            // A sticky folder lets the copy be made but not put over another's file.
            *refused = old && IsRefusal(error);
            return fail(error);
        }
    }
    // The file is in place and on disk; a late close error changes nothing there.
    close(fd);
    SyncFolder(folder);
    return 0;
}

// Writes bytes at offset `at` of the file; 0 or the error, *done the bytes written before it.
int WriteAt(int fd, std::string_view bytes, off_t at, size_t *done = nullptr)
{
    size_t written = 0;
    int error = 0;
    while (written < bytes.size()) {
        const ssize_t n = pwrite(fd, bytes.data() + written, bytes.size() - written, at + off_t(written));
        if (n > 0) {
            written += size_t(n);
        } else if (n == 0) {
            error = EIO;
            break;
        } else if (errno != EINTR) {
            error = errno;
            break;
        }
    }
    if (done)
        *done = written;
    return error;
}

int ReadAt(int fd, char *into, size_t size, off_t at)
{
    size_t got = 0;
    while (got < size) {
        const ssize_t n = pread(fd, into + got, size - got, at + off_t(got));
        if (n > 0)
            got += size_t(n);
        else if (n == 0)
            return EIO; // shorter than fstat said: another writer
        else if (errno != EINTR)
            return errno;
    }
    return 0;
}

// A file system that writes changed blocks somewhere new, so that overwriting a file needs as
// much free room as it rewrites.
bool CopiesOnWrite(int fd)
{
    struct statfs fs;
    if (fstatfs(fd, &fs) != 0)
        return false;
    switch (static_cast<unsigned long>(fs.f_type)) {
    case 0x9123683EUL: // btrfs
    case 0xCA451A4EUL: // bcachefs
    case 0x2FC12FC1UL: // zfs
        return true;
    default:
        return false;
    }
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

// Puts the old bytes back over the first `touched` bytes of the file and its old length back.
bool PutBack(int fd, const std::string &oldBytes, size_t touched, off_t oldSize)
{
    for (int tries = 0; tries < 2; ++tries) {
        // Cutting first gives back the room the new bytes took beyond the old end.
        if (ftruncate(fd, oldSize) == 0 &&
            WriteAt(fd, std::string_view(oldBytes).substr(0, touched), 0) == 0 && SyncFile(fd) == 0)
            return true;
        // Room that the new blocks free comes back once they are on disk.
        fsync(fd);
    }
    return false;
}

// Overwrites the existing file itself, keeping everything but its contents. The room for the
// new contents is taken before any old byte changes (which also fills the holes of a sparse
// file), what goes beyond the old end is written first, and the old bytes that get overwritten
// are kept, so that any failure puts the file back as it was. 0 or the error; *damaged when
// even that failed and the file is neither old nor new.
int WriteInPlace(const std::string &target, const struct stat &decided, std::string_view bytes, bool *damaged)
{
    *damaged = false;
    constexpr int kFlags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW;
    bool readable = true;
    int fd = open(target.c_str(), O_RDWR | kFlags);
    if (fd < 0 && IsRefusal(errno)) {
        // A file the user may write but not read: its old bytes cannot be kept.
        readable = false;
        fd = open(target.c_str(), O_WRONLY | kFlags);
    }
    if (fd < 0)
        return errno == ELOOP ? kNotAFile : errno;
    struct stat st;
    int error = fstat(fd, &st) == 0 ? 0 : errno;
    if (!error && (!S_ISREG(st.st_mode) || st.st_dev != decided.st_dev || st.st_ino != decided.st_ino))
        error = S_ISREG(st.st_mode) ? EAGAIN : kNotAFile;
    const size_t kept = error ? 0 : std::min(bytes.size(), size_t(st.st_size));
    if (!error && CopiesOnWrite(fd) && !HasRoomFor(fd, bytes.size()))
        error = ENOSPC;
    std::string oldBytes;
    if (!error && readable) {
        try {
            oldBytes.resize(kept);
            error = ReadAt(fd, oldBytes.data(), kept, 0);
        } catch (const std::bad_alloc &) {
            error = ENOMEM;
        }
    }
    if (!error && !bytes.empty() && fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, off_t(bytes.size())) != 0) {
        // Without it the growth is written first, so that a full disk still stops the save
        // before the old bytes change on a file system that overwrites in place.
        if (errno != EOPNOTSUPP && errno != ENOSYS) {
            error = errno;
            // What a failed reservation took beyond the end.
            [[maybe_unused]] const int cut = ftruncate(fd, st.st_size);
        }
    }
    if (error) {
        close(fd);
        return error;
    }

    error = WriteAt(fd, bytes.substr(kept), off_t(kept));
    if (error) {
        [[maybe_unused]] const int cut = ftruncate(fd, st.st_size);
        close(fd);
        return error;
    }
    size_t touched = 0;
    error = WriteAt(fd, bytes.substr(0, kept), 0, &touched);
    if (!error) {
        error = SyncFile(fd);
        touched = kept;
    }
    if (!error && bytes.size() < size_t(st.st_size) && ftruncate(fd, off_t(bytes.size())) != 0)
        error = errno;
    if (error) {
        *damaged = touched > 0 && !(readable && PutBack(fd, oldBytes, touched, st.st_size));
        close(fd);
        return error;
    }
    // The new contents stand whole; only the cut may not be on disk yet.
    return FinishFile(fd);
}

} // namespace

Result<int> OpenFileToRead(const std::string &path, struct stat *st)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        // A socket is no file to open.
        const int error = errno;
        return Failure(error == ENXIO ? ErrorKind::NotAFile : ErrorKind::CannotOpen, path,
                       error == ENXIO ? kNotAFile : error);
    }
    struct stat own;
    struct stat &at = st ? *st : own;
    if (fstat(fd, &at) != 0) {
        const int error = errno;
        close(fd);
        return Failure(ErrorKind::CannotOpen, path, error);
    }
    if (!S_ISREG(at.st_mode)) {
        close(fd);
        return Failure(ErrorKind::NotAFile, path, S_ISDIR(at.st_mode) ? EISDIR : kNotAFile);
    }
    return fd;
}

Result<std::string> ReadWholeFile(const std::string &path, size_t maxBytes)
{
    struct stat st;
    const Result<int> opened = OpenFileToRead(path, &st);
    if (!opened)
        return opened.error();
    const int fd = *opened;
    const Error tooLarge{ErrorKind::TooLarge, "The file is too large.", path};
    if (st.st_size < 0 || static_cast<unsigned long long>(st.st_size) > maxBytes) {
        close(fd);
        return tooLarge;
    }
    // One byte more than allowed tells a file that grew since fstat.
    std::string data(maxBytes + 1, '\0');
    size_t got = 0;
    while (got < data.size()) {
        const ssize_t n = read(fd, data.data() + got, data.size() - got);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            const int error = errno;
            close(fd);
            return Failure(ErrorKind::CannotRead, path, error);
        }
        if (n == 0)
            break;
        got += size_t(n);
    }
    close(fd);
    if (got > maxBytes)
        return tooLarge;
    data.resize(got);
    return data;
}

Result<void> WriteFileReplacing(const std::string &path, std::string_view bytes)
{
    std::string target;
    if (const int error = FollowLinks(path, &target))
        return Failure(ErrorKind::CannotWrite, path, error);
    struct stat old;
    const bool exists = lstat(target.c_str(), &old) == 0;
    if (!exists && errno != ENOENT)
        return Failure(ErrorKind::CannotWrite, path, errno);
    // A pipe, a device or a socket is never replaced by a file.
    if (exists && !S_ISREG(old.st_mode))
        return Failure(ErrorKind::CannotWrite, path, S_ISDIR(old.st_mode) ? EISDIR : kNotAFile);
    // A file the user may not write is not replaced behind their back.
    if (exists && faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)
        return Failure(ErrorKind::CannotWrite, path, errno);

    // A file with more names than one stays one file, so it is written in place.
    bool inPlace = exists && old.st_nlink > 1;
    int error = inPlace ? 0 : WriteAside(target, exists ? &old : nullptr, bytes, &inPlace);
    bool damaged = false;
    if (inPlace)
        error = WriteInPlace(target, old, bytes, &damaged);
    if (damaged) {
        Error e = Failure(ErrorKind::Damaged, path, error);
        e.why += std::string("\n") + kDamageNote;
        return e;
    }
    if (error)
        return Failure(ErrorKind::CannotWrite, path, error);
    return {};
}

std::string FileErrorReason(int code)
{
    switch (code) {
    case EISDIR:
        return "It is a folder.";
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return "There is not enough space on the disk.";
    case EACCES:
    case EPERM:
        return "Access was denied.";
    case EROFS:
        return "The disk is write-protected.";
    case ENOENT:
    case ENOTDIR:
        return "The folder or the file was not found.";
    case ELOOP:
        return "Its links lead round in a circle or too deep.";
    case EAGAIN:
        return "It was changed by another program meanwhile.";
    default:
        return std::strerror(code);
    }
}

bool IsFileError(const Error &error)
{
    switch (error.kind) {
    case ErrorKind::NotAFile:
    case ErrorKind::CannotOpen:
    case ErrorKind::CannotRead:
    case ErrorKind::CannotWrite:
    case ErrorKind::Damaged:
        return true;
    default:
        return false;
    }
}

std::string FileErrorText(const Error &error)
{
    const char *what = error.kind == ErrorKind::CannotRead ? "Cannot read"
                       : error.kind == ErrorKind::CannotWrite || error.kind == ErrorKind::Damaged
                           ? "Cannot write"
                           : "Cannot open";
    return std::string(what) + " \"" + error.path + "\".\n" + error.why;
}
