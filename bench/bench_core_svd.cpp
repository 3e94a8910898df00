/*
 * Times the SVD least-squares fit and the bare decomposition on fixed data. BM_SvdFit fits m
 * points spread evenly over [-1, 1] with ma power functions, clears the fit log before each call
 * and, after the loop, treats any logged line as a failed convergence. BM_SvdCmp refills u from
 * the power matrix a before each call, so every decomposition starts from the same matrix.
 */
#include "core/fit/SvdFit.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <vector>

// The largest fit the run makes: 100 points, degree 20, on values scaled into [-1, 1].
static void BM_SvdFit(benchmark::State &state)
{
    const int m = int(state.range(0)), ma = int(state.range(1));
    std::vector<double> x(m), y(m), sig(m, 0.002), a(ma), u(m * ma), v(ma * ma), w(ma);
    for (int i = 0; i < m; ++i) {
        // i = 0 gives -1 and i = m - 1 gives exactly 1.
        x[i] = -1.0 + 2.0 * i / (m - 1);
        y[i] = std::sin(3.0 * x[i]) * std::exp(-x[i]) / 3.0 + 0.001 * std::cos(97.0 * i);
    }
    double chisq = 0;
    for (auto _ : state) {
        ClearFitLog();
        svdfit(x.data(), y.data(), sig.data(), m, a.data(), ma, u.data(), v.data(), w.data(), &chisq,
               PowerBasis);
        benchmark::DoNotOptimize(a.data());
        benchmark::DoNotOptimize(chisq);
    }
    if (FitLogLineCount != 0)
        state.SkipWithError("decomposition did not converge");
}
BENCHMARK(BM_SvdFit)->Args({100, 21})->Args({100, 6})->Args({20, 3})->Unit(benchmark::kMicrosecond);

static void BM_SvdCmp(benchmark::State &state)
{
    const int m = int(state.range(0)), n = int(state.range(1));
    std::vector<double> a(m * n), u(m * n), v(n * n), w(n);
    for (int i = 0; i < m; ++i)
        for (int j = 0; j < n; ++j)
            a[i * n + j] = std::pow(-1.0 + 2.0 * i / (m - 1), j);
    for (auto _ : state) {
        u = a;
        svdcmp(u.data(), m, n, w.data(), v.data());
        benchmark::DoNotOptimize(w.data());
    }
}
BENCHMARK(BM_SvdCmp)->Args({100, 21})->Unit(benchmark::kMicrosecond);
