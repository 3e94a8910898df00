#include "platform/Stretch.h"

#include "core/pictures/ColorChannels.h"
#include "core/pictures/PixelRows.h"
#include "core/pictures/RowTeam.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <vector>

namespace {

struct Span
{
    int s0, s1; // source pixels s0 .. s1 - 1
};

// Destination indices [d0, d1) of an axis (counted from the rectangle's edge) mapped onto
// the source; the range shrinks to the indices whose span meets [0, srcSize).
std::vector<Span> MapAxis(int &d0, int &d1, int dstExtent, int srcStart, int srcExtent, int srcSize,
                          bool single)
{
    std::vector<Span> spans;
    spans.reserve(size_t(std::max(0, d1 - d0)));
    int first = -1, last = -1;
    for (int d = d0; d < d1; ++d) {
        const int64_t a = int64_t(d) * srcExtent / dstExtent;
        int64_t b = int64_t(d + 1) * srcExtent / dstExtent;
        if (single || b <= a)
            b = a + 1;
        const int64_t s0 = std::max<int64_t>(srcStart + a, 0);
        const int64_t s1 = std::min<int64_t>(srcStart + b, srcSize);
        if (s0 < s1) {
            if (first < 0)
                first = d;
            last = d;
        }
        spans.push_back(
            Span{int(std::clamp<int64_t>(s0, 0, srcSize)), int(std::clamp<int64_t>(s1, 0, srcSize))});
    }
    if (first < 0) {
        d1 = d0;
        return {};
    }
    std::vector<Span> kept(spans.begin() + (first - d0), spans.begin() + (last - d0 + 1));
    d1 = last + 1;
    d0 = first;
    return kept;
}

// One source row [c0, c1) as 0xAARRGGBB (alpha 0xFF unless the picture carries its own),
// stored into acc or ANDed with it.
template <int Bpp, bool And>
void FetchRow(const uint8_t *row, int c0, int c1, const uint32_t *lut, bool alpha, uint32_t *acc)
{
    for (int x = c0; x < c1; ++x) {
        uint32_t v;
        if constexpr (Bpp == 32) {
            uint32_t raw;
            std::memcpy(&raw, row + 4 * size_t(x), 4);
            v = alpha ? raw : raw | 0xFF000000u;
        } else if constexpr (Bpp == 24) {
            const uint8_t *p = row + 3 * size_t(x);
            v = 0xFF000000u | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
        } else if constexpr (Bpp == 16) {
            v = 0xFF000000u |
                Rgb555ToRgb(uint32_t(row[2 * size_t(x)]) | uint32_t(row[2 * size_t(x) + 1]) << 8);
        } else if constexpr (Bpp == 8) {
            v = lut[row[x]];
        } else if constexpr (Bpp == 4) {
            v = lut[(x & 1) ? row[x >> 1] & 0x0F : row[x >> 1] >> 4];
        } else {
            v = lut[(row[x >> 3] >> (7 - (x & 7))) & 1];
        }
        if constexpr (And)
            acc[x - c0] &= v;
        else
            acc[x - c0] = v;
    }
}

using FetchFn = void (*)(const uint8_t *, int, int, const uint32_t *, bool, uint32_t *);

template <int Bpp> void PickFetch(FetchFn &set, FetchFn &andIn)
{
    set = &FetchRow<Bpp, false>;
    andIn = &FetchRow<Bpp, true>;
}

struct Job
{
    const CDibImage *src;
    FetchFn fetchSet, fetchAnd;
    const uint32_t *lut;
    bool srcAlpha, forceOpaque, singleX;
    uchar *dstBits;
    qsizetype dstStride;
    int dx0, dx1; // destination columns (absolute)
    const std::vector<Span> *xs;
    const std::vector<Span> *ys;
    int dy0;    // absolute destination row of ys[0]
    int c0, c1; // source columns needed
};

// Rows [i0, i1) of the destination, acc a row of the source columns needed.
void RunRows(const Job &job, int i0, int i1, uint32_t *acc)
{
    const int width = job.dx1 - job.dx0;
    const std::vector<Span> &xs = *job.xs;
    const std::vector<Span> &ys = *job.ys;
    uint32_t *prev = nullptr;
    for (int i = i0; i < i1; ++i) {
        auto *out =
            reinterpret_cast<uint32_t *>(job.dstBits + qsizetype(job.dy0 + i) * job.dstStride) + job.dx0;
        if (prev && ys[size_t(i)].s0 == ys[size_t(i - 1)].s0 && ys[size_t(i)].s1 == ys[size_t(i - 1)].s1) {
            std::memcpy(out, prev, size_t(width) * 4);
            prev = out;
            continue;
        }
        const Span sy = ys[size_t(i)];
        const int pitch = job.src->GetPitch();
        const uint8_t *bits = job.src->GetBits();
        job.fetchSet(bits + ptrdiff_t(sy.s0) * pitch, job.c0, job.c1, job.lut, job.srcAlpha, acc);
        for (int r = sy.s0 + 1; r < sy.s1; ++r)
            job.fetchAnd(bits + ptrdiff_t(r) * pitch, job.c0, job.c1, job.lut, job.srcAlpha, acc);
        const uint32_t opaque = job.forceOpaque ? 0xFF000000u : 0;
        if (job.singleX) {
            for (int x = 0; x < width; ++x)
                out[x] = acc[size_t(xs[size_t(x)].s0 - job.c0)] | opaque;
        } else {
            for (int x = 0; x < width; ++x) {
                const Span sx = xs[size_t(x)];
                uint32_t v = acc[size_t(sx.s0 - job.c0)];
                for (int c = sx.s0 + 1; c < sx.s1; ++c)
                    v &= acc[size_t(c - job.c0)];
                out[x] = v | opaque;
            }
        }
        prev = out;
    }
}

// 16, 24 and 32 bits: every channel bit comes from one stored bit (5-bit channels widen by
// replication), so the AND of stored pixels widens to the AND of their colours. Folding the
// rows on stored bytes reads each source byte once, with no conversion.
inline uint32_t LoadRaw(const uint8_t *p, int bytes)
{
    if (bytes == 4) {
        uint32_t v;
        std::memcpy(&v, p, 4);
        return v;
    }
    if (bytes == 3)
        return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
    return uint32_t(p[0]) | uint32_t(p[1]) << 8;
}

template <int Bytes> inline uint32_t Widen(uint32_t raw, bool alpha)
{
    if constexpr (Bytes == 4)
        return alpha ? raw : raw | 0xFF000000u;
    else if constexpr (Bytes == 3)
        return raw | 0xFF000000u;
    else
        return 0xFF000000u | Rgb555ToRgb(raw);
}

inline void AndRows(uint8_t *acc, const uint8_t *a, const uint8_t *b, const uint8_t *c, const uint8_t *d,
                    size_t n)
{
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t va, vb, vc, vd;
        std::memcpy(&va, a + i, 8);
        std::memcpy(&vb, b + i, 8);
        std::memcpy(&vc, c + i, 8);
        std::memcpy(&vd, d + i, 8);
        va &= vb & vc & vd;
        std::memcpy(acc + i, &va, 8);
    }
    for (; i < n; ++i)
        acc[i] = a[i] & b[i] & c[i] & d[i];
}

