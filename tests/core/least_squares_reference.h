// A least-squares reference that shares nothing with the fit under test: Householder QR in
// long double of the design matrix as given. Householder QR keeps each column's error small
// against that column's own size, so columns of very different magnitude cost it no accuracy.
// Beside it the minimum-norm solution of fewer equations than unknowns, and the singular values
// by one-sided Jacobi rotations, to tell how well a problem is posed.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <vector>

namespace lsref {

using Matrix = std::vector<std::vector<long double>>;

// rows: m rows of n basis values each (m >= n, full column rank); b: m values. Returns the n
// coefficients that minimise |rows * a - b|.
template <typename Value, typename RightSide>
std::vector<long double> SolveQr(const std::vector<std::vector<Value>> &rows, const std::vector<RightSide> &b)
{
    const std::size_t m = rows.size(), n = m ? rows[0].size() : 0;
    std::vector<std::vector<long double>> A(m, std::vector<long double>(n));
    std::vector<long double> c(b.begin(), b.end());
    for (std::size_t i = 0; i < m; ++i)
        for (std::size_t j = 0; j < n; ++j)
            A[i][j] = rows[i][j];
    for (std::size_t k = 0; k < n; ++k) {
        long double norm = 0;
        for (std::size_t i = k; i < m; ++i)
            norm += A[i][k] * A[i][k];
        norm = std::sqrt(norm);
        if (norm == 0)
            continue;
        const long double alpha = A[k][k] > 0 ? -norm : norm;
        std::vector<long double> v(m, 0);
        for (std::size_t i = k; i < m; ++i)
            v[i] = A[i][k];
        v[k] -= alpha;
        long double vv = 0;
        for (std::size_t i = k; i < m; ++i)
            vv += v[i] * v[i];
        for (std::size_t j = k; j < n; ++j) {
            long double s = 0;
            for (std::size_t i = k; i < m; ++i)
                s += v[i] * A[i][j];
            s = 2 * s / vv;
            for (std::size_t i = k; i < m; ++i)
                A[i][j] -= s * v[i];
        }
        long double s = 0;
        for (std::size_t i = k; i < m; ++i)
            s += v[i] * c[i];
        s = 2 * s / vv;
        for (std::size_t i = k; i < m; ++i)
            c[i] -= s * v[i];
    }
    std::vector<long double> a(n, 0);
    for (std::size_t k = n; k-- > 0;) {
        long double s = c[k];
        for (std::size_t j = k + 1; j < n; ++j)
            s -= A[k][j] * a[j];
        a[k] = A[k][k] != 0 ? s / A[k][k] : 0;
    }
    return a;
}

// Divides every column of rows by its length and returns the lengths (a zero column stays).
inline std::vector<long double> ScaleColumns(Matrix &rows)
{
    const std::size_t n = rows.empty() ? 0 : rows[0].size();
    std::vector<long double> length(n, 0);
    for (std::size_t j = 0; j < n; ++j) {
        for (const auto &r : rows)
            length[j] += r[j] * r[j];
        length[j] = std::sqrt(length[j]);
        if (length[j] != 0)
            for (auto &r : rows)
                r[j] /= length[j];
    }
    return length;
}

// The singular values of rows (m >= n): pairs of columns are rotated until every two are
// orthogonal, and the columns' lengths are then the singular values. Small singular values
// come out to the relative precision of long double against the columns' own sizes.
inline std::vector<long double> SingularValues(Matrix rows)
{
    const std::size_t m = rows.size(), n = m ? rows[0].size() : 0;
    const long double tol = 8 * std::numeric_limits<long double>::epsilon();
    for (int sweep = 0; sweep < 100; ++sweep) {
        bool rotated = false;
        for (std::size_t p = 0; p + 1 < n; ++p)
            for (std::size_t q = p + 1; q < n; ++q) {
                long double alpha = 0, beta = 0, gamma = 0;
                for (std::size_t i = 0; i < m; ++i) {
                    alpha += rows[i][p] * rows[i][p];
                    beta += rows[i][q] * rows[i][q];
                    gamma += rows[i][p] * rows[i][q];
                }
                if (gamma == 0 || std::fabs(gamma) <= tol * std::sqrt(alpha * beta))
                    continue;
                rotated = true;
                // The angle that makes the two columns orthogonal, the smaller of the two roots.
                const long double zeta = (beta - alpha) / (2 * gamma);
                const long double t = (zeta >= 0 ? 1 : -1) / (std::fabs(zeta) + std::sqrt(1 + zeta * zeta));
                const long double c = 1 / std::sqrt(1 + t * t), s = c * t;
                for (std::size_t i = 0; i < m; ++i) {
                    const long double ap = rows[i][p], aq = rows[i][q];
                    rows[i][p] = c * ap - s * aq;
                    rows[i][q] = s * ap + c * aq;
                }
            }
        if (!rotated)
            break;
    }
    std::vector<long double> sv(n, 0);
    for (std::size_t j = 0; j < n; ++j) {
        for (std::size_t i = 0; i < m; ++i)
            sv[j] += rows[i][j] * rows[i][j];
        sv[j] = std::sqrt(sv[j]);
    }
    return sv;
}

// The largest singular value over the smallest; infinite for a rank-deficient matrix.
inline long double Condition(const Matrix &rows)
{
    const std::vector<long double> sv = SingularValues(rows);
    if (sv.empty())
        return 0;
    const long double big = *std::max_element(sv.begin(), sv.end());
    const long double small = *std::min_element(sv.begin(), sv.end());
    return small > 0 ? big / small : std::numeric_limits<long double>::infinity();
}

// rows: m rows of n values with m < n and independent rows. The solution of rows * a = b of
// least length: a = rows^T z with (rows rows^T) z = b, by elimination with pivoting.
inline std::vector<long double> MinimumNorm(const Matrix &rows, const std::vector<long double> &b)
{
    const std::size_t m = rows.size(), n = m ? rows[0].size() : 0;
    Matrix g(m, std::vector<long double>(m + 1, 0));
    for (std::size_t i = 0; i < m; ++i) {
        for (std::size_t k = 0; k < m; ++k)
            for (std::size_t j = 0; j < n; ++j)
                g[i][k] += rows[i][j] * rows[k][j];
        g[i][m] = b[i];
    }
    for (std::size_t p = 0; p < m; ++p) {
        std::size_t best = p;
        for (std::size_t r = p + 1; r < m; ++r)
            if (std::fabs(g[r][p]) > std::fabs(g[best][p]))
                best = r;
        std::swap(g[p], g[best]);
        for (std::size_t r = p + 1; r < m; ++r) {
            const long double f = g[r][p] / g[p][p];
            for (std::size_t c = p; c <= m; ++c)
                g[r][c] -= f * g[p][c];
        }
    }
    std::vector<long double> z(m, 0);
    for (std::size_t r = m; r-- > 0;) {
        long double s = g[r][m];
        for (std::size_t c = r + 1; c < m; ++c)
            s -= g[r][c] * z[c];
        z[r] = s / g[r][r];
    }
    std::vector<long double> a(n, 0);
    for (std::size_t j = 0; j < n; ++j)
        for (std::size_t i = 0; i < m; ++i)
            a[j] += rows[i][j] * z[i];
    return a;
}

} // namespace lsref
