#include "core/pictures/Rectify.h"

#include "core/base/CpuFeatures.h"
#include "core/pictures/RowTeam.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define KURVEX_RECTIFY_AVX2 1
#endif

namespace {

// The angles are measured against these rounded values, not full-precision pi.
constexpr double kHalfPi = 1.570796326794895;
constexpr double kPi = 3.14159265358979;

// Coordinates can come from a points file unchecked, so the integer work is done in 64 bits
// and every double is bounded before it becomes an integer.
constexpr double kFar = 4.0e18;

int64_t Trunc64(double v)
{
    if (v != v)
        return 0;
    return int64_t(std::clamp(v, -kFar, kFar));
}

int TruncInt(double v)
{
    if (v != v)
        return 0;
    return int(std::clamp(v, double(INT_MIN), double(INT_MAX)));
}

// A line through two integer points with what the intersection needs of it alone.
struct Line
{
    int64_t xa = 0, ya = 0;
    bool vertical = true;
    double s = 0, ts = 0, c = 0; // slope, its integer part, intercept
};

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
    if (first.ts == second.ts)
        return false;
    x = (second.c - first.c) / (first.s - second.s);
    y = ((first.c + first.s * x) + (second.c + second.s * x)) * 0.5;
    return true;
}

int64_t RowBytes(int width, int bpp)
{
    return (int64_t(width) * bpp + 7) / 8;
}

bool Compatible(const ConstDibBits &src, const DibBits &dst)
{
    if (!src.bits || !dst.bits || src.width <= 0 || src.height <= 0)
        return false;
    if (src.width != dst.width || src.height != dst.height || src.bpp != dst.bpp)
        return false;
    const int64_t bytes = RowBytes(src.width, src.bpp);
    return std::abs(int64_t(src.pitch)) >= bytes && std::abs(int64_t(dst.pitch)) >= bytes;
}

// ---- pixels by depth ----

inline unsigned ReadIndex(const uint8_t *row, int x, int bpp)
{
    switch (bpp) {
    case 1:
        return (row[x >> 3] >> (7 - (x & 7))) & 1u;
    case 4:
        return (x & 1) ? row[x >> 1] & 0x0Fu : unsigned(row[x >> 1]) >> 4;
    default:
        return row[x];
    }
}

inline void WriteIndex(uint8_t *row, int x, int bpp, unsigned index)
{
    switch (bpp) {
    case 1: {
        const unsigned bit = 0x80u >> (x & 7);
        row[x >> 3] = uint8_t(index ? row[x >> 3] | bit : row[x >> 3] & ~bit);
        break;
    }
    case 4:
        row[x >> 1] = uint8_t((x & 1) ? (row[x >> 1] & 0xF0u) | (index & 0x0Fu)
                                      : (row[x >> 1] & 0x0Fu) | (index & 0x0Fu) << 4);
        break;
    default:
        row[x] = uint8_t(index);
        break;
    }
}

// The first entry of least squared distance, as a palette device picks it.
unsigned NearestIndex(const RGBQUAD *table, int count, int r, int g, int b)
{
    unsigned best = 0;
    int bestDist = INT_MAX;
    for (int i = 0; i < count; ++i) {
        const int dr = table[i].rgbRed - r, dg = table[i].rgbGreen - g, db = table[i].rgbBlue - b;
        const int dist = dr * dr + dg * dg + db * db;
        if (dist < bestDist) {
            bestDist = dist;
            best = unsigned(i);
        }
    }
    return best;
}

// How a colour travels from the source into the target at one depth.
struct ColorCopy
{
    int bpp = 0;
    std::array<uint8_t, 256> lut{}; // palette depths: source index -> target index
    unsigned white = 0;             // palette depths: the target's index for white

    explicit ColorCopy(const ConstDibBits &src, const DibBits &dst) : bpp(src.bpp)
    {
        if (bpp > 8)
            return;
        const int entries = 1 << bpp;
        const int dstCount = dst.colors ? dst.colorCount : 0;
        for (int i = 0; i < entries; ++i) {
            RGBQUAD q;
            if (src.colors && i < src.colorCount)
                q = src.colors[i];
            lut[i] = uint8_t(NearestIndex(dst.colors, dstCount, q.rgbRed, q.rgbGreen, q.rgbBlue));
        }
        white = NearestIndex(dst.colors, dstCount, 255, 255, 255);
    }

