#include "core/fit/SvdFit.h"

#include "least_squares_reference.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <random>
#include <vector>

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();
const char kNoConvergenceLine[] = "no convergence in 30 svdcmp iterations    \r\n";

// Arrays of one fit, sized as svdfit indexes them.
struct FitArrays
{
    FitArrays(int m, int ma) : a(ma, 0.0), u(std::size_t(m) * ma), v(std::size_t(ma) * ma), w(ma) {}
    std::vector<double> a, u, v, w;
    double chisq = -1.0;
};

typedef void (*FitRoutine)(const double *, const double *, const double *, int, double *, int, double *,
                           double *, double *, double *, BasisFunc);

// The fits: on the design matrix as it is, on its columns scaled, and on its columns scaled with
// the minimum-norm answer as given.
const struct
{
    const char *name;
    FitRoutine fit;
} kRoutines[] = {{"svdfit", svdfit},
                 {"svdfitScaledColumns", svdfitScaledColumns},
                 {"svdfitMinimumNorm", svdfitMinimumNorm}};

double Fit(const std::vector<double> &x, const std::vector<double> &y, const std::vector<double> &sig, int ma,
           BasisFunc funcs, FitArrays &f, FitRoutine routine = svdfit)
{
    ClearFitLog();
    routine(x.data(), y.data(), sig.data(), int(x.size()), f.a.data(), ma, f.u.data(), f.v.data(), f.w.data(),
            &f.chisq, funcs);
    return f.chisq;
}

// Basis callbacks of the tests; a formula basis can give any of these.
void LineTwiceBasis(double x, double *out, int)
{
    out[0] = 1;
    out[1] = x;
    out[2] = x;
}
void ZeroColumnBasis(double x, double *out, int)
{
    out[0] = 1;
    out[1] = 0;
    out[2] = x;
}
void AllZeroBasis(double, double *out, int ma)
{
    for (int j = 0; j < ma; ++j)
        out[j] = 0;
}
void NaNBasis(double x, double *out, int ma)
{
    PowerBasis(x, out, ma);
    out[1] = x > 1 ? kNaN : x;
}
void InfBasis(double x, double *out, int ma)
{
    PowerBasis(x, out, ma);
    out[ma - 1] = x > 1 ? kInf : x;
}
void HugeBasis(double x, double *out, int ma)
{
    PowerBasis(x, out, ma);
    out[0] = 1e308;
    out[ma - 1] = -1e308 * x;
}

std::vector<double> Multiply(const std::vector<double> &u, const std::vector<double> &w,
                             const std::vector<double> &v, int m, int n)
{
    std::vector<double> r(std::size_t(m) * n, 0.0);
    for (int i = 0; i < m; ++i)
        for (int j = 0; j < n; ++j)
            for (int k = 0; k < n; ++k)
                r[i * n + j] += u[i * n + k] * w[k] * v[j * n + k];
    return r;
}

// Largest |(Q^T Q)_jk - delta_jk| over the columns j, k with keep[j] and keep[k].
double OrthogonalityError(const std::vector<double> &q, int rows, int n, const std::vector<bool> &keep)
{
    double worst = 0;
    for (int j = 0; j < n; ++j)
        for (int k = 0; k < n; ++k) {
            if (!keep[j] || !keep[k])
                continue;
            double s = 0;
            for (int i = 0; i < rows; ++i)
                s += q[i * n + j] * q[i * n + k];
            worst = std::max(worst, std::fabs(s - (j == k ? 1.0 : 0.0)));
        }
    return worst;
}

} // namespace

TEST(SvdBasis, PowerAndInversePowerValues)
{
    struct Case
    {
        BasisFunc f;
        double x;
        int ma;
        std::vector<double> want;
    } cases[] = {
        {PowerBasis, 0.0, 4, {1, 0, 0, 0}},
        {PowerBasis, 3.0, 3, {1, 3, 9}},
        {PowerBasis, -0.5, 4, {1, -0.5, 0.25, -0.125}},
        {PowerBasis, 7.0, 1, {1}},
        {InversePowerBasis, 0.0, 4, {1, 1e100, 1e100, 1e100}},
        {InversePowerBasis, -0.0, 4, {1, 1e100, 1e100, 1e100}},
        {InversePowerBasis, 2.0, 4, {1, 0.5, 0.25, 0.125}},
        {InversePowerBasis, -4.0, 3, {1, -0.25, 0.0625}},
    };
    for (const auto &c : cases) {
        std::vector<double> out(c.want.size() + 1, 42.0);
        c.f(c.x, out.data(), c.ma);
        for (int j = 0; j < c.ma; ++j)
            EXPECT_EQ(out[j], c.want[j]) << "x " << c.x << " term " << j;
        EXPECT_EQ(out[c.ma], 42.0) << "wrote past ma";
    }
    double untouched = 42.0;
    PowerBasis(2.0, &untouched, 0);
    InversePowerBasis(2.0, &untouched, 0);
    EXPECT_EQ(untouched, 42.0);
}

