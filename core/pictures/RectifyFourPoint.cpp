/*
 * Maps a quadrilateral of the source onto the picture inside a white border by crossing two
 * families of lines: for each inner column, a line from a point on the top edge (LT to RT) to the
 * matching point on the bottom edge (LB to RB), and for each inner row, a line from the left edge
 * (LT to LB) to the right edge (RT to RB). TransformFourPoint builds the column lines once into
 * Columns, then RunFourPoint hands bands of rows to a RowTeam, whose workers call
 * FourPointPlan::Rows. Rows paints the border, builds each row's line and calls Sources, which
 * repeats Meet's arithmetic against every column line. The plan is shared read-only, each worker
 * has its own TileScratch, and an atomic count of finished inner rows feeds progress.
 * IntersectLines exposes MakeLine and Meet for two arbitrary lines.
 */
#include "core/pictures/Rectify.h"

#include "core/base/CpuFeatures.h"
#include "core/pictures/RectifyShared.h"
#include "core/pictures/RowTeam.h"

#include <algorithm>
#include <cmath>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

using namespace rectify;

namespace {

// A line through two integer points with what the intersection needs of it alone.
struct Line
{
    // The first defining point: a vertical line is met at xa, and a slanted line is evaluated from
    // (xa, ya).
    int64_t xa = 0, ya = 0;
    bool vertical = true;
    double s = 0, ts = 0, c = 0; // slope, its integer part, intercept
};

// Example: (0, 1) and (2, 5) give s = 2, ts = 2 and c = ((1 - 0) + (5 - 4)) * 0.5 = 1. A vertical
// line keeps s, ts and c at zero.
Line MakeLine(int64_t xa, int64_t ya, int64_t xb, int64_t yb)
{
    Line l;
    l.xa = xa;
    l.ya = ya;
    l.vertical = xa == xb;
    if (!l.vertical) {
        l.s = double(yb - ya) / double(xb - xa);
        l.ts = std::trunc(l.s);
        // Addition commutes exactly, so one form serves either line's order of the points.
        l.c = ((double(ya) - l.s * double(xa)) + (double(yb) - l.s * double(xb))) * 0.5;
    }
    return l;
}

// first: the line through (x1, y1), (x2, y2); second: through (x3, y3), (x4, y4). The point
// comes back untruncated; the caller truncates.
inline bool Meet(const Line &first, const Line &second, double &x, double &y)
{
    // A slanted line is evaluated at the vertical line's x from its own anchor: y = ya - s * (xa -
    // x).
    if (first.vertical) {
        if (second.vertical)
            return false;
        x = double(first.xa);
        y = double(second.ya) - second.s * double(second.xa - first.xa);
        return true;
    }
    if (second.vertical) {
        x = double(second.xa);
        y = double(first.ya) - first.s * double(first.xa - second.xa);
        return true;
    }
    // Only the integer parts are compared, so lines that would cross can still be refused. For
    // example, slopes 0.2 and -0.5 truncate to 0 and -0, which compare equal.
    if (first.ts == second.ts)
        return false;
    // Solves s1 * x + c1 = s2 * x + c2. Then y is the mean of both lines' values at x, so neither
    // line is favoured.
    x = (second.c - first.c) / (first.s - second.s);
    y = ((first.c + first.s * x) + (second.c + second.s * x)) * 0.5;
    return true;
}

// The lines T(i)-B(i) of the inner columns side by side, so that two are crossed at a time:
// slope, its integer part, intercept, the point T(i), and all ones where vertical. The corners
// are ints, so every point of a line lies within 2^33 of the origin: its coordinates and their
// differences are exact as doubles.
struct Columns
{
    std::vector<double> s, ts, c, x, y;
    std::vector<uint64_t> vertical;

    // The vertical flag is an all-ones or zero 64-bit mask, so the SSE2 path can load it as two
    // doubles and choose between results with and/andnot.
    explicit Columns(size_t n) : s(n), ts(n), c(n), x(n), y(n), vertical(n) {}

    void Set(size_t i, const Line &l)
    {
        s[i] = l.s;
        ts[i] = l.ts;
        c[i] = l.c;
        x[i] = double(l.xa);
        y[i] = double(l.ya);
        vertical[i] = l.vertical ? ~uint64_t(0) : 0;
    }
};

struct FourPointPlan
{
    const ConstDibBits &src;
    const DibBits &dst;
    const ColorCopy &colors;
    // d is the border width; iw and ih are the inner width and height, the counts of column and
    // row lines.
    int d, iw, ih;
    Point lt, rt, rb, lb;
    double stepLx, stepLy, stepRx, stepRy; // left and right edges per inner row
    Columns cols;

