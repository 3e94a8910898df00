// The status-pane and tip texts of the pixel under the cursor, at every depth, read from raw
// DIB memory in both row orders.
#include "core/pictures/PixelInfo.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// A bitmap of the given rows (top row first), stored bottom-up or top-down.
struct TestDib
{
    // The stored rows, each padded to the stride. bits points into this buffer and into table, so
    // a TestDib has to outlive every use of its bits.
    std::vector<uint8_t> memory;
    std::vector<RGBQUAD> table;
    ConstDibBits bits;

    // Rows are given top row first in either storage order, so every case expects the same colour
    // and tip from both orders.
    TestDib(int width, int bpp, const std::vector<std::vector<uint8_t>> &rows, bool bottomUp,
            std::vector<RGBQUAD> colors = {})
        : table(std::move(colors))
    {
        const int height = int(rows.size());
        // Each stored row is padded to a multiple of four bytes. For example, 13 pixels at 1 bit
        // take (13 + 31) / 32 * 4 = 4 bytes, and 2 pixels at 24 bits take (48 + 31) / 32 * 4 = 8.
        const int stride = ((width * bpp + 31) / 32) * 4;
        // Filling with 0xEE leaves non-zero bytes after each given row, so the padding never reads
        // like a given zero pixel.
        memory.assign(size_t(stride) * size_t(height), 0xEE);
        for (int y = 0; y < height; ++y) {
            // Bottom-up storage puts the picture's top row last in memory.
            const int stored = bottomUp ? height - 1 - y : y;
            std::copy(rows[size_t(y)].begin(), rows[size_t(y)].end(),
                      memory.begin() + ptrdiff_t(stored) * stride);
        }
        // The bits always start at the picture's top row. For bottom-up storage that is the last
        // stored row, and the negative stride below steps back through memory to the rows beneath
        // it.
        const uint8_t *top = memory.data() + (bottomUp ? ptrdiff_t(height - 1) * stride : 0);
        bits = ConstDibBits{
            top, width, height, bpp, bottomUp ? -stride : stride, table.data(), int(table.size())};
    }
};

// Entry i holds blue i, green 2 i (wrapping past 127) and red 255 - i, so each index gives a
// colour that can be told apart. For example, index 0x1F gives red E0, green 3E and blue 1F, the
// 8-bit case's colour.
std::vector<RGBQUAD> Table(int n)
{
    std::vector<RGBQUAD> t(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        t[size_t(i)] = RGBQUAD{uint8_t(i), uint8_t(2 * i), uint8_t(255 - i), 0}; // blue, green, red
    return t;
}

} // namespace

TEST(PixelInfo, PaneTexts)
{
    EXPECT_EQ(PixelPositionText(12, 3456), " X: 12,  Y: 3456");
    // A COLORREF keeps red in its low byte, so 0x00563412 shows as red 12, green 34, blue 56.
    EXPECT_EQ(PixelColorText(0x00563412), " 12 34 56");
    EXPECT_EQ(PixelColorText(0x00000A0B), " 0B 0A 00");
}

