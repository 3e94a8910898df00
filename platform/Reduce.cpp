#include "platform/Reduce.h"

#include "core/pictures/ColorChannels.h"
#include "core/pictures/PixelRows.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// 16 bits are 5-5-5; widening repeats each channel's top bits, which commutes with AND.
// 16, 24 and 32 bits: the block's rows are ANDed on their stored bytes, then the columns.
template <int Bytes> void FoldDirect(const CDibImage &src, int f, CDibImage &out)
{
    const int ow = out.GetWidth(), oh = out.GetHeight();
    const size_t span = size_t(ow) * f * Bytes;
    std::vector<uint8_t> acc(span);
    const uint8_t *bits = src.GetBits();
    const ptrdiff_t pitch = src.GetPitch();
    const DibBits to = out.WritableBits();
    for (int oy = 0; oy < oh; ++oy) {
        const uint8_t *first = bits + ptrdiff_t(oy) * f * pitch;
        std::memcpy(acc.data(), first, span);
        for (int r = 1; r < f; ++r)
            AndBytes(acc.data(), first + r * pitch, span);
        auto *dst = reinterpret_cast<uint32_t *>(to.Row(oy));
        const uint8_t *p = acc.data();
        for (int ox = 0; ox < ow; ++ox) {
            uint32_t v = 0xFFFFFFFFu;
            for (int c = 0; c < f; ++c, p += Bytes) {
                uint32_t w = uint32_t(p[0]) | uint32_t(p[1]) << 8;
                if constexpr (Bytes >= 3)
                    w |= uint32_t(p[2]) << 16;
                v &= w;
            }
            if constexpr (Bytes == 2)
                dst[ox] = 0xFF000000u | Rgb555ToRgb(v & 0xFFFFu);
            else
                dst[ox] = 0xFF000000u | (v & 0x00FFFFFFu);
        }
    }
}

// 1, 4 and 8 bits: the indices become colours first, then the block is ANDed.
template <int Bpp> void FoldIndexed(const CDibImage &src, int f, CDibImage &out)
{
    uint32_t lut[256];
    OpaqueColourTable(src, lut);
    const int ow = out.GetWidth(), oh = out.GetHeight();
    const int n = ow * f;
    std::vector<uint32_t> acc(static_cast<size_t>(n));
    const uint8_t *bits = src.GetBits();
    const ptrdiff_t pitch = src.GetPitch();
    const DibBits to = out.WritableBits();
    for (int oy = 0; oy < oh; ++oy) {
        std::fill(acc.begin(), acc.end(), 0xFFFFFFFFu);
        for (int r = 0; r < f; ++r) {
            const uint8_t *row = bits + (ptrdiff_t(oy) * f + r) * pitch;
            for (int x = 0; x < n; ++x) {
                unsigned index;
                if constexpr (Bpp == 8)
                    index = row[x];
                else if constexpr (Bpp == 4)
                    index = (x & 1) ? row[x >> 1] & 0x0F : row[x >> 1] >> 4;
                else
                    index = (row[x >> 3] >> (7 - (x & 7))) & 1;
                acc[size_t(x)] &= lut[index];
            }
        }
        auto *dst = reinterpret_cast<uint32_t *>(to.Row(oy));
        for (int ox = 0; ox < ow; ++ox) {
            uint32_t v = 0xFFFFFFFFu;
            for (int c = 0; c < f; ++c)
                v &= acc[size_t(ox) * f + c];
            dst[ox] = v | 0xFF000000u;
        }
    }
}

} // namespace

CDibImage ReduceByAnd(const CDibImage &src, int factor)
{
    CDibImage out;
    if (src.IsNull() || factor < 2)
        return out;
    const int ow = src.GetWidth() / factor, oh = src.GetHeight() / factor;
    if (ow <= 0 || oh <= 0)
        return out;
    const int bpp = src.GetBPP();
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
        return out;
    if (!out.Create(ow, oh, 32, true))
        return out;
    switch (bpp) {
    case 1:
        FoldIndexed<1>(src, factor, out);
        break;
    case 4:
        FoldIndexed<4>(src, factor, out);
        break;
    case 8:
        FoldIndexed<8>(src, factor, out);
        break;
    case 16:
        FoldDirect<2>(src, factor, out);
        break;
    case 24:
        FoldDirect<3>(src, factor, out);
        break;
    default:
        FoldDirect<4>(src, factor, out);
        break;
    }
    return out;
}