    template <int Bpp> inline void Copy(const uint8_t *srcRow, int sx, uint8_t *dstRow, int dx) const
    {
        if constexpr (Bpp == 24 || Bpp == 32) {
            const uint8_t *s = srcRow + std::ptrdiff_t(sx) * (Bpp / 8);
            uint8_t *d = dstRow + std::ptrdiff_t(dx) * (Bpp / 8);
            d[0] = s[0];
            d[1] = s[1];
            d[2] = s[2];
        } else if constexpr (Bpp == 16) {
            const uint8_t *s = srcRow + std::ptrdiff_t(sx) * 2;
            uint8_t *d = dstRow + std::ptrdiff_t(dx) * 2;
            d[0] = s[0];
            d[1] = uint8_t(s[1] & 0x7F);
        } else if constexpr (Bpp == 8) {
            dstRow[dx] = lut[srcRow[sx]];
        } else {
            WriteIndex(dstRow, dx, Bpp, lut[ReadIndex(srcRow, sx, Bpp)]);
        }
    }

    template <int Bpp> inline void White(uint8_t *dstRow, int dx) const
    {
        if constexpr (Bpp == 24 || Bpp == 32) {
            uint8_t *d = dstRow + std::ptrdiff_t(dx) * (Bpp / 8);
            d[0] = d[1] = d[2] = 0xFF;
        } else if constexpr (Bpp == 16) {
            dstRow[std::ptrdiff_t(dx) * 2] = 0xFF;
            dstRow[std::ptrdiff_t(dx) * 2 + 1] = 0x7F;
        } else if constexpr (Bpp == 8) {
            dstRow[dx] = uint8_t(white);
        } else {
            WriteIndex(dstRow, dx, Bpp, white);
        }
    }
};

// ---- four-point mapping ----

// Rows a thread takes at a time, and the columns of a tile within them: a tile's rows read
// much the same source memory, which then stays in the caches and the page tables.
constexpr int kBandRows = 16;
constexpr int kTileColumns = 128;
// While a tile row is copied, every this many of the next row's source pixels are asked for
// from memory.
constexpr int kPrefetchStep = 8;

// Room for the source positions of two tile rows (the one being copied and the next), one
// for each thread: as columns and rows, or as byte offsets.
struct alignas(64) TileScratch
{
    int sx[2][kTileColumns], sy[2][kTileColumns];
    int64_t off[2][kTileColumns];
};

// Asks for the source pixels of a tile row from memory, one in kPrefetchStep (a tile row
// crosses few source rows, and a cache line holds several pixels of each).
inline void Prefetch(const ConstDibBits &src, const int *sx, const int *sy, int n)
{
    const unsigned w = unsigned(src.width), h = unsigned(src.height);
    for (int k = 0; k < n; k += kPrefetchStep)
        if (unsigned(sx[k]) < w && unsigned(sy[k]) < h)
            __builtin_prefetch(src.Row(sy[k]) + (std::ptrdiff_t(sx[k]) * src.bpp >> 3));
}

struct FourPointPlan
{
    const ConstDibBits &src;
    const DibBits &dst;
    const ColorCopy &colors;
    int d, iw, ih;
    Point lt, rt, rb, lb;
    double stepLx, stepLy, stepRx, stepRy; // left and right edges per inner row
    std::vector<Line> columns;             // the line T(i)-B(i) of every inner column
    // The same lines side by side for two at a time: slope, its integer part, intercept, x,
    // and all ones where vertical. The corners are ints, so every point of a line lies within
    // 2^33 of the origin: its coordinates and their differences are exact as doubles.
    std::vector<double> colS{}, colTs{}, colC{}, colX{};
    std::vector<uint64_t> colVertical{};

