/*
 * Checks fit conditioning end to end. ConditionFitData rewrites x and y in place by basis and
 * axis, and returns the shift and scales it used. svdfit then fits the conditioned data.
 * UnscaleCoefficient maps each fitted coefficient back through that same FitScaling. So the order
 * is always condition, fit, unscale, with the one returned scaling carried between them.
 */
#include "core/fit/FitConditioning.h"
#include "core/fit/SvdFit.h"

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

// Each case gives the input, the shift and scales it expects, and the conditioned values, e.g.
// power x {0.5, 3} takes scale 3 (largest magnitude), so 0.5 becomes 0.5 / 3.
TEST(FitConditioning, ShiftsAndScalesByBasis)
{
    struct Case
    {
        const char *name;
        int basis, xLog;
        double xMin;
        std::vector<double> x, y;
        double shift, xs, ys;
        std::vector<double> xWant, yWant;
    } cases[] = {
        {"power", BASIS_POLY, 0, 0, {0.5, 3}, {10, -20}, 0, 3, 20, {0.5 / 3, 1}, {0.5, -1}},
        {"power, small values keep scale 1",
         BASIS_POLY,
         0,
         0,
         {0.5, -0.25},
         {0.1, 0.2},
         0,
         1,
         1,
         {0.5, -0.25},
         {0.1, 0.2}},
        {"power on a log axis: no shift", BASIS_POLY, 1, 1, {0, 1}, {1, 4}, 0, 1, 4, {0, 1}, {0.25, 1}},
        {"exponential: no scaling", BASIS_EXP_POLY, 1, 1, {5, -7}, {30, -2}, 0, 1, 1, {5, -7}, {30, -2}},
        // log10 of 1 .. 10 shifted by log10(10 / 1) = 1 runs from 1 to 2.
        {"inverse on a log axis",
         BASIS_INV_POLY,
         1,
         1,
         {0, 0.5, 1},
         {3, 6, 1.5},
         1,
         2,
         6,
         {0.5, 0.75, 1},
         {0.5, 1, 0.25}},
        // A shift of log10(10 / 100) = -1 leaves values below 2: the floor of 2 holds.
        {"inverse, floor 2 on a log axis",
         BASIS_INV_POLY,
         1,
         100,
         {2, 2.5},
         {1, 1},
         -1,
         2,
         1,
         {0.5, 0.75},
         {1, 1}},
        {"inverse on a linear axis",
         BASIS_INV_POLY,
         0,
         0.5,
         {0.5, 4},
         {-8, 2},
         0,
         4,
         8,
         {0.125, 1},
         {-1, 0.25}},
        // The user's formulas see x itself (shifted on a log axis), only y is scaled.
        {"formula on a log axis: shift, no x scale",
         BASIS_FORMULA,
         1,
         1,
         {0, 1},
         {2, 1},
         1,
         1,
         2,
         {1, 2},
         {1, 0.5}},
        {"formula on a linear axis: no x scale",
         BASIS_FORMULA,
         0,
         0.5,
         {0.5, 4},
         {-8, 2},
         0,
         1,
         8,
         {0.5, 4},
         {-1, 0.25}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<double> x = c.x, y = c.y;
        // The copies exist because the call overwrites x and y; the case's originals stay intact
        // for comparison.
        const FitScaling s = ConditionFitData(c.basis, c.xLog, c.xMin, x.data(), y.data(), int(x.size()));
        EXPECT_DOUBLE_EQ(s.dXShift, c.shift);
        EXPECT_DOUBLE_EQ(s.dXScale, c.xs);
        EXPECT_DOUBLE_EQ(s.dYScale, c.ys);
        for (std::size_t i = 0; i < x.size(); ++i) {
            EXPECT_DOUBLE_EQ(x[i], c.xWant[i]) << "x" << i;
            EXPECT_DOUBLE_EQ(y[i], c.yWant[i]) << "y" << i;
        }
    }
}

// Scale, fit, unscale: the coefficients come back in the values the user typed.
TEST(FitConditioning, CoefficientsReturnToUnscaledValues)
{
    struct Case
    {
        const char *name;
        int basis;
        // The basis function svdfit evaluates for this case; it must match the basis kind given to
        // ConditionFitData and UnscaleCoefficient.
        BasisFunc f;
        std::vector<double> x, y;
        // Sign of every original y for the exponential basis, whose y values are given as ln|y|;
        // it restores the sign of A0.
        int sign;
        std::vector<double> want;
    } cases[] = {
        {"line through (0, 1), (2, 5)", BASIS_POLY, PowerBasis, {0, 2}, {1, 5}, 1, {1, 2}},
        {"cubic on large x",
         BASIS_POLY,
         PowerBasis,
         {100, 200, 300, 400, 500},
         {1e6 + 2e4 - 300, 8e6 + 8e4 - 600, 27e6 + 18e4 - 900, 64e6 + 32e4 - 1200, 125e6 + 50e4 - 1500},
         1,
         {0, -3, 2, 1}},
        {"3 + 4 / x", BASIS_INV_POLY, InversePowerBasis, {2, 4, 8}, {5, 4, 3.5}, 1, {3, 4}},
        // Fitted on ln|y|: A0 = s exp(a0), the others as fitted.
        {"2 exp(x) through (0, 2), (1, 2e)",
         BASIS_EXP_POLY,
         PowerBasis,
         {0, 1},
         {std::log(2.0), std::log(2.0) + 1},
         1,
         {2, 1}},
        {"all y negative",
         BASIS_EXP_POLY,
         PowerBasis,
         {0, 1},
         {std::log(2.0), std::log(2.0) + 1},
         -1,
         {-2, 1}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const int m = int(c.x.size()), ma = int(c.want.size());
        std::vector<double> x = c.x, y = c.y, sig(m, 0.01), a(ma), u(m * ma), v(ma * ma), w(ma);
        // A linear axis with xMin 0, so no case here is shifted, only scaled.
        const FitScaling s = ConditionFitData(c.basis, 0, 0, x.data(), y.data(), m);
        double chisq = 0;
        // Cleared first so a line logged by an earlier case cannot make this case's count nonzero.
        ClearFitLog();
        svdfit(x.data(), y.data(), sig.data(), m, a.data(), ma, u.data(), v.data(), w.data(), &chisq, c.f);
        // A nonzero count means svdfit logged a problem with this fit, so its coefficients are not
        // checked.
        ASSERT_EQ(FitLogLineCount, 0);
        // Rounding is relative to a scaled coefficient of 1 in unscaled terms.
        const std::vector<double> ones(ma, 1.0);
        // The tolerance grows with the size that a scaled coefficient of 1 takes once unscaled, so
        // large-x cubic terms are judged on their own magnitude.
        for (int i = 0; i < ma; ++i)
            EXPECT_NEAR(
                UnscaleCoefficient(c.basis, s, c.sign, a.data(), i), c.want[i],
                1e-12 * (std::fabs(UnscaleCoefficient(c.basis, s, 1, ones.data(), i)) + std::fabs(c.want[i])))
                << "A" << i;
    }
}

TEST(FitConditioning, FormulaCoefficientsTakeTheYScaleOnly)
{
    // The expectations below trace the rules: a formula coefficient only takes the y scale (0.5 ×
    // 10 = 5), an inverse-power A1 also multiplies by the x scale (-0.25 × 10 × 2 = -5), a power
    // A1 divides by it (-0.25 × 10 / 2 = -1.25).
    const FitScaling s = {1, 2, 10};
    const double a[] = {0.5, -0.25};
    EXPECT_EQ(UnscaleCoefficient(BASIS_FORMULA, s, 1, a, 0), 5.0);
    EXPECT_EQ(UnscaleCoefficient(BASIS_FORMULA, s, 1, a, 1), -2.5);
    EXPECT_EQ(UnscaleCoefficient(BASIS_INV_POLY, s, 1, a, 1), -5.0);
    EXPECT_EQ(UnscaleCoefficient(BASIS_POLY, s, 1, a, 1), -1.25);
}
