// The room under the process's own memory limits: what each limit leaves after the process's
// use and its threads to come, the status text it reads, and the real limits and use.
#include "core/base/ProcessMemory.h"
#include "support/SoftLimit.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <sys/mman.h>

namespace {

// Every size in the cases is a multiple of this, so 1250 * MB less 300 * MB reads as 950 MB of
// room.
constexpr uint64_t MB = uint64_t(1) << 20;

} // namespace

// Going by the cases, a ProcessMemory lists address limit, data limit, address use, data use and
// threads, and a ThreadRoom lists the address space and then the data that the threads to come
// will take. In "address space" the room is 1250 − 300 − 600 = 350 MB. In "data" it is 1000 − 80 −
// 120 = 800 MB. The smaller of the two rooms wins.
TEST(ProcessMemory, RoomIsWhatTheTighterLimitLeavesAfterUseAndThreads)
{
    struct Case
    {
        const char *name;
        ProcessMemory m;
        ThreadRoom threads;
        uint64_t want;
    } cases[] = {
        {"no limits", {}, {500 * MB, 100 * MB}, kNoMemoryLimit},
        {"address space", {1250 * MB, kNoMemoryLimit, 300 * MB, 80 * MB, 4}, {600 * MB, 120 * MB}, 350 * MB},
        {"data", {kNoMemoryLimit, 1000 * MB, 300 * MB, 80 * MB, 4}, {600 * MB, 120 * MB}, 800 * MB},
        {"both, data tighter", {2000 * MB, 500 * MB, 300 * MB, 80 * MB, 4}, {600 * MB, 120 * MB}, 300 * MB},
        {"both, address space tighter",
         {1250 * MB, 1000 * MB, 300 * MB, 80 * MB, 4},
         {600 * MB, 120 * MB},
         350 * MB},
        {"threads take the rest", {1250 * MB, kNoMemoryLimit, 300 * MB, 80 * MB, 4}, {950 * MB, 0}, 0},
        {"threads would need more", {1250 * MB, kNoMemoryLimit, 300 * MB, 80 * MB, 4}, {951 * MB, 0}, 0},
        {"used up", {1250 * MB, kNoMemoryLimit, 1300 * MB, 80 * MB, 4}, {}, 0},
        {"no threads to come", {1250 * MB, kNoMemoryLimit, 300 * MB, 80 * MB, 4}, {}, 950 * MB},
    };
    // Where use or threads go past a limit, by 50 MB or by 1 MB, the room must come out as 0 and
    // not as a wrapped unsigned value.
    for (const Case &c : cases)
        EXPECT_EQ(MemoryRoom(c.m, c.threads), c.want) << c.name;
}

TEST(ProcessMemory, ReadsSizesAndThreadsFromTheStatusText)
{
    // VmPeak comes before VmSize, so a reader that took the first size it met would fail the first
    // check. Sizes are given in kB and expected in bytes.
    const char status[] = "Name:\tkurvex\nUmask:\t0022\nState:\tS (sleeping)\nVmPeak:\t 1300000 kB\n"
                          "VmSize:\t 1242160 kB\nVmLck:\t       0 kB\nVmData:\t  955344 kB\n"
                          "VmStk:\t     132 kB\nThreads:\t9\nSigQ:\t0/96544\n";
    ProcessMemory m;
    ASSERT_TRUE(ParseProcessStatus(status, m));
    EXPECT_EQ(m.addressUsed, uint64_t(1242160) * 1024) << "VmSize, not VmPeak";
    EXPECT_EQ(m.dataUsed, uint64_t(955344) * 1024);
    EXPECT_EQ(m.threads, 9);

    // Each text here lacks VmSize or VmData, has no number, or has a number too big for 64 bits,
    // so each must be refused.
    for (const char *bad : {"", "VmSize:\t 1 kB\n", "VmData:\t 1 kB\n", "VmSize:\tkB\nVmData:\t1 kB\n",
                            "VmSize:\t 99999999999999999999 kB\nVmData:\t 1 kB\n"}) {
        ProcessMemory n;
        EXPECT_FALSE(ParseProcessStatus(bad, n)) << bad;
    }
    // Without a thread count the sizes still count.
    ProcessMemory n;
    // Here a space stands in for the tab and the two lines come in the other order, yet both still
    // parse.
    ASSERT_TRUE(ParseProcessStatus("VmData: 8 kB\nVmSize: 16 kB\n", n));
    EXPECT_EQ(n.addressUsed, 16u * 1024);
    EXPECT_EQ(n.threads, 0);
}

TEST(ProcessMemory, ReadsTheProcesssOwnLimitsAndUse)
{
    // The limits as set (at most 4 GB above the use); the use grows with a mapping, and the
    // room shrinks with it.
    const ProcessMemory before = ReadProcessMemory();
    ASSERT_GT(before.addressUsed, 0u);
    ASSERT_GT(before.dataUsed, 0u);
    constexpr uint64_t kAbove = uint64_t(4) << 30;
    // The min only ever lowers a limit. An unlimited or high limit becomes the use plus 4 GB,
    // which leaves room for the 256 MB mapping below.
    const uint64_t asLimit = std::min(before.addressLimit, before.addressUsed + kAbove);
    const uint64_t dataLimit = std::min(before.dataLimit, before.dataUsed + kAbove);
    SoftLimit as(RLIMIT_AS, asLimit);
    SoftLimit data(RLIMIT_DATA, dataLimit);
    ASSERT_TRUE(as.Ok() && data.Ok());
    const ProcessMemory m = ReadProcessMemory();
    EXPECT_EQ(m.addressLimit, asLimit);
    EXPECT_EQ(m.dataLimit, dataLimit);
    EXPECT_GT(m.dataUsed, 0u);
    EXPECT_GE(m.addressUsed, m.dataUsed);
    EXPECT_GE(m.threads, 1);

    const size_t bytes = 256 * MB;
    // MAP_NORESERVE asks that the 256 MB not be reserved up front. The test still expects this
    // private, writable mapping to add to both the address space and the data size.
    void *p =
        ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    ASSERT_NE(p, MAP_FAILED);
    const ProcessMemory grown = ReadProcessMemory();
    ::munmap(p, bytes);
    EXPECT_GE(grown.addressUsed, m.addressUsed + bytes);
    EXPECT_GE(grown.dataUsed, m.dataUsed + bytes);
    // The check is written as a sum so that no unsigned subtraction can wrap. The room after
    // mapping must be at least 256 MB smaller.
    EXPECT_LE(MemoryRoom(grown, {}) + bytes, MemoryRoom(m, {}));
}