    // j is an inner row index, 0 .. ih - 1. Example: lt = (10, 20), lb = (10, 120), ih = 50 gives
    // stepLy = 2, so row 3's left point has y = 20 + Trunc64(6.0) = 26.
    Line RowLine(int j) const
    {
        const int64_t lx = lt.x + Trunc64(j * stepLx), ly = lt.y + Trunc64(j * stepLy);
        const int64_t rx = rt.x + Trunc64(j * stepRx), ry = rt.y + Trunc64(j * stepRy);
        return MakeLine(lx, ly, rx, ry);
    }

    // Rows [first, last), tile by tile.
    template <int Bpp> void Rows(int first, int last, TileScratch &room) const
    {
        const int width = dst.width, height = dst.height;
        // One line per row of the band, indexed from first, so a band must not exceed kBandRows
        // rows (RunFourPoint passes kBandRows as the band size).
        Line lines[kBandRows];
        // Starts as an empty span. A band lying wholly in the border keeps innerFirst >=
        // innerLast, and the tile loop below then writes nothing.
        int innerFirst = last, innerLast = first;
        for (int y = first; y < last; ++y) {
            uint8_t *out = dst.Row(y);
            // Example: height 120 and d = 10 make rows 0..9 and 110..119 entirely white.
            if (y < d || y >= height - d) {
                for (int x = 0; x < width; ++x)
                    colors.White<Bpp>(out, x);
                continue;
            }
            for (int x = 0; x < d; ++x)
                colors.White<Bpp>(out, x);
            for (int x = width - d; x < width; ++x)
                colors.White<Bpp>(out, x);
            // The band's rows are offset by the border to get the inner row index.
            lines[y - first] = RowLine(y - d);
            innerFirst = std::min(innerFirst, y);
            innerLast = y + 1;
        }
        // Double-buffered per tile: while row y is copied from buffer now, the next row's sources
        // go to the other buffer and are prefetched.
        for (int i0 = 0; i0 < iw; i0 += kTileColumns) {
            const int i1 = std::min(iw, i0 + kTileColumns);
            if (innerFirst < innerLast)
                Sources(lines[innerFirst - first], i0, i1, room.sx[0], room.sy[0]);
            for (int y = innerFirst; y < innerLast; ++y) {
                const int now = (y - innerFirst) & 1;
                if (y + 1 < innerLast) {
                    Sources(lines[y + 1 - first], i0, i1, room.sx[now ^ 1], room.sy[now ^ 1]);
                    Prefetch(src, room.sx[now ^ 1], room.sy[now ^ 1], i1 - i0);
                }
                const int *sx = room.sx[now], *sy = room.sy[now];
                uint8_t *out = dst.Row(y);
                for (int i = i0; i < i1; ++i) {
                    // Only sx is tested. When sx >= 0, sy is a valid row of the source.
                    if (sx[i - i0] >= 0)
                        colors.Copy<Bpp>(src.Row(sy[i - i0]), sx[i - i0], out, d + i);
                    else
                        colors.White<Bpp>(out, d + i);
                }
            }
        }
    }

