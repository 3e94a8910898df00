// Cost of the formula machine per FormulaBasis call, and of a compile.
#include "core/formula/Formula.h"

#include <benchmark/benchmark.h>

#include <cstring>

namespace {

// The six boxes as plain powers of x, one basis function each.
const char *const kDefaults[6] = {"1", "x", "x*x", "x*x*x", "x*x*x*x", "x*x*x*x*x"};

// About 40 operations, most of them library functions.
const char *const kLong[6] = {"sin(x)*cos(x) + exp(-x**2)/(1+x*x) - sqrt(x*x+1)*log(x+2) + tanh(x/3)**2"
                              " - atan(x)*pow(x+1, 0.5) + cosh(x/4) - sinh(x/5) + log10(x+10)*asin(x/10)"
                              " - acos(x/11) + tan(x/7)",
                              "",
                              "",
                              "",
                              "",
                              ""};

// Joins the six boxes into one text, clears the machine and compiles; any compile error aborts the
// whole program, so no timing is ever taken over a failed compile.
void Compile(const char *const boxes[6])
{
    JoinFormulaText(boxes);
    FormulaReset();
    FormulaCompile();
    if (FormulaErrorCount != 0)
        std::abort();
}

// Compiles once before the clock runs, and x grows by 1e-6 per call so no two calls see the same
// argument. ns_per_entry is iterations times entries per second, inverted: 1e6 calls over 20
// entries in 0.1 s give 2e8 per second, shown as 5 ns.
void RunBasis(benchmark::State &state, const char *const boxes[6])
{
    Compile(boxes);
    double out[6];
    double x = 0.25;
    for (auto _ : state) {
        FormulaBasis(x, out, 6);
        benchmark::DoNotOptimize(out);
        x += 1e-6;
    }
    state.counters["entries"] = FormulaCodeCount;
    state.counters["ns_per_entry"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * FormulaCodeCount,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_FormulaBasisDefaults(benchmark::State &state)
{
    RunBasis(state, kDefaults);
}
void BM_FormulaBasisLongFormula(benchmark::State &state)
{
    RunBasis(state, kLong);
}

bool NeverStop()
{
    return false;
}

void BM_FormulaBasisDefaultsWithPoll(benchmark::State &state)
{
    // NeverStop always answers no, so this row adds only the cost of asking; the poll is removed
    // afterwards so later rows run without it.
    FormulaSetAbortPoll(NeverStop);
    RunBasis(state, kDefaults);
    FormulaSetAbortPoll(nullptr);
}

void BM_FormulaCompileDefaults(benchmark::State &state)
{
    for (auto _ : state) {
        Compile(kDefaults);
        benchmark::DoNotOptimize(FormulaCodeCount);
    }
}

void BM_FormulaCompileLongFormula(benchmark::State &state)
{
    for (auto _ : state) {
        Compile(kLong);
        benchmark::DoNotOptimize(FormulaCodeCount);
    }
}

} // namespace

BENCHMARK(BM_FormulaBasisDefaults);
BENCHMARK(BM_FormulaBasisLongFormula);
BENCHMARK(BM_FormulaBasisDefaultsWithPoll);
BENCHMARK(BM_FormulaCompileDefaults);
BENCHMARK(BM_FormulaCompileLongFormula);
