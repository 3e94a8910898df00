/*
 * Small POSIX steps that return 0 or an error number; OpenTemporary alone returns -1 and leaves
 * the cause in errno. The read and write loops retry on EINTR and carry on past short transfers. A
 * temporary file is made unnamed with O_TMPFILE where the folder allows it, else under stem plus
 * six random letters opened exclusively. LinkUnnamed and LinkFresh later give the unnamed file a
 * name, and *named tells the caller which name, if any, already exists.
 */
#include "core/base/FileSteps.h"

#include <cerrno>
#include <fcntl.h>
#include <random>
#include <unistd.h>

namespace filesteps {

std::string FolderOf(const std::string &path)
{
    // The slash is kept: "a/b/c.txt" gives "a/b/", "/x" gives "/", and "c.txt" gives "".
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool IsRefusal(int error)
{
    return error == EACCES || error == EPERM;
}

int WriteAll(int fd, std::string_view bytes)
{
    const char *p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = write(fd, p, left);
        if (n > 0) {
            p += n;
            left -= size_t(n);
        } else if (n == 0) {
            // A write that takes nothing would loop for ever, so it ends the loop as EIO.
            return EIO;
        } else if (errno != EINTR) {
            return errno;
        }
    }
    return 0;
}

int WriteAt(int fd, std::string_view bytes, off_t at, size_t *done)
{
    size_t written = 0;
    int error = 0;
    while (written < bytes.size()) {
        // The offset moves on with written, so a short pwrite resumes where it stopped and the
        // descriptor's own position is left untouched.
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
    // *done is filled on failure too, telling the caller how many bytes from `at` were already
    // changed.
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

int SyncFile(int fd)
{
    return fsync(fd) != 0 && errno != EINVAL && errno != EROFS ? errno : 0;
}

void SyncFolder(const std::string &folder)
{
    const int fd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        // A failure of the folder's sync or open is ignored.
        fsync(fd);
        close(fd);
    }
}

std::string RandomLetters()
{
    // Each thread seeds its own generator once, so no lock is needed; a clash of names only costs
    // the callers another try through O_EXCL or EEXIST.
    static thread_local std::minstd_rand random(std::random_device{}());
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string six;
    for (int i = 0; i < 6; ++i)
        six += letters[random() % (sizeof letters - 1)];
    return six;
}

std::string HiddenStem(const std::string &folder, const std::string &name)
{
    // The name is cut to 200 bytes: "." + 200 + "." + six letters makes 208, which leaves 47 bytes
    // of the 255 for an end.
    return folder + "." + name.substr(0, 200) + ".";
}

int OpenTemporary(const std::string &folder, const std::string &stem, mode_t mode, std::string *named)
{
    named->clear();
    const int fd = open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
    // Only the errors that mean the kernel or the file system has no unnamed files fall through to
    // a named file; any other error is the caller's as it is.
    if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL && errno != ENOENT))
        return fd;
    for (int tries = 0; tries < 100; ++tries) {
        const std::string candidate = stem + RandomLetters();
        const int named_fd =
            open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (named_fd >= 0) {
            *named = candidate;
            return named_fd;
        }
        // Any error but a clash ends the tries at once, with errno still from open.
        if (errno != EEXIST)
            return -1;
    }
    // After 100 clashes in a row, errno is the last EEXIST.
    return -1;
}

int LinkUnnamed(int fd, const std::string &name)
{
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
        return 0;
    const int error = errno;
    // Both errors concern the name itself, so they are returned without the second way; LinkFresh
    // retries on EEXIST.
    if (error == EEXIST || error == ENAMETOOLONG)
        return error;
    // Without /proc; this one needs the right to search any folder.
    return linkat(fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0 ? 0 : error;
}

int LinkFresh(int fd, const std::string &stem, const std::string &end, std::string *name)
{
    for (int tries = 0; tries < 100; ++tries) {
        const std::string candidate = stem + RandomLetters() + end;
        const int error = LinkUnnamed(fd, candidate);
        // Only a clash leads to a new name; *name is written on success alone.
        if (error != EEXIST) {
            if (!error)
                *name = candidate;
            return error;
        }
    }
    return EEXIST;
}

} // namespace filesteps