    void Prepare()
    {
        const size_t n = columns.size();
        colS.resize(n);
        colTs.resize(n);
        colC.resize(n);
        colX.resize(n);
        colVertical.resize(n);
        for (size_t i = 0; i < n; ++i) {
            const Line &c = columns[i];
            colS[i] = c.s;
            colTs[i] = c.ts;
            colC[i] = c.c;
            colX[i] = double(c.xa);
            colVertical[i] = c.vertical ? ~uint64_t(0) : 0;
        }
    }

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
        Line lines[kBandRows];
        int innerFirst = last, innerLast = first;
        for (int y = first; y < last; ++y) {
            uint8_t *out = dst.Row(y);
            if (y < d || y >= height - d) {
                for (int x = 0; x < width; ++x)
                    colors.White<Bpp>(out, x);
                continue;
            }
            for (int x = 0; x < d; ++x)
                colors.White<Bpp>(out, x);
            for (int x = width - d; x < width; ++x)
                colors.White<Bpp>(out, x);
            lines[y - first] = RowLine(y - d);
            innerFirst = std::min(innerFirst, y);
            innerLast = y + 1;
        }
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
        const double w = dst.width, h = dst.height;
        auto put = [&](int i, double x, double y) {
            const bool inside = x > -1.0 && x < w && y > -1.0 && y < h;
            sx[i - i0] = inside ? int(x) : -1;
            sy[i - i0] = inside ? int(y) : 0;
        };
        const Line *col = columns.data();
        if (row.vertical) {
            for (int i = i0; i < i1; ++i) {
                if (col[i].vertical)
                    sx[i - i0] = -1;
                else
                    put(i, double(row.xa), double(col[i].ya) - col[i].s * double(col[i].xa - row.xa));
            }
            return;
        }
        int i = i0;
#if defined(__SSE2__)
        { // two columns at a time
            const __m128d rs = _mm_set1_pd(row.s), rc = _mm_set1_pd(row.c), rts = _mm_set1_pd(row.ts);
            const __m128d rx = _mm_set1_pd(double(row.xa)), ry = _mm_set1_pd(double(row.ya));
            const __m128d half = _mm_set1_pd(0.5), lo = _mm_set1_pd(-1.0), hx = _mm_set1_pd(w),
                          hy = _mm_set1_pd(h);
            const __m128i none = _mm_set1_epi32(-1);
            for (; i + 2 <= i1; i += 2) {
                const __m128d cs = _mm_loadu_pd(&colS[size_t(i)]), cc = _mm_loadu_pd(&colC[size_t(i)]);
                const __m128d cx = _mm_loadu_pd(&colX[size_t(i)]);
                const __m128d vertical =
                    _mm_loadu_pd(reinterpret_cast<const double *>(&colVertical[size_t(i)]));
                // Crossing a slanted column: as Meet computes it.
                const __m128d x = _mm_div_pd(_mm_sub_pd(rc, cc), _mm_sub_pd(cs, rs));
                const __m128d y = _mm_mul_pd(
                    _mm_add_pd(_mm_add_pd(cc, _mm_mul_pd(cs, x)), _mm_add_pd(rc, _mm_mul_pd(rs, x))), half);
                // Crossing a vertical column at its x.
                const __m128d vy = _mm_sub_pd(ry, _mm_mul_pd(rs, _mm_sub_pd(rx, cx)));
                const __m128d px = _mm_or_pd(_mm_and_pd(vertical, cx), _mm_andnot_pd(vertical, x));
                const __m128d py = _mm_or_pd(_mm_and_pd(vertical, vy), _mm_andnot_pd(vertical, y));
                const __m128d parallel =
                    _mm_andnot_pd(vertical, _mm_cmpeq_pd(_mm_loadu_pd(&colTs[size_t(i)]), rts));
                const __m128d inside = _mm_andnot_pd(
                    parallel, _mm_and_pd(_mm_and_pd(_mm_cmpgt_pd(px, lo), _mm_cmplt_pd(px, hx)),
                                         _mm_and_pd(_mm_cmpgt_pd(py, lo), _mm_cmplt_pd(py, hy))));
                // Two 64-bit masks to two 32-bit ones.
                const __m128i in = _mm_shuffle_epi32(_mm_castpd_si128(inside), _MM_SHUFFLE(2, 0, 2, 0));
                const __m128i ix = _mm_cvttpd_epi32(_mm_and_pd(inside, px));
                const __m128i iy = _mm_cvttpd_epi32(_mm_and_pd(inside, py));
                _mm_storel_epi64(reinterpret_cast<__m128i *>(sx + (i - i0)),
                                 _mm_or_si128(_mm_and_si128(in, ix), _mm_andnot_si128(in, none)));
                _mm_storel_epi64(reinterpret_cast<__m128i *>(sy + (i - i0)), _mm_and_si128(in, iy));
            }
        }
#endif
        for (; i < i1; ++i) {
            const Line &c = col[i];
            if (c.vertical) {
                put(i, double(c.xa), double(row.ya) - row.s * double(row.xa - c.xa));
            } else if (c.ts == row.ts) {
                sx[i - i0] = -1;
            } else {
                const double x = (row.c - c.c) / (c.s - row.s);
                put(i, x, ((c.c + c.s * x) + (row.c + row.s * x)) * 0.5);
            }
        }
    }
};