TEST(SvdPythag, NoDestructiveOverflowOrUnderflow)
{
    struct Case
    {
        double a, b, want;
    } cases[] = {
        {3, 4, 5},
        {-3, 4, 5},
        {4, -3, 5},
        {0, 0, 0},
        {0, -2.5, 2.5},
        {1e200, 1e200, std::sqrt(2.0) * 1e200},
        {3e200, 4e200, 5e200},
        {1e-200, 1e-200, std::sqrt(2.0) * 1e-200},
        {3e-200, -4e-200, 5e-200},
        {1e300, 1e-300, 1e300},
        {1e-310, 0, 1e-310}, // subnormal
        {1.0, kInf, kInf},
        {kInf, kInf, kInf},
    };
    for (const auto &c : cases) {
        const double r = pythag(c.a, c.b);
        if (c.want == 0 || std::isinf(c.want))
            EXPECT_EQ(r, c.want) << c.a << ", " << c.b;
        else
            EXPECT_NEAR(r / c.want, 1.0, 4e-16) << c.a << ", " << c.b;
    }
    // A NaN stays a NaN instead of passing for 0.
    EXPECT_TRUE(std::isnan(pythag(kNaN, 0.0)));
    EXPECT_TRUE(std::isnan(pythag(0.0, kNaN)));
    EXPECT_TRUE(std::isnan(pythag(kNaN, 2.0)));
}

TEST(SvdFitLog, LinesEndInCrLfAndCount)
{
    ClearFitLog();
    EXPECT_EQ(FitLog, "");
    EXPECT_EQ(FitLogLineCount, 0);
    AppendFitLog("first");
    AppendFitLog("");
    AppendFitLog("third  ");
    EXPECT_EQ(FitLog, "first\r\n\r\nthird  \r\n");
    EXPECT_EQ(FitLogLineCount, 3);
    ClearFitLog();
    EXPECT_EQ(FitLog, "");
    EXPECT_EQ(FitLogLineCount, 0);
}

TEST(SvdFit, KnownSolutions)
{
    struct Case
    {
        const char *name;
        std::vector<double> x, y, sig;
        int ma;
        BasisFunc f;
        std::vector<double> a;
        double chisq;
    } cases[] = {
        // 1 - 2x + 3x^2 through four points: exact.
        {"quadratic", {-1, 0, 1, 2}, {6, 1, 2, 9}, {1, 1, 1, 1}, 3, PowerBasis, {1, -2, 3}, 0},
        // Weights 1, 1/4, 4: the mean is 17.5 / 5.25.
        {"weighted mean",
         {5, -1, 0.5},
         {1, 2, 4},
         {1, 2, 0.5},
         1,
         PowerBasis,
         {17.5 / 5.25},
         (1 - 10.0 / 3) * (1 - 10.0 / 3) + 0.25 * (2 - 10.0 / 3) * (2 - 10.0 / 3) +
             4 * (4 - 10.0 / 3) * (4 - 10.0 / 3)},
        // Least-squares line 1.1 + 1.1x; residual sum of squares 2.7, sigma 0.5.
        {"line", {0, 1, 2, 3}, {1, 3, 2, 5}, {0.5, 0.5, 0.5, 0.5}, 2, PowerBasis, {1.1, 1.1}, 10.8},
        // y = 2 + 1/x.
        {"inverse", {0.5, 1, 2, 4}, {4, 3, 2.5, 2.25}, {1, 1, 1, 1}, 2, InversePowerBasis, {2, 1}, 0},
        // Two equal columns share the slope 2 equally.
        {"coinciding columns", {0, 1, 2}, {1, 3, 5}, {1, 1, 1}, 3, LineTwiceBasis, {1, 1, 1}, 0},
        // A column of zeros gets a zero coefficient.
        {"zero column", {0, 1, 2}, {1, 3, 5}, {1, 1, 1}, 3, ZeroColumnBasis, {1, 0, 2}, 0},
        // Every singular value 0: every coefficient 0, chi-square of the plain y.
        {"all-zero basis", {0, 1, 2}, {1, -2, 2}, {1, 1, 2}, 3, AllZeroBasis, {0, 0, 0}, 1 + 4 + 1},
    };
    for (const auto &routine : kRoutines)
        for (const auto &c : cases) {
            SCOPED_TRACE(testing::Message() << routine.name << ": " << c.name);
            FitArrays f(int(c.x.size()), c.ma);
            Fit(c.x, c.y, c.sig, c.ma, c.f, f, routine.fit);
            EXPECT_EQ(FitLogLineCount, 0);
            for (int j = 0; j < c.ma; ++j)
                EXPECT_NEAR(f.a[j], c.a[j], 1e-13) << "a" << j;
            EXPECT_NEAR(f.chisq, c.chisq, 1e-12);
            for (double wj : f.w)
                EXPECT_GE(wj, 0.0);
        }
}

namespace {
double g_small = 1;
// Two points, two columns of the scales g_small and 1: a diagonal design matrix whose
// singular values are exactly g_small / sig and 1 / sig.
void TwoScalesBasis(double x, double *out, int)
{
    out[0] = x == 0 ? g_small : 0;
    out[1] = x == 0 ? 0 : 1;
}
} // namespace

// A singular value is dropped when it is below 1e-12 of the largest one, wherever that
// one stands, whatever the size of the whole matrix.
TEST(SvdFit, ThresholdRelativeToTheLargestSingularValue)
{
    struct Case
    {
        double small, sig;
        bool kept;
    } cases[] = {
        {2e-12, 1, true},      {1e-12, 1, true}, // equal is not below
        {0.99e-12, 1, false},  {1e-13, 1, false},
        {0.5, 1e20, true},     // both values near 1e-20: only their ratio counts
        {1e-11, 1e-20, true},  // near 1e9 and 1e20
        {1e-13, 1e-20, false}, // near 1e7 and 1e20
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.small << " at sigma " << c.sig);
        g_small = c.small;
        FitArrays f(2, 2);
        Fit({0, 1}, {1, 1}, {c.sig, c.sig}, 2, TwoScalesBasis, f);
        ASSERT_EQ(FitLogLineCount, 0);
        EXPECT_DOUBLE_EQ(f.w[1], 1 / c.sig);
        EXPECT_DOUBLE_EQ(f.a[1], 1.0);
        if (c.kept) {
            EXPECT_DOUBLE_EQ(f.w[0], c.small / c.sig);
            EXPECT_DOUBLE_EQ(f.a[0], 1 / c.small);
            EXPECT_NEAR(f.chisq * c.sig * c.sig, 0.0, 1e-20);
        } else {
            EXPECT_EQ(f.w[0], 0.0);
            EXPECT_EQ(f.a[0], 0.0);
            EXPECT_DOUBLE_EQ(f.chisq, 1 / (c.sig * c.sig));
        }
    }
}

