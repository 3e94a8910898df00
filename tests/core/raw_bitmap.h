// A bitmap in plain memory for the core tests: rows padded to four bytes, stored bottom-up
// (negative pitch) unless asked otherwise, with a full colour table at palette depths.
#pragma once

#include "core/pictures/DibTypes.h"

#include <cstdint>
#include <random>
#include <vector>

struct RawBitmap
{
    int width = 0, height = 0, bpp = 0, stride = 0;
    bool topDown = false;
    std::vector<uint8_t> mem;
    std::vector<RGBQUAD> colors;

    RawBitmap(int w, int h, int depth, bool down = false)
        : width(w), height(h), bpp(depth), stride((w * depth + 31) / 32 * 4), topDown(down),
          mem(size_t(stride) * size_t(h)), colors(depth <= 8 ? size_t(1) << depth : 0)
    {
    }

    int Pitch() const { return topDown ? stride : -stride; }
    uint8_t *Bits() { return topDown ? mem.data() : mem.data() + mem.size() - size_t(stride); }
    const uint8_t *Bits() const { return topDown ? mem.data() : mem.data() + mem.size() - size_t(stride); }
    uint8_t *Row(int y) { return Bits() + std::ptrdiff_t(y) * Pitch(); }
    const uint8_t *Row(int y) const { return Bits() + std::ptrdiff_t(y) * Pitch(); }

    DibBits View() { return DibBits{Bits(), width, height, bpp, Pitch(), colors.data(), int(colors.size())}; }
    ConstDibBits ConstView() const
    {
        return ConstDibBits{Bits(), width, height, bpp, Pitch(), colors.data(), int(colors.size())};
    }

    void Randomize(uint32_t seed)
    {
        std::mt19937 rng(seed);
        for (uint8_t &b : mem)
            b = uint8_t(rng());
        for (RGBQUAD &q : colors)
            q = RGBQUAD{uint8_t(rng()), uint8_t(rng()), uint8_t(rng()), uint8_t(rng())};
    }
};
