#include "core/fit/SvdFit.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <limits>
#include <vector>

std::string FitLog;
int FitLogLineCount = 0;

void ClearFitLog()
{
    FitLog.clear();
    FitLogLineCount = 0;
}

void AppendFitLog(const char *message)
{
    if (message)
        FitLog += message;
    FitLog += "\r\n";
    ++FitLogLineCount;
}

void PowerBasis(double x, double *out, int ma)
{
    if (ma < 1)
        return;
    out[0] = 1.0;
    for (int k = 1; k < ma; ++k)
        out[k] = out[k - 1] * x;
}

void InversePowerBasis(double x, double *out, int ma)
{
    if (ma < 1)
        return;
    out[0] = 1.0;
    if (x == 0.0) {
        // A pole at the origin: a huge finite value keeps the decomposition finite.
        for (int k = 1; k < ma; ++k)
            out[k] = 1e100;
        return;
    }
    for (int k = 1; k < ma; ++k)
        out[k] = out[k - 1] / x;
}

double pythag(double a, double b)
{
    const double A = std::fabs(a);
    const double B = std::fabs(b);
    if (A > B) {
        const double r = B / A;
        return A * std::sqrt(1.0 + r * r);
    }
    if (B == 0.0)
        return A; // 0, or a NaN that must not turn into 0
    if (std::isinf(B))
        return B;
    const double r = A / B;
    return B * std::sqrt(1.0 + r * r);
}

namespace {

const char kNoConvergence[] = "no convergence in 30 svdcmp iterations    ";
const int kMaxSweeps = 30;

// |a| with the sign of b; a zero b counts as positive.
inline double signOf(double a, double b)
{
    return b >= 0.0 ? std::fabs(a) : -std::fabs(a);
}

// Kernels over contiguous vectors, unrolled so that the compiler can pair operations
// and the sums do not wait on one another.
double dot(const double *__restrict a, const double *__restrict b, int len)
{
    double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
    int k = 0;
    for (; k + 4 <= len; k += 4) {
        s0 += a[k] * b[k];
        s1 += a[k + 1] * b[k + 1];
        s2 += a[k + 2] * b[k + 2];
        s3 += a[k + 3] * b[k + 3];
    }
    for (; k < len; ++k)
        s0 += a[k] * b[k];
    return (s0 + s2) + (s1 + s3);
}

double sumAbs(const double *a, int len)
{
    double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
    int k = 0;
    for (; k + 4 <= len; k += 4) {
        s0 += std::fabs(a[k]);
        s1 += std::fabs(a[k + 1]);
        s2 += std::fabs(a[k + 2]);
        s3 += std::fabs(a[k + 3]);
    }
    for (; k < len; ++k)
        s0 += std::fabs(a[k]);
    return (s0 + s2) + (s1 + s3);
}

// y += alpha x
void axpy(double *__restrict y, double alpha, const double *__restrict x, int len)
{
    int k = 0;
    for (; k + 4 <= len; k += 4) {
        y[k] += alpha * x[k];
        y[k + 1] += alpha * x[k + 1];
        y[k + 2] += alpha * x[k + 2];
        y[k + 3] += alpha * x[k + 3];
    }
    for (; k < len; ++k)
        y[k] += alpha * x[k];
}

// p' = c p + s q, q' = c q - s p
void rotate(double *__restrict p, double *__restrict q, int len, double c, double s)
{
    int k = 0;
    for (; k + 4 <= len; k += 4) {
        const double p0 = p[k], p1 = p[k + 1], p2 = p[k + 2], p3 = p[k + 3];
        const double q0 = q[k], q1 = q[k + 1], q2 = q[k + 2], q3 = q[k + 3];
        p[k] = p0 * c + q0 * s;
        p[k + 1] = p1 * c + q1 * s;
        p[k + 2] = p2 * c + q2 * s;
        p[k + 3] = p3 * c + q3 * s;
        q[k] = q0 * c - p0 * s;
        q[k + 1] = q1 * c - p1 * s;
        q[k + 2] = q2 * c - p2 * s;
        q[k + 3] = q3 * c - p3 * s;
    }
    for (; k < len; ++k) {
        const double p0 = p[k], q0 = q[k];
        p[k] = p0 * c + q0 * s;
        q[k] = q0 * c - p0 * s;
    }
}

// Golub-Reinsch decomposition of an m by n matrix. The work is done on copies held
// column by column (column j of A at col(j), column j of V at vcol(j)), where the
// reflections and rotations run over contiguous memory; the caller's arrays are written
// back row by row at the end.
// Bidiagonal form: diagonal w[0..n-1], superdiagonal e[1..n-1] (e[0] stays 0).
class GolubReinsch
{
  public:
    GolubReinsch(int m, int n, double *w)
        : m_(m), n_(n), w_(w),
          store_(std::size_t(n) * std::size_t(m) + std::size_t(n) * n + 2 * std::size_t(n) + std::size_t(m),
                 0.0)
    {
        at_ = store_.data();
        vt_ = at_ + std::size_t(n) * m;
        e_ = vt_ + std::size_t(n) * n;
        tmp_ = e_ + n;
    }

