/*
 * Tells the faster loops which forms they may run: SSE2 follows from the build's own target, while
 * SSSE3 and AVX2 come from a processor probe, and every answer is then masked by CpuPlain.
 * CpuPlain keeps a three-state atomic and reads the environment only while it still holds -1;
 * SetCpuPlain may store at any time, before or after that read.
 */
#include "core/base/CpuFeatures.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {

// 1 plain forms only, 0 the fastest the processor has, -1 the environment not read yet
std::atomic<int> g_plain{-1};

} // namespace

bool CpuPlain()
{
    int plain = g_plain.load(std::memory_order_acquire);
    if (plain < 0) {
        const char *asked = std::getenv("KURVEX_CPU");
        // Only the exact value "plain" selects the plain forms; an unset variable or any other
        // value gives 0.
        const int fromEnvironment = asked && std::strcmp(asked, "plain") == 0 ? 1 : 0;
        // A SetCpuPlain meanwhile wins.
        if (g_plain.compare_exchange_strong(plain, fromEnvironment, std::memory_order_acq_rel))
            plain = fromEnvironment;
    }
    return plain == 1;
}

void SetCpuPlain(bool plain)
{
    g_plain.store(plain ? 1 : 0, std::memory_order_release);
}

bool CpuHasSse2()
{
#if defined(__SSE2__)
    return !CpuPlain();
#else
    return false;
#endif
}

bool CpuHasSsse3()
{
#if defined(KURVEX_CPU_X86)
    // The probe result lives in a function static that is initialised once even with several
    // threads; only the plain switch is asked again on each call.
    static const bool yes = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("ssse3") != 0;
    }();
    return yes && !CpuPlain();
#else
    return false;
#endif
}

bool CpuHasAvx2()
{
#if defined(KURVEX_CPU_X86)
    static const bool yes = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return yes && !CpuPlain();
#else
    return false;
#endif
}
