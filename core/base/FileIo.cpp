#include "core/base/FileIo.h"

#include "core/base/FileSteps.h"
#include "core/base/InPlaceWrite.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

using namespace filesteps;

namespace {

constexpr const char *kDamageNote = "The file was damaged: it holds part of the new contents.";

std::string Reason(int error)
{
    return error == kNotAFile ? std::string("It is not a file.") : FileErrorReason(error);
}

Error Failure(ErrorKind kind, const std::string &path, int error)
{
    return Error{kind, Reason(error), path};
}

// The kernel's rule for links in shared folders, kept whatever the machine's setting: in a
// sticky folder that anyone may write, only a link of the user's own or of the folder's owner
// is followed, so that nobody can lead another's save elsewhere. 0 or EACCES.
int MayFollow(const std::string &link, const struct stat &st)
{
    const std::string folder = FolderOf(link);
    struct stat in;
    if (stat(folder.empty() ? "." : folder.c_str(), &in) != 0)
        return errno;
    const bool shared = (in.st_mode & (S_ISVTX | S_IWOTH)) == (S_ISVTX | S_IWOTH);
    return !shared || st.st_uid == geteuid() || st.st_uid == in.st_uid ? 0 : EACCES;
}

// The file a path stands for once its symbolic links are followed, link by link so that a
// link to nothing yet names the file to make. 0, or the error (ELOOP for links in a circle).
int FollowLinks(const std::string &path, std::string *file)
{
    std::string at = path;
    int links = 0, changes = 0;
    for (;;) {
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
        // As many links as the system itself follows in one path.
        if (++links > 40)
            return ELOOP;
        if (const int error = MayFollow(at, st))
            return error;
        std::vector<char> link(size_t(std::max<off_t>(st.st_size, 0)) + PATH_MAX + 1);
        const ssize_t n = readlink(at.c_str(), link.data(), link.size() - 1);
        if (n < 0 || size_t(n) == link.size() - 1) {
            // Changed since it was looked at: no longer a link, gone, or longer; look again.
            const bool changed = n >= 0 || errno == EINVAL || errno == ENOENT;
            if (!changed || ++changes > 100)
                return n < 0 ? errno : ENAMETOOLONG;
            --links;
            continue;
        }
        if (n == 0)
            return ENOENT;
        const std::string to(link.data(), size_t(n));
        at = to[0] == '/' ? to : FolderOf(at) + to;
    }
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

// The refusals of a copy's name (a file mounted over the old one, another file system, a name
// that the hidden one makes too long): the old file can still be written in place.
bool NameRefused(int error)
{
    return IsRefusal(error) || error == EBUSY || error == EXDEV || error == ENAMETOOLONG;
}

// Gives the copy the old file's owner and group, then its extended attributes, before any byte
// goes in. False when they cannot be given.
bool StartLikeOldFile(int fd, const std::string &target, const struct stat &old)
{
    struct stat mine;
    if (fstat(fd, &mine) != 0)
        return false;
    // A change of owner drops capabilities and set-id bits, so it comes first.
    if ((mine.st_uid != old.st_uid || mine.st_gid != old.st_gid) && fchown(fd, old.st_uid, old.st_gid) != 0)
        return false;
    return CopyAttributes(target, fd);
}

// After the bytes: the file capabilities that writing took, and the permission bits with the
// set-id bits, which writing clears too. False when the copy cannot have them.
bool FinishLikeOldFile(int fd, const std::string &target, const struct stat &old)
{
    std::string capability;
    if (ReadAttribute(target, -1, "security.capability", &capability) &&
        fsetxattr(fd, "security.capability", capability.data(), capability.size(), 0) != 0)
        return false;
    // A file system that takes no modes may still have given the right one.
    const mode_t wanted = old.st_mode & 07777;
    struct stat mine;
    return (fchmod(fd, wanted) == 0 || errno == ENOSYS || errno == EOPNOTSUPP || errno == EPERM) &&
           fstat(fd, &mine) == 0 && (mine.st_mode & 07777) == wanted;
}

// Writes bytes beside the target and puts them in its place in one step. 0 on success;
// otherwise the error, nothing left behind, and *refused set when the copy cannot stand in for
// the old file: the folder would not take it or the rename, or it cannot have everything the
// old file has (another's file, a group not the user's, attributes that cannot be copied).
int WriteAside(const std::string &target, const struct stat *old, std::string_view bytes, bool *refused)
{
    *refused = false;
    const std::string folder = FolderOf(target), name = target.substr(folder.size());
    const std::string stem = HiddenStem(folder, name);
    std::string named;
    // A new file gets its mode as any new file does, from the umask or the folder's default ACL.
    const int fd = OpenTemporary(folder, stem, old ? 0600 : 0666, &named);
    if (fd < 0) {
        const int error = errno;
        *refused = old && NameRefused(error);
        return error;
    }
    auto fail = [&](int error) {
        close(fd);
        if (!named.empty())
            unlink(named.c_str());
        return error;
    };
    if (old && !StartLikeOldFile(fd, target, *old)) {
        *refused = true;
        return fail(EPERM);
    }
    if (const int error = WriteAll(fd, bytes))
        return fail(error);
    if (old && !FinishLikeOldFile(fd, target, *old)) {
        *refused = true;
        return fail(EPERM);
    }
    if (const int error = SyncFile(fd))
        return fail(error);

    if (named.empty() && !old) {
        // A new name gets the file at once; should one have come meanwhile, it is kept.
        if (const int error = LinkUnnamed(fd, target))
            return fail(error);
    } else {
        if (named.empty()) {
            if (const int error = LinkFresh(fd, stem, std::string(), &named)) {
                *refused = old && NameRefused(error);
                return fail(error);
            }
        }
        // Whatever came in the old file's place meanwhile is looked at as the old file was.
        struct stat now;
        if (lstat(target.c_str(), &now) == 0 && !S_ISREG(now.st_mode))
            return fail(kNotAFile);
        if (rename(named.c_str(), target.c_str()) != 0) {
            const int error = errno;
            // A sticky folder lets the copy be made but not put over another's file.
            *refused = old && NameRefused(error);
            return fail(error);
        }
    }
    // The file is in place and on disk; a late close error changes nothing there.
    close(fd);
    SyncFolder(folder);
    return 0;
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
    if (inPlace) {
        const InPlaceOutcome written = WriteInPlace(target, old, bytes);
        error = written.error;
        if (written.damaged) {
            Error e = Failure(ErrorKind::Damaged, path, error);
            e.why += std::string("\n") + kDamageNote;
            if (!written.oldCopy.empty())
                e.why += "\nIts old contents are kept in \"" + written.oldCopy + "\".";
            return e;
        }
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
        return "There is not enough space on the disk.";
    case EFBIG:
        return "The file is larger than this user may write.";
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
    case EBUSY:
        return "It is in use by another program.";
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