// Scaled columns judge each basis function against its own size: a column a trillion times
// smaller than the other is no longer cut by the relative threshold.
TEST(SvdFit, ScaledColumnsKeepAColumnFarSmallerThanTheOther)
{
    for (double small : {1e-13, 1e-100, 1e-300}) {
        SCOPED_TRACE(small);
        g_small = small;
        FitArrays raw(2, 2), scaled(2, 2);
        Fit({0, 1}, {1, 1}, {1, 1}, 2, TwoScalesBasis, raw);
        Fit({0, 1}, {1, 1}, {1, 1}, 2, TwoScalesBasis, scaled, svdfitScaledColumns);
        ASSERT_EQ(FitLogLineCount, 0);
        EXPECT_EQ(raw.a[0], 0.0);
        EXPECT_DOUBLE_EQ(scaled.a[0], 1 / small);
        EXPECT_DOUBLE_EQ(scaled.a[1], 1.0);
        EXPECT_NEAR(scaled.chisq, 0.0, 1e-30);
    }
}

namespace {
void MixedBasis(double x, double *out, int)
{
    out[0] = 1;
    out[1] = std::log(x);
    out[2] = std::sqrt(x);
    out[3] = x;
    out[4] = x * x;
    out[5] = std::exp(-x / 2000);
}
} // namespace

// Basis functions of x itself far from 1, as the user's formulas are fitted: 1, x, .., x^5 at
// x = 950 span 15 orders of magnitude, and on the raw columns the threshold throws the small
// ones away. Scaled columns give the least-squares solution that a Householder QR in long
// double finds, to about 1e-13, far below the 1e-9 asked here.
TEST(SvdFit, ScaledColumnsAgreeWithLeastSquaresWhereRawColumnsLoseTheSmallFunctions)
{
    struct Case
    {
        const char *name;
        double from, to;
        BasisFunc f;
        double rawMiss; // the raw columns miss the least-squares curve by more than this
    } cases[] = {
        {"1 .. x^5 at x 50 .. 950", 50, 950, PowerBasis, 0.5},
        {"1 .. x^5 at x 100 .. 1e4", 100, 1e4, PowerBasis, 0.5},
        {"1 .. x^5 at x 1e3 .. 1e5", 1e3, 1e5, PowerBasis, 0.5},
        {"1 .. x^5 at x 1e4 .. 1e6", 1e4, 1e6, PowerBasis, 0.5},
        // Eight orders of magnitude: the raw columns keep the constant but lose digits.
        {"1, log, sqrt, x, x^2, exp at x 100 .. 1e4", 100, 1e4, MixedBasis, 1e-8},
    };
    const int m = 19, ma = 6;
    const double sigma = 0.04;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<double> x, y;
        std::vector<std::vector<double>> rows;
        std::vector<double> b;
        for (int i = 0; i < m; ++i) {
            const double t = c.from + (c.to - c.from) * i / (m - 1), s = t / c.to;
            x.push_back(t);
            // A smooth curve with a ripple that no basis follows: the residual is not 0.
            y.push_back(1 + 2 * s - 3 * s * s + 0.5 * std::sin(7 * s) + 0.01 * ((i * 7) % 5 - 2));
            std::vector<double> row(ma);
            c.f(t, row.data(), ma);
            for (double &r : row)
                r /= sigma;
            rows.push_back(row);
            b.push_back(y.back() / sigma);
        }
        const std::vector<long double> ref = lsref::SolveQr(rows, b);
        auto at = [&](const std::vector<double> &a, int i) {
            long double s = 0;
            for (int j = 0; j < ma; ++j)
                s += (long double)a[j] * rows[i][j] * sigma;
            return s;
        };
        std::vector<double> refA(ref.begin(), ref.end());
        long double refChisq = 0;
        for (int i = 0; i < m; ++i)
            refChisq += (at(refA, i) - y[i]) * (at(refA, i) - y[i]) / (sigma * sigma);

        FitArrays raw(m, ma), scaled(m, ma);
        Fit(x, y, std::vector<double>(m, sigma), ma, c.f, raw);
        ASSERT_EQ(FitLogLineCount, 0);
        Fit(x, y, std::vector<double>(m, sigma), ma, c.f, scaled, svdfitScaledColumns);
        ASSERT_EQ(FitLogLineCount, 0);

        for (int j = 0; j < ma; ++j)
            EXPECT_NEAR(scaled.a[j], refA[j], 1e-9 * std::fabs(refA[j])) << "a" << j;
        double miss = 0, rawMiss = 0;
        for (int i = 0; i < m; ++i) {
            miss = std::max(miss, double(std::fabs(at(scaled.a, i) - at(refA, i))));
            rawMiss = std::max(rawMiss, double(std::fabs(at(raw.a, i) - at(refA, i))));
        }
        EXPECT_LE(miss, 1e-9);
        EXPECT_NEAR(scaled.chisq, double(refChisq), 1e-9 * double(refChisq));
        // Over 15 orders of magnitude the raw columns lose the constant and miss the points by a
        // good part of the curve's height (1.1 to 1.8).
        EXPECT_GT(rawMiss, c.rawMiss);
        if (c.rawMiss >= 0.5) {
            EXPECT_GT(std::fabs(raw.a[0] - refA[0]), 0.5 * std::fabs(refA[0]));
        }
    }
}

