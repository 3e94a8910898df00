// Memory blocks that the application and a source hand each other through TW_HANDLE
// (capability containers, natively transferred bitmaps): either side allocates, the other may
// lock and free. A handle addresses a small header that keeps the block's size, so a reader
// never has to trust the sizes written inside the data. Everything is inline and kept in the
// C heap, so the program and a manager library loaded into it share blocks without linking
// each other.
#pragma once

#include "core/twain/TwainProtocol.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace twain_memory {

struct alignas(16) BlockHeader
{
    TW_UINT32 magic;
    TW_UINT32 locks;
    uint64_t size;
};
static_assert(sizeof(BlockHeader) == 16);

constexpr TW_UINT32 kLive = 0x6B4D7754u; // "TwMk"
constexpr TW_UINT32 kDead = 0x64616564u; // "dead"

inline BlockHeader *Header(TW_HANDLE h)
{
    auto *b = static_cast<BlockHeader *>(h);
    return b && b->magic == kLive ? b : nullptr;
}

} // namespace twain_memory

// Counts of this module (the program, or one library) for tests that look for leaks and
// double frees. With keepFreed set, a freed block is marked and kept instead of released, so
// that freeing it again is seen safely (tests only).
struct TwGlobalCounters
{
    std::atomic<long> allocated{0};
    std::atomic<long> freed{0};
    std::atomic<long> refused{0};
    std::atomic<bool> keepFreed{false};
};

inline TwGlobalCounters &TwGlobalCountersOfThisModule()
{
    static TwGlobalCounters counters;
    return counters;
}

// A zero-filled block of the given size; nullptr when memory cannot be had.
inline TW_HANDLE TwGlobalAlloc(size_t bytes)
{
    using namespace twain_memory;
    if (bytes > SIZE_MAX - sizeof(BlockHeader))
        return nullptr;
    auto *b = static_cast<BlockHeader *>(std::calloc(1, sizeof(BlockHeader) + bytes));
    if (!b)
        return nullptr;
    b->magic = kLive;
    b->size = bytes;
    TwGlobalCountersOfThisModule().allocated++;
    return b;
}

// The block's first byte; nullptr for a null or foreign handle.
inline void *TwGlobalLock(TW_HANDLE h)
{
    twain_memory::BlockHeader *b = twain_memory::Header(h);
    if (!b)
        return nullptr;
    ++b->locks;
    return b + 1;
}

inline bool TwGlobalUnlock(TW_HANDLE h)
{
    twain_memory::BlockHeader *b = twain_memory::Header(h);
    if (!b || b->locks == 0)
        return false;
    return --b->locks != 0;
}

// The size asked for at allocation; 0 for a null or foreign handle.
inline size_t TwGlobalSize(TW_HANDLE h)
{
    const twain_memory::BlockHeader *b = twain_memory::Header(h);
    return b ? size_t(b->size) : 0;
}

// nullptr when the block was freed; the handle itself when it is not a live block.
inline TW_HANDLE TwGlobalFree(TW_HANDLE h)
{
    using namespace twain_memory;
    TwGlobalCounters &counters = TwGlobalCountersOfThisModule();
    BlockHeader *b = Header(h);
    if (!b) {
        if (h)
            counters.refused++;
        return h;
    }
    b->magic = kDead;
    counters.freed++;
    if (!counters.keepFreed)
        std::free(b);
    return nullptr;
}

// Locks a block for the lifetime of the guard.
class TwGlobalLockGuard
{
  public:
    explicit TwGlobalLockGuard(TW_HANDLE h) : m_h(h), m_p(static_cast<uint8_t *>(TwGlobalLock(h))) {}
    ~TwGlobalLockGuard()
    {
        if (m_p)
            TwGlobalUnlock(m_h);
    }
    TwGlobalLockGuard(const TwGlobalLockGuard &) = delete;
    TwGlobalLockGuard &operator=(const TwGlobalLockGuard &) = delete;

    uint8_t *data() const { return m_p; }
    size_t size() const { return m_p ? TwGlobalSize(m_h) : 0; }

  private:
    TW_HANDLE m_h;
    uint8_t *m_p;
};
