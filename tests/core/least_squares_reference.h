// A least-squares reference that shares nothing with the fit under test: Householder QR in
// long double of the design matrix as given. Householder QR keeps each column's error small
// against that column's own size, so columns of very different magnitude cost it no accuracy.
#pragma once

#include <cmath>
#include <cstddef>
#include <vector>

namespace lsref {

// rows: m rows of n basis values each (m >= n, full column rank); b: m values. Returns the n
// coefficients that minimise |rows * a - b|.
inline std::vector<long double> SolveQr(const std::vector<std::vector<double>> &rows,
                                        const std::vector<double> &b)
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

} // namespace lsref
