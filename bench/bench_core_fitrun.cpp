#include "core/fit/FitRun.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <vector>

// The whole run behind Exec at its largest: 100 fitting points, degree 20, 100 graph points:
// validation, conditioning, the fit, the report text, the graph and its Data rows.
static void BM_FitRun(benchmark::State &state)
{
    const int basis = int(state.range(0));
    FitRunSettings s;
    s.nBasisType = basis;
    s.strBasisText = BasisCaption(basis);
    s.nDegree = 20;
    s.nGraphPoints = 100;
    s.axes = AxisSettings{0.5, 20, -5, 5, false, false};
    const char *formulas[6] = {"1", "x", "sin(x)", "exp(-x)", "sqrt(x+1)", "1/(x+2)"};
    for (int k = 0; k < 6; ++k)
        s.strFormula[k] = formulas[k];
    std::vector<double> x(100), y(100);
    for (int i = 0; i < 100; ++i) {
        x[i] = 0.5 + 19.5 * i / 99;
        y[i] = std::sin(0.4 * x[i]) * 3 + 0.01 * std::cos(31.0 * i) + 1.0 / x[i];
    }
    const CalibrationBox box = {60, 940, 700, 40};
    for (auto _ : state) {
        FitRunResult r = RunFit(s, x.data(), y.data(), 100, box);
        benchmark::DoNotOptimize(r.strReport.data());
        benchmark::DoNotOptimize(r.dataRows.data());
        if (r.nStatus != FIT_RUN_SUCCESS)
            state.SkipWithError(r.strMessage.c_str());
    }
}
BENCHMARK(BM_FitRun)
    ->Arg(BASIS_POLY)
    ->Arg(BASIS_INV_POLY)
    ->Arg(BASIS_FORMULA)
    ->ArgNames({"basis"})
    ->Unit(benchmark::kMicrosecond);
