#include "core/pictures/Rectify.h"

#include "core/base/CpuFeatures.h"
#include "core/pictures/RectifyShared.h"
#include "core/pictures/RowTeam.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(KURVEX_CPU_X86)
#include <immintrin.h>
#endif

using namespace rectify;

namespace {

// The angles are measured against these rounded values, not full-precision pi.
constexpr double kHalfPi = 1.570796326794895;
constexpr double kPi = 3.14159265358979;

// ---- affine deskew ----

#if defined(KURVEX_CPU_X86)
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
        if (nearCentre && CpuHasSse2()) {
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
#if defined(KURVEX_CPU_X86)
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

double AxisAngle(int64_t dx, int64_t dy)
{
    if (dx != 0)
        return std::atan(double(dy) / double(dx));
    return dy >= 0 ? kHalfPi : -kHalfPi;
}

} // namespace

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
