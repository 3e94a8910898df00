// The memory this process may still take under its own limits (ulimit -v and ulimit -d, as a
// shell or a service manager sets them), which may be far less than the machine has. A
// process that maps up to such a limit cannot start threads any more: their stacks are
// memory too.
#pragma once

#include <cstdint>
#include <string_view>

inline constexpr uint64_t kNoMemoryLimit = UINT64_MAX;

struct ProcessMemory
{
    uint64_t addressLimit = kNoMemoryLimit; // RLIMIT_AS: all the address space it maps
    uint64_t dataLimit = kNoMemoryLimit;    // RLIMIT_DATA: its private writable memory
    uint64_t addressUsed = 0;               // VmSize
    uint64_t dataUsed = 0;                  // VmData
    int threads = 0;                        // threads running now, 0 when unknown
};

// The soft limits (getrlimit) and the use that /proc/self/status gives; a use it cannot read
// stays 0, so that the limits alone bound the room.
ProcessMemory ReadProcessMemory();

// VmSize, VmData and Threads from the text of /proc/<pid>/status; false when a size is missing.
bool ParseProcessStatus(std::string_view status, ProcessMemory &m);

// What threads that have yet to start will take of each limit (their stacks, and of the
// address space the heaps the C library reserves for threads that allocate).
struct ThreadRoom
{
    uint64_t address = 0, data = 0;
};

// Bytes the process may still take after room for those threads: the smaller of what each set
// limit leaves, 0 when one is used up, kNoMemoryLimit when none is set.
uint64_t MemoryRoom(const ProcessMemory &m, const ThreadRoom &threads);