template <int Bytes> void RunRowsRaw(const Job &job, int i0, int i1, uint32_t *words)
{
    const size_t span = size_t(job.c1 - job.c0) * Bytes;
    uint8_t *const acc = reinterpret_cast<uint8_t *>(words);
    const int width = job.dx1 - job.dx0;
    const std::vector<Span> &xs = *job.xs;
    const std::vector<Span> &ys = *job.ys;
    const int pitch = job.src->GetPitch();
    const uint8_t *bits = job.src->GetBits();
    const uint32_t opaque = job.forceOpaque ? 0xFF000000u : 0;
    uint32_t *prev = nullptr;
    for (int i = i0; i < i1; ++i) {
        auto *out =
            reinterpret_cast<uint32_t *>(job.dstBits + qsizetype(job.dy0 + i) * job.dstStride) + job.dx0;
        const Span sy = ys[size_t(i)];
        if (prev && sy.s0 == ys[size_t(i - 1)].s0 && sy.s1 == ys[size_t(i - 1)].s1) {
            std::memcpy(out, prev, size_t(width) * 4);
            prev = out;
            continue;
        }
        const uint8_t *line = bits + ptrdiff_t(sy.s0) * pitch + ptrdiff_t(job.c0) * Bytes;
        if (sy.s1 - sy.s0 > 1) {
            // Up to four rows per pass over the accumulator.
            const uint8_t *first = line;
            int r = sy.s0 + 1;
            const int n = std::min(sy.s1 - r, 3);
            AndRows(acc, first, n > 0 ? first + pitch : first, n > 1 ? first + 2 * ptrdiff_t(pitch) : first,
                    n > 2 ? first + 3 * ptrdiff_t(pitch) : first, span);
            for (r += n; r < sy.s1; ++r)
                AndBytes(acc, bits + ptrdiff_t(r) * pitch + ptrdiff_t(job.c0) * Bytes, span);
            line = acc;
        }
        if (job.singleX) {
            for (int x = 0; x < width; ++x)
                out[x] = Widen<Bytes>(LoadRaw(line + size_t(xs[size_t(x)].s0 - job.c0) * Bytes, Bytes),
                                      job.srcAlpha) |
                         opaque;
        } else {
            // The folded row has room behind it: 3-byte pixels load as one word there.
            const bool wide = Bytes == 3 && line == acc;
            for (int x = 0; x < width; ++x) {
                const Span sx = xs[size_t(x)];
                const uint8_t *p = line + size_t(sx.s0 - job.c0) * Bytes;
                if (wide) {
                    uint32_t v = 0xFFFFFFFFu;
                    for (int c = sx.s0; c < sx.s1; ++c, p += 3) {
                        uint32_t w;
                        std::memcpy(&w, p, 4);
                        v &= w;
                    }
                    out[x] = Widen<Bytes>(v & 0xFFFFFFu, job.srcAlpha) | opaque;
                    continue;
                }
                uint32_t v = LoadRaw(p, Bytes);
                for (int c = sx.s0 + 1; c < sx.s1; ++c) {
                    p += Bytes;
                    v &= LoadRaw(p, Bytes);
                }
                out[x] = Widen<Bytes>(v, job.srcAlpha) | opaque;
            }
        }
        prev = out;
    }
}

