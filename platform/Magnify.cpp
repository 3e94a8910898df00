#include "platform/Magnify.h"

#include "core/base/CpuFeatures.h"
#include "core/pictures/ColorChannels.h"
#include "core/pictures/PixelRows.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#if defined(KURVEX_CPU_X86)
#include <immintrin.h>
#endif

namespace {

#if defined(KURVEX_CPU_X86)
// 24-bit pixels to opaque words four at a time where the processor can shuffle bytes; each
// load reads four bytes past the four pixels, so it stops two pixels short of the row's end.
// Returns how many pixels it did.
__attribute__((target("ssse3"))) int Rgb24ToWordsSsse3(const uint8_t *p, int n, uint32_t *out)
{
    const __m128i order = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m128i opaque = _mm_set1_epi32(int(0xFF000000u));
    int i = 0;
    for (; i + 10 <= n; i += 8, p += 24) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 12));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i),
                         _mm_or_si128(_mm_shuffle_epi8(a, order), opaque));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i + 4),
                         _mm_or_si128(_mm_shuffle_epi8(b, order), opaque));
    }
    for (; i + 6 <= n; i += 4, p += 12) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i),
                         _mm_or_si128(_mm_shuffle_epi8(v, order), opaque));
    }
    return i;
}
#endif

// Source pixels [c0, c1) of one row as opaque 0xFFRRGGBB.
void ConvertRow(const uint8_t *row, int bpp, int c0, int c1, const uint32_t *lut, uint32_t *out)
{
    const int n = c1 - c0;
    switch (bpp) {
    case 32: {
        const uint8_t *p = row + size_t(c0) * 4;
        int i = 0;
        if constexpr (std::endian::native == std::endian::little) {
            // Stored blue, green, red, x: the word is the colour already.
            for (; i < n; ++i, p += 4) {
                uint32_t v;
                std::memcpy(&v, p, 4);
                out[i] = v | 0xFF000000u;
            }
        }
        for (; i < n; ++i, p += 4)
            out[i] = 0xFF000000u | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
        break;
    }
    case 24: {
        const uint8_t *p = row + size_t(c0) * 3;
        int i = 0;
#if defined(KURVEX_CPU_X86)
        if (CpuHasSsse3()) {
            i = Rgb24ToWordsSsse3(p, n, out);
            p += size_t(i) * 3;
        }
#endif
        if constexpr (std::endian::native == std::endian::little) {
            // Four pixels from three words: b g r b | g r b g | r b g r.
            for (; i + 4 <= n; i += 4, p += 12) {
                uint32_t a, b, c;
                std::memcpy(&a, p, 4);
                std::memcpy(&b, p + 4, 4);
                std::memcpy(&c, p + 8, 4);
                out[i] = 0xFF000000u | (a & 0xFFFFFFu);
                out[i + 1] = 0xFF000000u | a >> 24 | (b & 0xFFFFu) << 8;
                out[i + 2] = 0xFF000000u | b >> 16 | (c & 0xFFu) << 16;
                out[i + 3] = 0xFF000000u | c >> 8;
            }
        }
        for (; i < n; ++i, p += 3)
            out[i] = 0xFF000000u | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
        break;
    }
    case 16: {
        const uint8_t *p = row + size_t(c0) * 2;
        for (int i = 0; i < n; ++i, p += 2) {
            const uint32_t w = uint32_t(p[0]) | uint32_t(p[1]) << 8;
            out[i] = 0xFF000000u | Rgb555ToRgb(w);
        }
        break;
    }
    case 8:
        for (int i = 0; i < n; ++i)
            out[i] = lut[row[c0 + i]];
        break;
    case 4:
        for (int i = 0, x = c0; i < n; ++i, ++x)
            out[i] = lut[(x & 1) ? row[x >> 1] & 0x0F : row[x >> 1] >> 4];
        break;
    default:
        for (int i = 0, x = c0; i < n; ++i, ++x)
            out[i] = lut[(row[x >> 3] >> (7 - (x & 7))) & 1];
        break;
    }
}

