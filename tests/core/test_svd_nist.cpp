// Accuracy against NIST's certified linear least-squares results (StRD). The
// single-predictor sets go the way the fit run takes them: x and y scaled into
// [-1, 1], svdfit over the power basis with equal weights, coefficients unscaled.
#include "core/fit/FitConditioning.h"
#include "core/fit/SvdFit.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct ReferenceSet
{
    std::vector<double> coef;              // certified B0, B1, ... (B1 alone for the sets without intercept)
    double residualSd = 0;                 // certified residual standard deviation
    std::vector<std::vector<double>> rows; // y, then the predictors
};

// The sets live in the repository (tests/data/nist, with their source note); a missing file
// fails the test.
fs::path RefDataDir()
{
    return fs::path(KURVEX_TEST_DATA_DIR) / "nist";
}

// The data lines come from the header's "Data (lines a to b)"; the certified values
// from the "B<k>" lines and the "Standard Deviation" line after "Residual".
bool LoadSet(const std::string &name, ReferenceSet &set, std::string &error)
{
    std::ifstream in(RefDataDir() / (name + ".dat"), std::ios::binary);
    if (!in) {
        error = "cannot open " + (RefDataDir() / (name + ".dat")).string();
        return false;
    }
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    int first = 0, last = -1;
    bool afterResidual = false;
    std::map<int, double> coef;
    for (const std::string &line : lines) {
        std::istringstream words(line);
        std::string w0, w1;
        words >> w0 >> w1;
        if (w0 == "Data" && w1 == "(lines") {
            std::sscanf(line.c_str(), " Data (lines %d to %d)", &first, &last);
        } else if (w0.size() >= 2 && w0[0] == 'B' && std::isdigit((unsigned char)w0[1])) {
            coef[std::atoi(w0.c_str() + 1)] = std::strtod(w1.c_str(), nullptr);
        } else if (w0 == "Residual" && w1.empty()) {
            afterResidual = true;
        } else if (afterResidual && w0 == "Standard" && w1 == "Deviation") {
            std::string value;
            words >> value;
            set.residualSd = std::strtod(value.c_str(), nullptr);
            afterResidual = false;
        }
    }
    for (const auto &c : coef)
        set.coef.push_back(c.second);
    for (int n = first; n >= 1 && n <= last && n <= int(lines.size()); ++n) {
        std::istringstream words(lines[n - 1]);
        std::vector<double> row;
        for (double v; words >> v;)
            row.push_back(v);
        if (!row.empty())
            set.rows.push_back(row);
    }
    if (set.coef.empty() || set.rows.size() != std::size_t(last - first + 1) || first < 1) {
        error = "malformed " + name;
        return false;
    }
    return true;
}

// Log relative error: the number of agreeing significant digits, at most 15.
double Digits(double value, double certified)
{
    const double err =
        certified != 0 ? std::fabs(value - certified) / std::fabs(certified) : std::fabs(value);
    if (!(err == err))
        return 0;
    return err == 0 ? 15.0 : std::clamp(-std::log10(err), 0.0, 15.0);
}

struct Agreement
{
    double coef = 15; // worst coefficient
    double sd = 15;   // residual standard deviation
    std::vector<double> perCoef;
};

void Print(const std::string &name, const std::string &path, const Agreement &g)
{
    std::printf("  %-9s %-34s coefficients %5.1f  residual sd %5.1f  (each:", name.c_str(), path.c_str(),
                g.coef, g.sd);
    for (double d : g.perCoef)
        std::printf(" %.1f", d);
    std::printf(")\n");
}

// The fit run's path for a polynomial model of degree ma - 1 (intercept true) or the
// single term B1 x (intercept false, through the same scales).
Agreement FitAsTheRunDoes(const ReferenceSet &set, int ma, bool intercept)
{
    const int m = int(set.rows.size());
    std::vector<double> x(m), y(m);
    for (int i = 0; i < m; ++i) {
        y[i] = set.rows[i][0];
        x[i] = set.rows[i][1];
    }
    const auto [ylo, yhi] = std::minmax_element(y.begin(), y.end());
    // All weights alike, as the run sets them from the y axis range.
    const double weight = std::fabs(*yhi - *ylo) / 500;
    const FitScaling scaling = ConditionFitData(BASIS_POLY, 0, 0.0, x.data(), y.data(), m);

    std::vector<double> sig(m, weight), a(ma), u(std::size_t(m) * ma), v(std::size_t(ma) * ma), w(ma);
    double chisq = 0;
    BasisFunc basis = intercept ? PowerBasis : [](double t, double *out, int) { out[0] = t; };
    ClearFitLog();
    svdfit(x.data(), y.data(), sig.data(), m, a.data(), ma, u.data(), v.data(), w.data(), &chisq, basis);
    EXPECT_EQ(FitLogLineCount, 0);

    Agreement g;
    for (int i = 0; i < ma; ++i) {
        // B1 x alone unscales like the x term of a polynomial.
        const double c = intercept ? UnscaleCoefficient(BASIS_POLY, scaling, 1, a.data(), i)
                                   : a[0] * scaling.dYScale / scaling.dXScale;
        g.perCoef.push_back(Digits(c, set.coef[i]));
        g.coef = std::min(g.coef, g.perCoef.back());
    }
    const double sd = std::sqrt(chisq / (m - ma)) * weight * scaling.dYScale;
    // A certified residual of 0 (exact data): measure it against the size of y.
    g.sd = set.residualSd != 0 ? Digits(sd, set.residualSd) : Digits(sd / scaling.dYScale, 0.0);
    return g;
}

} // namespace