using RunFn = void (*)(const Job &, int, int, uint32_t *);

std::atomic<uint64_t> g_bandsOffThread{0};

} // namespace

uint64_t StretchBandsOffThread()
{
    return g_bandsOffThread.load();
}

void StretchDib(const CDibImage &src, const Rect &srcRect, QImage &dst, const Rect &dstRect, const Rect &clip,
                StretchMode mode)
{
    if (src.IsNull() || dst.isNull())
        return;
    if (dst.format() != QImage::Format_RGB32 && dst.format() != QImage::Format_ARGB32)
        return;
    const int sw = srcRect.Width(), sh = srcRect.Height();
    const int dw = dstRect.Width(), dh = dstRect.Height();
    if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0)
        return;

    Rect area;
    if (!IntersectRect(area, dstRect, clip) ||
        !IntersectRect(area, area, Rect(0, 0, dst.width(), dst.height())))
        return;

    const bool nearest = mode == StretchMode::ColorOnColor;
    int x0 = area.left - dstRect.left, x1 = area.right - dstRect.left;
    int y0 = area.top - dstRect.top, y1 = area.bottom - dstRect.top;
    const std::vector<Span> xs = MapAxis(x0, x1, dw, srcRect.left, sw, src.GetWidth(), nearest);
    const std::vector<Span> ys = MapAxis(y0, y1, dh, srcRect.top, sh, src.GetHeight(), nearest);
    if (xs.empty() || ys.empty())
        return;

    Job job{};
    job.src = &src;
    switch (src.GetBPP()) {
    case 1:
        PickFetch<1>(job.fetchSet, job.fetchAnd);
        break;
    case 4:
        PickFetch<4>(job.fetchSet, job.fetchAnd);
        break;
    case 8:
        PickFetch<8>(job.fetchSet, job.fetchAnd);
        break;
    case 16:
        PickFetch<16>(job.fetchSet, job.fetchAnd);
        break;
    case 24:
        PickFetch<24>(job.fetchSet, job.fetchAnd);
        break;
    case 32:
        PickFetch<32>(job.fetchSet, job.fetchAnd);
        break;
    default:
        return;
    }
    uint32_t lut[256];
    OpaqueColourTable(src, lut);
    job.lut = lut;
    job.srcAlpha = src.GetBPP() == 32 && src.HasAlpha();
    job.forceOpaque = dst.format() == QImage::Format_RGB32;
    job.singleX = std::all_of(xs.begin(), xs.end(), [](const Span &s) { return s.s1 - s.s0 == 1; });
    job.dstBits = dst.bits();
    job.dstStride = dst.bytesPerLine();
    job.dx0 = dstRect.left + x0;
    job.dx1 = dstRect.left + x1;
    job.xs = &xs;
    job.ys = &ys;
    job.dy0 = dstRect.top + y0;
    job.c0 = xs.front().s0;
    job.c1 = xs.back().s1;

    // A reduction of more than 16 million source pixels (25 % of a full-screen window, or
    // Fill of a large picture) reads more bytes than one core fetches in a paint's time:
    // share its rows out. Everything smaller stays on the calling thread. Reading memory
    // is what it waits for, so more than 8 threads gain nothing.
    int64_t reads = 0;
    for (const Span &s : ys)
        reads += int64_t(s.s1 - s.s0);
    reads *= int64_t(job.c1 - job.c0);
    const int rowsOut = int(ys.size());
    int threads = 1;
    if (reads > 16'000'000)
        threads = int(std::min<int64_t>({WorkerThreadCount(), 8, reads / 2'000'000, rowsOut}));
    RunFn run = RunRows;
    size_t words = size_t(job.c1 - job.c0);
    if (src.GetBPP() == 16 || src.GetBPP() == 24 || src.GetBPP() == 32) {
        const size_t bytes = size_t(src.GetBPP() / 8);
        run = bytes == 2 ? RunRowsRaw<2> : bytes == 3 ? RunRowsRaw<3> : RunRowsRaw<4>;
        words = (size_t(job.c1 - job.c0) * bytes + 4 + 3) / 4; // room for a 4-byte load of the last pixel
    }
    // A row of its own for each thread, taken here: the team's threads must not allocate.
    // Without the calling thread's the paint cannot be drawn (bad_alloc, as any allocation
    // of a paint); without a helper's the rows go to fewer threads.
    std::vector<std::vector<uint32_t>> rows;
    rows.reserve(size_t(threads));
    for (int t = 0; t < threads; ++t) {
        try {
            rows.emplace_back(words);
        } catch (const std::bad_alloc &) {
            if (t == 0)
                throw;
            break;
        }
    }
    if (rows.size() == 1) {
        run(job, 0, rowsOut, rows[0].data());
        return;
    }
    RowTeam team(int(rows.size()));
    // Neighbouring rows fold neighbouring source rows; bands small enough that late helpers
    // still find some.
    const int chunk = std::max(1, rowsOut / (team.Threads() * 16));
    team.Run(
        0, rowsOut,
        [&](int first, int last, int worker) {
            run(job, first, last, rows[size_t(worker)].data());
            if (worker != 0)
                g_bandsOffThread.fetch_add(1, std::memory_order_relaxed);
        },
        {}, chunk);
}