// The threshold still turns a rank-deficient design into the minimum-norm solution of the
// scaled problem: two equal functions share their coefficient, fewer points than functions
// are all met, whatever the size of the functions.
TEST(SvdFit, ScaledColumnsKeepTheRankRules)
{
    {
        std::vector<double> x, y;
        for (int i = 0; i < 8; ++i) {
            x.push_back(300 + 100 * i);
            y.push_back(5 + 0.25 * x.back());
        }
        FitArrays f(8, 3);
        Fit(x, y, std::vector<double>(8, 1.0), 3, LineTwiceBasis, f, svdfitScaledColumns);
        ASSERT_EQ(FitLogLineCount, 0);
        EXPECT_NEAR(f.a[0], 5, 1e-12);
        EXPECT_NEAR(f.a[1], 0.125, 1e-14);
        EXPECT_NEAR(f.a[2], 0.125, 1e-14);
    }
    {
        const std::vector<double> x = {200, 450, 900}, y = {2.0, -1.0, 0.5};
        FitArrays f(3, 6);
        Fit(x, y, {1, 1, 1}, 6, PowerBasis, f, svdfitScaledColumns);
        ASSERT_EQ(FitLogLineCount, 0);
        int zeroed = 0;
        for (double wj : f.w)
            zeroed += wj == 0.0;
        EXPECT_EQ(zeroed, 3);
        for (int i = 0; i < 3; ++i) {
            long double s = 0, p = 1;
            for (int j = 0; j < 6; ++j, p *= x[i])
                s += f.a[j] * p;
            EXPECT_NEAR(double(s), y[i], 1e-9) << "point " << i;
        }
    }
}

namespace {
// The line twice, the second time a million times larger.
void LineTwiceScaledBasis(double x, double *out, int)
{
    out[0] = 1;
    out[1] = x;
    out[2] = 1e6 * x;
}
} // namespace

// Two functions along one direction but of different sizes: the scaled columns share the slope
// in the scaled variables, the minimum-norm fit gives the shortest coefficients as given (as the
// raw columns would): (s, 1e6 s) with s (1 + 1e12) = 0.25 give the slope 0.25.
TEST(SvdFit, MinimumNormIsTakenInTheCoefficientsAsGiven)
{
    std::vector<double> x, y;
    for (int i = 0; i < 8; ++i) {
        x.push_back(300 + 100 * i);
        y.push_back(5 + 0.25 * x.back());
    }
    FitArrays scaled(8, 3), shortest(8, 3);
    Fit(x, y, std::vector<double>(8, 1.0), 3, LineTwiceScaledBasis, scaled, svdfitScaledColumns);
    ASSERT_EQ(FitLogLineCount, 0);
    Fit(x, y, std::vector<double>(8, 1.0), 3, LineTwiceScaledBasis, shortest, svdfitMinimumNorm);
    ASSERT_EQ(FitLogLineCount, 0);
    // The same decomposition and rank.
    EXPECT_EQ(scaled.w, shortest.w);
    EXPECT_EQ(std::count(shortest.w.begin(), shortest.w.end(), 0.0), 1);
    // The small coefficient is known to the accuracy of the null direction against the largest
    // coefficient (5), no better.
    const double s = 0.25 / (1 + 1e12);
    EXPECT_NEAR(shortest.a[0], 5, 1e-12);
    EXPECT_NEAR(shortest.a[1], s, 1e-12 * 5);
    EXPECT_NEAR(shortest.a[2], 1e6 * s, 1e-12 * 1e6 * s);
    EXPECT_GT(scaled.a[1], 0.1);
    EXPECT_NEAR(shortest.chisq, 0.0, 1e-18);
}

namespace {
// exp(-x) of x from 720 on: values far below the normal range, whose least-squares
// coefficient would lie beyond the largest double.
void LineAndSubnormalBasis(double x, double *out, int)
{
    out[0] = 1;
    out[1] = x;
    out[2] = std::exp(-x);
}
} // namespace

// A function whose values are so small that its coefficient could not be held is left out, as
// the raw columns leave it out, instead of an infinite coefficient.
TEST(SvdFit, ScaledColumnsLeaveOutAFunctionTooSmallForItsCoefficient)
{
    const std::vector<double> x = {720, 724, 728, 732, 736, 740}, y = {1.0, 1.75, 2.25, 3.5, 3.75, 5.0};
    ASSERT_GT(std::exp(-740.0), 0.0);
    ASSERT_LT(std::exp(-720.0), 1e-310);
    FitArrays raw(6, 3), scaled(6, 3);
    Fit(x, y, std::vector<double>(6, 1.0), 3, LineAndSubnormalBasis, raw);
    ASSERT_EQ(FitLogLineCount, 0);
    Fit(x, y, std::vector<double>(6, 1.0), 3, LineAndSubnormalBasis, scaled, svdfitScaledColumns);
    ASSERT_EQ(FitLogLineCount, 0);
    // The least-squares line: slope Sxy / Sxx = 54.5 / 280 about the means 730 and 2.875.
    const double slope = 54.5 / 280, intercept = 2.875 - slope * 730;
    for (const FitArrays *f : {&raw, &scaled}) {
        EXPECT_NEAR(f->a[0], intercept, 1e-12 * std::fabs(intercept));
        EXPECT_NEAR(f->a[1], slope, 1e-14);
        EXPECT_LT(std::fabs(f->a[2]) * std::exp(-720.0), 1e-12);
        EXPECT_TRUE(std::isfinite(f->chisq));
    }
}