    // The source pixel of inner columns [i0, i1) of one row, or -1 where it stays white (from
    // sx[0] on). The same arithmetic as Meet, with the row's line fixed.
    void Sources(const Line &row, int i0, int i1, int *sx, int *sy) const
    {
        // The target's size is used; Compatible has already made it equal to the source's.
        const double w = dst.width, h = dst.height;
        auto put = [&](int i, double x, double y) {
            // The range (-1, w) is open at -1 because int() truncates toward zero. For example, x
            // = -0.7 still lands in column 0, while x = -1.0 stays white.
            const bool inside = x > -1.0 && x < w && y > -1.0 && y < h;
            sx[i - i0] = inside ? int(x) : -1;
            sy[i - i0] = inside ? int(y) : 0;
        };
        // A vertical row line crossed with a vertical column line counts as parallel. In that case
        // only sx is written, which is all Rows reads.
        if (row.vertical) {
            for (int i = i0; i < i1; ++i) {
                if (cols.vertical[size_t(i)])
                    sx[i - i0] = -1;
                else
                    put(i, double(row.xa),
                        cols.y[size_t(i)] - cols.s[size_t(i)] * (cols.x[size_t(i)] - double(row.xa)));
            }
            return;
        }
        int i = i0;
#if defined(__SSE2__)
        // Both the slanted and the vertical formulas are computed for each lane and one is picked
        // by the vertical mask. The unpicked value, which may be a division by zero, is discarded.
        if (CpuHasSse2()) { // two columns at a time
            const __m128d rs = _mm_set1_pd(row.s), rc = _mm_set1_pd(row.c), rts = _mm_set1_pd(row.ts);
            const __m128d rx = _mm_set1_pd(double(row.xa)), ry = _mm_set1_pd(double(row.ya));
            const __m128d half = _mm_set1_pd(0.5), lo = _mm_set1_pd(-1.0), hx = _mm_set1_pd(w),
                          hy = _mm_set1_pd(h);
            const __m128i none = _mm_set1_epi32(-1);
            for (; i + 2 <= i1; i += 2) {
                const __m128d cs = _mm_loadu_pd(&cols.s[size_t(i)]), cc = _mm_loadu_pd(&cols.c[size_t(i)]);
                const __m128d cx = _mm_loadu_pd(&cols.x[size_t(i)]);
                const __m128d vertical =
                    _mm_loadu_pd(reinterpret_cast<const double *>(&cols.vertical[size_t(i)]));
                // Crossing a slanted column: as Meet computes it.
                const __m128d x = _mm_div_pd(_mm_sub_pd(rc, cc), _mm_sub_pd(cs, rs));
                const __m128d y = _mm_mul_pd(
                    _mm_add_pd(_mm_add_pd(cc, _mm_mul_pd(cs, x)), _mm_add_pd(rc, _mm_mul_pd(rs, x))), half);
                // Crossing a vertical column at its x.
                const __m128d vy = _mm_sub_pd(ry, _mm_mul_pd(rs, _mm_sub_pd(rx, cx)));
                const __m128d px = _mm_or_pd(_mm_and_pd(vertical, cx), _mm_andnot_pd(vertical, x));
                const __m128d py = _mm_or_pd(_mm_and_pd(vertical, vy), _mm_andnot_pd(vertical, y));
                // A vertical column's ts is zero, so the parallel test is masked out for it and
                // cannot match a near-level row.
                const __m128d parallel =
                    _mm_andnot_pd(vertical, _mm_cmpeq_pd(_mm_loadu_pd(&cols.ts[size_t(i)]), rts));
                const __m128d inside = _mm_andnot_pd(
                    parallel, _mm_and_pd(_mm_and_pd(_mm_cmpgt_pd(px, lo), _mm_cmplt_pd(px, hx)),
                                         _mm_and_pd(_mm_cmpgt_pd(py, lo), _mm_cmplt_pd(py, hy))));
                // Two 64-bit masks to two 32-bit ones.
                const __m128i in = _mm_shuffle_epi32(_mm_castpd_si128(inside), _MM_SHUFFLE(2, 0, 2, 0));
                // Out-of-range lanes are zeroed before conversion, so a huge or NaN coordinate
                // never reaches the truncation. Their sx then becomes -1 and their sy 0.
                const __m128i ix = _mm_cvttpd_epi32(_mm_and_pd(inside, px));
                const __m128i iy = _mm_cvttpd_epi32(_mm_and_pd(inside, py));
                _mm_storel_epi64(reinterpret_cast<__m128i *>(sx + (i - i0)),
                                 _mm_or_si128(_mm_and_si128(in, ix), _mm_andnot_si128(in, none)));
                _mm_storel_epi64(reinterpret_cast<__m128i *>(sy + (i - i0)), _mm_and_si128(in, iy));
            }
        }
#endif
        for (; i < i1; ++i) {
            const size_t k = size_t(i);
            if (cols.vertical[k]) {
                put(i, cols.x[k], double(row.ya) - row.s * (double(row.xa) - cols.x[k]));
            } else if (cols.ts[k] == row.ts) {
                sx[i - i0] = -1;
            } else {
                const double x = (row.c - cols.c[k]) / (cols.s[k] - row.s);
                put(i, x, ((cols.c[k] + cols.s[k] * x) + (row.c + row.s * x)) * 0.5);
            }
        }
    }
};

template <int Bpp> void RunFourPoint(const FourPointPlan &plan, RowProgress &report)
{
    const int height = plan.dst.height;
    // Thread count follows the pixel count and row count.
    RowTeam team(WorkerThreadsFor(int64_t(plan.dst.width) * height, height));
    std::vector<TileScratch> scratch(static_cast<size_t>(team.Threads()));
    // Counts inner rows finished, only to feed progress, so relaxed ordering suffices.
    std::atomic<int> inner{0};
    const RowTeam::Job job = [&](int first, int last, int worker) {
        plan.Rows<Bpp>(first, last, scratch[size_t(worker)]);
        // The band is clipped to the inner rows. Example: d = 10, height = 120 and band [0, 32)
        // add 22.
        const int a = std::max(first, plan.d), b = std::min(last, height - plan.d);
        if (a < b)
            inner.fetch_add(b - a, std::memory_order_relaxed);
    };
    report.Report(0);
    // The reported value is capped at ih - 1.
    team.Run(
        0, height, job, [&] { report.Report(std::min(inner.load(std::memory_order_relaxed), plan.ih - 1)); },
        kBandRows);
}

} // namespace

