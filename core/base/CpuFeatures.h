// What the processor can do beyond the build's baseline, for the loops that have a faster
// form where it can. Always false off x86-64. Every faster loop asks here as it starts, and
// nothing keeps an answer from one pass to the next, so that switching to the plain forms
// (KURVEX_CPU=plain in the environment, or SetCpuPlain) runs every loop in its plain form:
// the tests run the pixel loops both ways.
#pragma once

// Set where the compiler can build a loop's faster form for a later x86-64 processor beside its
// plain one (a function of its own with a target attribute): those forms are compiled only here.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define KURVEX_CPU_X86 1
#endif

// SSE2 is the baseline of x86-64: true there unless the plain forms are asked for.
bool CpuHasSse2();
bool CpuHasSsse3();
bool CpuHasAvx2();

// Whether only the plain forms run: KURVEX_CPU=plain in the environment, read on the first
// question, unless SetCpuPlain has said otherwise.
bool CpuPlain();
void SetCpuPlain(bool plain);
