/*
 * Reads a regular file whole under a size cap, and writes a file by filling a temporary beside it
 * and renaming that over the target. Failures come back as a FileIoResult whose message Failure
 * builds from a verb, the path and Reason's wording of an errno value or kNotAFile.
 * WriteFileReplacing resolves a symbolic link first so its target is replaced, copies the old
 * owner and mode onto the temporary, syncs it, and unlinks it on any error.
 */
#include "platform/core/FileIo.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// errno values are positive, so -1 cannot clash with one.
constexpr int kNotAFile = -1;

std::string Reason(int error)
{
    switch (error) {
    case kNotAFile:
        return "It is not a file.";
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
        // Any other code gets the system's own text.
        return std::strerror(error);
    }
}

FileIoResult Failure(const char *what, const std::string &path, int error)
{
    FileIoResult r;
    r.message = std::string(what) + " \"" + path + "\".\n" + Reason(error);
    return r;
}

// The file an existing symbolic link stands for; the path itself otherwise.
std::string ResolveTarget(const std::string &path)
{
    struct stat st;
    // lstat sees the link itself; a dangling link makes realpath fail, and the link itself is then
    // replaced.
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
    // With the usual mask 022 new files get 0644.
    return 0666 & ~mask;
}

bool WriteAll(int fd, std::string_view bytes)
{
    const char *p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        // write may take fewer bytes than asked; the loop goes on from where it stopped and
        // retries after EINTR.
        const ssize_t n = write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += n;
        left -= size_t(n);
    }
    return true;
}

} // namespace

FileIoResult ReadWholeFile(const std::string &path, size_t maxBytes, std::string *bytes)
{
    // O_NONBLOCK keeps open from waiting on a FIFO or device; anything not regular is refused
    // right after.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return Failure("Cannot open", path, errno);
    struct stat st;
    if (fstat(fd, &st) != 0) {
        const int error = errno;
        close(fd);
        return Failure("Cannot open", path, error);
    }
    if (!S_ISREG(st.st_mode)) {
        close(fd);
        return Failure("Cannot open", path, S_ISDIR(st.st_mode) ? EISDIR : kNotAFile);
    }
    FileIoResult r;
    // The size is checked before the buffer is made, so an oversized file costs no memory.
    if (st.st_size < 0 || static_cast<unsigned long long>(st.st_size) > maxBytes) {
        close(fd);
        r.tooLarge = true;
        return r;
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
            return Failure("Cannot read", path, error);
        }
        if (n == 0)
            break;
        got += size_t(n);
    }
    close(fd);
    // got passes maxBytes only by the spare byte, when the file grew since fstat: with maxBytes
    // 100 and a file now 150 bytes long, reading stops at 101.
    if (got > maxBytes) {
        r.tooLarge = true;
        return r;
    }
    data.resize(got);
    // bytes may be null, which only checks that the file reads within the limit.
    if (bytes)
        *bytes = std::move(data);
    r.ok = true;
    return r;
}

FileIoResult WriteFileReplacing(const std::string &path, std::string_view bytes)
{
    const std::string target = ResolveTarget(path);
    struct stat old;
    const bool exists = stat(target.c_str(), &old) == 0;
    if (exists && S_ISDIR(old.st_mode))
        return Failure("Cannot write", path, EISDIR);
    // A file the user may not write is not replaced behind their back.
    if (exists && access(target.c_str(), W_OK) != 0)
        return Failure("Cannot write", path, errno);

    const size_t slash = target.rfind('/');
    // folder keeps its trailing slash, so the dot name joins it directly.
    const std::string folder = slash == std::string::npos ? std::string(".") : target.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    // The name is cut so that the temporary one still fits the 255 bytes a folder entry allows.
    std::string temp =
        (slash == std::string::npos ? std::string() : folder) + "." + name.substr(0, 200) + ".XXXXXX";
    std::vector<char> templ(temp.begin(), temp.end());
    templ.push_back('\0');
    // mkostemp fills in the XXXXXX and creates the file exclusively; temp then takes back the real
    // name.
    const int fd = mkostemp(templ.data(), O_CLOEXEC);
    if (fd < 0)
        return Failure("Cannot write", path, errno);
    temp.assign(templ.data());

    int error = 0;
    if (exists) {
        // Only an owner with the rights can hand the file back; otherwise it stays ours.
        [[maybe_unused]] const int owned = fchown(fd, old.st_uid, old.st_gid);
    }
    // EPERM is tolerated, so the bytes are still written with the temporary's own mode.
    if (fchmod(fd, exists ? (old.st_mode & 07777) : NewFileMode()) != 0 && errno != EPERM)
        error = errno;
    if (!error && !WriteAll(fd, bytes))
        error = errno;
    // EINVAL and EROFS mean the file cannot be synced there; they do not fail the write.
    if (!error && fsync(fd) != 0 && errno != EINVAL && errno != EROFS)
        error = errno;
    // A close error can report a failed delayed write, so it counts unless an earlier error
    // already does.
    if (close(fd) != 0 && !error)
        error = errno;
    // Until this rename succeeds the old file is untouched.
    if (!error && rename(temp.c_str(), target.c_str()) != 0)
        error = errno;
    if (error) {
        // The temporary is removed on every failure after it was made.
        unlink(temp.c_str());
        return Failure("Cannot write", path, error);
    }
    FileIoResult r;
    r.ok = true;
    return r;
}