bool IntersectLines(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4, Point *pt)
{
    double x = 0, y = 0;
    const bool met = Meet(MakeLine(x1, y1, x2, y2), MakeLine(x3, y3, x4, y4), x, y);
    // A null pt is allowed. The result is still returned, and (0, 0) is written when the lines do
    // not meet.
    if (pt)
        *pt = met ? Point(TruncInt(x), TruncInt(y)) : Point(0, 0);
    return met;
}

Result<RectifyPass> TransformFourPoint(const ConstDibBits &src, const DibBits &dst, const Point corners[4],
                                       const ProgressFn &progress)
{
    // Refused before anything is written.
    if (!Compatible(src, dst) || !corners)
        return Refused();
    const int width = src.width, height = src.height;
    // Example: 640 x 480 gives d = min(53, 40) = 40, iw = 560 and ih = 400.
    const int d = std::min(width / 12, height / 12);
    const int iw = width - 2 * d, ih = height - 2 * d;
    const ColorCopy colors(src, dst);
    const Point lt = corners[CORNER_LT], rt = corners[CORNER_RT], rb = corners[CORNER_RB],
                lb = corners[CORNER_LB];
    // The difference is taken in 64 bits, so corners at opposite ends of the int range do not
    // overflow before dividing.
    auto step = [](int from, int to, int n) { return double(int64_t(to) - from) / n; };
    FourPointPlan plan{src,
                       dst,
                       colors,
                       d,
                       iw,
                       ih,
                       lt,
                       rt,
                       rb,
                       lb,
                       step(lt.x, lb.x, ih),
                       step(lt.y, lb.y, ih),
                       step(rt.x, rb.x, ih),
                       step(rt.y, rb.y, ih),
                       Columns(size_t(iw))};
    // Steps along the top and bottom edges per inner column. As with the rows, the step is
    // multiplied by the index and then truncated.
    const double topX = step(lt.x, rt.x, iw), topY = step(lt.y, rt.y, iw);
    const double bottomX = step(lb.x, rb.x, iw), bottomY = step(lb.y, rb.y, iw);
    for (int i = 0; i < iw; ++i) {
        plan.cols.Set(size_t(i), MakeLine(lt.x + Trunc64(i * topX), lt.y + Trunc64(i * topY),
                                          lb.x + Trunc64(i * bottomX), lb.y + Trunc64(i * bottomY)));
    }
    RowProgress report(progress, ih);
    switch (src.bpp) {
    case 1:
        RunFourPoint<1>(plan, report);
        break;
    case 4:
        RunFourPoint<4>(plan, report);
        break;
    case 8:
        RunFourPoint<8>(plan, report);
        break;
    case 16:
        RunFourPoint<16>(plan, report);
        break;
    case 24:
        RunFourPoint<24>(plan, report);
        break;
    case 32:
        RunFourPoint<32>(plan, report);
        break;
    default:
        // Only this pass handles 16 bits. Other depths are refused after the plan is built, with
        // the target untouched.
        return Refused();
    }
    // This pass has no abort poll, so it always reports every row written.
    return RectifyPass{false, height};
}
