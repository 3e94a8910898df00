// An exact reference for the minimum-norm solution of fewer independent equations than unknowns:
// every number is a dyadic rational (an integer times a power of two, as every double is), the
// equations' Gram matrix is formed without rounding and solved by Cramer's rule with
// determinants expanded over all permutations, so no division and no rounding happens before the
// one conversion of each answer to long double. It shares no arithmetic with the fit under test
// and is slow, which is of no account for the five or so equations it is meant for.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numeric>
#include <vector>

namespace exact {

// A signed integer of any size: magnitude in 32-bit limbs, least significant first, no leading
// zero limbs (zero has none).
class BigInt
{
  public:
    BigInt() = default;
    explicit BigInt(std::uint64_t v)
    {
        for (; v; v >>= 32)
            limbs_.push_back(std::uint32_t(v));
    }

    bool IsZero() const { return limbs_.empty(); }
    bool Negative() const { return negative_; }
    BigInt Negated() const
    {
        BigInt r = *this;
        r.negative_ = !r.IsZero() && !negative_;
        return r;
    }

    // Bit length of the magnitude.
    int Bits() const
    {
        if (limbs_.empty())
            return 0;
        int top = 0;
        for (std::uint32_t t = limbs_.back(); t; t >>= 1)
            ++top;
        return int(limbs_.size() - 1) * 32 + top;
    }

    // Bit i of the magnitude.
    bool Bit(int i) const
    {
        const std::size_t limb = std::size_t(i) / 32;
        return limb < limbs_.size() && ((limbs_[limb] >> (i % 32)) & 1u);
    }

    BigInt ShiftedLeft(int bits) const
    {
        if (IsZero() || bits == 0)
            return *this;
        BigInt r;
        r.negative_ = negative_;
        r.limbs_.assign(std::size_t(bits / 32), 0);
        const int s = bits % 32;
        std::uint32_t carry = 0;
        for (std::uint32_t l : limbs_) {
            r.limbs_.push_back(s ? (l << s) | carry : l);
            carry = s ? l >> (32 - s) : 0;
        }
        if (carry)
            r.limbs_.push_back(carry);
        return r;
    }

    friend BigInt operator*(const BigInt &a, const BigInt &b)
    {
        BigInt r;
        if (a.IsZero() || b.IsZero())
            return r;
        std::vector<std::uint64_t> acc(a.limbs_.size() + b.limbs_.size() + 1, 0);
        for (std::size_t i = 0; i < a.limbs_.size(); ++i) {
            std::uint64_t carry = 0;
            for (std::size_t j = 0; j < b.limbs_.size(); ++j) {
                const std::uint64_t t =
                    std::uint64_t(a.limbs_[i]) * b.limbs_[j] + (acc[i + j] & 0xffffffffu) + carry;
                acc[i + j] = t & 0xffffffffu;
                carry = t >> 32;
            }
            for (std::size_t k = i + b.limbs_.size(); carry; ++k) {
                const std::uint64_t t = acc[k] + carry;
                acc[k] = t & 0xffffffffu;
                carry = t >> 32;
            }
        }
        for (std::uint64_t l : acc)
            r.limbs_.push_back(std::uint32_t(l));
        r.Trim();
        r.negative_ = a.negative_ != b.negative_;
        return r;
    }

    friend BigInt operator+(const BigInt &a, const BigInt &b)
    {
        if (a.negative_ == b.negative_) {
            BigInt r = AddMagnitudes(a, b);
            r.negative_ = a.negative_ && !r.IsZero();
            return r;
        }
        // Signs differ: the larger magnitude less the smaller, with the larger one's sign.
        const bool aLarger = CompareMagnitudes(a, b) >= 0;
        BigInt r = aLarger ? SubtractMagnitudes(a, b) : SubtractMagnitudes(b, a);
        r.negative_ = !r.IsZero() && (aLarger ? a.negative_ : b.negative_);
        return r;
    }
    friend BigInt operator-(const BigInt &a, const BigInt &b) { return a + b.Negated(); }

  private:
    void Trim()
    {
        while (!limbs_.empty() && limbs_.back() == 0)
            limbs_.pop_back();
        if (limbs_.empty())
            negative_ = false;
    }
    static int CompareMagnitudes(const BigInt &a, const BigInt &b)
    {
        if (a.limbs_.size() != b.limbs_.size())
            return a.limbs_.size() < b.limbs_.size() ? -1 : 1;
        for (std::size_t i = a.limbs_.size(); i-- > 0;)
            if (a.limbs_[i] != b.limbs_[i])
                return a.limbs_[i] < b.limbs_[i] ? -1 : 1;
        return 0;
    }
    static BigInt AddMagnitudes(const BigInt &a, const BigInt &b)
    {
        BigInt r;
        std::uint64_t carry = 0;
        for (std::size_t i = 0; i < std::max(a.limbs_.size(), b.limbs_.size()) || carry; ++i) {
            const std::uint64_t t =
                carry + (i < a.limbs_.size() ? a.limbs_[i] : 0) + (i < b.limbs_.size() ? b.limbs_[i] : 0);
            r.limbs_.push_back(std::uint32_t(t));
            carry = t >> 32;
        }
        r.Trim();
        return r;
    }
    // |a| - |b| for |a| >= |b|.
    static BigInt SubtractMagnitudes(const BigInt &a, const BigInt &b)
    {
        BigInt r;
        std::int64_t borrow = 0;
        for (std::size_t i = 0; i < a.limbs_.size(); ++i) {
            std::int64_t t = std::int64_t(a.limbs_[i]) - borrow - (i < b.limbs_.size() ? b.limbs_[i] : 0);
            borrow = t < 0;
            if (t < 0)
                t += std::int64_t(1) << 32;
            r.limbs_.push_back(std::uint32_t(t));
        }
        r.Trim();
        return r;
    }

