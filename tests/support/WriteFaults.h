// Writes at an offset (pwrite, the call that overwrites a file in place) that fail on demand,
// for the one condition no disk here makes: a save whose putting back of the old bytes fails
// too, as it can on a file system that copies on write. And a look at each sync (fsync) before
// it runs, which may fail it or do what another program would do at that moment. The test
// binary links with -Wl,--wrap=pwrite,--wrap=fsync so that the program's own calls come here;
// everything else is the real save. Include in one source file of the binary only: it defines
// the wrappers.
#pragma once

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstddef>
#include <functional>
#include <string>
#include <sys/types.h>
#include <unistd.h>
#include <utility>

extern "C" ssize_t __real_pwrite(int fd, const void *buf, size_t count, off_t offset);
extern "C" int __real_fsync(int fd);

namespace savetest {

struct WriteFaultState
{
    // Bytes still let through before the writes fail; -1 while no fault is armed.
    std::atomic<long long> allowed{-1};
    // How many writes fail once the bytes are used up before writes go through again; -1 for
    // all of them.
    std::atomic<int> failures{0};
    std::atomic<int> error{ENOSPC};
};

inline WriteFaultState &WriteFaults()
{
    static WriteFaultState state;
    return state;
}

// The error that stands for the process being killed (SIGKILL) where the write would fail.
constexpr int kKilledThere = -1;

// While the object lives, pwrite lets `allowed` bytes through and then fails with `error`,
// `failures` times (-1: from then on), or kills the process there.
class FailingWrites
{
  public:
    FailingWrites(long long allowed, int failures, int error = ENOSPC)
    {
        WriteFaults().error = error;
        WriteFaults().failures = failures;
        WriteFaults().allowed = allowed;
    }
    ~FailingWrites() { WriteFaults().allowed = -1; }
    FailingWrites(const FailingWrites &) = delete;
    FailingWrites &operator=(const FailingWrites &) = delete;
};

// The file an open descriptor stands for, as /proc names it ("... (deleted)" for one without a
// name).
inline std::string PathOf(int fd)
{
    char to[PATH_MAX + 1] = {};
    const ssize_t n = readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), to, PATH_MAX);
    return n > 0 ? std::string(to, size_t(n)) : std::string();
}

// While the object lives, every fsync first calls look with the descriptor and the path it
// stands for; a non-zero answer fails that fsync with it as the error.
class SyncLook
{
  public:
    using Look = std::function<int(int fd, const std::string &path)>;
    explicit SyncLook(Look look) { Current() = std::move(look); }
    ~SyncLook() { Current() = nullptr; }
    SyncLook(const SyncLook &) = delete;
    SyncLook &operator=(const SyncLook &) = delete;

    static Look &Current()
    {
        static Look look;
        return look;
    }
};

} // namespace savetest

extern "C" int __wrap_fsync(int fd)
{
    if (const savetest::SyncLook::Look &look = savetest::SyncLook::Current()) {
        if (const int error = look(fd, savetest::PathOf(fd))) {
            errno = error;
            return -1;
        }
    }
    return __real_fsync(fd);
}

extern "C" ssize_t __wrap_pwrite(int fd, const void *buf, size_t count, off_t offset)
{
    savetest::WriteFaultState &f = savetest::WriteFaults();
    const long long allowed = f.allowed;
    if (allowed < 0)
        return __real_pwrite(fd, buf, count, offset);
    if (allowed == 0 && f.failures != 0) {
        if (f.error == savetest::kKilledThere)
            raise(SIGKILL);
        if (f.failures > 0 && --f.failures == 0)
            f.allowed = -1;
        errno = f.error;
        return -1;
    }
    const size_t let = allowed > 0 && size_t(allowed) < count ? size_t(allowed) : count;
    const ssize_t n = __real_pwrite(fd, buf, let, offset);
    if (n > 0 && allowed > 0)
        f.allowed = allowed - n < 0 ? 0 : allowed - n;
    return n;
}