template <int Bpp> void RunFourPoint(const FourPointPlan &plan, RowProgress &report)
{
    const int height = plan.dst.height;
    RowTeam team(WorkerThreadsFor(int64_t(plan.dst.width) * height, height));
    std::vector<TileScratch> scratch(static_cast<size_t>(team.Threads()));
    std::atomic<int> inner{0};
    const RowTeam::Job job = [&](int first, int last, int worker) {
        plan.Rows<Bpp>(first, last, scratch[size_t(worker)]);
        const int a = std::max(first, plan.d), b = std::min(last, height - plan.d);
        if (a < b)
            inner.fetch_add(b - a, std::memory_order_relaxed);
    };
    report.Report(0);
    team.Run(
        0, height, job, [&] { report.Report(std::min(inner.load(std::memory_order_relaxed), plan.ih - 1)); },
        kBandRows);
}

// ---- affine deskew ----

#if defined(KURVEX_RECTIFY_AVX2)
// The deskew's bounded sums of AffinePlan::Sources four at a time where the processor has
// AVX2 (the same operations on the same doubles), turned into byte offsets of the source
// pixels from the picture's lowest row in memory, or -1 where outside. Returns how many
// columns it did.
__attribute__((target("avx2"))) int AffineOffsetsAvx2(const double *uc, const double *us, int n, double vCos,
                                                      double vSin, const double bounds[4],
                                                      const int origin[2], const ConstDibBits &src,
                                                      int64_t *off)
{
    const __m256d addX = _mm256_set1_pd(vCos), subY = _mm256_set1_pd(vSin);
    const __m256d lx = _mm256_set1_pd(bounds[0]), hx = _mm256_set1_pd(bounds[1]),
                  ly = _mm256_set1_pd(bounds[2]), hy = _mm256_set1_pd(bounds[3]);
    const __m128i ox = _mm_set1_epi32(origin[0]), oy = _mm_set1_epi32(origin[1]);
    const __m128i none = _mm_set1_epi32(-1), w = _mm_set1_epi32(src.width), h = _mm_set1_epi32(src.height);
    const __m128i last = _mm_set1_epi32(src.height - 1);
    const bool upward = src.pitch < 0;
    const __m256i pitch = _mm256_set1_epi64x(std::abs(int64_t(src.pitch)));
    const __m256i bytes = _mm256_set1_epi64x(src.bpp / 8), outside = _mm256_set1_epi64x(-1);
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m256d x = _mm256_min_pd(_mm256_max_pd(_mm256_add_pd(_mm256_loadu_pd(uc + i), addX), lx), hx);
        const __m256d y = _mm256_min_pd(_mm256_max_pd(_mm256_sub_pd(_mm256_loadu_pd(us + i), subY), ly), hy);
        const __m128i ix = _mm_add_epi32(_mm256_cvttpd_epi32(x), ox);
        const __m128i iy = _mm_add_epi32(_mm256_cvttpd_epi32(y), oy);
        const __m128i inside =
            _mm_and_si128(_mm_and_si128(_mm_cmpgt_epi32(ix, none), _mm_cmpgt_epi32(w, ix)),
                          _mm_and_si128(_mm_cmpgt_epi32(iy, none), _mm_cmpgt_epi32(h, iy)));
        const __m128i row = upward ? _mm_sub_epi32(last, iy) : iy;
        const __m256i at = _mm256_add_epi64(_mm256_mul_epi32(_mm256_cvtepi32_epi64(row), pitch),
                                            _mm256_mul_epi32(_mm256_cvtepi32_epi64(ix), bytes));
        const __m256i mask = _mm256_cvtepi32_epi64(inside);
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(off + i),
                            _mm256_or_si256(_mm256_and_si256(mask, at), _mm256_andnot_si256(mask, outside)));
    }
    return i;
}
#endif

struct AffinePlan
{
    const ConstDibBits &src;
    const DibBits &dst;
    int64_t cx, cy;
    double cosA2, sinA2;
    std::vector<double> uCos, uSin; // u * cos A1 and -u * sin A1 of every column

    // With the centre and the picture within 2^30 of the origin, every bounded sum below
    // becomes an int directly, several at a time.
    bool nearCentre = false;