    std::vector<std::uint32_t> limbs_;
    bool negative_ = false;
};

// mantissa * 2^exponent.
struct Dyadic
{
    BigInt mantissa;
    int exponent = 0;
};

// The exact value of a long double (every double is one too). Not for infinities or NaN.
inline Dyadic FromLongDouble(long double v)
{
    Dyadic d;
    if (v == 0)
        return d;
    int e = 0;
    const long double f = std::frexp(std::fabs(v), &e); // [0.5, 1): 64 bits make it whole
    d.mantissa = BigInt(std::uint64_t(std::ldexp(f, 64)));
    d.exponent = e - 64;
    if (v < 0)
        d.mantissa = d.mantissa.Negated();
    return d;
}

inline Dyadic operator*(const Dyadic &a, const Dyadic &b)
{
    return {a.mantissa * b.mantissa, a.exponent + b.exponent};
}

inline Dyadic operator+(const Dyadic &a, const Dyadic &b)
{
    if (a.mantissa.IsZero())
        return b;
    if (b.mantissa.IsZero())
        return a;
    const int e = std::min(a.exponent, b.exponent);
    return {a.mantissa.ShiftedLeft(a.exponent - e) + b.mantissa.ShiftedLeft(b.exponent - e), e};
}

inline Dyadic operator-(const Dyadic &a, const Dyadic &b)
{
    return a + Dyadic{b.mantissa.Negated(), b.exponent};
}

// base^k exactly, k >= 0.
inline Dyadic Power(long double base, int k)
{
    Dyadic r{BigInt(1), 0};
    const Dyadic b = FromLongDouble(base);
    for (int i = 0; i < k; ++i)
        r = r * b;
    return r;
}

// a / b rounded to long double (b not 0); far beyond the exponent range of long double the
// quotient is taken apart as a fraction and an exponent first.
inline long double Quotient(const Dyadic &a, const Dyadic &b)
{
    if (a.mantissa.IsZero())
        return 0;
    // The leading 64 bits of each magnitude and the exponent of what is left out.
    const auto lead = [](const BigInt &m, int &scale) {
        const int bits = m.Bits(), keep = std::min(bits, 64);
        std::uint64_t top = 0;
        for (int i = bits - 1; i >= bits - keep; --i)
            top = (top << 1) | std::uint64_t(m.Bit(i));
        scale = bits - keep;
        return (long double)top;
    };
    int sa = 0, sb = 0;
    const long double ta = lead(a.mantissa, sa), tb = lead(b.mantissa, sb);
    const long double q = std::ldexp(ta / tb, sa - sb + a.exponent - b.exponent);
    return a.mantissa.Negative() != b.mantissa.Negative() ? -q : q;
}

// The determinant of a square matrix, summed over every permutation of its columns.
inline Dyadic Determinant(const std::vector<std::vector<Dyadic>> &g)
{
    const std::size_t n = g.size();
    std::vector<std::size_t> perm(n);
    std::iota(perm.begin(), perm.end(), std::size_t(0));
    Dyadic det;
    do {
        // The sign of the permutation from its inversions.
        int inversions = 0;
        for (std::size_t i = 0; i < n; ++i)
            for (std::size_t j = i + 1; j < n; ++j)
                inversions += perm[i] > perm[j];
        Dyadic term{BigInt(1), 0};
        for (std::size_t i = 0; i < n; ++i)
            term = term * g[i][perm[i]];
        det = inversions % 2 ? det - term : det + term;
    } while (std::next_permutation(perm.begin(), perm.end()));
    return det;
}

// rows: m independent rows of n values (m < n, m small); b: m values. The a of least length with
// rows * a = b: a = rows^T z where (rows rows^T) z = b, each z_i by Cramer's rule.
inline std::vector<long double> MinimumNorm(const std::vector<std::vector<Dyadic>> &rows,
                                            const std::vector<Dyadic> &b)
{
    const std::size_t m = rows.size(), n = m ? rows[0].size() : 0;
    std::vector<std::vector<Dyadic>> gram(m, std::vector<Dyadic>(m));
    for (std::size_t i = 0; i < m; ++i)
        for (std::size_t k = 0; k < m; ++k)
            for (std::size_t j = 0; j < n; ++j)
                gram[i][k] = gram[i][k] + rows[i][j] * rows[k][j];
    const Dyadic det = Determinant(gram);
    std::vector<Dyadic> numerator(n);
    for (std::size_t i = 0; i < m; ++i) {
        std::vector<std::vector<Dyadic>> g = gram;
        for (std::size_t r = 0; r < m; ++r)
            g[r][i] = b[r];
        const Dyadic zi = Determinant(g); // z_i times det
        for (std::size_t j = 0; j < n; ++j)
            numerator[j] = numerator[j] + rows[i][j] * zi;
    }
    std::vector<long double> a(n);
    for (std::size_t j = 0; j < n; ++j)
        a[j] = Quotient(numerator[j], det);
    return a;
}

} // namespace exact
