// Scanned frames packed into the bitmap a native transfer hands over, read back by a reader
// of the bitmap format written here.
#include "core/twain/ScanDib.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Reads four bytes at the offset as a little-endian unsigned value, so the bytes 0x28 0x00 0x00
// 0x00 give 40; the vector is indexed without a bounds check.
uint32_t Le32(const std::vector<uint8_t> &b, size_t at)
{
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// A packed bitmap of 1, 8 or 24 bits, read pixel by pixel as 0xRRGGBB.
struct Dib
{
    // Only a reference is held, so the byte vector must outlive the Dib. The accessors read the
    // header at fixed offsets: width at 4, height at 8, bit depth from the low byte at 14, and
    // colour-table entries at 32.
    const std::vector<uint8_t> &b;
    int width() const { return int(Le32(b, 4)); }
    int height() const { return int(Le32(b, 8)); }
    int bpp() const { return b[14]; }
    uint32_t colours() const { return Le32(b, 32); }
    // Rounds each row up to whole 32-bit words. Three pixels at 8 bits give (24 + 31) / 32 * 4 = 4
    // bytes, ten pixels at 1 bit give (10 + 31) / 32 * 4 = 4, and five at 24 bits give (120 + 31)
    // / 32 * 4 = 16.
    size_t stride() const { return (size_t(width()) * size_t(bpp()) + 31) / 32 * 4; }
    // Pixel data starts after a 40-byte header and the colour table. Rows are stored bottom first,
    // so row y counted from the top sits at height - 1 - y.
    uint32_t Pixel(int x, int y) const
    {
        const size_t bits = 40 + 4 * size_t(colours());
        const uint8_t *row = b.data() + bits + size_t(height() - 1 - y) * stride();
        size_t index;
        // At 24 bits a pixel is three bytes in blue, green, red order, reassembled here as
        // 0xRRGGBB.
        if (bpp() == 24)
            return uint32_t(row[3 * x + 2]) << 16 | uint32_t(row[3 * x + 1]) << 8 | row[3 * x];
        // At 8 bits the byte is a colour-table index; at 1 bit the leftmost pixel is the byte's
        // highest bit, so pixel x sits at bit 7 - x % 8 of byte x / 8.
        if (bpp() == 8)
            index = row[x];
        else
            index = (row[x / 8] >> (7 - x % 8)) & 1;
        // Table entries are four bytes each, stored blue, green, red, with the fourth byte
        // ignored.
        const uint8_t *q = b.data() + 40 + 4 * index;
        return uint32_t(q[2]) << 16 | uint32_t(q[1]) << 8 | q[0];
    }
};

// Takes the data by value and moves it into the frame, so the initializer lists in the cases are
// not copied twice.
ScanFrame Frame(int format, int depth, int width, int bytesPerLine, int lines, std::vector<uint8_t> data)
{
    ScanFrame f;
    f.format = format;
    f.depth = depth;
    f.pixelsPerLine = width;
    f.bytesPerLine = bytesPerLine;
    f.lines = lines;
    f.data = std::move(data);
    return f;
}

// On refusal this records a non-fatal failure carrying the reason and returns an empty vector,
// which the callers' size assertions then stop on. The image information is copied out only when a
// target is given.
std::vector<uint8_t> Pack(const std::vector<ScanFrame> &frames, TW_IMAGEINFO *info = nullptr,
                          double dpi = 100)
{
    Result<PackedScan> packed = PackScanAsDib(frames, dpi);
    if (!packed) {
        ADD_FAILURE() << packed.error().why;
        return {};
    }
    if (info)
        *info = packed->info;
    return std::move(packed->dib);
}

// Produces the bytes of 16-bit samples as a scanner would deliver them. Because the order follows
// the host, the 16-bit cases hold on any machine only if the packer reads samples in host order
// too.
std::vector<uint8_t> Le16s(std::initializer_list<uint16_t> values)
{
    std::vector<uint8_t> out;
    for (uint16_t v : values) {
        uint8_t two[2];
        std::memcpy(two, &v, 2); // host order, as the scanner library delivers them
        out.insert(out.end(), two, two + 2);
    }
    return out;
}

} // namespace

