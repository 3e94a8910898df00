#include "core/pictures/Rectify.h"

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

struct FourPointPlan
{
    const ConstDibBits &src;
    const DibBits &dst;
    const ColorCopy &colors;
    int d, iw, ih;
    Point lt, rt, rb, lb;
    double stepLx, stepLy, stepRx, stepRy; // left and right edges per inner row
    std::vector<Line> columns;             // the line T(i)-B(i) of every inner column

    Line RowLine(int j) const
    {
        const int64_t lx = lt.x + Trunc64(j * stepLx), ly = lt.y + Trunc64(j * stepLy);
        const int64_t rx = rt.x + Trunc64(j * stepRx), ry = rt.y + Trunc64(j * stepRy);
        return MakeLine(lx, ly, rx, ry);
    }

    // sx and sy: room for iw positions.
    template <int Bpp> void Row(int y, int *sx, int *sy) const
    {
        const int width = dst.width, height = dst.height;
        uint8_t *out = dst.Row(y);
        if (y < d || y >= height - d) {
            for (int x = 0; x < width; ++x)
                colors.White<Bpp>(out, x);
            return;
        }
        for (int x = 0; x < d; ++x)
            colors.White<Bpp>(out, x);
        for (int x = width - d; x < width; ++x)
            colors.White<Bpp>(out, x);
        Sources(RowLine(y - d), sx, sy);
        for (int i = 0; i < iw; ++i) {
            if (sx[i] >= 0)
                colors.Copy<Bpp>(src.Row(sy[i]), sx[i], out, d + i);
            else
                colors.White<Bpp>(out, d + i);
        }
    }

    // The source pixel of every inner column of one row, or -1 where it stays white. The
    // same arithmetic as Meet, with the row's line fixed.
    void Sources(const Line &row, int *sx, int *sy) const
    {
        const double w = dst.width, h = dst.height;
        auto put = [&](int i, double x, double y) {
            const bool inside = x > -1.0 && x < w && y > -1.0 && y < h;
            sx[i] = inside ? int(x) : -1;
            sy[i] = inside ? int(y) : 0;
        };
        const Line *col = columns.data();
        if (row.vertical) {
            for (int i = 0; i < iw; ++i) {
                if (col[i].vertical)
                    sx[i] = -1;
                else
                    put(i, double(row.xa), double(col[i].ya) - col[i].s * double(col[i].xa - row.xa));
            }
            return;
        }
        for (int i = 0; i < iw; ++i) {
            const Line &c = col[i];
            if (c.vertical) {
                put(i, double(c.xa), double(row.ya) - row.s * double(row.xa - c.xa));
            } else if (c.ts == row.ts) {
                sx[i] = -1;
            } else {
                const double x = (row.c - c.c) / (c.s - row.s);
                put(i, x, ((c.c + c.s * x) + (row.c + row.s * x)) * 0.5);
            }
        }
    }
};

// Rows a thread takes at a time: neighbouring rows read much the same source memory.
constexpr int kChunkRows = 8;

// Room for one row's source positions, one for each thread.
struct alignas(64) RowScratch
{
    std::vector<int> sx, sy;

    void Fit(int n)
    {
        sx.resize(size_t(n));
        sy.resize(size_t(n));
    }
};

template <int Bpp> void RunFourPoint(const FourPointPlan &plan, RowProgress &report)
{
    const int height = plan.dst.height;
    RowTeam team(WorkerThreadsFor(int64_t(plan.dst.width) * height, height));
    std::vector<RowScratch> scratch(static_cast<size_t>(team.Threads()));
    std::atomic<int> inner{0};
    const std::function<void(int, int)> job = [&](int y, int worker) {
        RowScratch &room = scratch[size_t(worker)];
        room.Fit(plan.iw);
        plan.Row<Bpp>(y, room.sx.data(), room.sy.data());
        if (y >= plan.d && y < height - plan.d)
            inner.fetch_add(1, std::memory_order_relaxed);
    };
    report.Report(0);
    team.Run(
        0, height, job,
        [&] {
            report.Report(std::min(inner.load(std::memory_order_relaxed), plan.ih - 1));
            return true;
        },
        kChunkRows);
}

// ---- affine deskew ----

struct AffinePlan
{
    const ConstDibBits &src;
    const DibBits &dst;
    int64_t cx, cy;
    double cosA2, sinA2;
    std::vector<double> uCos, uSin; // u * cos A1 and -u * sin A1 of every column

    // With the centre and the picture within 2^30 of the origin, every bounded sum below
    // becomes an int directly, two at a time.
    bool nearCentre = false;

