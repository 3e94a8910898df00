// The switch to the plain forms: every faster form answers no while it is on, whether the
// environment or the program turned it on, and the processor's answers come back after.
#include "core/base/CpuFeatures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace {

bool PlainInEnvironment()
{
    const char *asked = std::getenv("KURVEX_CPU");
    return asked && std::strcmp(asked, "plain") == 0;
}

struct Answers
{
    bool sse2, ssse3, avx2;
};

Answers Ask()
{
    return {CpuHasSse2(), CpuHasSsse3(), CpuHasAvx2()};
}

} // namespace

// First, so that in a run of the whole file the environment decides the first question.
TEST(CpuFeatures, TheEnvironmentCanAskForThePlainForms)
{
    const Answers a = Ask();
    if (PlainInEnvironment()) {
        EXPECT_TRUE(CpuPlain());
        EXPECT_FALSE(a.sse2);
        EXPECT_FALSE(a.ssse3);
        EXPECT_FALSE(a.avx2);
    } else {
        EXPECT_FALSE(CpuPlain());
#if defined(__x86_64__)
        EXPECT_TRUE(a.sse2) << "the baseline of x86-64";
#endif
    }
}

TEST(CpuFeatures, TheSwitchTurnsEveryFasterFormOffAndBackOn)
{
    SetCpuPlain(false);
    const Answers fast = Ask();
    EXPECT_FALSE(CpuPlain());
#if defined(__x86_64__)
    EXPECT_TRUE(fast.sse2);
    // AVX2 comes with SSSE3 on every processor that has it.
    EXPECT_TRUE(fast.ssse3 || !fast.avx2);
#else
    EXPECT_FALSE(fast.sse2 || fast.ssse3 || fast.avx2);
#endif
    SetCpuPlain(true);
    const Answers plain = Ask();
    EXPECT_TRUE(CpuPlain());
    EXPECT_FALSE(plain.sse2);
    EXPECT_FALSE(plain.ssse3);
    EXPECT_FALSE(plain.avx2);
    SetCpuPlain(false);
    const Answers again = Ask();
    EXPECT_EQ(again.sse2, fast.sse2);
    EXPECT_EQ(again.ssse3, fast.ssse3);
    EXPECT_EQ(again.avx2, fast.avx2);
    SetCpuPlain(PlainInEnvironment());
}