TEST(PixelInfo, TipAtEveryDepth)
{
    struct Case
    {
        const char *name;
        int width, bpp;
        std::vector<std::vector<uint8_t>> rows;
        int colors;
        int x, y;
        COLORREF color;
        const char *tip;
    } cases[] = {
        // 13 pixels a row: column 9 is bit 6 of the row's second byte
        {"1 bit",
         13,
         1,
         {{0x00, 0x00}, {0xFF, 0x40}},
         2,
         9,
         1,
         0x000102FE,
         "X : 9    Y : 1\rR : FE\rG : 02\rB : 01\rDepth : 1-bit\rIndexed\rMaxColorTableEntries : 2"
         "\rPixData : 01000000  bit6"},
        {"1 bit, clear bit",
         13,
         1,
         {{0xBF, 0x00}},
         1,
         1,
         0,
         0x000000FF,
         "X : 1    Y : 0\rR : FF\rG : 00\rB : 00\rDepth : 1-bit\rIndexed\rMaxColorTableEntries : 2"
         "\rPixData : 10111111  bit6"},
        {"4 bits, even column",
         5,
         4,
         {{0x12, 0x3C, 0x00}},
         16,
         2,
         0,
         0x000306FC,
         "X : 2    Y : 0\rR : FC\rG : 06\rB : 03\rDepth : 4-bit\rIndexed\rMaxColorTableEntries : 16"
         "\rPixData : 3C UPPER 4bits"},
        {"4 bits, odd column",
         5,
         4,
         {{0x12, 0x3C, 0x00}},
         16,
         3,
         0,
         0x000C18F3,
         "X : 3    Y : 0\rR : F3\rG : 18\rB : 0C\rDepth : 4-bit\rIndexed\rMaxColorTableEntries : 16"
         "\rPixData : 3C LOWER 4bits"},
        {"8 bits",
         3,
         8,
         {{1, 2, 3}, {4, 0x1F, 6}},
         256,
         1,
         1,
         0x001F3EE0,
         "X : 1    Y : 1\rR : E0\rG : 3E\rB : 1F\rDepth : 8-bit\rIndexed\rMaxColorTableEntries : 256"
         "\rPixData : 1F"},
        // x1rrrrrgggggbbbbb: red 31, green 0, blue 1
        {"16 bits",
         2,
         16,
         {{0, 0, 0x01, 0x7C}},
         0,
         1,
         0,
         0x000800FF,
         "X : 1    Y : 0\rR : FF\rG : 00\rB : 08\rDepth : 16-bit\rPixData : 01 7C"},
        {"24 bits",
         2,
         24,
         {{0, 0, 0, 0x56, 0x34, 0x12}, {9, 9, 9, 9, 9, 9}},
         0,
         1,
         0,
         0x00563412,
         "X : 1    Y : 0\rR : 12\rG : 34\rB : 56\rDepth : 24-bit\rPixData : 56 34 12"},
        {"32 bits",
         2,
         32,
         {{0, 0, 0, 0, 0xAB, 0xCD, 0xEF, 0x80}},
         0,
         1,
         0,
         0x00ABCDEF,
         "X : 1    Y : 0\rR : EF\rG : CD\rB : AB\rDepth : 32-bit\rPixData : AB CD EF 80"},
        {"unknown depth",
         4,
         2,
         {{0x1B}},
         4,
         1,
         0,
         0,
         "X : 1    Y : 0\rR : 00\rG : 00\rB : 00\rDepth : 2-bit\rIndexed\rMaxColorTableEntries : 4"
         "\rPixData : ????"},
    };
    for (const Case &c : cases) {
        for (bool bottomUp : {true, false}) {
            const TestDib dib(c.width, c.bpp, c.rows, bottomUp, Table(c.colors));
            // In the first case, row 1's second byte 0x40 has bit 6 set, which is column 9
            // counting from the high bit. Index 1 then gives the table entry red FE, green 02,
            // blue 01, which is 0x000102FE.
            EXPECT_EQ(DibPixelColor(dib.bits, c.x, c.y), c.color) << c.name;
            EXPECT_EQ(PixelTipText(dib.bits, c.x, c.y), c.tip)
                << c.name << (bottomUp ? " bottom-up" : " top-down");
        }
    }
}

TEST(PixelInfo, OutsideTheBitmapOrItsTable)
{
    // Index 5 of a two-entry table, and pixels off the picture, read nothing outside memory.
    const TestDib dib(2, 8, {{5, 1}}, true, Table(2));
    // Index 5 is past the two-entry table, so the colour is 0 while the data text still shows the
    // raw byte.
    EXPECT_EQ(DibPixelColor(dib.bits, 0, 0), 0u);
    EXPECT_EQ(PixelDataText(dib.bits, 0, 0), "05");
    // One step past each edge: left, right, below the single row, and above.
    for (const auto &[x, y] : {std::pair{-1, 0}, {2, 0}, {0, 1}, {0, -1}}) {
        EXPECT_EQ(DibPixelColor(dib.bits, x, y), 0u);
        EXPECT_EQ(PixelDataText(dib.bits, x, y), "");
    }
    // A default ConstDibBits has no memory at all.
    EXPECT_EQ(PixelDataText(ConstDibBits{}, 0, 0), "");
}
