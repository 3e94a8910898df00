#include "core/base/CpuFeatures.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define KURVEX_CPU_X86 1
#endif

bool CpuHasSsse3()
{
#if defined(KURVEX_CPU_X86)
    static const bool yes = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("ssse3") != 0;
    }();
    return yes;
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
    return yes;
#else
    return false;
#endif
}