    // Source columns and rows of one target row, -1 or the extent where outside. Bounding a
    // sum to one step beyond the picture on either side keeps its truncation in range and
    // leaves every inside one as it was.
    void Sources(int j, int *sx, int *sy) const
    {
        const int width = dst.width;
        const double v = double(j - cy);
        const double vCos = v * cosA2, vSin = v * sinA2;
        const double loX = double(-cx - 1), hiX = double(width - cx);
        const double loY = double(-cy - 1), hiY = double(dst.height - cy);
        const double *uc = uCos.data(), *us = uSin.data();
        int i = 0;
#if defined(__SSE2__)
        if (nearCentre) {
            const __m128d addX = _mm_set1_pd(vCos), subY = _mm_set1_pd(vSin);
            const __m128d lx = _mm_set1_pd(loX), hx = _mm_set1_pd(hiX), ly = _mm_set1_pd(loY),
                          hy = _mm_set1_pd(hiY);
            const __m128i ox = _mm_set1_epi32(int(cx)), oy = _mm_set1_epi32(int(cy));
            for (; i + 2 <= width; i += 2) {
                const __m128d x = _mm_min_pd(_mm_max_pd(_mm_add_pd(_mm_loadu_pd(uc + i), addX), lx), hx);
                const __m128d y = _mm_min_pd(_mm_max_pd(_mm_sub_pd(_mm_loadu_pd(us + i), subY), ly), hy);
                _mm_storel_epi64(reinterpret_cast<__m128i *>(sx + i), _mm_add_epi32(_mm_cvttpd_epi32(x), ox));
                _mm_storel_epi64(reinterpret_cast<__m128i *>(sy + i), _mm_add_epi32(_mm_cvttpd_epi32(y), oy));
            }
        }
#endif
        for (; i < width; ++i) {
            sx[i] = int(cx + int64_t(std::min(std::max(uc[i] + vCos, loX), hiX)));
            sy[i] = int(cy + int64_t(std::min(std::max(us[i] - vSin, loY), hiY)));
        }
    }

    template <int Bpp> void Row(int j, int *sx, int *sy) const
    {
        Sources(j, sx, sy);
        const int width = dst.width;
        const unsigned w = unsigned(width), h = unsigned(dst.height);
        uint8_t *out = dst.Row(j);
        for (int i = 0; i < width; ++i) {
            const bool inside = unsigned(sx[i]) < w && unsigned(sy[i]) < h;
            if constexpr (Bpp == 24 || Bpp == 32) {
                uint8_t *d = out + std::ptrdiff_t(i) * (Bpp / 8);
                if (inside)
                    std::memcpy(d, src.Row(sy[i]) + std::ptrdiff_t(sx[i]) * (Bpp / 8), Bpp / 8);
                else
                    std::memset(d, 0, Bpp / 8);
            } else if constexpr (Bpp == 8) {
                out[i] = inside ? src.Row(sy[i])[sx[i]] : 0;
            } else {
                WriteIndex(out, i, Bpp, inside ? ReadIndex(src.Row(sy[i]), sx[i], Bpp) : 0);
            }
        }
    }
};

template <int Bpp> RectifyPass RunAffine(const AffinePlan &plan, RowProgress &report, const AbortFn &abort)
{
    const int width = plan.dst.width, height = plan.dst.height;
    // A depth with nothing to copy still counts its rows and asks the poll.
    RowTeam team(Bpp == 0 ? 1 : WorkerThreadsFor(int64_t(width) * height, height));
    const int workers = team.Threads();
    // With helpers and a poll, rows run ahead of the poll by at most a window, and each
    // keeps its old content in a ring until the poll has passed it, so a stop can give the
    // rows below it back: row r's slot goes to row r + window, which is handed out only
    // once the poll has passed r.
    const bool ahead = workers > 1 && abort;
    const int window = ahead ? workers * kChunkRows * 4 : 0;
    const size_t bytes = size_t(RowBytes(width, plan.dst.bpp));
    std::vector<uint8_t> ring(bytes * size_t(window));
    std::vector<RowScratch> scratch(static_cast<size_t>(workers));
    std::vector<std::atomic<bool>> done(ahead ? size_t(height) : 0);
    std::atomic<int> finished{0};
    const std::function<void(int, int)> job = [&](int j, int worker) {
        if (ahead)
            std::memcpy(ring.data() + size_t(j % window) * bytes, plan.dst.Row(j), bytes);
        if constexpr (Bpp != 0) {
            RowScratch &room = scratch[size_t(worker)];
            room.Fit(width);
            plan.Row<Bpp>(j, room.sx.data(), room.sy.data());
        }
        if (ahead)
            done[size_t(j)].store(true, std::memory_order_release);
        else
            finished.fetch_add(1, std::memory_order_release);
    };
    int polled = 0, stoppedAfter = -1;
    auto between = [&] {
        while (polled < height && (ahead ? done[size_t(polled)].load(std::memory_order_acquire)
                                         : polled < finished.load(std::memory_order_acquire))) {
            report.Report(polled);
            if (abort && abort()) {
                stoppedAfter = polled;
                return false;
            }
            ++polled;
            if (ahead)
                team.SetLimit(polled + window);
        }
        return true;
    };
    if (ahead)
        team.SetLimit(window);
    // Alone with a poll, rows go one at a time: none may be written past a stop.
    const int handed = team.Run(0, height, job, between, abort && !ahead ? 1 : kChunkRows);
    if (stoppedAfter < 0)
        return RectifyPass{false, height};
    for (int k = stoppedAfter + 1; k < handed; ++k)
        std::memcpy(plan.dst.Row(k), ring.data() + size_t(k % window) * bytes, bytes);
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
