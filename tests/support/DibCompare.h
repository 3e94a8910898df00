// Comparing bitmaps in the tests: their pixel memory row by row, the rows' padding too, and
// their colour tables.
#pragma once

#include "core/pictures/DibImage.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace dibtest {

// The colour table of a palette picture; empty at the other depths.
inline std::vector<RGBQUAD> Table(const CDibImage &img)
{
    std::vector<RGBQUAD> t(size_t(img.GetMaxColorTableEntries()));
    if (!t.empty())
        img.GetColorTable(0, unsigned(t.size()), t.data());
    return t;
}

inline bool SameTable(const std::vector<RGBQUAD> &a, const std::vector<RGBQUAD> &b)
{
    return a.size() == b.size() &&
           (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(RGBQUAD)) == 0);
}

// The same size, depth and pitch, and every byte of every row the same.
inline bool SameBits(const CDibImage &a, const CDibImage &b)
{
    if (a.GetWidth() != b.GetWidth() || a.GetHeight() != b.GetHeight() || a.GetPitch() != b.GetPitch() ||
        a.GetBPP() != b.GetBPP())
        return false;
    const size_t bytes = size_t(std::abs(a.GetPitch()));
    for (int y = 0; y < a.GetHeight(); ++y)
        if (std::memcmp(a.Bits().Row(y), b.Bits().Row(y), bytes) != 0)
            return false;
    return true;
}

// The same bits and the same colour table.
inline bool SamePicture(const CDibImage &a, const CDibImage &b)
{
    return SameBits(a, b) && SameTable(Table(a), Table(b));
}

} // namespace dibtest