// Blocks of M equal pixels from n colours; M fixed, so that the copy is a few stores.
template <int M> uint32_t *RepeatEach(const uint32_t *colour, int n, uint32_t *out)
{
    for (int i = 0; i < n; ++i, out += M)
        for (int k = 0; k < M; ++k)
            out[k] = colour[i];
    return out;
}

// Destination columns [x0, x1) of one row magnified mag times, from the colour of the block
// that holds x0 on: the first and last blocks cut by the clip, whole blocks between.
void ExpandRow(const uint32_t *colour, int mag, int x0, int x1, uint32_t *out)
{
    const int headEnd = std::min(x1, (x0 / mag + 1) * mag);
    out = std::fill_n(out, headEnd - x0, *colour++);
    const int whole = (x1 - headEnd) / mag;
    switch (mag) {
    case 2:
        out = RepeatEach<2>(colour, whole, out);
        break;
    case 4:
        out = RepeatEach<4>(colour, whole, out);
        break;
    case 8:
        out = RepeatEach<8>(colour, whole, out);
        break;
    default:
        for (int i = 0; i < whole; ++i)
            out = std::fill_n(out, mag, colour[i]);
        break;
    }
    if (const int tail = x1 - headEnd - whole * mag; tail > 0)
        std::fill_n(out, tail, colour[whole]);
}

} // namespace

void MagnifyDib(const CDibImage &src, const Rect &srcRect, int mag, QImage &dst, const Rect &clip)
{
    if (src.IsNull() || dst.isNull() || dst.format() != QImage::Format_RGB32 || mag < 1)
        return;
    const int bpp = src.GetBPP();
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
        return;
    if (srcRect.IsRectEmpty() || srcRect.left < 0 || srcRect.top < 0 || srcRect.right > src.GetWidth() ||
        srcRect.bottom > src.GetHeight())
        return;
    // Destination pixels to write: the enlarged rectangle within the clip and the image.
    const int64_t dw = int64_t(srcRect.Width()) * mag, dh = int64_t(srcRect.Height()) * mag;
    const int x0 = std::max(0, clip.left), y0 = std::max(0, clip.top);
    const int x1 = int(std::min<int64_t>({int64_t(clip.right), dw, int64_t(dst.width())}));
    const int y1 = int(std::min<int64_t>({int64_t(clip.bottom), dh, int64_t(dst.height())}));
    if (x0 >= x1 || y0 >= y1)
        return;

    uint32_t lut[256];
    OpaqueColourTable(src, lut);
    // The source columns the destination columns need.
    const int c0 = srcRect.left + x0 / mag, c1 = srcRect.left + (x1 - 1) / mag + 1;
    std::vector<uint32_t> colours(size_t(c1 - c0));
    const int width = x1 - x0;
    const qsizetype stride = dst.bytesPerLine();
    uchar *bits = dst.bits();
    const uint8_t *srcBits = src.GetBits();
    const ptrdiff_t pitch = src.GetPitch();
    int lastSourceRow = -1;
    uint32_t *previous = nullptr;
    for (int y = y0; y < y1; ++y) {
        auto *out = reinterpret_cast<uint32_t *>(bits + qsizetype(y) * stride) + x0;
        const int sy = srcRect.top + y / mag;
        if (sy == lastSourceRow) {
            std::memcpy(out, previous, size_t(width) * 4);
            continue;
        }
        const uint8_t *row = srcBits + ptrdiff_t(sy) * pitch;
        if (mag == 1)
            ConvertRow(row, bpp, c0, c1, lut, out);
        else {
            ConvertRow(row, bpp, c0, c1, lut, colours.data());
            ExpandRow(colours.data(), mag, x0, x1, out);
        }
        lastSourceRow = sy;
        previous = out;
    }
}
