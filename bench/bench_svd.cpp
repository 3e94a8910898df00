// The least-squares fit by SVD against LAPACK's dgelsd solving the same weighted problem
// (design matrix built from the same basis, the same relative cut of small singular values):
// reference LAPACK over reference BLAS, and OpenBLAS. The fit run's own path, with the columns
// scaled to unit length, against dgelsd on the columns scaled by BLAS. Both come in by their own files, each
// in a link namespace of its own, so the system's choice of liblapack.so.3 decides nothing.
#include "PairedRatio.h"

#include "core/fit/SvdFit.h"

#include <dlfcn.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using Dgelsd = void (*)(const int *m, const int *n, const int *nrhs, double *a, const int *lda, double *b,
                        const int *ldb, double *s, const double *rcond, int *rank, double *work,
                        const int *lwork, int *iwork, int *info);

constexpr const char *kLibDir = "/usr/lib/x86_64-linux-gnu/";

using Dnrm2 = double (*)(const int *n, const double *x, const int *incx);
using Dscal = void (*)(const int *n, const double *a, double *x, const int *incx);

struct Lapack
{
    Dgelsd dgelsd = nullptr;
    Dnrm2 dnrm2 = nullptr;
    Dscal dscal = nullptr;
    std::string why; // why there is none
};

// Loads the files in order into a fresh namespace (a later file's needs are met by the
// earlier ones); dgelsd_ from the last.
Lapack Load(const std::vector<std::string> &files)
{
    Lapack l;
    Lmid_t ns = LM_ID_NEWLM;
    void *h = nullptr;
    for (const std::string &f : files) {
        const std::string path = kLibDir + f;
        h = dlmopen(ns, path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!h) {
            l.why = path + " cannot be loaded (scripts/bench installs it)";
            return l;
        }
        if (ns == LM_ID_NEWLM)
            dlinfo(h, RTLD_DI_LMID, &ns);
    }
    l.dgelsd = reinterpret_cast<Dgelsd>(dlsym(h, "dgelsd_"));
    l.dnrm2 = reinterpret_cast<Dnrm2>(dlsym(h, "dnrm2_"));
    l.dscal = reinterpret_cast<Dscal>(dlsym(h, "dscal_"));
    if (!l.dgelsd || !l.dnrm2 || !l.dscal)
        l.why = "no dgelsd_, dnrm2_ or dscal_ in " + files.back() + " and what it loads";
    return l;
}

const Lapack &Reference()
{
    static const Lapack l = Load({"blas/libblas.so.3", "lapack/liblapack.so.3"});
    return l;
}

const Lapack &OpenBlas()
{
    static const Lapack l = Load({"openblas-pthread/libopenblas.so.0", "openblas-pthread/liblapack.so.3"});
    return l;
}

using Routine = void (*)(const double *, const double *, const double *, int, double *, int, double *,
                         double *, double *, double *, BasisFunc);