    int load(const double *a);
    void store(double *a, double *v) const;
    void bidiagonalize();
    void accumulateRight();
    void accumulateLeft();
    bool diagonalize();

  private:
    double *col(int j) { return at_ + std::ptrdiff_t(j) * m_; }
    double *vcol(int j) { return vt_ + std::ptrdiff_t(j) * n_; }
    bool negligible(double value) const { return std::fabs(value) + anorm_ == anorm_; }
    // r[0..n-l-1] = row i of A from column l on.
    void gatherRow(int i, int l, double *r)
    {
        for (int k = l; k < n_; ++k)
            r[k - l] = col(k)[i];
    }

    double reflectColumn(int i);
    double reflectRow(int i);
    void cancelSuperdiagonal(int l, int k);
    void qrSweep(int l, int k);

    int m_;
    int n_;
    double *w_;
    std::vector<double> store_;
    double *at_ = nullptr;
    double *vt_ = nullptr;
    double *e_ = nullptr;
    double *tmp_ = nullptr; // n + m values
    double anorm_ = 0.0;
};

// Far from 1 in size, the squares of the shift and the residues of the reflections
// overflow or underflow, and the iteration then stops on a finite matrix. Such a matrix
// is scaled by a power of two, which is exact and leaves U and V as they are. Returns
// the exponent that takes the singular values back.
int GolubReinsch::load(const double *a)
{
    double big = 0.0;
    for (int i = 0; i < m_; ++i)
        for (int j = 0; j < n_; ++j) {
            const double aij = a[std::ptrdiff_t(i) * n_ + j];
            at_[std::ptrdiff_t(j) * m_ + i] = aij;
            if (std::fabs(aij) > big)
                big = std::fabs(aij);
        }
    int e = 0;
    if (std::isfinite(big) && big > 0.0 && (big > 0x1p400 || big < 0x1p-400)) {
        std::frexp(big, &e);
        for (double *p = at_; p != vt_; ++p)
            *p = std::ldexp(*p, -e);
    }
    return e;
}

void GolubReinsch::store(double *a, double *v) const
{
    for (int i = 0; i < m_; ++i)
        for (int j = 0; j < n_; ++j)
            a[std::ptrdiff_t(i) * n_ + j] = at_[std::ptrdiff_t(j) * m_ + i];
    for (int i = 0; i < n_; ++i)
        for (int j = 0; j < n_; ++j)
            v[std::ptrdiff_t(i) * n_ + j] = vt_[std::ptrdiff_t(j) * n_ + i];
}

// The Householder reflection that maps x[0..len-1] onto g times its first unit vector.
// x is divided by its 1-norm, which keeps the sum of squares from overflowing, and is
// turned into the reflector: y += (x.y / h) x reflects y. A zero x (scale 0) is left
// alone and calls for no reflection.
struct Reflection
{
    double scale, g, h;
};

Reflection makeReflection(double *x, int len)
{
    Reflection r = {sumAbs(x, len), 0.0, 0.0};
    if (r.scale == 0.0)
        return r;
    for (int k = 0; k < len; ++k)
        x[k] /= r.scale;
    const double ss = dot(x, x, len);
    const double f = x[0];
    r.g = -signOf(std::sqrt(ss), f);
    r.h = f * r.g - ss;
    x[0] = f - r.g;
    return r;
}

// Householder reflection from the left that clears column i below the diagonal and is
// applied to the columns right of it. The reflector stays in column i (rows i..m-1).
// Returns the new diagonal element.
double GolubReinsch::reflectColumn(int i)
{
    const int len = m_ - i;
    double *x = col(i) + i;
    const Reflection hh = makeReflection(x, len);
    if (hh.scale == 0.0)
        return 0.0;
    for (int j = i + 1; j < n_; ++j) {
        double *y = col(j) + i;
        axpy(y, dot(x, y, len) / hh.h, x, len);
    }
    for (int k = 0; k < len; ++k)
        x[k] *= hh.scale;
    return hh.scale * hh.g;
}

// Householder reflection from the right that clears row i beyond the superdiagonal and
// is applied to the rows below it. The reflector stays in row i (columns i+1..n-1).
// Returns the new superdiagonal element e[i+1].
double GolubReinsch::reflectRow(int i)
{
    const int l = i + 1;
    const int len = n_ - l;
    const int rows = m_ - l;
    double *r = tmp_;
    double *s = tmp_ + n_;
    gatherRow(i, l, r);
    const Reflection hh = makeReflection(r, len);
    if (hh.scale == 0.0)
        return 0.0;

    // s[j] = row l + j of A times the reflector, then each such row gets s[j] r / h.
    for (int j = 0; j < rows; ++j)
        s[j] = 0.0;
    for (int k = 0; k < len; ++k)
        axpy(s, r[k], col(l + k) + l, rows);
    for (int k = 0; k < len; ++k)
        axpy(col(l + k) + l, r[k] / hh.h, s, rows);

    for (int k = 0; k < len; ++k)
        col(l + k)[i] = r[k] * hh.scale;
    return hh.scale * hh.g;
}

void GolubReinsch::bidiagonalize()
{
    anorm_ = 0.0;
    e_[0] = 0.0;
    for (int i = 0; i < n_; ++i) {
        w_[i] = i < m_ ? reflectColumn(i) : 0.0;
        if (i + 1 < n_)
            e_[i + 1] = i < m_ ? reflectRow(i) : 0.0;
        const double size = std::fabs(w_[i]) + std::fabs(e_[i]);
        if (size >= anorm_)
            anorm_ = size;
    }
}

// V = product of the right-hand reflectors, built from the last one back.
void GolubReinsch::accumulateRight()
{
    double *r = tmp_;
    for (int i = n_ - 1; i >= 0; --i) {
        const int l = i + 1;
        const int len = n_ - l;
        double *vi = vcol(i);
        if (l < n_) {
            const double g = e_[l];
            if (g != 0.0) {
                gatherRow(i, l, r);
                // Two divisions keep the quotient from underflowing. Below the normal
                // range 1/g overflows; r[0] / g lies between 1 and 2 in size.
                if (std::fabs(g) >= DBL_MIN) {
                    for (int k = 0; k < len; ++k)
                        vi[l + k] = (r[k] / r[0]) / g;
                } else {
                    const double t = r[0] / g;
                    for (int k = 0; k < len; ++k)
                        vi[l + k] = (r[k] / r[0]) * t;
                }
                for (int j = l; j < n_; ++j) {
                    double *vj = vcol(j) + l;
                    axpy(vj, dot(r, vj, len), vi + l, len);
                }
            }
            for (int j = l; j < n_; ++j) {
                vi[j] = 0.0;
                vcol(j)[i] = 0.0;
            }
        }
        vi[i] = 1.0;
    }
}

// U = product of the left-hand reflectors, built in place of them; only the first
// min(m, n) reflectors exist.
void GolubReinsch::accumulateLeft()
{
    const int last = (m_ < n_ ? m_ : n_) - 1;
    for (int i = last; i >= 0; --i) {
        const int l = i + 1;
        double *ci = col(i);
        for (int j = l; j < n_; ++j)
            col(j)[i] = 0.0;
        if (std::fabs(w_[i]) >= DBL_MIN) {
            const double g = 1.0 / w_[i];
            for (int j = l; j < n_; ++j) {
                double *cj = col(j);
                const double f = (dot(ci + l, cj + l, m_ - l) / ci[i]) * g;
                axpy(cj + i, f, ci + i, m_ - i);
            }
            for (int k = i; k < m_; ++k)
                ci[k] *= g;
        } else if (w_[i] != 0.0) {
            // Below the normal range 1/w overflows: the reflector is divided by w first,
            // which leaves its elements at most 2 in size.
            for (int k = i; k < m_; ++k)
                ci[k] /= w_[i];
            for (int j = l; j < n_; ++j) {
                double *cj = col(j);
                axpy(cj + i, dot(ci + l, cj + l, m_ - l) / ci[i], ci + i, m_ - i);
            }
        } else {
            for (int k = i; k < m_; ++k)
                ci[k] = 0.0;
        }
        ci[i] += 1.0;
    }
}

// w[l-1] is negligible: rotations from the left chase e[l] out of rows l..k.
void GolubReinsch::cancelSuperdiagonal(int l, int k)
{
    const int nm = l - 1;
    double c = 0.0;
    double s = 1.0;
    for (int i = l; i <= k; ++i) {
        const double f = s * e_[i];
        e_[i] = c * e_[i];
        if (negligible(f))
            break;
        const double g = w_[i];
        const double h = pythag(f, g);
        w_[i] = h;
        c = g / h;
        s = -f / h;
        rotate(col(nm), col(i), m_, c, s);
    }
}

// One implicitly shifted QR step on the unreduced block l..k, shift from its trailing
// 2-by-2 block.
void GolubReinsch::qrSweep(int l, int k)
{
    const int nm = k - 1;
    double x = w_[l];
    double y = w_[nm];
    double z = w_[k];
    double g = e_[nm];
    double h = e_[k];
    double f = ((y - z) * (y + z) + (g - h) * (g + h)) / (2.0 * h * y);
    g = pythag(f, 1.0);
    f = ((x - z) * (x + z) + h * ((y / (f + signOf(g, f))) - h)) / x;

    double c = 1.0;
    double s = 1.0;
    for (int j = l; j <= nm; ++j) {
        const int i = j + 1;
        g = e_[i];
        y = w_[i];
        h = s * g;
        g = c * g;
        // Right rotation: clears the bulge above the superdiagonal.
        z = pythag(f, h);
        e_[j] = z;
        c = f / z;
        s = h / z;
        f = x * c + g * s;
        g = g * c - x * s;
        h = y * s;
        y *= c;
        rotate(vcol(j), vcol(i), n_, c, s);
        // Left rotation: clears the bulge below the diagonal. A zero norm keeps the
        // right rotation's cosine and sine.
        z = pythag(f, h);
        w_[j] = z;
        if (z != 0.0) {
            c = f / z;
            s = h / z;
        }
        f = c * g + s * y;
        x = c * y - s * g;
        rotate(col(j), col(i), m_, c, s);
    }
    e_[l] = 0.0;
    e_[k] = f;
    w_[k] = x;
}

bool GolubReinsch::diagonalize()
{
    for (int k = n_ - 1; k >= 0; --k) {
        for (int sweep = 1; sweep <= kMaxSweeps; ++sweep) {
            // The unreduced block ends at k; find where it starts. Index 0 always
            // starts one (e[0] is 0), which also bounds the search when anorm is no number.
            int l = k;
            bool cancel = false;
            for (; l > 0; --l) {
                if (negligible(e_[l]))
                    break;
                if (negligible(w_[l - 1])) {
                    cancel = true;
                    break;
                }
            }
            if (cancel)
                cancelSuperdiagonal(l, k);

            if (l == k) {
                if (w_[k] < 0.0) {
                    w_[k] = -w_[k];
                    double *vk = vcol(k);
                    for (int j = 0; j < n_; ++j)
                        vk[j] = -vk[j];
                }
                break;
            }
            if (sweep == kMaxSweeps) {
                AppendFitLog(kNoConvergence);
                return false;
            }
            qrSweep(l, k);
        }
    }
    return true;
}

} // namespace