// The fit run weights every point by |ymax - ymin| / 500 from the axis values as typed,
// so the design matrix can hold values far from 1, whose squares overflow or underflow.
// A finite, well-conditioned matrix still decomposes, and the weights, all alike, leave
// the coefficients as they are.
TEST(SvdCmp, FiniteMatricesConvergeAtAnyScale)
{
    const std::vector<double> x = {-1, -0.5, 0, 0.5, 1}, y = {1, 0.3, -0.2, 0.1, 0.9};
    FitArrays plain(5, 3);
    Fit(x, y, std::vector<double>(5, 1.0), 3, PowerBasis, plain);
    ASSERT_EQ(FitLogLineCount, 0);
    const double golden = (1 + std::sqrt(5.0)) / 2;
    for (double scale : {1e-305, 1e-300, 1e-200, 1e-160, 1e-150, 1e150, 1e160, 1e200, 1e300, 1e305}) {
        SCOPED_TRACE(scale);
        std::vector<double> u = {scale, scale, 0, scale}, w(2), v(4);
        ClearFitLog();
        svdcmp(u.data(), 2, 2, w.data(), v.data());
        ASSERT_EQ(FitLogLineCount, 0);
        std::sort(w.begin(), w.end());
        EXPECT_NEAR(w[0] / scale, golden - 1, 1e-15);
        EXPECT_NEAR(w[1] / scale, golden, 1e-15);

        for (const auto &routine : kRoutines) {
            SCOPED_TRACE(routine.name);
            FitArrays f(5, 3);
            Fit(x, y, std::vector<double>(5, 1 / scale), 3, PowerBasis, f, routine.fit);
            ASSERT_EQ(FitLogLineCount, 0);
            for (int j = 0; j < 3; ++j)
                EXPECT_NEAR(f.a[j], plain.a[j], 1e-14) << "a" << j;
        }
    }
}

// Elements below the normal range of doubles, next to ordinary ones: 1/w and 1/e of the
// accumulations would overflow. The factors stay finite and reproduce the matrix.
TEST(SvdCmp, SubnormalElementsKeepTheFactorsFinite)
{
    struct Case
    {
        int m, n;
        std::vector<double> a;
    } cases[] = {
        {1, 3, {1, 1e-312, 0}},
        {3, 1, {1, 1e-312, 0}},
        {1, 3, {1.98e164, -9.86e-148, 7.83e-212}},
        {2, 2, {1, 1e-320, 0, 1e-315}},
        {3,
         4,
         {5.07e281, -1.84e-272, -9.68e55, -8.34e-282, 2.79e-124, 4.16e-31, -4.28e-218, -8.83e171, 8.74e-215,
          5.11e-290, 2.32e220, -8.44e287}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.m << " by " << c.n << ", a[0] " << c.a[0]);
        std::vector<double> u = c.a, w(c.n), v(std::size_t(c.n) * c.n);
        ClearFitLog();
        svdcmp(u.data(), c.m, c.n, w.data(), v.data());
        ASSERT_EQ(FitLogLineCount, 0);
        for (const auto *arr : {&u, &w, &v})
            for (double t : *arr)
                ASSERT_TRUE(std::isfinite(t));
        double big = 0;
        for (double t : c.a)
            big = std::max(big, std::fabs(t));
        const std::vector<double> r = Multiply(u, w, v, c.m, c.n);
        for (std::size_t i = 0; i < r.size(); ++i)
            EXPECT_LE(std::fabs(r[i] - c.a[i]), 1e-15 * big) << "element " << i;
    }
}

// Fitting x far below 1 are not scaled up (the scale is at least 1), so the powers of x
// fall below the normal range. Only the constant carries information.
TEST(SvdFit, TinyFittingValuesGiveFiniteCoefficients)
{
    for (double size : {1e-40, 1e-160, 1e-300}) {
        for (int ma : {6, 21}) {
            SCOPED_TRACE(testing::Message() << "x near " << size << ", " << ma << " coefficients");
            std::vector<double> x(10), y(10);
            for (int i = 0; i < 10; ++i) {
                x[i] = size * (1 + i);
                y[i] = 0.3 + 0.05 * i;
            }
            FitArrays f(10, ma);
            Fit(x, y, std::vector<double>(10, 0.002), ma, PowerBasis, f);
            ASSERT_EQ(FitLogLineCount, 0);
            EXPECT_NEAR(f.a[0], 0.525, 1e-14);
            for (int j = 1; j < ma; ++j)
                EXPECT_LE(std::fabs(f.a[j]), 1e-12) << "a" << j;
            EXPECT_NEAR(f.chisq, 0.20625 / (0.002 * 0.002), 1e-6);
        }
    }
}

