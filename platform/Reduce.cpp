#include "platform/Reduce.h"

#include "core/base/ByteOrder.h"
#include "core/pictures/ColorChannels.h"
#include "core/pictures/PixelRows.h"
#include "core/pictures/RowTeam.h"

#include <algorithm>
#include <memory>
#include <new>
#include <vector>

namespace {

// Output rows a thread takes at a time.
constexpr int kBandRows = 8;

// 16 bits are 5-5-5; widening repeats each channel's top bits, which commutes with AND.
// 16, 24 and 32 bits: the block's rows are ANDed on their stored bytes, then the columns.
// acc: room for a block's row of stored bytes and 3 more (a pixel is read as 4 bytes).
template <int Bytes>
void FoldDirect(const CDibImage &src, int f, const DibBits &out, int first, int last, uint8_t *acc)
{
    const int ow = out.width;
    const size_t span = size_t(ow) * f * Bytes;
    const uint8_t *bits = src.GetBits();
    const ptrdiff_t pitch = src.GetPitch();
    for (int oy = first; oy < last; ++oy) {
        const uint8_t *top = bits + ptrdiff_t(oy) * f * pitch;
        AndRows(acc, top, top + pitch, span);
        for (int r = 2; r < f; ++r)
            AndBytes(acc, top + r * pitch, span);
        auto *dst = reinterpret_cast<uint32_t *>(out.Row(oy));
        const uint8_t *p = acc;
        for (int ox = 0; ox < ow; ++ox) {
            uint32_t v = 0xFFFFFFFFu;
            for (int c = 0; c < f; ++c, p += Bytes)
                v &= Le32(p);
            if constexpr (Bytes == 2)
                dst[ox] = 0xFF000000u | Rgb555ToRgb(v & 0xFFFFu);
            else
                dst[ox] = 0xFF000000u | (v & 0x00FFFFFFu);
        }
    }
}

// 1, 4 and 8 bits: the indices become colours first, then the block is ANDed.
// acc: room for a block's row of colours.
template <int Bpp>
void FoldIndexed(const CDibImage &src, int f, const DibBits &out, const uint32_t (&lut)[256], int first,
                 int last, uint32_t *acc)
{
    const int ow = out.width;
    const int n = ow * f;
    const uint8_t *bits = src.GetBits();
    const ptrdiff_t pitch = src.GetPitch();
    for (int oy = first; oy < last; ++oy) {
        std::fill(acc, acc + n, 0xFFFFFFFFu);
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
                acc[x] &= lut[index];
            }
        }
        auto *dst = reinterpret_cast<uint32_t *>(out.Row(oy));
        for (int ox = 0; ox < ow; ++ox) {
            uint32_t v = 0xFFFFFFFFu;
            for (int c = 0; c < f; ++c)
                v &= acc[size_t(ox) * f + c];
            dst[ox] = v | 0xFF000000u;
        }
    }
}

bool Fold(const CDibImage &src, int factor, CDibImage &out)
{
    if (src.IsNull() || factor < 2)
        return false;
    const int ow = src.GetWidth() / factor, oh = src.GetHeight() / factor;
    if (ow <= 0 || oh <= 0)
        return false;
    const int bpp = src.GetBPP();
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
        return false;
    const bool fits = !out.IsNull() && out.GetWidth() == ow && out.GetHeight() == oh && out.GetBPP() == 32 &&
                      out.IsTopDown() && !out.HasAlpha();
    if (!fits && !out.Create(ow, oh, 32, true))
        return false;
    // Taken here: the team's threads must not be the ones to give the copy its own pixels.
    const DibBits to = out.WritableBits();
    if (!to.bits)
        return false;
    uint32_t lut[256];
    if (bpp <= 8)
        OpaqueColourTable(src, lut);
    // Large pictures are folded on the thread team, each thread a band of output rows at a
    // time with a block's row of its own.
    RowTeam team(WorkerThreadsFor(int64_t(src.GetWidth()) * src.GetHeight(), oh));
    const size_t room = size_t(ow) * factor * 4 + 4;
    std::vector<std::unique_ptr<uint32_t[]>> accs(size_t(team.Threads()));
    try {
        for (auto &acc : accs)
            acc = std::make_unique<uint32_t[]>(room / 4 + 1);
    } catch (const std::bad_alloc &) {
        return false;
    }
    const RowTeam::Job job = [&](int first, int last, int worker) {
        uint32_t *acc = accs[size_t(worker)].get();
        auto *bytes = reinterpret_cast<uint8_t *>(acc);
        switch (bpp) {
        case 1:
            FoldIndexed<1>(src, factor, to, lut, first, last, acc);
            break;
        case 4:
            FoldIndexed<4>(src, factor, to, lut, first, last, acc);
            break;
        case 8:
            FoldIndexed<8>(src, factor, to, lut, first, last, acc);
            break;
        case 16:
            FoldDirect<2>(src, factor, to, first, last, bytes);
            break;
        case 24:
            FoldDirect<3>(src, factor, to, first, last, bytes);
            break;
        default:
            FoldDirect<4>(src, factor, to, first, last, bytes);
            break;
        }
    };
    team.Run(0, oh, job, {}, kBandRows);
    return true;
}

} // namespace

CDibImage ReduceByAnd(const CDibImage &src, int factor)
{
    CDibImage out;
    ReduceByAnd(src, factor, out);
    return out;
}

bool ReduceByAnd(const CDibImage &src, int factor, CDibImage &out)
{
    if (Fold(src, factor, out))
        return true;
    out.Destroy();
    return false;
}
