#include "support/FailAllocation.h"

#include <atomic>
#include <cstdlib>
#include <new>
#include <thread>

namespace {
// g_most is set last and cleared by the failure: 0 when none is pending.
std::atomic<size_t> g_least{0}, g_most{0};
std::atomic<int> g_failAfter{0};
std::atomic<std::thread::id> g_failThread{};

void *Allocate(size_t n)
{
    if (n != 0 && n <= g_most.load(std::memory_order_relaxed) && n >= g_least.load() &&
        std::this_thread::get_id() == g_failThread.load()) {
        if (g_failAfter.fetch_sub(1) == 0) {
            g_most.store(0);
            throw std::bad_alloc();
        }
    }
    if (void *p = std::malloc(n ? n : 1))
        return p;
    throw std::bad_alloc();
}

void *AllocateOrNull(size_t n) noexcept
{
    try {
        return Allocate(n);
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}

} // namespace

void FailAllocation(size_t least, size_t most, int after)
{
    g_failThread.store(std::this_thread::get_id());
    g_failAfter.store(after);
    g_least.store(least);
    g_most.store(most);
}

bool AllocationFailurePending()
{
    return g_most.load() != 0;
}

// Every form that plain and nothrow allocations take, so that each pairs with its release
// (the aligned forms are left to the library: they pair among themselves).
void *operator new(size_t n)
{
    return Allocate(n);
}
void *operator new[](size_t n)
{
    return Allocate(n);
}
void *operator new(size_t n, const std::nothrow_t &) noexcept
{
    return AllocateOrNull(n);
}
void *operator new[](size_t n, const std::nothrow_t &) noexcept
{
    return AllocateOrNull(n);
}
void operator delete(void *p) noexcept
{
    std::free(p);
}
void operator delete[](void *p) noexcept
{
    std::free(p);
}
void operator delete(void *p, size_t) noexcept
{
    std::free(p);
}
void operator delete[](void *p, size_t) noexcept
{
    std::free(p);
}
void operator delete(void *p, const std::nothrow_t &) noexcept
{
    std::free(p);
}
void operator delete[](void *p, const std::nothrow_t &) noexcept
{
    std::free(p);
}
