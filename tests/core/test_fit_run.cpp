// The fit run without windows: validation, the exponential-polynomial tests, the parser and
// abort paths, and fits of exact curves over every basis on linear and logarithmic axes.
#include "core/base/CFormat.h"
#include "core/fit/FitReport.h"
#include "core/fit/FitRun.h"
#include "core/fit/GraphCsv.h"
#include "core/fit/LogNotation.h"
#include "core/formula/Formula.h"

#include "exact_minimum_norm.h"
#include "least_squares_reference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

const CalibrationBox kBox = {100, 500, 400, 50};

FitRunSettings Settings(int basis, int degree, double xMin, double xMax, double yMin, double yMax,
                        bool xLog = false, bool yLog = false)
{
    FitRunSettings s;
    s.nBasisType = basis;
    s.strBasisText = BasisCaption(basis);
    s.nDegree = degree;
    s.nGraphPoints = 20;
    s.axes = AxisSettings{xMin, xMax, yMin, yMax, xLog, yLog};
    const char *defaults[6] = {"1", "x", "x*x", "x*x*x", "x*x*x*x", "x*x*x*x*x"};
    for (int k = 0; k < 6; ++k)
        s.strFormula[k] = defaults[k];
    return s;
}

FitRunResult Fit(const FitRunSettings &s, const std::vector<double> &x, const std::vector<double> &y)
{
    return RunFit(s, x.data(), y.data(), int(x.size()), kBox);
}

std::vector<double> Steps(double from, double to, double step)
{
    std::vector<double> v;
    for (double t = from; t <= to + 1e-12; t += step)
        v.push_back(t);
    return v;
}

struct AbortPollGuard
{
    ~AbortPollGuard() { FormulaSetAbortPoll(nullptr); }
};

// The message of a stopped run, for a test's output; empty for a run that fitted.
std::string Why(const FitRunResult &r)
{
    return r.outcome ? std::string() : r.outcome.error().why;
}

} // namespace

TEST(LogNotation, ReplacesAsTheCaptionsNeed)
{
    struct Case
    {
        const char *text;
        int xLog, yLog;
        double shift;
        const char *want;
    } cases[] = {
        {"y = A0 + A1*x", 0, 0, 0, "y = A0 + A1*x"},
        {"y = A0*exp(A1*x)*exp(A2*x*x)* ... *exp(Bn*(x**n))", 1, 1, 0,
         "log10(y) = A0*exp(A1*log10(x))*exp(A2*log10(x)*log10(x))* ... *exp(Bn*(log10(x)**n))"},
        {"y = A0*exp(A1*x)", 0, 1, 0, "log10(y) = A0*exp(A1*x)"},
        // Case-sensitive: EXP and X stay.
        {"EXP(X)+exp(x)", 1, 0, 0, "EXP(X)+exp(log10(x))"},
        {"y = A0 + A1/x + A2/(x**2)", 1, 0, 3, "y = A0 + A1/(log10(x)+3) + A2/((log10(x)+3)**2)"},
        {"1/x", 1, 0, -1.5, "1/(log10(x)-1.5)"},
        {"1/x", 1, 0, std::log10(20.0), "1/(log10(x)+1.30102999566398)"},
        // No shift, or a linear x axis: plain notation.
        {"1/x", 1, 0, 0, "1/log10(x)"},
        {"1/x", 0, 0, 3, "1/x"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ApplyShiftedLogNotation(c.text, c.xLog, c.yLog, c.shift), c.want);
        if (c.shift == 0) {
            EXPECT_EQ(ApplyLogNotation(c.text, c.xLog, c.yLog), c.want);
        }
    }
}

TEST(FitRun, ValidationLinesAloneAndTogether)
{
    const std::string noPoint = "No Fitting Point        \r\n", dataN = "Data N = 2 ... 100        \r\n",
                      xRange = "x min < x max        \r\n", yRange = "y min < y max        \r\n",
                      xLog = "x:Log ,  x min > 0.0        \r\n", yLog = "y:Log ,  y min > 0.0        \r\n",
                      finite = "x min, x max, y min, y max : finite        \r\n";
    struct Case
    {
        const char *name;
        int points, n;
        double xMin, xMax, yMin, yMax;
        int xl, yl;
        std::string want;
    } cases[] = {
        {"all pass", 2, 20, 0, 1, 0, 1, 0, 0, ""},
        {"N = 2 and N = 100 pass", 2, 100, 0, 1, 0, 1, 0, 0, ""},
        {"no point", 0, 20, 0, 1, 0, 1, 0, 0, noPoint},
        {"N = 1", 2, 1, 0, 1, 0, 1, 0, 0, dataN},
        {"N = 101", 2, 101, 0, 1, 0, 1, 0, 0, dataN},
        {"x range", 2, 20, 1, 1, 0, 1, 0, 0, xRange},
        {"y range", 2, 20, 0, 1, 2, 1, 0, 0, yRange},
        {"x log with x min 0", 2, 20, 0, 1, 1, 2, 1, 0, xLog},
        {"y log with y min -1", 2, 20, 1, 2, -1, 2, 0, 1, yLog},
        {"x min 0 on a linear axis", 2, 20, 0, 1, 1, 2, 0, 0, ""},
        {"an infinite axis end", 2, 20, 0, INFINITY, 0, 1, 0, 0, finite},
        {"a span beyond the double range", 2, 20, 0, 1, -1e308, 1e308, 0, 0, finite},
        {"everything at once", 0, 1, 0, 0, 0, -1, 1, 1, noPoint + dataN + xRange + yRange + xLog + yLog},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FitRunSettings s = Settings(BASIS_POLY, 1, c.xMin, c.xMax, c.yMin, c.yMax, c.xl, c.yl);
        s.nGraphPoints = c.n;
        EXPECT_EQ(ValidateFitSettings(s, c.points), c.want);
        // The run stops with the same lines in the box and after "<STOP> \r\n".
        const std::vector<double> x = {0.5, 0.75}, y = {1.5, 1.75};
        const FitRunResult r = RunFit(s, x.data(), y.data(), c.points, kBox);
        if (c.want.empty()) {
            EXPECT_TRUE(r.outcome) << Why(r);
        } else {
            ASSERT_FALSE(r.outcome);
            EXPECT_EQ(r.outcome.error().kind, ErrorKind::Invalid);
            EXPECT_EQ(r.outcome.error().why, c.want);
            EXPECT_EQ(r.strModelText, "<STOP> \r\n" + c.want);
            EXPECT_FALSE(r.bSetInfoText);
            EXPECT_EQ(r.graph.nGraphCount, 0);
        }
    }
}

