#include "core/base/FileIo.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kNotAFile = -1;

std::string Reason(int error)
{
    return error == kNotAFile ? std::string("It is not a file.") : FileErrorReason(error);
}

Error Failure(ErrorKind kind, const std::string &path, int error)
{
    return Error{kind, Reason(error), path};
}

// The file an existing symbolic link stands for; the path itself otherwise.
std::string ResolveTarget(const std::string &path)
{
    struct stat st;
    if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        if (char *real = realpath(path.c_str(), nullptr)) {
            std::string target(real);
            std::free(real);
            return target;
        }
    }
    return path;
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
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

int FinishFile(int fd)
{
    int error = 0;
    if (fsync(fd) != 0 && errno != EINVAL && errno != EROFS)
        error = errno;
    if (close(fd) != 0 && !error)
        error = errno;
    return error;
}

// Writes bytes beside the target and renames the copy over it. 0 on success; otherwise the
// error, nothing left behind, and *refused set when the folder would not take the copy or the
// rename (the target may still be written in place).
int WriteAside(const std::string &target, const struct stat *old, std::string_view bytes, bool *refused)
{
    *refused = false;
    const size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    const std::string name = target.substr(folder.size());
    // The name is cut so that the temporary one still fits the 255 bytes a folder entry allows.
    std::string temp = folder + "." + name.substr(0, 200) + ".XXXXXX";
    std::vector<char> templ(temp.begin(), temp.end());
    templ.push_back('\0');
    const int fd = mkostemp(templ.data(), O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        *refused = IsRefusal(error);
        return error;
    }
    temp.assign(templ.data());

    int error = 0;
    if (old) {
        // The owner can only be handed back with the right to; the group wherever the user
        // belongs to it; else the copy stays the user's own.
        if (fchown(fd, old->st_uid, old->st_gid) != 0) {
            [[maybe_unused]] const int grouped = fchown(fd, uid_t(-1), old->st_gid);
        }
    }
    if (fchmod(fd, old ? (old->st_mode & 07777) : NewFileMode()) != 0 && errno != EPERM)
        error = errno;
    if (!error && !WriteAll(fd, bytes))
        error = errno;
    const int finished = FinishFile(fd);
    if (!error)
        error = finished;
    if (!error && rename(temp.c_str(), target.c_str()) != 0) {
        error = errno;
        // A sticky folder lets the copy be made but not put over another's file.
        *refused = IsRefusal(error);
    }
    if (error) {
        unlink(temp.c_str());
        return error;
    }
    SyncFolder(folder.empty() ? std::string(".") : folder);
    return 0;
}

// Writes bytes at offset `at` of the file; 0 or the error.
int WriteAt(int fd, std::string_view bytes, off_t at)
{
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = pwrite(fd, bytes.data() + done, bytes.size() - done, at + off_t(done));
        if (n > 0)
            done += size_t(n);
        else if (n == 0)
            return EIO;
        else if (errno != EINTR)
            return errno;
    }
    return 0;
}

// Overwrites the existing file itself, for a folder that takes no new file. What goes beyond the
// old end is written first and taken back when it does not fit, so a full disk stops the save
// before the old contents change; the old part is then overwritten where its blocks already
// are, and the file cut to its new length last.
int WriteInPlace(const std::string &target, std::string_view bytes)
{
    const int fd = open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return errno;
    struct stat st;
    const int examined = fstat(fd, &st) == 0 ? (S_ISREG(st.st_mode) ? 0 : kNotAFile) : errno;
    if (examined) {
        close(fd);
        return examined;
    }
    const size_t kept = std::min(bytes.size(), size_t(st.st_size));
    int error = WriteAt(fd, bytes.substr(kept), off_t(kept));
    if (error) {
        [[maybe_unused]] const int cut = ftruncate(fd, st.st_size);
        close(fd);
        return error;
    }
    error = WriteAt(fd, bytes.substr(0, kept), 0);
    if (!error && ftruncate(fd, off_t(bytes.size())) != 0)
        error = errno;
    const int finished = FinishFile(fd);
    return error ? error : finished;
}

} // namespace

Result<std::string> ReadWholeFile(const std::string &path, size_t maxBytes)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return Failure(ErrorKind::CannotOpen, path, errno);
    struct stat st;
    if (fstat(fd, &st) != 0) {
        const int error = errno;
        close(fd);
        return Failure(ErrorKind::CannotOpen, path, error);
    }
    if (!S_ISREG(st.st_mode)) {
        close(fd);
        return NotAFileError(path, S_ISDIR(st.st_mode));
    }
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
    const std::string target = ResolveTarget(path);
    struct stat old;
    const bool exists = stat(target.c_str(), &old) == 0;
    if (exists && S_ISDIR(old.st_mode))
        return Failure(ErrorKind::CannotWrite, path, EISDIR);
    // A file the user may not write is not replaced behind their back.
    if (exists && faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)
        return Failure(ErrorKind::CannotWrite, path, errno);

    bool refused = false;
    int error = WriteAside(target, exists ? &old : nullptr, bytes, &refused);
    if (error && refused && exists && S_ISREG(old.st_mode))
        error = WriteInPlace(target, bytes);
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
    default:
        return std::strerror(code);
    }
}

Error NotAFileError(const std::string &path, bool folder)
{
    return Failure(ErrorKind::NotAFile, path, folder ? EISDIR : kNotAFile);
}

bool IsFileError(const Error &error)
{
    switch (error.kind) {
    case ErrorKind::NotAFile:
    case ErrorKind::CannotOpen:
    case ErrorKind::CannotRead:
    case ErrorKind::CannotWrite:
        return true;
    default:
        return false;
    }
}

std::string FileErrorText(const Error &error)
{
    const char *what = error.kind == ErrorKind::CannotRead    ? "Cannot read"
                       : error.kind == ErrorKind::CannotWrite ? "Cannot write"
                                                              : "Cannot open";
    return std::string(what) + " \"" + error.path + "\".\n" + error.why;
}
