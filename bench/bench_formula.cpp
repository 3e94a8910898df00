// The formula machine with the Esc poll installed as the start-up installs it: one basis call
// of the six default formulas against muParser evaluating the same six, and a whole fit run
// over them against the same run over the polynomial basis of degree 5 (as many functions).
#include "BenchMain.h"
#include "PairedRatio.h"

#include "app/Startup.h"
#include "core/fit/FitRun.h"
#include "core/formula/Formula.h"
#include "platform/EscPoll.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#ifdef KURVEX_WITH_MUPARSER
#include <muParser.h>
#endif

namespace {

const char *const kDefaults[6] = {"1", "x", "x*x", "x*x*x", "x*x*x*x", "x*x*x*x*x"};

bool CompileDefaults()
{
    JoinFormulaText(kDefaults);
    FormulaReset();
    FormulaCompile();
    return FormulaErrorCount == 0;
}

void BasisCall(benchmark::State &state, bool poll)
{
#ifdef KURVEX_WITH_MUPARSER
    if (!CompileDefaults()) {
        state.SkipWithError("the defaults do not compile");
        return;
    }
    double out[6] = {}, x = 0.25, px = 0.25;
    mu::Parser parser;
    parser.DefineVar("x", &px);
    parser.SetExpr("1, x, x*x, x*x*x, x*x*x*x, x*x*x*x*x");
    double muOut[6] = {};
    const auto ours = [&] {
        FormulaBasis(x, out, 6);
        benchmark::DoNotOptimize(out);
        x += 1e-9;
    };
    const auto theirs = [&] {
        int n = 0;
        const double *v = parser.Eval(n);
        for (int k = 0; k < 6 && k < n; ++k)
            muOut[k] = v[k];
        benchmark::DoNotOptimize(muOut);
        px += 1e-9;
    };
    // Both give the same six values, or the comparison means nothing.
    px = x;
    ours();
    theirs();
    for (int k = 0; k < 6; ++k)
        if (std::fabs(out[k] - muOut[k]) > 1e-12 * (1 + std::fabs(out[k]))) {
            state.SkipWithError("muParser and the formula machine disagree");
            return;
        }
    if (!poll)
        FormulaSetAbortPoll(nullptr);
    paired::Ratio(state, ours, theirs, {"muParser, the same six", poll ? 2.5 : 0});
    InstallFormulaEscPoll();
    FormulaReset();
#else
    (void)poll;
    state.SkipWithError("muParser is not installed (scripts/bench installs it)");
#endif
}

FitRunSettings Settings(int basis)
{
    FitRunSettings s;
    s.nBasisType = basis;
    s.strBasisText = BasisCaption(basis);
    s.nDegree = 5;
    s.nGraphPoints = 100;
    s.axes = AxisSettings{0.5, 20, -5, 5, false, false};
    for (int k = 0; k < kFormulaBoxes; ++k)
        s.strFormula[k] = kDefaults[k];
    return s;
}

void FitRunFormula(benchmark::State &state)
{
    std::vector<double> x(100), y(100);
    for (int i = 0; i < 100; ++i) {
        x[i] = 0.5 + 19.5 * i / 99;
        y[i] = std::sin(0.4 * x[i]) * 3 + 0.01 * std::cos(31.0 * i) + 1.0 / x[i];
    }
    const CalibrationBox box = {60, 940, 700, 40};
    const FitRunSettings formula = Settings(BASIS_FORMULA), poly = Settings(BASIS_POLY);
    const auto run = [&](const FitRunSettings &s) {
        FitRunResult r = RunFit(s, x.data(), y.data(), 100, box);
        benchmark::DoNotOptimize(r.strReport.data());
        return bool(r.outcome);
    };
    paired::Ratio(
        state, [&] { return run(formula); }, [&] { return run(poly); },
        {"the same run, polynomial basis n = 5", 1.5});
}

} // namespace

int main(int argc, char **argv)
{
    return RunBenchmarksWithApplication(argc, argv, [] {
        // As the start-up does it, right after the application object.
        InstallFormulaEscPoll();
        paired::Pairs(benchmark::RegisterBenchmark("Formula/BasisCall/SixDefaults", BasisCall, true), 31);
        // Without the poll, only to tell what the poll costs.
        paired::Pairs(benchmark::RegisterBenchmark("Formula/BasisCall/SixDefaults/NoPoll", BasisCall, false),
                      31);
        paired::Pairs(benchmark::RegisterBenchmark("Formula/FitRun/100Points/SixDefaults", FitRunFormula),
                      31);
    });
}