// Fewer points than coefficients: svdfit must give the minimum-norm solution
// A^T (A A^T)^-1 y, which fits every point.
TEST(SvdFit, UnderdeterminedGivesMinimumNorm)
{
    const std::vector<double> x = {-0.5, 0.25, 1.0}, y = {2.0, -1.0, 0.5}, sig = {1, 1, 1};
    const int m = 3, ma = 6;
    FitArrays f(m, ma);
    Fit(x, y, sig, ma, PowerBasis, f);
    ASSERT_EQ(FitLogLineCount, 0);
    EXPECT_NEAR(f.chisq, 0.0, 1e-20);
    int zeroed = 0;
    for (double wj : f.w)
        zeroed += wj == 0.0;
    EXPECT_EQ(zeroed, ma - m);

    // Reference: solve (A A^T) z = y by Gaussian elimination in long double, a = A^T z.
    long double A[3][6], G[3][4];
    for (int i = 0; i < m; ++i) {
        long double p = 1;
        for (int j = 0; j < ma; ++j, p *= x[i])
            A[i][j] = p;
    }
    for (int i = 0; i < m; ++i) {
        for (int k = 0; k < m; ++k) {
            G[i][k] = 0;
            for (int j = 0; j < ma; ++j)
                G[i][k] += A[i][j] * A[k][j];
        }
        G[i][3] = y[i];
    }
    for (int p = 0; p < m; ++p)
        for (int r = p + 1; r < m; ++r) {
            const long double t = G[r][p] / G[p][p];
            for (int c = p; c < 4; ++c)
                G[r][c] -= t * G[p][c];
        }
    long double z[3];
    for (int r = m - 1; r >= 0; --r) {
        long double s = G[r][3];
        for (int c = r + 1; c < m; ++c)
            s -= G[r][c] * z[c];
        z[r] = s / G[r][r];
    }
    for (int j = 0; j < ma; ++j) {
        long double aj = 0;
        for (int i = 0; i < m; ++i)
            aj += A[i][j] * z[i];
        EXPECT_NEAR(f.a[j], double(aj), 1e-12) << "a" << j;
    }
}

namespace {
std::vector<std::pair<double, int>> g_calls;
void RecordingBasis(double x, double *out, int ma)
{
    g_calls.push_back({x, ma});
    PowerBasis(x, out, ma);
}
void RecordingNaNBasis(double x, double *out, int ma)
{
    g_calls.push_back({x, ma});
    PowerBasis(x, out, ma);
    out[0] = kNaN;
}
} // namespace

TEST(SvdFit, CallbackTwicePerPointInOrder)
{
    for (const auto &routine : kRoutines) {
        SCOPED_TRACE(routine.name);
        const std::vector<double> x = {0.3, -1, 2, 0.5, 7}, y = {1, 2, 3, 4, 5}, sig = {1, 1, 1, 1, 1};
        FitArrays f(5, 4);
        g_calls.clear();
        Fit(x, y, sig, 4, RecordingBasis, f, routine.fit);
        ASSERT_EQ(g_calls.size(), 2 * x.size());
        for (std::size_t i = 0; i < g_calls.size(); ++i) {
            EXPECT_EQ(g_calls[i].first, x[i % x.size()]) << "call " << i;
            EXPECT_EQ(g_calls[i].second, 4) << "call " << i;
        }

        // A failed decomposition skips the chi-square pass and leaves a alone.
        FitArrays bad(5, 4);
        std::fill(bad.a.begin(), bad.a.end(), 42.0);
        g_calls.clear();
        Fit(x, y, sig, 4, RecordingNaNBasis, bad, routine.fit);
        EXPECT_EQ(FitLog, kNoConvergenceLine);
        EXPECT_EQ(FitLogLineCount, 1);
        EXPECT_EQ(g_calls.size(), x.size());
        EXPECT_EQ(bad.chisq, 0.0);
        for (double aj : bad.a)
            EXPECT_EQ(aj, 42.0);
    }
}

TEST(SvdFit, LogClearedBetweenFitsOrCarriedOver)
{
    const std::vector<double> x = {0, 1, 2}, y = {1, 2, 3}, sig = {1, 1, 1};
    const std::vector<double> xBad = {0, 1, 2}, yBad = {1, kNaN, 3};
    FitArrays f(3, 2);

    ClearFitLog();
    svdfit(xBad.data(), yBad.data(), sig.data(), 3, f.a.data(), 2, f.u.data(), f.v.data(), f.w.data(),
           &f.chisq, NaNBasis);
    // x = 2 puts a NaN into the design matrix.
    EXPECT_EQ(FitLog, kNoConvergenceLine);
    EXPECT_EQ(FitLogLineCount, 1);

    // The next fit starts clean after ClearFitLog ...
    Fit(x, y, sig, 2, PowerBasis, f);
    EXPECT_EQ(FitLogLineCount, 0);
    EXPECT_EQ(FitLog, "");
    EXPECT_NEAR(f.a[1], 1.0, 1e-14);

    // ... and without it, the old line still counts and the fit is refused.
    AppendFitLog("no convergence in 30 svdcmp iterations    ");
    std::fill(f.a.begin(), f.a.end(), 42.0);
    svdfit(x.data(), y.data(), sig.data(), 3, f.a.data(), 2, f.u.data(), f.v.data(), f.w.data(), &f.chisq,
           PowerBasis);
    EXPECT_EQ(FitLogLineCount, 1);
    EXPECT_EQ(f.a[0], 42.0);
    EXPECT_EQ(f.chisq, 0.0);
}

TEST(SvdBksb, ZeroSingularValueIsLeftOut)
{
    // U = V = I: out_j = b_j / w_j, or 0 where w_j is exactly 0.
    const double u[] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    const double v[] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    const double w[] = {2, 0, 1e-300};
    const double b[] = {4, 5, 1e-300, 7};
    double out[3] = {9, 9, 9};
    svbksb(u, w, v, 4, 3, b, out);
    EXPECT_EQ(out[0], 2.0);
    EXPECT_EQ(out[1], 0.0);
    EXPECT_EQ(out[2], 1.0);
}

