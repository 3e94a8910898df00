#include "platform/PictureBudget.h"

#include "core/base/ProcessMemory.h"
#include "core/pictures/RowTeam.h"

#include <QImageReader>
#include <QThread>

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>

namespace {

std::atomic<uint64_t> g_budget{0};

uint64_t DibBytes(int width, int height, int bpp)
{
    if (width <= 0 || height <= 0)
        return 0;
    return (uint64_t(width) * uint64_t(bpp) + 31) / 32 * 4 * uint64_t(height);
}

ThreadRoom ThreadsToCome(const ProcessMemory &m)
{
    // The threads the program may start with a picture in: the row team's helpers, which
    // never allocate, and Qt's pool that draws and converts pictures, one thread a processor.
    // Each needs its stack; each of Qt's that is not running yet also the heap that the C
    // library reserves for a thread that allocates (64 MB of address space on 64-bit glibc).
    constexpr uint64_t kThreadHeap = uint64_t(2) * (4 << 20) * sizeof(long);
    size_t stack = 8u << 20;
    pthread_attr_t attr;
    if (::pthread_getattr_default_np(&attr) == 0) {
        ::pthread_attr_getstacksize(&attr, &stack);
        ::pthread_attr_destroy(&attr);
    }
    const long page = std::max(::sysconf(_SC_PAGESIZE), 4096L);
    const uint64_t perThread = uint64_t(stack) + uint64_t(page); // and its guard page
    const int made = RowTeamHelpers();
    const int helpers = std::max(0, WorkerThreadCount() - 1 - made);
    const int pool = std::max(1, QThread::idealThreadCount());
    const int running = std::max(0, m.threads - 1 - made);
    ThreadRoom room;
    room.data = uint64_t(helpers + pool) * perThread;
    room.address = room.data + uint64_t(std::max(0, pool - running)) * kThreadHeap;
    return room;
}

} // namespace

uint64_t PictureIntakeBytes(int width, int height, int keptBpp, int decodeBpp)
{
    const uint64_t kept = DibBytes(width, height, keptBpp);
    return 2 * kept + std::max(kept, DibBytes(width, height, decodeBpp));
}

uint64_t PictureMemoryBudget()
{
    if (const uint64_t set = g_budget.load())
        return set;
    uint64_t share = uint64_t(1) << 31;
    const long pages = ::sysconf(_SC_PHYS_PAGES), pageSize = ::sysconf(_SC_PAGESIZE);
    if (pages > 0 && pageSize > 0)
        share = uint64_t(pages) * uint64_t(pageSize) / 4;
    const ProcessMemory m = ReadProcessMemory();
    return std::min(share, MemoryRoom(m, ThreadsToCome(m)));
}

void SetPictureMemoryBudget(uint64_t bytes)
{
    g_budget.store(bytes);
}

void InitImageDecoding()
{
    // At least 1 MB: 0 would lift Qt's limit altogether.
    QImageReader::setAllocationLimit(int(std::clamp<uint64_t>(PictureMemoryBudget() >> 20, 1, INT_MAX)));
}