class SvdNist : public testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(fs::is_directory(RefDataDir())) << "no reference data at " << RefDataDir();
    }
};

// Floors: the digits kept on each set, less a margin of about 1.5 for rounding that
// moves with the order of operations. The small coefficients of the Wampler sets lose
// digits to the power basis in double precision (a Householder QR in double does no
// better); Filip, the hardest set, keeps about 8, also in its residual, which the
// power sum evaluates with cancellation.
TEST_F(SvdNist, PolynomialSetsThroughTheFitRunsScaling)
{
    struct Case
    {
        const char *name;
        int ma;
        bool intercept;
        double coefFloor, sdFloor;
    } cases[] = {
        {"Norris", 2, true, 11, 12.5},  {"Pontius", 3, true, 10, 12},     {"NoInt1", 1, false, 13, 13.5},
        {"NoInt2", 1, false, 13, 13.5}, {"Wampler1", 6, true, 7.5, 13.5}, {"Wampler2", 6, true, 11, 13.5},
        {"Wampler3", 6, true, 7.5, 12}, {"Wampler4", 6, true, 6.5, 13},   {"Wampler5", 6, true, 5, 13},
        {"Filip", 11, true, 6.5, 6.5},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ReferenceSet set;
        std::string error;
        ASSERT_TRUE(LoadSet(c.name, set, error)) << error;
        ASSERT_EQ(int(set.coef.size()), c.ma);
        const Agreement g = FitAsTheRunDoes(set, c.ma, c.intercept);
        Print(c.name, c.intercept ? "scaled, power basis" : "scaled, basis x", g);
        EXPECT_GE(g.coef, c.coefFloor);
        EXPECT_GE(g.sd, c.sdFloor);
    }
}

namespace {
const ReferenceSet *g_longley = nullptr;
std::vector<double> g_columnScale;

// Longley has six predictors: the basis reads them from the row whose index is x.
void LongleyBasis(double x, double *out, int ma)
{
    const std::vector<double> &row = g_longley->rows[std::size_t(x)];
    out[0] = 1;
    for (int j = 1; j < ma; ++j)
        out[j] = row[j] / g_columnScale[j];
}
} // namespace

// Longley through svdfit with a basis over the row index, once on the raw predictors
// and once with every predictor and y scaled by its largest magnitude, the multi-column
// counterpart of the run's scaling.
TEST_F(SvdNist, LongleyThroughABasisOverTheRowIndex)
{
    ReferenceSet set;
    std::string error;
    ASSERT_TRUE(LoadSet("Longley", set, error)) << error;
    const int m = int(set.rows.size()), ma = 7;
    ASSERT_EQ(int(set.coef.size()), ma);
    g_longley = &set;

    for (bool scaled : {false, true}) {
        SCOPED_TRACE(scaled ? "scaled" : "raw");
        g_columnScale.assign(ma, 1.0);
        double ys = 1;
        std::vector<double> x(m), y(m), sig(m, 1.0), a(ma), u(m * ma), v(ma * ma), w(ma);
        for (int i = 0; i < m; ++i) {
            x[i] = i;
            y[i] = set.rows[i][0];
            if (scaled) {
                ys = std::max(ys, std::fabs(y[i]));
                for (int j = 1; j < ma; ++j)
                    g_columnScale[j] = std::max(g_columnScale[j], std::fabs(set.rows[i][j]));
            }
        }
        for (double &t : y)
            t /= ys;
        double chisq = 0;
        ClearFitLog();
        svdfit(x.data(), y.data(), sig.data(), m, a.data(), ma, u.data(), v.data(), w.data(), &chisq,
               LongleyBasis);
        ASSERT_EQ(FitLogLineCount, 0);
        Agreement g;
        for (int j = 0; j < ma; ++j) {
            g.perCoef.push_back(Digits(a[j] * ys / g_columnScale[j], set.coef[j]));
            g.coef = std::min(g.coef, g.perCoef.back());
        }
        g.sd = Digits(std::sqrt(chisq / (m - ma)) * ys, set.residualSd);
        Print("Longley", scaled ? "row basis, columns scaled" : "row basis, raw", g);
        EXPECT_GE(g.coef, scaled ? 9.5 : 8);
        EXPECT_GE(g.sd, scaled ? 11.5 : 11);
    }
    g_longley = nullptr;
}
