// What the two rectifications share: bounded truncation of doubles, the check of source and
// target, colours copied pixel by pixel at every depth, and the tiles rows are gathered in.
// For the rectification's own files only.
#pragma once

#include "core/base/Result.h"
#include "core/pictures/DibTypes.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstddef>
#include <cstdint>

namespace rectify {

// Coordinates can come from a points file unchecked, so the integer work is done in 64 bits
// and every double is bounded before it becomes an integer.
constexpr double kFar = 4.0e18;

inline int64_t Trunc64(double v)
{
    if (v != v)
        return 0;
    return int64_t(std::clamp(v, -kFar, kFar));
}

inline int TruncInt(double v)
{
    if (v != v)
        return 0;
    return int(std::clamp(v, double(INT_MIN), double(INT_MAX)));
}

inline int64_t RowBytes(int width, int bpp)
{
    return (int64_t(width) * bpp + 7) / 8;
}

// Source and target of the same size and depth, each with memory for its rows.
bool Compatible(const ConstDibBits &src, const DibBits &dst);

// The refusal of a pair Compatible rejects or of a depth a pass does not work on.
Error Refused();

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
unsigned NearestIndex(const RGBQUAD *table, int count, int r, int g, int b);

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

} // namespace rectify