// The largest fits a run makes: up to 100 points on values scaled into [-1, 1]. A run goes
// through svdfitMinimumNorm, which does the work of svdfitScaledColumns where the scaled matrix
// keeps every singular value, as it does here; the plain routine is the one the fit is built on.
void Fit(benchmark::State &state, Routine routine, const Lapack &lapack, const char *anchor, double goal)
{
    if (!lapack.dgelsd) {
        state.SkipWithError(lapack.why.c_str());
        return;
    }
    const int m = int(state.range(0)), ma = int(state.range(1));
    std::vector<double> x(m), y(m), sig(m, 0.002), a(ma), u(m * ma), v(ma * ma), w(ma);
    for (int i = 0; i < m; ++i) {
        x[i] = -1.0 + 2.0 * i / (m - 1);
        y[i] = std::sin(3.0 * x[i]) * std::exp(-x[i]) / 3.0 + 0.001 * std::cos(97.0 * i);
    }
    double chisq = 0;
    const auto ours = [&] {
        ClearFitLog();
        routine(x.data(), y.data(), sig.data(), m, a.data(), ma, u.data(), v.data(), w.data(), &chisq,
                PowerBasis);
        benchmark::DoNotOptimize(a.data());
        return FitLogLineCount == 0;
    };

    // dgelsd's column-major weighted design matrix and right-hand side, made in the clock
    // as svdfit makes its own; the work space is asked for once, as a caller would keep it.
    std::vector<double> A(size_t(m) * ma), b(m), s(ma), row(ma), work(1);
    std::vector<int> iwork(std::max(1, 40 * ma));
    const int nrhs = 1, ldb = m;
    const double rcond = 1e-12;
    int rank = 0, info = 0, lwork = -1;
    lapack.dgelsd(&m, &ma, &nrhs, A.data(), &m, b.data(), &ldb, s.data(), &rcond, &rank, work.data(), &lwork,
                  iwork.data(), &info);
    lwork = int(work[0]);
    work.resize(size_t(lwork));
    // The scaled routine solves the problem with unit columns; so does the anchor then, as a
    // caller of LAPACK would: each column divided by its norm, the answer by the same norms.
    const bool scaled = routine == svdfitScaledColumns;
    std::vector<double> norm(ma, 1.0);
    const int one = 1;
    const auto theirs = [&] {
        for (int i = 0; i < m; ++i) {
            PowerBasis(x[i], row.data(), ma);
            const double t = 1.0 / sig[i];
            for (int j = 0; j < ma; ++j)
                A[size_t(j) * m + i] = row[j] * t;
            b[i] = y[i] * t;
        }
        if (scaled) {
            for (int j = 0; j < ma; ++j) {
                norm[j] = lapack.dnrm2(&m, &A[size_t(j) * m], &one);
                const double f = norm[j] > 0 ? 1.0 / norm[j] : 1.0;
                lapack.dscal(&m, &f, &A[size_t(j) * m], &one);
            }
        }
        lapack.dgelsd(&m, &ma, &nrhs, A.data(), &m, b.data(), &ldb, s.data(), &rcond, &rank, work.data(),
                      &lwork, iwork.data(), &info);
        if (scaled)
            for (int j = 0; j < ma; ++j)
                if (norm[j] > 0)
                    b[j] /= norm[j];
        benchmark::DoNotOptimize(b.data());
        return info == 0;
    };
    // The two answers agree, or the comparison means nothing.
    if (!ours() || !theirs()) {
        state.SkipWithError("a fit failed");
        return;
    }
    double diff = 0, size = 0;
    for (int j = 0; j < ma; ++j) {
        diff = std::max(diff, std::fabs(a[j] - b[j]));
        size = std::max(size, std::fabs(a[j]));
    }
    state.counters["coef_diff"] = diff / size;
    paired::Ratio(state, ours, theirs, {anchor, goal});
}

void ReferenceRow(benchmark::State &state)
{
    Fit(state, svdfit, Reference(), "dgelsd, reference LAPACK + BLAS", 1.0);
}

void ScaledReferenceRow(benchmark::State &state)
{
    Fit(state, svdfitScaledColumns, Reference(), "dgelsd on unit columns, reference LAPACK + BLAS", 1.0);
}

// OpenBLAS has no goal of its own: it only tells how far the best tool is.
void OpenBlasRow(benchmark::State &state)
{
    Fit(state, svdfit, OpenBlas(), "dgelsd, OpenBLAS (pthreads)", 0);
}

void Sizes(benchmark::internal::Benchmark *b)
{
    b->Args({100, 21})->Args({100, 6})->ArgNames({"m", "n"});
    paired::Pairs(b, 31);
}

} // namespace

BENCHMARK(ReferenceRow)->Name("SvdFit/ReferenceLapack")->Apply(Sizes);
BENCHMARK(ScaledReferenceRow)->Name("SvdFit/ScaledColumns/ReferenceLapack")->Apply(Sizes);
BENCHMARK(OpenBlasRow)->Name("SvdFit/OpenBLAS")->Apply(Sizes);

BENCHMARK_MAIN();