TEST(FitRun, ExponentialPolynomialNeedsOneSignAndNoZero)
{
    const std::string caption = BasisCaption(BASIS_EXP_POLY);
    const std::string mixed = "Can not fit with  " + caption + "        \r\n";
    const std::string logCaption = "log10(y) = A0*exp(A1*log10(x))*exp(A2*log10(x)*log10(x))* ... "
                                   "*exp(Bn*(log10(x)**n))";
    struct Case
    {
        const char *name;
        std::vector<double> y;
        int logs;
        std::string want;
    } cases[] = {
        {"mixed signs", {2, -1}, 0, mixed},
        {"zero counts as positive: the zero stops it",
         {0, 3},
         0,
         mixed + "| y of Fitting Point | > 0             \r\n"},
        {"zero counts as positive: the sign stops it", {-2, 0}, 0, mixed},
        {"log axes quote the caption as it reads there",
         {1, 0},
         1,
         "Can not fit with  " + logCaption +
             "        \r\n| log10(y of Fitting Point) | > 0             \r\n"},
        {"all negative fits", {-2, -3}, 0, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const FitRunSettings s = Settings(BASIS_EXP_POLY, 1, 1, 10, c.logs ? 1 : -10, 10, c.logs, c.logs);
        const FitRunResult r = Fit(s, {0.25, 0.5}, c.y);
        if (c.want.empty()) {
            ASSERT_TRUE(r.outcome) << Why(r);
            EXPECT_EQ(r.context.nSign, -1);
        } else {
            ASSERT_FALSE(r.outcome);
            EXPECT_EQ(r.outcome.error().kind, ErrorKind::Invalid);
            EXPECT_EQ(r.outcome.error().why, c.want);
            EXPECT_EQ(r.strModelText, "<STOP> \r\n" + c.want);
        }
    }
}

TEST(FitRun, ParserErrorShowsTheMessagesAndFitsNothing)
{
    FitRunSettings s = Settings(BASIS_FORMULA, 3, 0, 10, 0, 10);
    s.strFormula[1] = "x x";
    const FitRunResult r = Fit(s, {1, 2, 3}, {1, 2, 3});
    ASSERT_FALSE(r.outcome);
    EXPECT_EQ(r.outcome.error().kind, ErrorKind::CannotCompile);
    EXPECT_EQ(r.outcome.error().why, "\r\nPARSER ERROR");
    EXPECT_EQ(r.strModelText, "\r\nPARSER ERROR");
    ASSERT_TRUE(r.bSetInfoText);
    EXPECT_EQ(r.strInfoText, std::string("\r\n") + FormulaErrorText);
    EXPECT_EQ(r.strInfoText.rfind("\r\n[syntax error]", 0), 0u) << r.strInfoText;
    EXPECT_EQ(r.graph.nGraphCount, 0);
    EXPECT_TRUE(r.strReport.empty());

    // Fixed boxes fit, empty the "Info." page and take six coefficients whatever the degree.
    s.strFormula[1] = "x";
    const FitRunResult ok = Fit(s, {1, 2, 3}, {1, 2, 3});
    ASSERT_TRUE(ok.outcome) << Why(ok);
    EXPECT_TRUE(ok.bSetInfoText);
    EXPECT_EQ(ok.strInfoText, "");
    EXPECT_EQ(ok.context.nCoefCount, 6);
}

// Esc (or the step limit) during a formula run stops the fit instead of fitting what the
// stopped runs left behind, whether it comes during the fit or during the graph points.
TEST(FitRun, AbortedFormulaRunStopsTheFit)
{
    AbortPollGuard guard;
    static long polls, limit;
    FormulaSetAbortPoll([] { return ++polls > limit; });
    // The poll is asked every kFormulaPollEntries entries over the runs of 32 entries: enough
    // points that it is asked several times in the fit and in the graph points.
    FitRunSettings s = Settings(BASIS_FORMULA, 3, 0, 10, 0, 100);
    s.nGraphPoints = 100;
    std::vector<double> x, y;
    for (int i = 1; i <= 40; ++i) {
        x.push_back(0.25 * i);
        y.push_back(x.back() * x.back());
    }
    const std::string want = std::string("<STOP> \r\n") + kFormulaAbortedText;

    // A run that is never stopped: the graph points' 3200 entries hold the last polls.
    polls = 0;
    limit = 1L << 40;
    ASSERT_TRUE(Fit(s, x, y).outcome);
    const long total = polls, graph = 100 * 32 / kFormulaPollEntries;
    ASSERT_GT(graph, 1);
    ASSERT_GT(total, graph + 1);
    for (long at : {0L, (total - graph) / 2, total - graph / 2, total - 1}) {
        SCOPED_TRACE(at);
        polls = 0;
        limit = at;
        const FitRunResult r = Fit(s, x, y);
        ASSERT_FALSE(r.outcome);
        EXPECT_EQ(r.outcome.error().kind, ErrorKind::Stopped);
        EXPECT_EQ(r.outcome.error().why, kFormulaAbortedText);
        EXPECT_EQ(r.strModelText, want);
        EXPECT_EQ(r.graph.nGraphCount, 0);
    }
}

TEST(FitRun, ValuesThatAreNotFiniteStopTheFit)
{
    FitRunSettings logAtZero = Settings(BASIS_FORMULA, 3, 0, 10, 0, 10);
    logAtZero.strFormula[2] = "log(x)";
    struct Case
    {
        const char *name;
        FitRunSettings s;
        std::vector<double> x, y;
    } cases[] = {
        {"log(0) in a formula", logAtZero, {0, 1, 2, 3}, {1, 2, 3, 4}},
        // 1/x^20 of a tiny x overflows.
        {"near the pole", Settings(BASIS_INV_POLY, 20, 0, 10, 0, 10), {1e-30, 1, 2, 3}, {1, 2, 3, 4}},
        {"a fitting y that is not a number", Settings(BASIS_POLY, 1, 0, 10, 0, 10), {1, 2, 3}, {1, NAN, 3}},
        {"a fitting x that is not a number, on a constant",
         Settings(BASIS_POLY, 0, 0, 10, 0, 10),
         {1, NAN, 3},
         {1, 2, 3}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const FitRunResult r = Fit(c.s, c.x, c.y);
        ASSERT_FALSE(r.outcome);
        EXPECT_EQ(r.outcome.error().kind, ErrorKind::Invalid);
        EXPECT_EQ(r.outcome.error().why, kNotFiniteText);
        EXPECT_EQ(r.strModelText, std::string("<STOP> \r\n") + kNotFiniteText);
        EXPECT_EQ(r.graph.nGraphCount, 0);
        EXPECT_TRUE(r.dataRows.empty());
    }
}

// Points taken from exact curves: the coefficients come back to 9 significant digits, the
// report prints them to its last digit, and the graph follows the curve.
TEST(FitRun, ExactCurvesGiveTheirCoefficientsOnEveryBasisAndAxis)
{
    using Curve = std::function<double(double)>;
    struct Case
    {
        const char *name;
        int basis, degree, xLog, yLog;
        double xMin, xMax, yMin, yMax;
        std::vector<std::string> formulas;
        std::vector<double> x; // fitting x: decimal logarithms on a log axis
        Curve curve;           // fitting y at a fitting x
        std::vector<double> want;
        const char *caption; // the report's basis line
    } cases[] = {
        {"polynomial, linear axes",
         BASIS_POLY,
         3,
         0,
         0,
         -5,
         10,
         -100,
         100,
         {},
         Steps(-3, 7, 1),
         [](double x) { return 1.5 - 2.25 * x + 0.125 * x * x + 0.0625 * x * x * x; },
         {1.5, -2.25, 0.125, 0.0625},
         "y = A0 + A1*x + A2*(x**2) + ... + An*(x**n)"},
        {"polynomial, log axes",
         BASIS_POLY,
         2,
         1,
         1,
         1,
         1000,
         1,
         1e6,
         {},
         Steps(0, 3, 0.25),
         [](double x) { return 2 + 3 * x - 0.5 * x * x; },
         {2, 3, -0.5},
         "log10(y) = A0 + A1*log10(x) + A2*(log10(x)**2) + ... + An*(log10(x)**n)"},
        {"exponential polynomial, linear axes",
         BASIS_EXP_POLY,
         2,
         0,
         0,
         -5,
         5,
         0,
         10,
         {},
         Steps(-2, 3, 0.5),
         [](double x) { return 2 * std::exp(0.5 * x - 0.25 * x * x); },
         {2, 0.5, -0.25},
         "y = A0*exp(A1*x)*exp(A2*x*x)* ... *exp(Bn*(x**n))"},
        {"exponential polynomial, negative, log x",
         BASIS_EXP_POLY,
         1,
         1,
         0,
         1,
         1000,
         -10,
         0,
         {},
         Steps(0, 3, 0.5),
         [](double x) { return -3 * std::exp(-0.75 * x); },
         {-3, -0.75},
         "y = A0*exp(A1*log10(x))*exp(A2*log10(x)*log10(x))* ... *exp(Bn*(log10(x)**n))"},
        {"inverse polynomial, linear axes",
         BASIS_INV_POLY,
         2,
         0,
         0,
         0.5,
         10,
         -10,
         10,
         {},
         Steps(0.5, 10, 0.5),
         [](double x) { return 3 + 4 / x - 0.5 / (x * x); },
         {3, 4, -0.5},
         "y = A0 + A1/x + A2/(x**2) + ... + An/(x**n)"},
        // x min 0.01: the variable is shifted by log10(10 / 0.01) = 3.
        {"inverse polynomial, log x",
         BASIS_INV_POLY,
         2,
         1,
         0,
         0.01,
         100,
         -10,
         10,
         {},
         Steps(-2, 2, 0.25),
         [](double x) { return 1 - 2 / (x + 3) + 6 / ((x + 3) * (x + 3)); },
         {1, -2, 6},
         "y = A0 + A1/(log10(x)+3) + A2/((log10(x)+3)**2) + ... + An/((log10(x)+3)**n)"},
        {"formulas, linear axes",
         BASIS_FORMULA,
         3,
         0,
         0,
         0,
         5,
         -10,
         10,
         {"1", "x", "sin(x)", "exp(-x)", "sqrt(x+1)", "1/(x+2)"},
         Steps(0, 5, 0.25),
         [](double x) {
             return 1.5 - 0.5 * x + 2 * std::sin(x) + 3 * std::exp(-x) - 1.25 * std::sqrt(x + 1) +
                    0.75 / (x + 2);
         },
         {1.5, -0.5, 2, 3, -1.25, 0.75},
         "y = A0*f0 + A1*f1 + ... + A5*f5"},
        // x min 1: the formulas see log10(x) + 1.
        {"formulas, log axes",
         BASIS_FORMULA,
         3,
         1,
         1,
         1,
         1000,
         1e-3,
         1e3,
         {"1", "x", "x*x", "log(x)", "1/x", "sqrt(x)"},
         Steps(0, 3, 0.125),
         [](double x) {
             const double u = x + 1;
             return 0.5 + 2 * u - 0.25 * u * u + 1.5 * std::log(u) - 3 / u + std::sqrt(u);
         },
         {0.5, 2, -0.25, 1.5, -3, 1},
         "log10(y) = A0*f0 + A1*f1 + ... + A5*f5"},
        {"polynomial, log x",
         BASIS_POLY,
         3,
         1,
         0,
         1,
         1000,
         -10,
         10,
         {},
         Steps(0, 3, 0.25),
         [](double x) { return 1 - 2 * x + 0.5 * x * x + 0.25 * x * x * x; },
         {1, -2, 0.5, 0.25},
         "y = A0 + A1*log10(x) + A2*(log10(x)**2) + ... + An*(log10(x)**n)"},
        // The fit works on ln(log10(y)).
        {"exponential polynomial, log y",
         BASIS_EXP_POLY,
         2,
         0,
         1,
         -5,
         5,
         1,
         1000,
         {},
         Steps(-2, 3, 0.5),
         [](double x) { return 2 * std::exp(0.5 * x - 0.25 * x * x); },
         {2, 0.5, -0.25},
         "log10(y) = A0*exp(A1*x)*exp(A2*x*x)* ... *exp(Bn*(x**n))"},
        {"exponential polynomial, negative, log axes",
         BASIS_EXP_POLY,
         2,
         1,
         1,
         1,
         100,
         1e-6,
         1,
         {},
         Steps(0, 2, 0.125),
         [](double x) { return -1.5 * std::exp(0.25 * x + 0.125 * x * x); },
         {-1.5, 0.25, 0.125},
         "log10(y) = A0*exp(A1*log10(x))*exp(A2*log10(x)*log10(x))* ... *exp(Bn*(log10(x)**n))"},
        // x min 0.1: the variable is shifted by 2.
        {"inverse polynomial, log axes",
         BASIS_INV_POLY,
         2,
         1,
         1,
         0.1,
         1000,
         1,
         1e4,
         {},
         Steps(-1, 3, 0.25),
         [](double x) { return 2 + 3 / (x + 2) - 4 / ((x + 2) * (x + 2)); },
         {2, 3, -4},
         "log10(y) = A0 + A1/(log10(x)+2) + A2/((log10(x)+2)**2) + ... + An/((log10(x)+2)**n)"},
        // x min 0.01: the formulas see log10(x) + 3.
        {"formulas, log x",
         BASIS_FORMULA,
         3,
         1,
         0,
         0.01,
         100,
         -10,
         10,
         {"1", "x", "log(x)", "1/x", "x*x", "exp(-x)"},
         Steps(-2, 2, 0.125),
         [](double x) {
             const double u = x + 3;
             return 0.5 + 0.25 * u - 2 * std::log(u) + 3 / u + 0.125 * u * u - 4 * std::exp(-u);
         },
         {0.5, 0.25, -2, 3, 0.125, -4},
         "y = A0*f0 + A1*f1 + ... + A5*f5"},
        // The formulas see x itself: their values span 15 orders of magnitude here.
        {"default formulas, x 50 .. 950",
         BASIS_FORMULA,
         3,
         0,
         0,
         0,
         1000,
         -5000,
         5000,
         {},
         Steps(50, 950, 50),
         [](double x) {
             return 2 - 0.5 * x + 3e-3 * x * x - 4e-6 * x * x * x + 2e-9 * x * x * x * x -
                    3e-13 * x * x * x * x * x;
         },
         {2, -0.5, 3e-3, -4e-6, 2e-9, -3e-13},
         "y = A0*f0 + A1*f1 + ... + A5*f5"},
        {"default formulas, x 2e3 .. 1e5",
         BASIS_FORMULA,
         3,
         0,
         0,
         0,
         1e5,
         -100,
         100,
         {},
         Steps(2e3, 1e5, 2e3),
         [](double x) {
             return 7 + 2.5e-3 * x - 6e-8 * x * x + 8e-13 * x * x * x - 5e-18 * x * x * x * x +
                    1.25e-23 * x * x * x * x * x;
         },
         {7, 2.5e-3, -6e-8, 8e-13, -5e-18, 1.25e-23},
         "y = A0*f0 + A1*f1 + ... + A5*f5"},
        {"formulas of x up to 1e4",
         BASIS_FORMULA,
         3,
         0,
         0,
         100,
         1e4,
         -100,
         100,
         {"1", "log(x)", "sqrt(x)", "x", "x*x", "exp(-x/2000)"},
         Steps(200, 1e4, 200),
         [](double x) {
             return 3 - 1.5 * std::log(x) + 0.25 * std::sqrt(x) - 2e-3 * x + 1e-7 * x * x +
                    4 * std::exp(-x / 2000);
         },
         {3, -1.5, 0.25, -2e-3, 1e-7, 4},
         "y = A0*f0 + A1*f1 + ... + A5*f5"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FitRunSettings s = Settings(c.basis, c.degree, c.xMin, c.xMax, c.yMin, c.yMax, c.xLog, c.yLog);
        for (std::size_t k = 0; k < c.formulas.size(); ++k)
            s.strFormula[k] = c.formulas[k];
        std::vector<double> y;
        for (double x : c.x)
            y.push_back(c.curve(x));
        const FitRunResult r = Fit(s, c.x, y);
        ASSERT_TRUE(r.outcome) << Why(r);
        ASSERT_EQ(r.context.nCoefCount, int(c.want.size()));
        EXPECT_EQ(r.strModelText, r.strReport);

        std::string lines;
        for (std::size_t i = 0; i < c.want.size(); ++i) {
            EXPECT_NEAR(ReportCoefficient(r.context, int(i)), c.want[i], 1e-9 * std::fabs(c.want[i]))
                << "A" << i;
            lines += CFormat("        A%-2d = %E \r\n", int(i), c.want[i]);
        }
        const std::string head = std::string("\r\nBasis Function :  ") + c.caption + "\r\n\r\n";
        EXPECT_EQ(r.strReport.substr(0, head.size()), head);
        ASSERT_GE(r.strReport.size(), lines.size());
        EXPECT_EQ(r.strReport.substr(r.strReport.size() - lines.size()), lines);

        // The graph: 20 points over the axis range, back in axis values, and their rows.
        ASSERT_EQ(r.graph.nGraphCount, 20);
        EXPECT_EQ(r.dataRows, GraphDataRows(r.graph));
        const double t0 = c.xLog ? std::log10(c.xMin) : c.xMin, t1 = c.xLog ? std::log10(c.xMax) : c.xMax;
        for (int i = 0; i < 20; ++i) {
            const double t = t0 + (t1 - t0) * i / 19;
            const double wantX = c.xLog ? std::pow(10.0, t) : t;
            const double wantY = c.yLog ? std::pow(10.0, c.curve(t)) : c.curve(t);
            EXPECT_NEAR(r.graph.dX[i], wantX, 1e-12 * (1 + std::fabs(wantX))) << i;
            EXPECT_NEAR(r.graph.dY[i], wantY, 1e-9 * (1 + std::fabs(wantY))) << i;
        }
    }
}

// Points off every curve of the basis: the formula fit gives the least-squares coefficients
// of the formulas as written (a Householder QR in long double on the same values is the
// reference), on small and large x alike, and for 1, x, .., x^5 the coefficients and report
// lines of the polynomial basis.
TEST(FitRun, FormulaFitsAgreeWithLeastSquaresAndThePolynomialBasis)
{
    using Basis = std::function<std::vector<double>(double)>;
    const Basis powers = [](double x) {
        return std::vector<double>{1, x, x * x, x * x * x, x * x * x * x, x * x * x * x * x};
    };
    const std::vector<std::string> defaults = {"1", "x", "x*x", "x*x*x", "x*x*x*x", "x*x*x*x*x"};
    struct Case
    {
        const char *name;
        double from, to;
        std::vector<std::string> formulas;
        Basis basis;
    } cases[] = {
        {"default formulas, x 1 .. 10", 1, 10, defaults, powers},
        {"default formulas, x 50 .. 950", 50, 950, defaults, powers},
        {"default formulas, x 100 .. 1e4", 100, 1e4, defaults, powers},
        {"default formulas, x 1e3 .. 1e5", 1e3, 1e5, defaults, powers},
        {"default formulas, x 1e4 .. 1e6", 1e4, 1e6, defaults, powers},
        {"formulas of x up to 1e4",
         100,
         1e4,
         {"1", "log(x)", "sqrt(x)", "x", "x*x", "exp(-x/2000)"},
         [](double x) {
             return std::vector<double>{1, std::log(x), std::sqrt(x), x, x * x, std::exp(-x / 2000)};
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FitRunSettings s = Settings(BASIS_FORMULA, 5, c.from, c.to, -100, 100);
        for (int k = 0; k < 6; ++k)
            s.strFormula[k] = c.formulas[k];
        std::vector<double> x, y;
        std::vector<std::vector<double>> rows;
        double yMax = 0;
        for (int i = 0; i < 19; ++i) {
            const double t = c.from + (c.to - c.from) * i / 18, u = t / c.to;
            x.push_back(t);
            y.push_back(40 * (1 + 2 * u - 3 * u * u + 0.5 * std::sin(7 * u) + 0.01 * ((i * 7) % 5 - 2)));
            rows.push_back(c.basis(t));
            yMax = std::max(yMax, std::fabs(y.back()));
        }
        const std::vector<long double> ref = lsref::SolveQr(rows, y);
        const FitRunResult r = Fit(s, x, y);
        ASSERT_TRUE(r.outcome) << Why(r);
        for (int j = 0; j < 6; ++j)
            EXPECT_NEAR(ReportCoefficient(r.context, j), double(ref[j]), 1e-9 * std::fabs(double(ref[j])))
                << "A" << j;
        // The graph is the reference curve over the whole axis.
        ASSERT_EQ(r.graph.nGraphCount, 20);
        for (int i = 0; i < 20; ++i) {
            const std::vector<double> f = c.basis(r.graph.dX[i]);
            long double want = 0;
            for (int j = 0; j < 6; ++j)
                want += ref[j] * f[j];
            EXPECT_NEAR(r.graph.dY[i], double(want), 1e-9 * yMax) << "graph point " << i;
        }

        if (c.formulas != defaults)
            continue;
        const FitRunResult poly = Fit(Settings(BASIS_POLY, 5, c.from, c.to, -100, 100), x, y);
        ASSERT_TRUE(poly.outcome) << Why(poly);
        for (int j = 0; j < 6; ++j)
            EXPECT_NEAR(ReportCoefficient(r.context, j), ReportCoefficient(poly.context, j),
                        1e-9 * std::fabs(ReportCoefficient(poly.context, j)))
                << "A" << j;
        const std::size_t lines = r.strReport.find("        A0  = ");
        ASSERT_NE(lines, std::string::npos);
        EXPECT_EQ(r.strReport.substr(lines), poly.strReport.substr(poly.strReport.find("        A0  = ")));
    }
}

// One report per basis, byte for byte.
TEST(FitRun, ReportTextPerBasis)
{
    const double e = std::exp(1.0);
    std::vector<double> poly5;
    for (int x = 0; x < 8; ++x)
        poly5.push_back(1 + x + x * x + x * x * x + x * x * x * x + x * x * x * x * x);
    struct Case
    {
        const char *name;
        FitRunSettings s;
        std::vector<double> x, y;
        std::string want;
    } cases[] = {
        {"polynomial of degree 1 through (0, 1) and (2, 5)",
         Settings(BASIS_POLY, 1, 0, 2, 0, 5),
         {0, 2},
         {1, 5},
         "\r\nBasis Function :  y = A0 + A1*x + A2*(x**2) + ... + An*(x**n)\r\n\r\n"
         "        n = 1  \r\n\r\n"
         "        A0  = 1.000000E+000 \r\n"
         "        A1  = 2.000000E+000 \r\n"},
        {"exponential polynomial on log axes through (0, 2) and (1, 2e)",
         Settings(BASIS_EXP_POLY, 1, 1, 100, 1, 1e6, 1, 1),
         {0, 1},
         {2, 2 * e},
         "\r\nBasis Function :  log10(y) = A0*exp(A1*log10(x))*exp(A2*log10(x)*log10(x))* ... "
         "*exp(Bn*(log10(x)**n))\r\n\r\n"
         "        n = 1  \r\n\r\n"
         "        A0  = 2.000000E+000 \r\n"
         "        A1  = 1.000000E+000 \r\n"},
        {"inverse polynomial on a log x axis from 1: 3 + 4 / (log10(x) + 1)",
         Settings(BASIS_INV_POLY, 1, 1, 10, -10, 10, 1, 0),
         {0, 1},
         {7, 5},
         "\r\nBasis Function :  y = A0 + A1/(log10(x)+1) + A2/((log10(x)+1)**2) + ... + "
         "An/((log10(x)+1)**n)\r\n\r\n"
         "        n = 1  \r\n\r\n"
         "        A0  = 3.000000E+000 \r\n"
         "        A1  = 4.000000E+000 \r\n"},
        {"default formulas through 1 + x + ... + x^5",
         Settings(BASIS_FORMULA, 12, 0, 8, 0, 20000),
         {0, 1, 2, 3, 4, 5, 6, 7},
         poly5,
         "\r\nBasis Function :  y = A0*f0 + A1*f1 + ... + A5*f5\r\n\r\n"
         "        f0 = 1\r\n"
         "        f1 = x\r\n"
         "        f2 = x*x\r\n"
         "        f3 = x*x*x\r\n"
         "        f4 = x*x*x*x\r\n"
         "        f5 = x*x*x*x*x\r\n\r\n"
         "        A0  = 1.000000E+000 \r\n"
         "        A1  = 1.000000E+000 \r\n"
         "        A2  = 1.000000E+000 \r\n"
         "        A3  = 1.000000E+000 \r\n"
         "        A4  = 1.000000E+000 \r\n"
         "        A5  = 1.000000E+000 \r\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const FitRunResult r = Fit(c.s, c.x, c.y);
        ASSERT_TRUE(r.outcome) << Why(r);
        EXPECT_EQ(r.strReport, c.want);
    }
}

TEST(FitRun, ReportShowsTheShiftInTheFormulas)
{
    FitRunSettings s = Settings(BASIS_FORMULA, 3, 0.001, 10, 0, 10, 1, 0);
    s.strFormula[1] = "exp(x)";
    const FitRunResult r = Fit(s, {-3, -2, -1, 0, 1}, {1, 2, 3, 4, 5});
    ASSERT_TRUE(r.outcome) << Why(r);
    EXPECT_NE(r.strReport.find("        f1 = exp((log10(x)+4))\r\n"), std::string::npos) << r.strReport;
    EXPECT_NE(r.strReport.find("        f2 = (log10(x)+4)*(log10(x)+4)\r\n"), std::string::npos);
    // Without a shift (x min 10) the formula reads as the plain notation has it.
    s.axes.dXMin = 10;
    s.axes.dXMax = 1000;
    const FitRunResult plain = Fit(s, {1, 1.5, 2, 2.5, 3}, {1, 2, 3, 4, 5});
    ASSERT_TRUE(plain.outcome) << Why(plain);
    EXPECT_NE(plain.strReport.find("        f1 = exp(log10(x))\r\n"), std::string::npos) << plain.strReport;
}

namespace {

// The functions of a run's model at x, unscaled, in long double: 1, x, x^2, .. (the exponent of
// the exponential polynomial), 1, 1/x, 1/x^2, .., or the default formulas 1, x, .., x^5.
std::vector<long double> ModelRow(int basis, int ma, long double x)
{
    std::vector<long double> row(std::size_t(ma), 0);
    long double p = 1;
    for (int j = 0; j < ma; ++j) {
        row[std::size_t(j)] = p;
        p = basis == BASIS_INV_POLY ? p / x : p * x;
    }
    return row;
}

// The least-squares curve of a run's model through its points, solved by Householder QR in long
// double on the design matrix with unit-length columns (the exponential polynomial on ln|y|, as
// the run fits it), and the condition of that matrix.
struct ReferenceCurve
{
    ReferenceCurve(int basis_, int ma_, const std::vector<double> &x, const std::vector<double> &y)
        : basis(basis_), ma(ma_)
    {
        lsref::Matrix rows;
        std::vector<long double> b;
        sign = basis == BASIS_EXP_POLY && y[0] < 0 ? -1 : 1;
        for (std::size_t i = 0; i < x.size(); ++i) {
            rows.push_back(ModelRow(basis, ma, x[i]));
            b.push_back(basis == BASIS_EXP_POLY ? std::log(std::fabs((long double)y[i])) : y[i]);
        }
        const std::vector<long double> length = lsref::ScaleColumns(rows);
        condition = lsref::Condition(rows);
        coef = lsref::SolveQr(rows, b);
        for (int j = 0; j < ma; ++j)
            coef[std::size_t(j)] /= length[std::size_t(j)];
    }

    long double At(long double x) const
    {
        const std::vector<long double> row = ModelRow(basis, ma, x);
        long double s = 0;
        for (int j = 0; j < ma; ++j)
            s += coef[std::size_t(j)] * row[std::size_t(j)];
        return basis == BASIS_EXP_POLY ? sign * std::exp(s) : s;
    }

    int basis, ma;
    long double sign = 1;
    std::vector<long double> coef; // of the unscaled functions
    long double condition = 0;
};

} // namespace

// Every basis is fitted through the columns of its design matrix scaled to unit length: the
// curve of a run is the least-squares curve of its points whatever the size of x. Among the
// ranges are the misses the unscaled columns made: the exponential polynomial 52 % off at
// x = 1000 (n = 3) and 6 times at x = 1e4 (n = 5), the inverse polynomial twice the curve at
// x = 1.47 (n = 10), the polynomial 0.4 % off on x near 1e-6 (n = 5), and an exponential
// polynomial whose graph turned NaN from x = 1.58 on (n = 10 on 0 .. 2: single factors
// exp(a_j x^j) reach e^5000).
TEST(FitRun, EveryBasisGivesTheLeastSquaresCurveAtAnyScaleOfX)
{
    using Curve = std::function<double(double)>;
    struct Range
    {
        const char *name;
        double from, to;
        Curve curve; // the points lie near it
    } ranges[] = {
        {"tiny, x 1e-6 .. 1e-5", 1e-6, 1e-5, [](double x) { return 1 + 2e5 * x; }},
        {"unit, x 0 .. 2", 0, 2, [](double x) { return 1 + 0.3 * x; }},
        {"unit, x 1 .. 10", 1, 10, [](double x) { return 2 + 3 / x - 1 / (x * x); }},
        {"thousands, x 1e3 .. 1e4", 1e3, 1e4, [](double x) { return 5 * std::exp(2e-4 * x); }},
        {"x 1e5 .. 1e6", 1e5, 1e6, [](double x) { return 3 + 2e-6 * x + std::sin(4e-6 * x); }},
        {"negative, x -10 .. -1", -10, -1, [](double x) { return 3 - 0.2 * x + 0.1 * std::cos(x); }},
        {"narrow, x 2e4 .. 5e4", 2e4, 5e4, [](double x) { return 1 + 1e-4 * x; }},
    };
    const int bases[] = {BASIS_POLY, BASIS_EXP_POLY, BASIS_INV_POLY, BASIS_FORMULA};
    const int degrees[] = {1, 3, 5, 10};
    // A backward-stable solver in double moves the fitted curve by about the condition of the
    // column-scaled matrix times the rounding unit (1.1e-16), times a factor of the problem's
    // size of a few units. Up to 2e9 that product is at most 2.2e-7, under the 1e-6 asked with
    // room for the factor; beyond it doubles cannot promise 1e-6, and such a case is left out
    // and named in the output. (The inverse polynomial of degree 10 on a range of ratio 10, at
    // 1.7e9, is in; the degree 10 on x 2e4 .. 5e4, at 1.2e10 and more, is out.)
    const long double kWellPosed = 2e9;
    const int m = 25;
    int checked = 0;
    for (const Range &range : ranges) {
        std::vector<double> x, y;
        for (int i = 0; i < m; ++i) {
            x.push_back(range.from + (range.to - range.from) * i / (m - 1));
            // Points near the curve, off it by up to 1e-3: the residual is not 0.
            y.push_back(range.curve(x.back()) * (1 + 5e-4 * ((i * 7) % 5 - 2)));
        }
        for (int basis : bases) {
            for (int degree : degrees) {
                // The user's formulas ignore the degree: six of them, once per range.
                if (basis == BASIS_FORMULA && degree != degrees[0])
                    continue;
                const int ma = basis == BASIS_FORMULA ? 6 : degree + 1;
                const std::string name = std::string(range.name) + ", " + BasisCaption(basis) +
                                         (basis == BASIS_FORMULA ? "" : ", n = " + std::to_string(degree));
                SCOPED_TRACE(name);
                if (basis == BASIS_INV_POLY && range.from <= 0 && range.to >= 0) {
                    std::printf("left out: %s: x = 0 is the pole of 1/x\n", name.c_str());
                    continue;
                }
                const ReferenceCurve ref(basis, ma, x, y);
                if (!(ref.condition <= kWellPosed)) {
                    std::printf("left out: %s: condition %.1Le of the scaled columns is beyond %.0Le\n",
                                name.c_str(), ref.condition, kWellPosed);
                    // Up to n = 5 every case here is well posed: the table must not thin out.
                    EXPECT_GT(degree, 5);
                    continue;
                }
                FitRunSettings s = Settings(basis, degree, range.from, range.to, 0, 20);
                s.nGraphPoints = 100;
                const FitRunResult r = Fit(s, x, y);
                ASSERT_TRUE(r.outcome) << Why(r);
                ASSERT_EQ(r.graph.nGraphCount, 100);
                for (int i = 0; i < r.graph.nGraphCount; ++i) {
                    const double want = double(ref.At(r.graph.dX[i]));
                    EXPECT_NEAR(r.graph.dY[i], want, 1e-6 * std::fabs(want)) << "x = " << r.graph.dX[i];
                }
                ++checked;
            }
        }
    }
    // All but the pole's four and the narrow range's three of degree 10.
    EXPECT_EQ(checked, 84);
}

// Where the points cannot fix every coefficient (fewer different x than coefficients; a point
// picked twice fixes nothing more) the run gives the minimum-norm solution in the variables it
// fits in, x and y conditioned by their scales, as without scaled columns. The minimum-norm
// solution of the column-scaled matrix is another curve: each case checks that it is.
TEST(FitRun, FewerPlacesThanCoefficientsGiveTheMinimumNormInTheConditionedVariables)
{
    struct Case
    {
        const char *name;
        int basis, degree;
        std::vector<double> x, y;
        int places; // different x
    } cases[] = {
        // x below 1 keeps the scale 1: the powers of x differ by orders of magnitude.
        {"polynomial, n = 4 through 3 points", BASIS_POLY, 4, {0.02, 0.05, 0.1}, {0.2, -0.1, 0.5}, 3},
        {"polynomial, n = 4 through 3 points, each picked twice",
         BASIS_POLY,
         4,
         {0.02, 0.05, 0.1, 0.1, 0.05, 0.02},
         {0.2, -0.1, 0.5, 0.5, -0.1, 0.2},
         3},
        {"inverse polynomial, n = 4 through 3 points", BASIS_INV_POLY, 4, {0.5, 2, 4}, {3, 1, -2}, 3},
        {"exponential polynomial, n = 4 through 3 points", BASIS_EXP_POLY, 4, {1, 3, 10}, {2, 5, 3}, 3},
        {"formulas through 3 points", BASIS_FORMULA, 0, {2, 5, 10}, {1, 4, -2}, 3},
        {"formulas through 4 points, each picked twice",
         BASIS_FORMULA,
         0,
         {2, 5, 10, 20, 2, 5, 10, 20},
         {1, 4, -2, 3, 1, 4, -2, 3},
         4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const FitRunResult r = Fit(Settings(c.basis, c.degree, 0.25, 25, -10, 10), c.x, c.y);
        ASSERT_TRUE(r.outcome) << Why(r);
        const FitRunContext &ctx = r.context;
        const int ma = ctx.nCoefCount;
        // One row per place, in the run's variables: (x + L) / xs, y / ys or ln|y|.
        lsref::Matrix rows;
        std::vector<long double> b;
        for (int i = 0; i < c.places; ++i) {
            const long double u = (c.x[std::size_t(i)] + ctx.dXShift) / ctx.dXScale;
            rows.push_back(ModelRow(c.basis, ma, u));
            const long double y = c.y[std::size_t(i)];
            b.push_back(c.basis == BASIS_EXP_POLY ? std::log(std::fabs(y)) : y / ctx.dYScale);
        }
        const std::vector<long double> want = lsref::MinimumNorm(rows, b);
        lsref::Matrix scaled = rows;
        const std::vector<long double> length = lsref::ScaleColumns(scaled);
        std::vector<long double> other = lsref::MinimumNorm(scaled, b);
        long double size = 0, apart = 0;
        for (int j = 0; j < ma; ++j) {
            other[std::size_t(j)] /= length[std::size_t(j)];
            size = std::max(size, std::fabs(want[std::size_t(j)]));
            apart = std::max(apart, std::fabs(other[std::size_t(j)] - want[std::size_t(j)]));
        }
        ASSERT_GT(apart, 0.01 * size) << "the two solutions must differ for the case to tell them apart";
        for (int j = 0; j < ma; ++j)
            EXPECT_NEAR(ctx.dCoef[j], double(want[std::size_t(j)]), 1e-10 * double(size)) << "a" << j;
    }
}

// Where the points leave coefficients open and the functions differ hugely in size, the run still
// gives the minimum-norm solution in its variables, and with it a curve through every point: the
// rank is judged on the columns scaled to one size. Each case once gave a curve that missed its
// points by 30 % to 100 % (the cut of small singular values dropped real directions of the raw
// columns). The reference is the exact minimum-norm solution of the same points.
TEST(FitRun, FewerPlacesThanCoefficientsPassThroughEveryPointWhateverTheSizeOfTheFunctions)
{
    const std::vector<std::string> defaults = {"1", "x", "x*x", "x*x*x", "x*x*x*x", "x*x*x*x*x"};
    struct Case
    {
        const char *name;
        int basis, degree;
        std::vector<std::string> formulas; // BASIS_FORMULA: the six boxes,
        std::vector<int> powers;           // each x^power, or 0 where the power is -1
        double from, to;                   // the x axis; the points lie at the graph's places
        std::vector<double> y;
    } cases[] = {
        {"formulas 1, x, x*x, 0, 0, 0 through x 2e5, 5e5, 8e5",
         BASIS_FORMULA,
         0,
         {"1", "x", "x*x", "0", "0", "0"},
         {0, 1, 2, -1, -1, -1},
         2e5,
         8e5,
         {1, 3, 2}},
        {"default formulas through x 2e5, 5e5, 8e5",
         BASIS_FORMULA,
         0,
         defaults,
         {0, 1, 2, 3, 4, 5},
         2e5,
         8e5,
         {1, 3, 2}},
        {"polynomial, n = 10 through 5 points on x 2e-6 .. 1e-5",
         BASIS_POLY,
         10,
         {},
         {},
         2e-6,
         1e-5,
         {1, 3, 2, -1, 0.5}},
        {"inverse polynomial, n = 5 through 3 points on x 2e-6 .. 8e-6",
         BASIS_INV_POLY,
         5,
         {},
         {},
         2e-6,
         8e-6,
         {1, 3, 2}},
        {"exponential polynomial, n = 5 through 3 points on x 2e-6 .. 8e-6",
         BASIS_EXP_POLY,
         5,
         {},
         {},
         2e-6,
         8e-6,
         {1, 3, 2}},
        {"exponential polynomial, n = 5 through x 2e5, 5e5, 8e5",
         BASIS_EXP_POLY,
         5,
         {},
         {},
         2e5,
         8e5,
         {1, 3, 2}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const int m = int(c.y.size());
        FitRunSettings s = Settings(c.basis, c.degree, c.from, c.to, -5, 5);
        for (std::size_t k = 0; k < c.formulas.size(); ++k)
            s.strFormula[k] = c.formulas[k];
        s.nGraphPoints = m;
        std::vector<double> x;
        for (int i = 0; i < m; ++i)
            x.push_back(c.from + ((c.to - c.from) * i) / (m - 1));
        const FitRunResult r = Fit(s, x, c.y);
        ASSERT_TRUE(r.outcome) << Why(r);
        const FitRunContext &ctx = r.context;
        const int ma = ctx.nCoefCount;

        // The curve passes through every point.
        ASSERT_EQ(r.graph.nGraphCount, m);
        for (int i = 0; i < m; ++i) {
            EXPECT_EQ(r.graph.dX[i], x[std::size_t(i)]);
            EXPECT_NEAR(r.graph.dY[i], c.y[std::size_t(i)], 1e-9 * 3) << "x = " << x[std::size_t(i)];
        }

        // The exact minimum-norm solution in the run's variables: u = (x + L) / xs and y / ys, or
        // ln|y|. The inverse powers' rows are multiplied by u^(ma-1), which leaves the solutions
        // of the equations as they are and makes every number dyadic; y / ys is solved as y and
        // divided by ys at the end.
        std::vector<std::vector<exact::Dyadic>> rows;
        std::vector<exact::Dyadic> b;
        for (int i = 0; i < m; ++i) {
            const double u = (x[std::size_t(i)] + ctx.dXShift) / ctx.dXScale;
            std::vector<exact::Dyadic> row;
            for (int j = 0; j < ma; ++j) {
                const int power = c.basis == BASIS_FORMULA    ? c.powers[std::size_t(j)]
                                  : c.basis == BASIS_INV_POLY ? ma - 1 - j
                                                              : j;
                row.push_back(power < 0 ? exact::Dyadic() : exact::Power(u, power));
            }
            rows.push_back(row);
            const long double yi = c.basis == BASIS_EXP_POLY
                                       ? std::log(std::fabs((long double)c.y[std::size_t(i)]))
                                       : c.y[std::size_t(i)];
            b.push_back(c.basis == BASIS_INV_POLY ? exact::FromLongDouble(yi) * exact::Power(u, ma - 1)
                                                  : exact::FromLongDouble(yi));
        }
        const std::vector<long double> want = exact::MinimumNorm(rows, b);
        // Each coefficient to its own size (they span up to 30 orders of magnitude here; the
        // rounding of the basis values alone moves them by up to 1e-13), a box's 0 exactly.
        for (int j = 0; j < ma; ++j) {
            const double wj =
                double(c.basis == BASIS_EXP_POLY ? want[std::size_t(j)] : want[std::size_t(j)] / ctx.dYScale);
            EXPECT_NEAR(ctx.dCoef[j], wj, 1e-10 * std::fabs(wj)) << "a" << j;
        }
    }
}

// Data doubling every 18 months over the years 1971 .. 2021 (ln y = a0 + a1 x with a0 near -903),
// and growth by e^6 a year around 2000 (a0 = -12000): every y is ordinary, but e^a0 lies beyond
// the range of double, and in the second case beyond that of long double too. The curve is one
// exponential of the whole sum, and the report prints A0 = s e^a0 as the number it is.
TEST(FitRun, ExponentialPolynomialWhoseA0LiesBeyondTheRangeOfDouble)
{
    struct Case
    {
        const char *name;
        double from, to, yMax;
        int sign;
        std::function<long double(long double)> curve; // |y|
        const char *a0, *a1;                           // the report's texts, computed exactly
    } cases[] = {
        {"doubling every 18 months from 2300 in 1971", 1971, 2021, 3e13, 1,
         [](long double x) { return 2300 * std::exp2((x - 1971) / 1.5L); }, "6.431519E-393", "4.620981E-001"},
        {"the same, negative", 1971, 2021, 3e13, -1,
         [](long double x) { return 2300 * std::exp2((x - 1971) / 1.5L); }, "-6.431519E-393",
         "4.620981E-001"},
        {"e^(6 (x - 2000)) on 1990 .. 2010", 1990, 2010, 1e27, 1,
         [](long double x) { return std::exp(6 * (x - 2000)); }, "2.925615E-5212", "6.000000E+000"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<double> x, y;
        for (double t = c.from; t <= c.to; t += 1) {
            x.push_back(t);
            y.push_back(double(c.sign * c.curve(t)));
        }
        FitRunSettings s = c.sign > 0 ? Settings(BASIS_EXP_POLY, 1, c.from, c.to, 0, c.yMax)
                                      : Settings(BASIS_EXP_POLY, 1, c.from, c.to, -c.yMax, 0);
        s.nGraphPoints = 26;
        const FitRunResult r = Fit(s, x, y);
        ASSERT_TRUE(r.outcome) << Why(r);
        const std::string lines =
            std::string("        A0  = ") + c.a0 + " \r\n" + "        A1  = " + c.a1 + " \r\n";
        ASSERT_GE(r.strReport.size(), lines.size());
        EXPECT_EQ(r.strReport.substr(r.strReport.size() - lines.size()), lines) << r.strReport;

        // The graph and the "Data" page: the curve itself, no NaN; the pixels in the box.
        ASSERT_EQ(r.graph.nGraphCount, 26);
        ASSERT_EQ(r.dataRows.size(), 26u);
        EXPECT_EQ(r.dataRows[0][1], CFormat("%f", c.from));
        const double boxH = kBox.nYMin - kBox.nYMax, yMin = s.axes.dYMin;
        for (int i = 0; i < 26; ++i) {
            SCOPED_TRACE(i);
            const long double want = c.sign * c.curve(r.graph.dX[i]);
            EXPECT_NEAR(r.graph.dY[i], double(want), 1e-9 * std::fabs(double(want)));
            EXPECT_EQ(r.dataRows[std::size_t(i)], GraphDataRow(i, r.graph.dX[i], r.graph.dY[i]));
            EXPECT_NEAR(CAtof(r.dataRows[std::size_t(i)][2].c_str()), double(want),
                        std::max(1e-9 * std::fabs(double(want)), 5e-7)); // six decimals
            const double pixel = kBox.nYMin - (double(want) - yMin) / c.yMax * boxH;
            EXPECT_NEAR(r.graph.nPixelY[i], pixel, 1.0);
        }
        // The graph data export starts with the same report.
        const std::string csv = GraphCsvText(r.strReport, r.graph.nGraphCount, r.graph.dX, r.graph.dY);
        EXPECT_NE(csv.find(std::string("        A0  =, ") + c.a0 + " \r\n"), std::string::npos) << csv;
        EXPECT_EQ(csv.find("nan"), std::string::npos) << csv;
    }
}
