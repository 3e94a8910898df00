// Conditioning of the fitting values before svdfit and the way back for the report:
// the polynomial bases are fitted on x and y scaled into [-1, 1], which keeps the
// powers of x from spreading over many orders of magnitude.
#pragma once

enum BasisType {
    BASIS_EXP_POLY = 1, // y = A0 exp(A1 x) exp(A2 x^2) ..., fitted on ln|y|
    BASIS_POLY = 2,     // y = A0 + A1 x + A2 x^2 + ...
    BASIS_INV_POLY = 3, // y = A0 + A1 / x + A2 / x^2 + ...
    BASIS_FORMULA = 4   // y = A0 f0(x) + ... + A5 f5(x)
};

struct FitScaling
{
    double dXShift; // L, added to x before scaling
    double dXScale; // xs, at least 1
    double dYScale; // ys, at least 1
};

// Shifts and scales x[0..m-1] and y[0..m-1] in place: x -> (x + L) / xs, y -> y / ys.
// BASIS_FORMULA scales y only (xs = 1); the fit scales the columns of its design matrix.
// bXLog and dXMin are the x axis's logarithmic flag and minimum as typed (the fitting x
// are then decimal logarithms). Returns L, xs and ys.
FitScaling ConditionFitData(int nBasisType, bool bXLog, double dXMin, double *x, double *y, int m);

// Coefficient i of the fitted model in the unscaled values, from the fit's coefficients
// a[0..i]. nSign is the sign of the fitting y for BASIS_EXP_POLY (+1 otherwise).
// BASIS_FORMULA gives a[i] * ys: its x is shifted but never scaled (xs is 1).
double UnscaleCoefficient(int nBasisType, const FitScaling &scaling, int nSign, const double *a, int i);
