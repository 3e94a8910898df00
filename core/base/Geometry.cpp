/*
 * Rectangle helpers as free functions that forward to Rect's members, with intersection and union
 * built from the edges, a clip of a segment against a box by its parameter t, and a rounding
 * multiply-then-divide through 64-bit arithmetic.
 */
#include "core/base/Geometry.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <utility>

void Rect::NormalizeRect()
{
    if (left > right)
        std::swap(left, right);
    if (top > bottom)
        std::swap(top, bottom);
}

bool PtInRect(const Rect &rc, Point pt)
{
    return rc.PtInRect(pt);
}
bool IsRectEmpty(const Rect &rc)
{
    return rc.IsRectEmpty();
}

bool SetRect(Rect &rc, int left, int top, int right, int bottom)
{
    rc.SetRect(left, top, right, bottom);
    // These wrappers cannot fail: they return true whatever the input.
    return true;
}

bool SetRectEmpty(Rect &rc)
{
    rc.SetRectEmpty();
    return true;
}

bool InflateRect(Rect &rc, int dx, int dy)
{
    rc.InflateRect(dx, dy);
    return true;
}

bool OffsetRect(Rect &rc, int dx, int dy)
{
    rc.OffsetRect(dx, dy);
    return true;
}

void NormalizeRect(Rect &rc)
{
    rc.NormalizeRect();
}

bool EqualRect(const Rect &a, const Rect &b)
{
    return a == b;
}

bool IntersectRect(Rect &dst, const Rect &a, const Rect &b)
{
    // The overlap takes the larger left and top and the smaller right and bottom: (0,0,10,10) with
    // (5,5,20,20) gives (5,5,10,10).
    Rect r(a.left > b.left ? a.left : b.left, a.top > b.top ? a.top : b.top,
           a.right < b.right ? a.right : b.right, a.bottom < b.bottom ? a.bottom : b.bottom);
    if (a.IsRectEmpty() || b.IsRectEmpty() || r.IsRectEmpty()) {
        dst.SetRectEmpty();
        return false;
    }
    dst = r;
    return true;
}

bool UnionRect(Rect &dst, const Rect &a, const Rect &b)
{
    // An empty input adds nothing: with a empty and b (1,1,3,3), dst becomes (1,1,3,3).
    const bool ea = a.IsRectEmpty(), eb = b.IsRectEmpty();
    if (ea && eb) {
        dst.SetRectEmpty();
        return false;
    }
    if (ea) {
        dst = b;
        return true;
    }
    if (eb) {
        dst = a;
        return true;
    }
    dst = Rect(a.left < b.left ? a.left : b.left, a.top < b.top ? a.top : b.top,
               a.right > b.right ? a.right : b.right, a.bottom > b.bottom ? a.bottom : b.bottom);
    return true;
}

bool ClipSegment(double x0, double y0, double dx, double dy, double loX, double loY, double hiX, double hiY,
                 double &t0, double &t1)
{
    // A point of the segment is (x0 + t·dx, y0 + t·dy); [t0, t1] narrows from [0, 1] to the part
    // inside the box.
    t0 = 0;
    t1 = 1;
    // One edge: p the segment's run toward its outside, q the start's distance inside it.
    const auto edge = [&](double p, double q) {
        // A run of zero is parallel to the edge: the segment is wholly inside it or wholly out,
        // and t stays as it is.
        if (p == 0)
            return q >= 0;
        // Example: x0 = -5, dx = 10, loX = 0 gives p = -10 and q = -5, so r = 0.5 and t0 rises to
        // 0.5.
        const double r = q / p;
        if (p < 0)
            t0 = std::max(t0, r);
        else
            t1 = std::min(t1, r);
        return t0 <= t1;
    };
    // The && stops at the first edge that empties the interval, leaving t0 and t1 part-way.
    return edge(-dx, x0 - loX) && edge(dx, hiX - x0) && edge(-dy, y0 - loY) && edge(dy, hiY - y0);
}

int MulDiv(int number, int numerator, int denominator)
{
    // -1 marks a zero denominator and also a quotient outside int.
    if (denominator == 0)
        return -1;
    const int64_t product = int64_t(number) * int64_t(numerator);
    const bool negative = (product < 0) != (denominator < 0);
    // Both magnitudes fit comfortably: |product| <= 2^62, |denominator| <= 2^31.
    const uint64_t mag = product < 0 ? uint64_t(-product) : uint64_t(product);
    // The negation is done in 64 bits, so a denominator of INT_MIN has magnitude 2^31.
    const uint64_t div = denominator < 0 ? uint64_t(-int64_t(denominator)) : uint64_t(denominator);
    // Rounds half away from zero on the magnitude: (5, 1, 2) gives (5 + 1) / 2 = 3, and (-5, 1, 2)
    // gives -3.
    const uint64_t q = (mag + div / 2) / div;
    if (negative) {
        // INT_MAX + 1 is allowed here because -(INT_MAX + 1) is INT_MIN.
        if (q > uint64_t(INT_MAX) + 1)
            return -1;
        return int(-int64_t(q));
    }
    if (q > uint64_t(INT_MAX))
        return -1;
    return int(q);
}