    // Source columns and rows of columns [i0, i1) of one target row (from sx[0] on), -1 or
    // the extent where outside. Bounding a sum to one step beyond the picture on either side
    // keeps its truncation in range and leaves every inside one as it was.
    void Sources(int j, int i0, int i1, int *sx, int *sy) const
    {
        const double v = double(j - cy);
        const double vCos = v * cosA2, vSin = v * sinA2;
        const double loX = double(-cx - 1), hiX = double(dst.width - cx);
        const double loY = double(-cy - 1), hiY = double(dst.height - cy);
        const double *uc = uCos.data(), *us = uSin.data();
        int i = i0;
#if defined(__SSE2__)
        if (nearCentre) {
            const __m128d addX = _mm_set1_pd(vCos), subY = _mm_set1_pd(vSin);
            const __m128d lx = _mm_set1_pd(loX), hx = _mm_set1_pd(hiX), ly = _mm_set1_pd(loY),
                          hy = _mm_set1_pd(hiY);
            const __m128i ox = _mm_set1_epi32(int(cx)), oy = _mm_set1_epi32(int(cy));
            for (; i + 2 <= i1; i += 2) {
                const __m128d x = _mm_min_pd(_mm_max_pd(_mm_add_pd(_mm_loadu_pd(uc + i), addX), lx), hx);
                const __m128d y = _mm_min_pd(_mm_max_pd(_mm_sub_pd(_mm_loadu_pd(us + i), subY), ly), hy);
                _mm_storel_epi64(reinterpret_cast<__m128i *>(sx + (i - i0)),
                                 _mm_add_epi32(_mm_cvttpd_epi32(x), ox));
                _mm_storel_epi64(reinterpret_cast<__m128i *>(sy + (i - i0)),
                                 _mm_add_epi32(_mm_cvttpd_epi32(y), oy));
            }
        }
#endif
        for (; i < i1; ++i) {
            sx[i - i0] = int(cx + int64_t(std::min(std::max(uc[i] + vCos, loX), hiX)));
            sy[i - i0] = int(cy + int64_t(std::min(std::max(us[i] - vSin, loY), hiY)));
        }
    }

    // The source pixels of columns [i0, i1) of one target row as byte offsets from the
    // picture's lowest row in memory (from off[0] on), or -1 where outside.
    void Offsets(int j, int i0, int i1, TileScratch &room, int64_t *off) const
    {
        int i = i0;
#if defined(KURVEX_RECTIFY_AVX2)
        if (nearCentre && CpuHasAvx2()) {
            const double v = double(j - cy);
            const double bounds[4] = {double(-cx - 1), double(dst.width - cx), double(-cy - 1),
                                      double(dst.height - cy)};
            const int origin[2] = {int(cx), int(cy)};
            i += AffineOffsetsAvx2(uCos.data() + i0, uSin.data() + i0, i1 - i0, v * cosA2, v * sinA2, bounds,
                                   origin, src, off);
        }
#endif
        if (i == i1)
            return;
        int *sx = room.sx[0], *sy = room.sy[0];
        Sources(j, i, i1, sx, sy);
        const unsigned w = unsigned(src.width), h = unsigned(src.height);
        const int64_t pitch = std::abs(int64_t(src.pitch)), bytes = src.bpp / 8;
        for (int k = i; k < i1; ++k) {
            const int x = sx[k - i], y = sy[k - i];
            const int64_t row = src.pitch < 0 ? int64_t(src.height) - 1 - y : y;
            off[k - i0] = unsigned(x) < w && unsigned(y) < h ? row * pitch + x * bytes : -1;
        }
    }