// Each case packs one scan, then checks the header, the total size and every pixel against the
// expected rows.
TEST(ScanDib, EveryFormatReadsBackPixelForPixel)
{
    struct Case
    {
        const char *what;
        std::vector<ScanFrame> frames;
        int bpp;
        std::vector<std::vector<uint32_t>> pixels; // rows, top first
    };
    // Case notes: the grey frame's fourth byte on each line is scanner padding that must be
    // dropped. In the line-art frame, line one's bytes set pixels 0, 2 and 9. With an unknown
    // height, the fifth byte is an incomplete line and is discarded. A frame promising five lines
    // but holding two bytes yields one line.
    const Case cases[] = {
        {"grey, rows padded by the scanner",
         {Frame(ScanFrame::Gray, 8, 3, 4, 2, {0x00, 0x80, 0xFF, 0xEE, 0x10, 0x20, 0x30, 0xEE})},
         8,
         {{0x000000, 0x808080, 0xFFFFFF}, {0x101010, 0x202020, 0x303030}}},
        {"line art: a set bit is black",
         {Frame(ScanFrame::Gray, 1, 10, 2, 2, {0b10100000, 0b01000000, 0b00000000, 0b11000000})},
         1,
         {{0, 0xFFFFFF, 0, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0},
          {0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0, 0}}},
        {"16-bit grey keeps the high byte",
         {Frame(ScanFrame::Gray, 16, 2, 4, 1, Le16s({0x12FF, 0xAB01}))},
         8,
         {{0x121212, 0xABABAB}}},
        {"interleaved colour",
         {Frame(ScanFrame::Rgb, 8, 2, 6, 2, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12})},
         24,
         {{0x010203, 0x040506}, {0x070809, 0x0A0B0C}}},
        {"16-bit colour",
         {Frame(ScanFrame::Rgb, 16, 1, 6, 1, Le16s({0x10FF, 0x2000, 0x3080}))},
         24,
         {{0x102030}}},
        {"three passes in any order",
         {Frame(ScanFrame::Green, 8, 2, 2, 1, {0x22, 0x55}), Frame(ScanFrame::Red, 8, 2, 2, 1, {0x11, 0x44}),
          Frame(ScanFrame::Blue, 8, 2, 2, 1, {0x33, 0x66})},
         24,
         {{0x112233, 0x445566}}},
        {"height unknown in advance: the complete lines count",
         {Frame(ScanFrame::Gray, 8, 2, 2, -1, {1, 2, 3, 4, 5})},
         8,
         {{0x010101, 0x020202}, {0x030303, 0x040404}}},
        {"a scan cut short keeps what arrived",
         {Frame(ScanFrame::Gray, 8, 2, 2, 5, {9, 8})},
         8,
         {{0x090909, 0x080808}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> bytes = Pack(c.frames);
        // Guards the header reads below, which would otherwise index past the end of an empty
        // result.
        ASSERT_GE(bytes.size(), 40u);
        const Dib dib{bytes};
        ASSERT_EQ(dib.bpp(), c.bpp);
        ASSERT_EQ(dib.height(), int(c.pixels.size()));
        ASSERT_EQ(dib.width(), int(c.pixels[0].size()));
        // The whole buffer is header, colour table and padded rows with nothing after them. For
        // two 24-bit pixels by two rows: 40 + 0 + 8 * 2 = 56.
        EXPECT_EQ(bytes.size(), 40 + 4 * dib.colours() + dib.stride() * size_t(dib.height()));
        EXPECT_EQ(Le32(bytes, 20), dib.stride() * size_t(dib.height())) << "biSizeImage";
        for (int y = 0; y < dib.height(); ++y)
            for (int x = 0; x < dib.width(); ++x)
                EXPECT_EQ(dib.Pixel(x, y), c.pixels[size_t(y)][size_t(x)]) << x << "," << y;
    }
}

// Three 1-bit pixels, all set, on a one-byte line: the packed byte must be 0xE0, the three pixel
// bits kept and the five padding bits zero.
TEST(ScanDib, LineArtPaddingBitsAreClear)
{
    const std::vector<uint8_t> bytes = Pack({Frame(ScanFrame::Gray, 1, 3, 1, 1, {0xFF})});
    // The offset 40 + 8 skips a 40-byte header followed by two table entries of four bytes each.
    EXPECT_EQ(bytes[40 + 8], 0xE0);
}

// Checks the fixed header fields and the image information returned alongside the bitmap for a 5 x
// 3 colour scan at 300 dpi.
TEST(ScanDib, HeaderAndImageInformation)
{
    TW_IMAGEINFO info{};
    const std::vector<uint8_t> bytes =
        Pack({Frame(ScanFrame::Rgb, 8, 5, 15, 3, std::vector<uint8_t>(45, 7))}, &info, 300);
    EXPECT_EQ(Le32(bytes, 0), 40u);
    EXPECT_EQ(bytes[12], 1) << "planes";
    EXPECT_EQ(Le32(bytes, 16), 0u) << "no compression";
    // 300 dots per inch divided by 0.0254 metres per inch is 11811.02, stored as 11811.
    EXPECT_EQ(Le32(bytes, 24), 11811u) << "300 dpi in pixels per metre";
    EXPECT_EQ(Le32(bytes, 28), 11811u);
    EXPECT_EQ(Le32(bytes, 32), 0u) << "no colour table at 24 bits";
    EXPECT_EQ(info.ImageWidth, 5);
    EXPECT_EQ(info.ImageLength, 3);
    EXPECT_EQ(info.XResolution.Whole, 300);
    EXPECT_EQ(info.YResolution.Whole, 300);
    EXPECT_EQ(info.SamplesPerPixel, 3);
    EXPECT_EQ(info.BitsPerSample[0], 8);
    // Sample slots beyond the three colour samples stay zero.
    EXPECT_EQ(info.BitsPerSample[3], 0);
    EXPECT_EQ(info.BitsPerPixel, 24);
    EXPECT_EQ(info.PixelType, TWPT_RGB);
    EXPECT_EQ(info.Compression, TWCP_NONE);

    // Reuses the same information struct, so these checks also show that the second pack
    // overwrites the fields set by the first.
    Pack({Frame(ScanFrame::Gray, 1, 8, 1, 1, {0})}, &info);
    EXPECT_EQ(info.PixelType, TWPT_BW);
    EXPECT_EQ(info.BitsPerPixel, 1);
}

// Two kinds of refusal are expected: CannotDecode for frames that contradict themselves or are
// incomplete, NotSupported for well-formed input the packer does not handle.
TEST(ScanDib, RefusesWhatItCannotPack)
{
    struct Case
    {
        const char *what;
        std::vector<ScanFrame> frames;
        ErrorKind kind;
    };
    const ErrorKind broken = ErrorKind::CannotDecode, foreign = ErrorKind::NotSupported;
    // Examples: "lines shorter than their pixels" has four RGB pixels needing 12 bytes but only 11
    // per line. "No complete line" has 4 bytes per line with only 3 delivered and an unknown
    // height. Kind 9 is outside the known frame kinds.
    const Case cases[] = {
        {"nothing", {}, broken},
        {"4 bits", {Frame(ScanFrame::Gray, 4, 2, 1, 1, {0})}, foreign},
        {"one-bit colour", {Frame(ScanFrame::Rgb, 1, 8, 3, 1, {0, 0, 0})}, foreign},
        {"two grey frames",
         {Frame(ScanFrame::Gray, 8, 1, 1, 1, {0}), Frame(ScanFrame::Gray, 8, 1, 1, 1, {0})},
         foreign},
        {"red and green only",
         {Frame(ScanFrame::Red, 8, 1, 1, 1, {0}), Frame(ScanFrame::Green, 8, 1, 1, 1, {0})},
         broken},
        {"red twice",
         {Frame(ScanFrame::Red, 8, 1, 1, 1, {0}), Frame(ScanFrame::Red, 8, 1, 1, 1, {0}),
          Frame(ScanFrame::Blue, 8, 1, 1, 1, {0})},
         foreign},
        {"passes of different widths",
         {Frame(ScanFrame::Red, 8, 1, 1, 1, {0}), Frame(ScanFrame::Green, 8, 2, 2, 1, {0, 0}),
          Frame(ScanFrame::Blue, 8, 1, 1, 1, {0})},
         foreign},
        {"lines shorter than their pixels",
         {Frame(ScanFrame::Rgb, 8, 4, 11, 1, std::vector<uint8_t>(11))},
         broken},
        {"no line", {Frame(ScanFrame::Gray, 8, 1, 0, 1, {})}, broken},
        {"no complete line", {Frame(ScanFrame::Gray, 8, 4, 4, -1, {1, 2, 3})}, broken},
        {"an unknown frame kind", {Frame(9, 8, 1, 1, 1, {0})}, foreign},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Calls the packer directly rather than through Pack, which would record every expected
        // refusal as a test failure.
        const Result<PackedScan> packed = PackScanAsDib(c.frames, 100);
        ASSERT_FALSE(packed);
        EXPECT_EQ(packed.error().kind, c.kind);
        // Every refusal must also carry a non-empty reason text.
        EXPECT_FALSE(packed.error().why.empty());
    }
}
