// Weighted linear least squares by singular value decomposition, the basis callbacks
// and the fit log. Plain functions over caller-owned arrays indexed from 0, matrices
// stored row by row. Nothing throws: a failure leaves a line in the fit log.
#pragma once

#include <string>

// Writes f_0(x) .. f_(ma-1)(x) into out[0] .. out[ma-1].
typedef void (*BasisFunc)(double x, double *out, int ma);

// Message lines of the numerical routines, each ended by "\r\n", and their count
// since the last ClearFitLog.
extern std::string FitLog;
extern int FitLogLineCount;
void ClearFitLog();
void AppendFitLog(const char *message);

// 1, x, x^2, ...
void PowerBasis(double x, double *out, int ma);
// 1, 1/x, 1/x^2, ...; at x = 0 every term after the first is 1e100.
void InversePowerBasis(double x, double *out, int ma);

// Fits y[i] (standard deviation sig[i]) at x[i], i < m, to a[0] f_0 + ... + a[ma-1] f_(ma-1).
// u: m by ma, v: ma by ma, w: ma (work space; U, V and the thresholded singular values
// on return). On a failed decomposition FitLogLineCount is not 0, *chisq is 0 and a is
// left as it was.
void svdfit(const double *x, const double *y, const double *sig, int m, double *a, int ma, double *u,
            double *v, double *w, double *chisq, BasisFunc funcs);
// svdfit with every column of the design matrix scaled to a norm near 1 (by a power of two)
// before the decomposition, the coefficients scaled back after it: basis functions of very
// different sizes, such as 1 and x^5 at x in the hundreds, keep their information under the
// relative threshold. a is for the functions as given; w and v belong to the scaled matrix.
void svdfitScaledColumns(const double *x, const double *y, const double *sig, int m, double *a, int ma,
                         double *u, double *v, double *w, double *chisq, BasisFunc funcs);
// svdfitScaledColumns, except where the scaled matrix has fewer kept singular values than ma: a
// is then the minimum-norm solution in the coefficients of the functions as given (what svdfit
// would give if the sizes of the columns cost it nothing), among those that the kept singular
// values allow. The curve so passes through every point wherever the scaled problem is
// well-posed; the coefficient of a column of zeros is 0.
void svdfitMinimumNorm(const double *x, const double *y, const double *sig, int m, double *a, int ma,
                       double *u, double *v, double *w, double *chisq, BasisFunc funcs);
// u (m by n) = U diag(w) V^T; u becomes U, v (n by n) becomes V. m < n is allowed.
void svdcmp(double *u, int m, int n, double *w, double *v);
// x = V diag(1/w) U^T b, with 1/w taken as 0 where w is exactly 0.
void svbksb(const double *u, const double *w, const double *v, int m, int n, const double *b, double *x);
// sqrt(a^2 + b^2) without destructive overflow or underflow.
double pythag(double a, double b);