void svdcmp(double *u, int m, int n, double *w, double *v)
{
    if (n <= 0)
        return;
    if (m < 0)
        m = 0;
    GolubReinsch svd(m, n, w);
    const int e = svd.load(u);
    svd.bidiagonalize();
    svd.accumulateRight();
    svd.accumulateLeft();
    svd.diagonalize();
    svd.store(u, v);
    if (e != 0)
        for (int j = 0; j < n; ++j)
            w[j] = std::ldexp(w[j], e);
}

void svbksb(const double *u, const double *w, const double *v, int m, int n, const double *b, double *x)
{
    if (n <= 0)
        return;
    if (m < 0)
        m = 0;
    std::vector<double> t(std::size_t(n), 0.0);
    for (int i = 0; i < m; ++i) {
        const double *row = u + std::ptrdiff_t(i) * n;
        const double bi = b[i];
        for (int j = 0; j < n; ++j)
            t[j] += row[j] * bi;
    }
    for (int j = 0; j < n; ++j)
        t[j] = w[j] != 0.0 ? t[j] / w[j] : 0.0;
    for (int j = 0; j < n; ++j) {
        const double *row = v + std::ptrdiff_t(j) * n;
        double s = 0.0;
        for (int k = 0; k < n; ++k)
            s += row[k] * t[k];
        x[j] = s;
    }
}