    // Rows [first, last) at 8, 24 and 32 bits, tile by tile, each tile row's source pixels
    // asked for from memory while the row above it is copied.
    template <int Bpp> void WholeByteRows(int first, int last, TileScratch &room) const
    {
        const int width = dst.width;
        const uint8_t *base = src.pitch < 0 ? src.Row(src.height - 1) : src.bits;
        // Up to here a 24-bit pixel may be read as four bytes: the fourth is the next pixel's,
        // the row's padding or the next row's, all the picture's memory.
        const int64_t safe =
            (int64_t(src.height) - 1) * std::abs(int64_t(src.pitch)) + int64_t(width) * 3 - 4;
        for (int i0 = 0; i0 < width; i0 += kTileColumns) {
            const int i1 = std::min(width, i0 + kTileColumns);
            Offsets(first, i0, i1, room, room.off[0]);
            for (int j = first; j < last; ++j) {
                const int now = (j - first) & 1;
                if (j + 1 < last) {
                    int64_t *next = room.off[now ^ 1];
                    Offsets(j + 1, i0, i1, room, next);
                    for (int k = 0; k < i1 - i0; k += kPrefetchStep)
                        if (next[k] >= 0)
                            __builtin_prefetch(base + next[k]);
                }
                const int64_t *off = room.off[now] - i0;
                uint8_t *out = dst.Row(j);
                for (int i = i0; i < i1; ++i) {
                    const int64_t at = off[i];
                    if constexpr (Bpp == 8) {
                        out[i] = at < 0 ? 0 : base[at];
                    } else if constexpr (Bpp == 24) {
                        // Four bytes where the target pixel has a right neighbour, written after.
                        uint8_t *d = out + std::ptrdiff_t(i) * 3;
                        if (at < 0) {
                            std::memset(d, 0, 3);
                        } else if (i + 1 < width && at <= safe) {
                            uint32_t v;
                            std::memcpy(&v, base + at, 4);
                            std::memcpy(d, &v, 4);
                        } else {
                            std::memcpy(d, base + at, 3);
                        }
                    } else {
                        uint8_t *d = out + std::ptrdiff_t(i) * 4;
                        if (at < 0)
                            std::memset(d, 0, 4);
                        else
                            std::memcpy(d, base + at, 4);
                    }
                }
            }
        }
    }

    // Rows [first, last) at 1 and 4 bits, tile by tile.
    template <int Bpp> void PackedRows(int first, int last, TileScratch &room) const
    {
        const int width = dst.width;
        const unsigned w = unsigned(width), h = unsigned(dst.height);
        for (int i0 = 0; i0 < width; i0 += kTileColumns) {
            const int i1 = std::min(width, i0 + kTileColumns);
            Sources(first, i0, i1, room.sx[0], room.sy[0]);
            for (int j = first; j < last; ++j) {
                const int now = (j - first) & 1;
                if (j + 1 < last) {
                    Sources(j + 1, i0, i1, room.sx[now ^ 1], room.sy[now ^ 1]);
                    Prefetch(src, room.sx[now ^ 1], room.sy[now ^ 1], i1 - i0);
                }
                const int *sx = room.sx[now] - i0, *sy = room.sy[now] - i0;
                uint8_t *out = dst.Row(j);
                for (int i = i0; i < i1; ++i) {
                    const bool inside = unsigned(sx[i]) < w && unsigned(sy[i]) < h;
                    WriteIndex(out, i, Bpp, inside ? ReadIndex(src.Row(sy[i]), sx[i], Bpp) : 0);
                }
            }
        }
    }

    template <int Bpp> void Rows(int first, int last, TileScratch &room) const
    {
        if constexpr (Bpp == 1 || Bpp == 4)
            PackedRows<Bpp>(first, last, room);
        else
            WholeByteRows<Bpp>(first, last, room);
    }
};

template <int Bpp> RectifyPass RunAffine(const AffinePlan &plan, RowProgress &report, const AbortFn &abort)
{
    const int width = plan.dst.width, height = plan.dst.height;
    // A depth with nothing to copy still counts its rows and asks the poll.
    RowTeam team(Bpp == 0 ? 1 : WorkerThreadsFor(int64_t(width) * height, height));
    std::vector<TileScratch> scratch(static_cast<size_t>(team.Threads()));
    const RowTeam::Job job = [&](int first, int last, int worker) {
        if constexpr (Bpp != 0)
            plan.Rows<Bpp>(first, last, scratch[size_t(worker)]);
        else
            (void)first, (void)last, (void)worker;
    };
    // The poll after row r runs before row r + 1 is handed out, so a stop after r leaves
    // every row below as it was. It may run before row r itself is done: the polls keep
    // ahead of the rows handed out by a few bands, so the threads need not wait for them.
    const int ahead = team.Threads() * kBandRows * 2;
    int polled = 0, stoppedAfter = -1;
    const auto between = [&] {
        if (stoppedAfter >= 0)
            return;
        const int upTo = std::min(height, team.Handed() + ahead);
        if (polled >= upTo)
            return;
        for (; polled < upTo; ++polled) {
            report.Report(polled);
            if (abort && abort()) {
                stoppedAfter = polled;
                team.End(polled + 1);
                return;
            }
        }
        if (abort)
            team.SetLimit(polled + 1);
    };
    team.Run(0, height, job, between, kBandRows);
    if (stoppedAfter < 0)
        return RectifyPass{false, height};
    return RectifyPass{true, stoppedAfter + 1};
}

