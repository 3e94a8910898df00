#include "core/pictures/PixelRows.h"

#include <algorithm>
#include <cstring>
#include <vector>

void OpaqueColourTable(const CDibImage &src, uint32_t (&lut)[256])
{
    std::fill(std::begin(lut), std::end(lut), 0xFF000000u);
    const int n = std::min(src.GetMaxColorTableEntries(), 256);
    if (n <= 0)
        return;
    std::vector<RGBQUAD> table(static_cast<size_t>(n));
    src.GetColorTable(0, unsigned(n), table.data());
    for (int i = 0; i < n; ++i)
        lut[i] = 0xFF000000u | uint32_t(table[size_t(i)].rgbRed) << 16 |
                 uint32_t(table[size_t(i)].rgbGreen) << 8 | table[size_t(i)].rgbBlue;
}

void AndBytes(uint8_t *acc, const uint8_t *row, size_t n)
{
    size_t i = 0;
    // eight bytes at a time: the reductions spend most of their time here
    for (; i + 8 <= n; i += 8) {
        uint64_t a, b;
        std::memcpy(&a, acc + i, 8);
        std::memcpy(&b, row + i, 8);
        a &= b;
        std::memcpy(acc + i, &a, 8);
    }
    for (; i < n; ++i)
        acc[i] &= row[i];
}
