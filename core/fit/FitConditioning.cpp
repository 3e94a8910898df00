#include "core/fit/FitConditioning.h"

#include <cmath>

FitScaling ConditionFitData(int nBasisType, bool bXLog, double dXMin, double *x, double *y, int m)
{
    FitScaling scaling = {0.0, 1.0, 1.0};
    if (nBasisType == BASIS_EXP_POLY)
        return scaling;

    const bool inverse = nBasisType == BASIS_INV_POLY || nBasisType == BASIS_FORMULA;
    if (inverse && bXLog) {
        // Moves the decimal logarithms of x >= xmin to 1 and above, away from the pole.
        scaling.dXShift = std::log10(10.0 / dXMin);
        for (int i = 0; i < m; ++i)
            x[i] += scaling.dXShift;
    }

    // The user's formulas are fitted on x itself: no factor per coefficient could undo a
    // scaled argument of an arbitrary formula. Their columns are scaled in the fit instead.
    const bool scaleX = nBasisType != BASIS_FORMULA;
    double xs = inverse && bXLog && scaleX ? 2.0 : 1.0;
    double ys = 1.0;
    for (int i = 0; i < m; ++i) {
        if (scaleX && std::fabs(x[i]) > xs)
            xs = std::fabs(x[i]);
        if (std::fabs(y[i]) > ys)
            ys = std::fabs(y[i]);
    }
    for (int i = 0; i < m; ++i) {
        x[i] /= xs;
        y[i] /= ys;
    }
    scaling.dXScale = xs;
    scaling.dYScale = ys;
    return scaling;
}

double UnscaleCoefficient(int nBasisType, const FitScaling &scaling, int nSign, const double *a, int i)
{
    switch (nBasisType) {
    case BASIS_EXP_POLY:
        return i == 0 ? nSign * std::exp(a[0]) : a[i];
    case BASIS_POLY:
        return a[i] * scaling.dYScale / std::pow(scaling.dXScale, i);
    case BASIS_INV_POLY:
        return a[i] * scaling.dYScale * std::pow(scaling.dXScale, i);
    default:
        return a[i] * scaling.dYScale;
    }
}