TEST(SvdCmp, ReproducesMatrixWithOrthogonalFactors)
{
    struct Case
    {
        int m, n;
        int rank;
    } cases[] = {
        {1, 1, 1},  {6, 1, 1},  {1, 4, 1},     {3, 3, 3}, {5, 3, 3}, {3, 5, 3}, {2, 7, 2},
        {12, 8, 8}, {8, 12, 8}, {100, 21, 21}, {9, 6, 3}, {6, 9, 2}, {4, 4, 0},
    };
    std::mt19937 rng(12345);
    std::uniform_real_distribution<double> dist(-1.0, 1.0);
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.m << " by " << c.n << ", rank " << c.rank);
        // A product of an m by rank and a rank by n factor has exactly that rank.
        std::vector<double> a(std::size_t(c.m) * c.n, 0.0);
        std::vector<double> left(std::size_t(c.m) * c.rank), right(std::size_t(c.rank) * c.n);
        for (double &t : left)
            t = dist(rng);
        for (double &t : right)
            t = dist(rng);
        for (int i = 0; i < c.m; ++i)
            for (int j = 0; j < c.n; ++j)
                for (int k = 0; k < c.rank; ++k)
                    a[i * c.n + j] += left[i * c.rank + k] * right[k * c.n + j];

        std::vector<double> u = a, w(c.n), v(std::size_t(c.n) * c.n);
        ClearFitLog();
        svdcmp(u.data(), c.m, c.n, w.data(), v.data());
        ASSERT_EQ(FitLogLineCount, 0);

        const std::vector<double> r = Multiply(u, w, v, c.m, c.n);
        double worst = 0;
        for (std::size_t i = 0; i < a.size(); ++i)
            worst = std::max(worst, std::fabs(r[i] - a[i]));
        EXPECT_LT(worst, 1e-13 * std::max(1, c.rank));

        const double wmax = *std::max_element(w.begin(), w.end());
        std::vector<bool> all(c.n, true), significant(c.n);
        int count = 0;
        for (int j = 0; j < c.n; ++j) {
            EXPECT_GE(w[j], 0.0);
            significant[j] = w[j] > 1e-12 * wmax;
            count += significant[j];
        }
        EXPECT_EQ(count, c.rank);
        EXPECT_LT(OrthogonalityError(v, c.n, c.n, all), 1e-14);
        // U has orthonormal columns where the singular value is not 0; m < n leaves
        // n - m columns for the zero values.
        EXPECT_LT(OrthogonalityError(u, c.m, c.n, c.m >= c.n ? all : significant), 1e-14);
    }
}