Error Refused()
{
    return Error{ErrorKind::NotSupported, "Source and target differ, or the depth is not supported.", {}};
}

double AxisAngle(int64_t dx, int64_t dy)
{
    if (dx != 0)
        return std::atan(double(dy) / double(dx));
    return dy >= 0 ? kHalfPi : -kHalfPi;
}

} // namespace

bool IntersectLines(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4, Point *pt)
{
    double x = 0, y = 0;
    const bool met = Meet(MakeLine(x1, y1, x2, y2), MakeLine(x3, y3, x4, y4), x, y);
    if (pt)
        *pt = met ? Point(TruncInt(x), TruncInt(y)) : Point(0, 0);
    return met;
}

Result<RectifyPass> TransformFourPoint(const ConstDibBits &src, const DibBits &dst, const Point corners[4],
                                       const ProgressFn &progress)
{
    if (!Compatible(src, dst) || !corners)
        return Refused();
    const int width = src.width, height = src.height;
    const int d = std::min(width / 12, height / 12);
    const int iw = width - 2 * d, ih = height - 2 * d;
    const ColorCopy colors(src, dst);
    const Point lt = corners[CORNER_LT], rt = corners[CORNER_RT], rb = corners[CORNER_RB],
                lb = corners[CORNER_LB];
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
                       {}};
    const double topX = step(lt.x, rt.x, iw), topY = step(lt.y, rt.y, iw);
    const double bottomX = step(lb.x, rb.x, iw), bottomY = step(lb.y, rb.y, iw);
    plan.columns.resize(size_t(iw));
    for (int i = 0; i < iw; ++i) {
        plan.columns[size_t(i)] = MakeLine(lt.x + Trunc64(i * topX), lt.y + Trunc64(i * topY),
                                           lb.x + Trunc64(i * bottomX), lb.y + Trunc64(i * bottomY));
    }
    plan.Prepare();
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
        return Refused();
    }
    return RectifyPass{false, height};
}

Result<RectifyPass> TransformAffine(const ConstDibBits &src, const DibBits &dst, const Point points[4],
                                    const ProgressFn &progress, const AbortFn &abort)
{
    if (!Compatible(src, dst) || !points)
        return Refused();
    const Point o = points[AFFINE_ORIGIN], xAxis = points[AFFINE_X_AXIS], yAxis = points[AFFINE_Y_AXIS],
                c = points[AFFINE_CENTER];
    const double a1 = AxisAngle(int64_t(xAxis.x) - o.x, int64_t(xAxis.y) - o.y);
    const double a2 = AxisAngle(int64_t(o.x) - yAxis.x, int64_t(o.y) - yAxis.y);
    const double angle1 = -a1;
    double angle2 = -a2;
    if (angle2 > 0)
        angle2 = angle2 - kPi;
    const double cosA1 = std::cos(angle1), sinA1 = std::sin(angle1);
    AffinePlan plan{src, dst, c.x, c.y, std::cos(angle2), std::sin(angle2), {}, {}};
    const int width = src.width;
    constexpr int64_t kNear = int64_t(1) << 30;
    plan.nearCentre =
        std::abs(plan.cx) <= kNear && std::abs(plan.cy) <= kNear && width <= kNear && src.height <= kNear;
    plan.uCos.resize(size_t(width));
    plan.uSin.resize(size_t(width));
    for (int i = 0; i < width; ++i) {
        const double u = double(i - plan.cx);
        plan.uCos[size_t(i)] = u * cosA1;
        plan.uSin[size_t(i)] = -u * sinA1;
    }
    RowProgress report(progress, src.height);
    switch (src.bpp) {
    case 1:
        return RunAffine<1>(plan, report, abort);
    case 4:
        return RunAffine<4>(plan, report, abort);
    case 8:
        return RunAffine<8>(plan, report, abort);
    case 24:
        return RunAffine<24>(plan, report, abort);
    case 32:
        return RunAffine<32>(plan, report, abort);
    default:
        return RunAffine<0>(plan, report, abort); // rows counted and polled, pixels left alone
    }
}
