/*
 * Checks that a source and target can be paired, names the refusal when they cannot, and picks the
 * closest entry of a palette, which ColorCopy uses for its index table and its white.
 */
#include "core/pictures/RectifyShared.h"

#include <cstdlib>

namespace rectify {

bool Compatible(const ConstDibBits &src, const DibBits &dst)
{
    if (!src.bits || !dst.bits || src.width <= 0 || src.height <= 0)
        return false;
    if (src.width != dst.width || src.height != dst.height || src.bpp != dst.bpp)
        return false;
    const int64_t bytes = RowBytes(src.width, src.bpp);
    // The sign of a pitch only sets the row order, so its magnitude must cover a row: 10 pixels at
    // 4 bpp need (40 + 7) / 8 = 5 bytes.
    return std::abs(int64_t(src.pitch)) >= bytes && std::abs(int64_t(dst.pitch)) >= bytes;
}

Error Refused()
{
    return Error{ErrorKind::NotSupported, "Source and target differ, or the depth is not supported.", {}};
}

// The first entry of least squared distance, as a palette device picks it.
unsigned NearestIndex(const RGBQUAD *table, int count, int r, int g, int b)
{
    // With count 0 the table is never read and index 0 comes back.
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

} // namespace rectify