// A zero on the diagonal of an unreduced bidiagonal block calls for the cancellation
// sweep, which chases the superdiagonal element right of it out, row by row.
TEST(SvdCmp, ZeroOnTheDiagonalIsChasedOut)
{
    struct Case
    {
        const char *name;
        int m, n;
        std::vector<double> a;
        int zeros;
    } cases[] = {
        {"zero in the middle", 4, 4, {2, 1, 0, 0, 0, 0, 1, 0, 0, 0, 3, 1, 0, 0, 0, 4}, 1},
        {"zero first", 4, 4, {0, 1, 0, 0, 0, 2, 1, 0, 0, 0, 3, 1, 0, 0, 0, 4}, 1},
        {"zero last", 4, 4, {2, 1, 0, 0, 0, 3, 1, 0, 0, 0, 4, 1, 0, 0, 0, 0}, 1},
        {"two zeros", 5, 5, {1, 1, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 3, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 5}, 1},
        {"tall, zero in the middle",
         6,
         4,
         {2, 1, 0, 0, 0, 0, 1, 0, 0, 0, 3, 1, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0},
         1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<double> u = c.a, w(c.n), v(std::size_t(c.n) * c.n);
        ClearFitLog();
        svdcmp(u.data(), c.m, c.n, w.data(), v.data());
        ASSERT_EQ(FitLogLineCount, 0);
        const std::vector<double> r = Multiply(u, w, v, c.m, c.n);
        for (std::size_t i = 0; i < r.size(); ++i)
            EXPECT_NEAR(r[i], c.a[i], 1e-14) << "element " << i;
        std::vector<bool> all(c.n, true), nonzero(c.n);
        int zeros = 0;
        for (int j = 0; j < c.n; ++j) {
            EXPECT_GE(w[j], 0.0);
            nonzero[j] = w[j] > 1e-14;
            zeros += !nonzero[j];
        }
        EXPECT_EQ(zeros, c.zeros);
        EXPECT_LT(OrthogonalityError(v, c.n, c.n, all), 1e-14);
        EXPECT_LT(OrthogonalityError(u, c.m, c.n, nonzero), 1e-14);
    }
}

TEST(SvdCmp, SignsFixedAndValuesLeftUnsorted)
{
    // A diagonal matrix needs no sweep: its values come back in place, made positive,
    // with the matching column of V negated.
    std::vector<double> u = {1, 0, 0, 0, -3, 0, 0, 0, 2};
    std::vector<double> w(3), v(9);
    ClearFitLog();
    svdcmp(u.data(), 3, 3, w.data(), v.data());
    EXPECT_EQ(FitLogLineCount, 0);
    EXPECT_EQ(std::vector<double>(w.begin(), w.end()), std::vector<double>({1, 3, 2}));
    const std::vector<double> r = Multiply(u, w, v, 3, 3);
    EXPECT_EQ(r, std::vector<double>({1, 0, 0, 0, -3, 0, 0, 0, 2}));

    // Coupled values need sweeps and still come back in their places, not sorted.
    const std::vector<double> b = {3, 1e-3, 0, 0, 1, 1e-3, 0, 0, 2};
    std::vector<double> wb(3), vb(9), ub = b;
    svdcmp(ub.data(), 3, 3, wb.data(), vb.data());
    EXPECT_EQ(FitLogLineCount, 0);
    EXPECT_NEAR(wb[0], 3, 1e-6);
    EXPECT_NEAR(wb[1], 1, 1e-6);
    EXPECT_NEAR(wb[2], 2, 1e-6);
    const std::vector<double> rb = Multiply(ub, wb, vb, 3, 3);
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(rb[i], b[i], 1e-14);
}

// Whatever the values, the routines stay inside their arrays and end: with sentinels
// around every array, none may change.
TEST(SvdFit, NonFiniteInputsStayInsideTheArraysAndEnd)
{
    struct Case
    {
        const char *name;
        double xBad, yBad, sigBad;
        BasisFunc f;
    } cases[] = {
        {"NaN x", kNaN, 1, 0.01, PowerBasis},           {"inf x", kInf, 1, 0.01, PowerBasis},
        {"-inf x", -kInf, 1, 0.01, InversePowerBasis},  {"NaN y", 0.5, kNaN, 0.01, PowerBasis},
        {"inf y", 0.5, kInf, 0.01, PowerBasis},         {"zero sigma", 0.5, 1, 0.0, PowerBasis},
        {"NaN sigma", 0.5, 1, kNaN, PowerBasis},        {"NaN basis value", 2, 1, 0.01, NaNBasis},
        {"inf basis value", 2, 1, 0.01, InfBasis},      {"basis value 1e308", 1, 1, 0.01, HugeBasis},
        {"pole of 1/x", 0, 1, 0.01, InversePowerBasis},
    };
    const int m = 7, ma = 5, pad = 16;
    const double guard = -12345.678;
    for (const auto &routine : kRoutines)
        for (const auto &c : cases) {
            SCOPED_TRACE(testing::Message() << routine.name << ": " << c.name);
            std::vector<double> x = {-1, -0.5, 0, c.xBad, 0.25, 0.5, 1},
                                y = {1, 0.5, 0.2, c.yBad, 0.1, -0.3, 1};
            std::vector<double> sig(m, 0.01);
            sig[3] = c.sigBad;
            std::vector<double> a(ma + 2 * pad, guard), u(m * ma + 2 * pad, guard),
                v(ma * ma + 2 * pad, guard), w(ma + 2 * pad, guard), chisq(1 + 2 * pad, guard);
            ClearFitLog();
            routine.fit(x.data(), y.data(), sig.data(), m, a.data() + pad, ma, u.data() + pad, v.data() + pad,
                        w.data() + pad, chisq.data() + pad, c.f);
            for (auto *arr : {&a, &u, &v, &w, &chisq}) {
                for (int k = 0; k < pad; ++k) {
                    EXPECT_EQ((*arr)[k], guard);
                    EXPECT_EQ((*arr)[arr->size() - 1 - k], guard);
                }
            }
            EXPECT_LE(FitLogLineCount, 1);
            if (FitLogLineCount == 1) {
                EXPECT_EQ(FitLog, kNoConvergenceLine);
            }
        }

    // The pole of 1/x is a finite 1e100: the fit ends without a log line and with finite
    // coefficients (the pole row then dominates, and the threshold drops the rest).
    std::vector<double> x = {0, 1, 2, 4}, y = {5, 2, 1.5, 1.25}, sig = {1, 1, 1, 1};
    FitArrays f(4, 2);
    Fit(x, y, sig, 2, InversePowerBasis, f);
    EXPECT_EQ(FitLogLineCount, 0);
    EXPECT_TRUE(std::isfinite(f.a[0]) && std::isfinite(f.a[1]));
    EXPECT_TRUE(std::isfinite(f.chisq));
}

TEST(SvdCmp, NoConvergenceLeavesOneLogLine)
{
    // A NaN never passes the negligibility test, so every sweep budget runs out.
    std::vector<double> u = {1, 2, kNaN, 4, 5, 6}, w(2), v(4);
    ClearFitLog();
    svdcmp(u.data(), 3, 2, w.data(), v.data());
    EXPECT_EQ(FitLog, kNoConvergenceLine);
    EXPECT_EQ(FitLogLineCount, 1);
}

TEST(SvdFit, EmptyProblemsDoNothingHarmful)
{
    for (const auto &routine : kRoutines) {
        SCOPED_TRACE(routine.name);
        double a[2] = {42, 42}, u[4], v[4], w[2], chisq = -1;
        const double x[] = {1, 2}, y[] = {3, 4}, sig[] = {1, 1};
        ClearFitLog();
        // No points: no information, every coefficient 0.
        routine.fit(x, y, sig, 0, a, 2, u, v, w, &chisq, PowerBasis);
        EXPECT_EQ(FitLogLineCount, 0);
        EXPECT_EQ(a[0], 0.0);
        EXPECT_EQ(a[1], 0.0);
        EXPECT_EQ(chisq, 0.0);
        // No coefficients: chi-square of the plain y.
        a[0] = 42;
        routine.fit(x, y, sig, 2, a, 0, u, v, w, &chisq, PowerBasis);
        EXPECT_EQ(a[0], 42.0);
        EXPECT_EQ(chisq, 25.0);
    }
}
