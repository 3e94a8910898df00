#include "core/pictures/BwConvert.h"

#include "core/base/CpuFeatures.h"
#include "core/pictures/RowTeam.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>

#if defined(KURVEX_CPU_X86)
#include <immintrin.h>
#endif

namespace {

constexpr uint8_t Grey(unsigned b, unsigned g, unsigned r)
{
    return uint8_t((b + g + r) / 3);
}

#if defined(KURVEX_CPU_X86)
// Byte shuffles that gather one channel (0 blue, 1 green, 2 red) of 16 packed 24-bit pixels
// from the third part of their 48 bytes; lanes of other parts stay zero.
struct GreyShuffles
{
    alignas(16) int8_t gather[3][3][16]; // [channel][part]
    alignas(16) int8_t spread[3][16];    // grey i to bytes 3i, 3i + 1, 3i + 2, by part
    GreyShuffles()
    {
        for (int c = 0; c < 3; ++c)
            for (int part = 0; part < 3; ++part)
                for (int i = 0; i < 16; ++i) {
                    const int at = 3 * i + c - 16 * part;
                    gather[c][part][i] = int8_t(at >= 0 && at < 16 ? at : -1);
                }
        for (int part = 0; part < 3; ++part)
            for (int k = 0; k < 16; ++k)
                spread[part][k] = int8_t((16 * part + k) / 3);
    }
};

// Greys 16 pixels at a time where the processor can shuffle bytes: the same truncated mean,
// as (sum * 21846) >> 16, which equals sum / 3 for every sum up to 765. Returns how many
// pixels it did.
__attribute__((target("ssse3"))) int GreyRow24Ssse3(uint8_t *p, int width)
{
    static const GreyShuffles s;
    const auto load = [](const int8_t *m) { return _mm_load_si128(reinterpret_cast<const __m128i *>(m)); };
    const __m128i third = _mm_set1_epi16(21846), zero = _mm_setzero_si128();
    int x = 0;
    for (; x + 16 <= width; x += 16, p += 48) {
        const __m128i v[3] = {_mm_loadu_si128(reinterpret_cast<const __m128i *>(p)),
                              _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 16)),
                              _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 32))};
        __m128i lo = zero, hi = zero;
        for (int c = 0; c < 3; ++c) {
            const __m128i ch = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(v[0], load(s.gather[c][0])),
                                                         _mm_shuffle_epi8(v[1], load(s.gather[c][1]))),
                                            _mm_shuffle_epi8(v[2], load(s.gather[c][2])));
            lo = _mm_add_epi16(lo, _mm_unpacklo_epi8(ch, zero));
            hi = _mm_add_epi16(hi, _mm_unpackhi_epi8(ch, zero));
        }
        const __m128i grey = _mm_packus_epi16(_mm_mulhi_epu16(lo, third), _mm_mulhi_epu16(hi, third));
        for (int part = 0; part < 3; ++part)
            _mm_storeu_si128(reinterpret_cast<__m128i *>(p + 16 * part),
                             _mm_shuffle_epi8(grey, load(s.spread[part])));
    }
    return x;
}
#endif

template <int Bytes> void GreyRow(uint8_t *p, int width)
{
#if defined(KURVEX_CPU_X86)
    if constexpr (Bytes == 3) {
        if (CpuHasSsse3()) {
            const int done = GreyRow24Ssse3(p, width);
            p += 3 * size_t(done);
            width -= done;
        }
    }
#endif
    for (int x = 0; x < width; ++x, p += Bytes) {
        const uint8_t g = Grey(p[0], p[1], p[2]);
        p[0] = p[1] = p[2] = g;
    }
}

} // namespace

void GreyColorTable(const DibBits &image)
{
    if (!image.colors || image.bpp < 1 || image.bpp > 8)
        return;
    const int count = std::min(image.colorCount, 1 << image.bpp);
    for (int i = 0; i < count; ++i) {
        RGBQUAD &q = image.colors[i];
        q.rgbBlue = q.rgbGreen = q.rgbRed = Grey(q.rgbBlue, q.rgbGreen, q.rgbRed);
    }
}

void GreyPixels(const DibBits &image, const ProgressFn &progress)
{
    const int width = image.width, height = image.height;
    RowProgress report(progress, height);
    report.Report(0);
    const bool known = image.bits && width > 0 && (image.bpp == 24 || image.bpp == 32) &&
                       std::abs(int64_t(image.pitch)) >= int64_t(width) * (image.bpp / 8);
    if (!known) {
        // Nothing to grey, but the pass is over: the bar ends full rather than empty.
        report.Report(height);
        return;
    }
    std::atomic<int> done{0};
    const RowTeam::Job rows = [&](int first, int last, int) {
        for (int y = first; y < last; ++y) {
            if (image.bpp == 24)
                GreyRow<3>(image.Row(y), width);
            else
                GreyRow<4>(image.Row(y), width);
        }
        done.fetch_add(last - first, std::memory_order_relaxed);
    };
    RowTeam team(WorkerThreadsFor(int64_t(width) * height, height));
    constexpr int kChunkRows = 16; // enough work for one take, small enough to share out
    team.Run(
        0, height, rows, [&] { report.Report(done.load(std::memory_order_relaxed)); }, kChunkRows);
}