namespace {

// Whether 2^e is a normal number: multiplying by it then rounds exactly as ldexp(x, e) does,
// at a fraction of its cost.
bool NormalPowerOfTwo(int e)
{
    return e >= std::numeric_limits<double>::min_exponent - 1 &&
           e < std::numeric_limits<double>::max_exponent;
}

// Writes factor[j] = 2^e[j] for j < ma; whether every one is a normal number, so that products
// with them may stand for ldexp.
bool PowersOfTwo(const int *e, int ma, double *factor)
{
    bool normal = true;
    for (int j = 0; j < ma; ++j) {
        normal = normal && NormalPowerOfTwo(e[j]);
        factor[j] = std::ldexp(1.0, e[j]);
    }
    return normal;
}

// Multiplies column j of the m-by-ma matrix u by 2^e[j], row by row.
void ScaleByPowersOfTwo(double *u, int m, int ma, const int *e)
{
    std::vector<double> f(static_cast<std::size_t>(ma));
    if (!PowersOfTwo(e, ma, f.data())) {
        for (int i = 0; i < m; ++i)
            for (int j = 0; j < ma; ++j)
                u[std::ptrdiff_t(i) * ma + j] = std::ldexp(u[std::ptrdiff_t(i) * ma + j], e[j]);
        return;
    }
    const double *fj = f.data();
    for (int i = 0; i < m; ++i) {
        double *ui = u + std::ptrdiff_t(i) * ma;
        for (int j = 0; j < ma; ++j)
            ui[j] *= fj[j];
    }
}

// Scales each column j of the m-by-ma matrix u by a power of two that brings its norm into
// [0.5, 1) and writes the exponent e_j (the column was multiplied by 2^-e_j). Powers of two
// keep the scaled values exact; a column of zeros, or one that is not finite, stays as it is
// (e_j = 0); empty[j] tells whether the column holds only zeros. The matrix is walked row by
// row, every column at once.
void ScaleColumns(double *u, int m, int ma, int *exponent, char *empty)
{
    std::vector<double> work(std::size_t(ma) * 4, 0.0);
    double *big = work.data(), *bad = big + ma, *sum = bad + ma, *factor = sum + ma;
    for (int i = 0; i < m; ++i) {
        const double *ui = u + std::ptrdiff_t(i) * ma;
        for (int j = 0; j < ma; ++j) {
            const double t = std::fabs(ui[j]);
            big[j] = t > big[j] ? t : big[j];
            bad[j] += t - t; // NaN once the column holds anything not finite
        }
    }
    std::vector<int> negated(std::size_t(ma), 0);
    for (int j = 0; j < ma; ++j) {
        exponent[j] = 0;
        empty[j] = bad[j] == 0.0 && big[j] == 0.0;
        if (bad[j] == 0.0 && big[j] > 0.0)
            std::frexp(big[j], &exponent[j]);
        negated[std::size_t(j)] = -exponent[j];
    }
    // The sum of squares of each column brought near 1 first, so that it neither overflows
    // nor underflows.
    const bool direct = PowersOfTwo(negated.data(), ma, factor);
    for (int i = 0; i < m; ++i) {
        const double *ui = u + std::ptrdiff_t(i) * ma;
        for (int j = 0; j < ma; ++j) {
            const double t = direct ? ui[j] * factor[j] : std::ldexp(ui[j], negated[std::size_t(j)]);
            sum[j] += t * t;
        }
    }
    for (int j = 0; j < ma; ++j) {
        if (bad[j] == 0.0 && sum[j] > 0.0) { // the columns measured above
            int e2 = 0;
            std::frexp(std::sqrt(sum[j]), &e2);
            exponent[j] += e2;
        }
        negated[std::size_t(j)] = -exponent[j];
    }
    ScaleByPowersOfTwo(u, m, ma, negated.data());
}

// Decomposes u, drops the singular values below the threshold and solves for b into out;
// false when the decomposition failed (out is then not written).
bool SolveBySvd(double *u, int m, int ma, double *w, double *v, const double *b, double *out)
{
    svdcmp(u, m, ma, w, v);
    if (FitLogLineCount != 0)
        return false;

    // Singular values below 1e-12 of the largest carry no information: dropping them
    // gives the minimum-norm solution of a rank-deficient system.
    double wmax = 0.0;
    for (int j = 0; j < ma; ++j)
        if (w[j] > wmax)
            wmax = w[j];
    const double thresh = 1e-12 * wmax;
    for (int j = 0; j < ma; ++j)
        if (w[j] < thresh)
            w[j] = 0.0;

    svbksb(u, w, v, m, ma, b, out);
    return true;
}

// Solves the column-scaled problem in u and writes the coefficients of the unscaled columns
// into a. A column too small for its coefficient to be a double (values near the bottom of
// the range) is left out, as the threshold leaves it out of the unscaled problem. exponent
// receives each column's scale (it was multiplied by 2^-e_j), empty whether the column that
// was decomposed holds only zeros.
bool SolveScaledColumns(double *u, int m, int ma, double *w, double *v, const double *b, double *a,
                        std::vector<int> &exponent, std::vector<char> &empty)
{
    exponent.assign(std::size_t(ma), 0);
    empty.assign(std::size_t(ma), 0);
    ScaleColumns(u, m, ma, exponent.data(), empty.data());
    std::vector<double> kept(u, u + std::ptrdiff_t(m) * ma), coef(std::size_t(ma), 0.0);
    for (;;) {
        if (!SolveBySvd(u, m, ma, w, v, b, coef.data()))
            return false;
        bool dropped = false;
        for (int j = 0; j < ma; ++j) {
            const double c = coef[std::size_t(j)];
            coef[std::size_t(j)] = std::ldexp(c, -exponent[std::size_t(j)]);
            if (std::isfinite(c) && !std::isfinite(coef[std::size_t(j)])) {
                for (int i = 0; i < m; ++i)
                    kept[std::size_t(i) * ma + j] = 0.0;
                empty[std::size_t(j)] = 1;
                dropped = true;
            }
        }
        if (!dropped)
            break;
        // Each round clears at least one more column, so this ends.
        std::copy(kept.begin(), kept.end(), u);
    }
    std::copy(coef.begin(), coef.end(), a);
    return true;
}

bool SolveScaledColumns(double *u, int m, int ma, double *w, double *v, const double *b, double *a)
{
    std::vector<int> exponent;
    std::vector<char> empty;
    return SolveScaledColumns(u, m, ma, w, v, b, a, exponent, empty);
}

// The x of least length with C^T x = c, where C (p rows of r values, row by row, r <= p) has
// independent columns. C = Q R by Householder reflections with the columns pivoted and the rows
// sorted by size beforehand, which keeps rows far smaller than others accurate: each x_j comes
// out to the size of its own row. Then R^T t = c and x = Q (t, 0).
void MinimumNormSolve(const double *C, int p, int r, const double *c, double *x)
{
    // The rows by their largest element, the largest first; the sorted matrix column by column.
    std::vector<int> order(static_cast<std::size_t>(p));
    std::vector<double> size(std::size_t(p), 0.0);
    for (int i = 0; i < p; ++i) {
        order[std::size_t(i)] = i;
        for (int k = 0; k < r; ++k)
            size[std::size_t(i)] = std::max(size[std::size_t(i)], std::fabs(C[std::ptrdiff_t(i) * r + k]));
    }
    std::stable_sort(order.begin(), order.end(),
                     [&](int i, int k) { return size[std::size_t(i)] > size[std::size_t(k)]; });
    // reflector[s]: the h of column s's reflection (0 where there is none), diag: R's diagonal.
    std::vector<double> q(std::size_t(p) * r), reflector(std::size_t(r), 0.0), diag(std::size_t(r), 0.0);
    std::vector<int> column(static_cast<std::size_t>(r));
    for (int k = 0; k < r; ++k) {
        column[std::size_t(k)] = k;
        for (int i = 0; i < p; ++i)
            q[std::size_t(k) * p + i] = C[std::ptrdiff_t(order[std::size_t(i)]) * r + k];
    }
    auto col = [&](int k) { return q.data() + std::ptrdiff_t(k) * p; };

    for (int s = 0; s < r; ++s) {
        // The remaining column of largest norm comes next.
        int best = s;
        double bestNorm = -1.0;
        for (int k = s; k < r; ++k) {
            const double n = dot(col(k) + s, col(k) + s, p - s);
            if (n > bestNorm) {
                bestNorm = n;
                best = k;
            }
        }
        if (best != s) {
            std::swap_ranges(col(s), col(s) + p, col(best));
            std::swap(column[std::size_t(s)], column[std::size_t(best)]);
        }
        double *h = col(s) + s;
        const int len = p - s;
        const Reflection hh = makeReflection(h, len);
        if (hh.scale == 0.0)
            continue; // R[s][s] = 0: no reflection
        for (int k = s + 1; k < r; ++k) {
            double *y = col(k) + s;
            axpy(y, dot(h, y, len) / hh.h, h, len);
        }
        // The reflector stays on and below the diagonal; R[s][s] is kept apart.
        reflector[std::size_t(s)] = hh.h;
        diag[std::size_t(s)] = hh.scale * hh.g;
    }

    // R^T t = c in the pivoted order; a zero diagonal leaves its part of t at 0.
    std::vector<double> t(std::size_t(p), 0.0);
    for (int s = 0; s < r; ++s) {
        const double d = diag[std::size_t(s)];
        if (d == 0.0)
            continue;
        double sum = c[column[std::size_t(s)]];
        for (int k = 0; k < s; ++k)
            sum -= col(s)[k] * t[std::size_t(k)];
        t[std::size_t(s)] = sum / d;
    }
    for (int s = r - 1; s >= 0; --s) {
        if (reflector[std::size_t(s)] == 0.0)
            continue;
        const double *h = col(s) + s;
        double *y = t.data() + s;
        axpy(y, dot(h, y, p - s) / reflector[std::size_t(s)], h, p - s);
    }
    for (int i = 0; i < p; ++i)
        x[order[std::size_t(i)]] = t[std::size_t(i)];
}

// svdfitScaledColumns's decomposition and rank, then, where the rank is below ma, the
// coefficients of least length as given instead of the scaled ones of least length. With B = A D
// (D = diag(2^-e_j)) and V_r the kept right singular vectors, the coefficients allowed are those
// with V_r^T D^-1 a = c (c_k = u_k.b / w_k, what the scaled solution has along v_k); the shortest
// of them lies in the span of D^-1 V_r. Columns of zeros get 0.
bool SolveMinimumNorm(double *u, int m, int ma, double *w, double *v, const double *b, double *a)
{
    std::vector<int> exponent;
    std::vector<char> empty;
    std::vector<double> scaled(std::size_t(ma), 0.0);
    if (!SolveScaledColumns(u, m, ma, w, v, b, scaled.data(), exponent, empty))
        return false;
    std::vector<int> kept, row;
    for (int k = 0; k < ma; ++k)
        if (w[k] != 0.0)
            kept.push_back(k);
    const int r = int(kept.size());
    if (r == ma) {
        std::copy(scaled.begin(), scaled.end(), a);
        return true;
    }
    int top = std::numeric_limits<int>::min();
    for (int j = 0; j < ma; ++j)
        if (!empty[std::size_t(j)]) {
            row.push_back(j);
            top = std::max(top, exponent[std::size_t(j)]);
        }
    const int p = int(row.size());
    std::vector<double> c(std::size_t(r), 0.0), C(std::size_t(p) * r), x(std::size_t(p), 0.0);
    for (int q = 0; q < r; ++q) {
        const int k = kept[std::size_t(q)];
        double s = 0.0;
        for (int i = 0; i < m; ++i)
            s += u[std::ptrdiff_t(i) * ma + k] * b[i];
        c[std::size_t(q)] = s / w[k];
    }
    // D^-1 V_r over the columns that are not empty, divided by 2^top so that it stays finite.
    for (int i = 0; i < p; ++i) {
        const int j = row[std::size_t(i)];
        for (int q = 0; q < r; ++q)
            C[std::size_t(i) * r + q] =
                std::ldexp(v[std::ptrdiff_t(j) * ma + kept[std::size_t(q)]], exponent[std::size_t(j)] - top);
    }
    if (p > 0 && r > 0)
        MinimumNormSolve(C.data(), p, r, c.data(), x.data());
    std::fill(a, a + ma, 0.0);
    for (int i = 0; i < p; ++i)
        a[row[std::size_t(i)]] = std::ldexp(x[std::size_t(i)], -top);
    return true;
}

enum class Columns { AsGiven, Scaled, ScaledRankShortest };

void FitBySvd(const double *x, const double *y, const double *sig, int m, double *a, int ma, double *u,
              double *v, double *w, double *chisq, BasisFunc funcs, Columns columns)
{
    if (m < 0)
        m = 0;
    if (ma < 0)
        ma = 0;
    std::vector<double> b(std::size_t(m), 0.0);
    std::vector<double> row(std::size_t(ma) + 1, 0.0);

    for (int i = 0; i < m; ++i) {
        funcs(x[i], row.data(), ma);
        const double t = 1.0 / sig[i];
        double *ui = u + std::ptrdiff_t(i) * ma;
        for (int j = 0; j < ma; ++j)
            ui[j] = row[j] * t;
        b[i] = y[i] * t;
    }

    const bool solved = columns == Columns::AsGiven  ? SolveBySvd(u, m, ma, w, v, b.data(), a)
                        : columns == Columns::Scaled ? SolveScaledColumns(u, m, ma, w, v, b.data(), a)
                                                     : SolveMinimumNorm(u, m, ma, w, v, b.data(), a);
    if (!solved) {
        *chisq = 0.0;
        return;
    }

    double sum = 0.0;
    for (int i = 0; i < m; ++i) {
        funcs(x[i], row.data(), ma);
        double s = 0.0;
        for (int j = 0; j < ma; ++j)
            s += a[j] * row[j];
        const double r = (y[i] - s) / sig[i];
        sum += r * r;
    }
    *chisq = sum;
}

} // namespace

void svdfit(const double *x, const double *y, const double *sig, int m, double *a, int ma, double *u,
            double *v, double *w, double *chisq, BasisFunc funcs)
{
    FitBySvd(x, y, sig, m, a, ma, u, v, w, chisq, funcs, Columns::AsGiven);
}

void svdfitScaledColumns(const double *x, const double *y, const double *sig, int m, double *a, int ma,
                         double *u, double *v, double *w, double *chisq, BasisFunc funcs)
{
    FitBySvd(x, y, sig, m, a, ma, u, v, w, chisq, funcs, Columns::Scaled);
}

void svdfitMinimumNorm(const double *x, const double *y, const double *sig, int m, double *a, int ma,
                       double *u, double *v, double *w, double *chisq, BasisFunc funcs)
{
    FitBySvd(x, y, sig, m, a, ma, u, v, w, chisq, funcs, Columns::ScaledRankShortest);
}
