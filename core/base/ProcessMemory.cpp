/*
 * Works out how much memory this process may still take under its soft limits. The limits come
 * from getrlimit and the current use from the text of /proc/self/status, which ParseProcessStatus
 * reads in kB. MemoryRoom takes, for each limit, what remains after the use and the threads yet to
 * start, and returns the smaller of the two.
 */
#include "core/base/ProcessMemory.h"

#include <sys/resource.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <iterator>
#include <string>

namespace {

uint64_t SoftLimit(int resource)
{
    struct rlimit rl
    {
    };
    // A failed call counts as no limit, just as an unlimited one does.
    if (::getrlimit(resource, &rl) != 0 || rl.rlim_cur == RLIM_INFINITY)
        return kNoMemoryLimit;
    return uint64_t(rl.rlim_cur);
}

// The number after "Name:" on its own line of the status text; false when there is none.
bool Field(std::string_view status, std::string_view name, uint64_t &value)
{
    for (size_t at = 0; at < status.size();) {
        size_t end = status.find('\n', at);
        if (end == std::string_view::npos)
            end = status.size();
        std::string_view line = status.substr(at, end - at);
        at = end + 1;
        // The name must be followed directly by ':' and something more, so a longer field that
        // starts with the same name does not match.
        if (line.size() <= name.size() || line.substr(0, name.size()) != name || line[name.size()] != ':')
            continue;
        line.remove_prefix(name.size() + 1);
        const size_t digits = line.find_first_not_of(" \t");
        if (digits == std::string_view::npos)
            return false;
        const char *first = line.data() + digits, *last = line.data() + line.size();
        // from_chars stops at the first non-digit and leaves the " kB" unit, so "VmSize:\t  2048
        // kB" gives 2048.
        const auto [ptr, ec] = std::from_chars(first, last, value);
        return ec == std::errc() && ptr != first;
    }
    return false;
}

// What a limit leaves after use and threads; saturates at 0.
uint64_t Left(uint64_t limit, uint64_t used, uint64_t threads)
{
    if (limit == kNoMemoryLimit)
        return kNoMemoryLimit;
    // Comparing against limit - used avoids overflow in used + threads. With limit 100, used 60
    // and threads 50, the result is 0 rather than a wrapped value.
    if (used >= limit || threads >= limit - used)
        return 0;
    return limit - used - threads;
}

} // namespace

bool ParseProcessStatus(std::string_view status, ProcessMemory &m)
{
    uint64_t size = 0, data = 0, threads = 0;
    if (!Field(status, "VmSize", size) || !Field(status, "VmData", data))
        return false;
    // Sizes are in kB; a size beyond any address space is not one.
    constexpr uint64_t kMaxKb = UINT64_MAX / 1024;
    // This keeps the multiplication by 1024 below from wrapping.
    if (size > kMaxKb || data > kMaxKb)
        return false;
    m.addressUsed = size * 1024;
    m.dataUsed = data * 1024;
    m.threads = Field(status, "Threads", threads) && threads <= 1u << 30 ? int(threads) : 0;
    return true;
}

ProcessMemory ReadProcessMemory()
{
    ProcessMemory m;
    m.addressLimit = SoftLimit(RLIMIT_AS);
    m.dataLimit = SoftLimit(RLIMIT_DATA);
    std::ifstream in("/proc/self/status");
    const std::string status((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // On failure it returns before assigning anything, so the use stays 0.
    ParseProcessStatus(status, m);
    return m;
}

uint64_t MemoryRoom(const ProcessMemory &m, const ThreadRoom &threads)
{
    // An unset limit is UINT64_MAX, so std::min lets any set limit decide.
    return std::min(Left(m.addressLimit, m.addressUsed, threads.address),
                    Left(m.dataLimit, m.dataUsed, threads.data));
}
