// Writes at an offset (pwrite, the call that overwrites a file in place) that fail on demand,
// for the one condition no disk here makes: a save whose putting back of the old bytes fails
// too, as it can on a file system that copies on write. The test binary links with
// -Wl,--wrap=pwrite so that the program's own calls come here; everything else is the real
// save. Include in one source file of the binary only: it defines the wrapper.
#pragma once

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <sys/types.h>
#include <unistd.h>

extern "C" ssize_t __real_pwrite(int fd, const void *buf, size_t count, off_t offset);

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

// While the object lives, pwrite lets `allowed` bytes through and then fails with `error`,
// `failures` times (-1: from then on).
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

} // namespace savetest

extern "C" ssize_t __wrap_pwrite(int fd, const void *buf, size_t count, off_t offset)
{
    savetest::WriteFaultState &f = savetest::WriteFaults();
    const long long allowed = f.allowed;
    if (allowed < 0)
        return __real_pwrite(fd, buf, count, offset);
    if (allowed == 0 && f.failures != 0) {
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
