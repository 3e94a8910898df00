// Packed bitmaps as a scanner hands them over: every depth read, every header that does not
// fit its block refused before anything is read past the block or the old picture is touched.
#include "core/pictures/PackedDib.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Writes v little-endian, low byte first, as the header fields are stored.
void Put32(std::vector<uint8_t> &b, size_t at, uint32_t v)
{
    for (int k = 0; k < 4; ++k)
        b[at + size_t(k)] = uint8_t(v >> (8 * k));
}
void Put16(std::vector<uint8_t> &b, size_t at, uint16_t v)
{
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}

// Describes one block to build; the defaults give a 13 x 7 bottom-up 24-bit picture with no table
// and both counts left 0.
struct DibLayout
{
    int bpp = 24;
    int width = 13, height = 7; // negative height: top-down rows
    uint32_t compression = BI_RGB;
    uint32_t masks[3] = {0, 0, 0}; // for BI_BITFIELDS
    int tableEntries = -1;         // entries present in the block; -1: all 2^bpp for palette depths
    bool writeClrUsed = false;     // biClrUsed stated (else left 0)
    bool writeSizeImage = false;   // biSizeImage stated (else left 0)
};

// Returns a colour with red in the low byte (0x00BBGGRR); MakeDib stores it in table order as
// blue, green, red.
uint32_t TableColour(int i)
{
    return uint32_t((i * 37 + 5) % 256) | uint32_t((i * 91) % 256) << 8 |
           uint32_t((i * 13 + 100) % 256) << 16;
}

int IndexAt(int x, int y, int colours)
{
    return (x + 3 * y) % colours;
}

uint32_t RgbAt(int x, int y)
{
    return uint32_t(x * 19 % 256) | uint32_t(y * 37 % 256) << 8 | uint32_t((x * y * 7 + 60) % 256) << 16;
}

// Counts the run of set bits that starts at the lowest set bit: 0x07E0 skips five zeros and counts
// 6. A zero mask gives 0.
int Bits(uint32_t m)
{
    int n = 0;
    while (m && !(m & 1))
        m >>= 1;
    while (m & 1) {
        ++n;
        m >>= 1;
    }
    return n;
}
// Returns the position of the lowest set bit, which is 5 for 0x07E0 and 0 for a zero mask.
int Shift(uint32_t m)
{
    int n = 0;
    while (m && !(m & 1)) {
        m >>= 1;
        ++n;
    }
    return n;
}

// A channel of b bits widened to 8 (replicating its high bits).
uint8_t Widen(uint32_t v, int b)
{
    // For narrow channels the high bits are repeated into the low ones: with b = 5 and v = 25, 25
    // << 3 = 200 and 25 >> 2 = 6, giving 206. Channels of 8 bits or more keep their top 8 bits.
    return b >= 8 ? uint8_t(v >> (b - 8)) : uint8_t(v << (8 - b) | v >> (2 * b - 8));
}

// The block and, per pixel (top row first), the 0x00RRGGBB the picture must show.
struct Made
{
    std::vector<uint8_t> block;
    std::vector<uint32_t> expect;
    // Byte offset where the rows start, just after the header, the masks and the table.
    size_t bitsOffset = 0;
    size_t stride = 0;
};

Made MakeDib(const DibLayout &s)
{
    Made m;
    const int w = s.width, h = std::abs(s.height);
    const int palette = s.bpp <= 8 ? 1 << s.bpp : 0;
    const int entries = s.tableEntries >= 0 ? s.tableEntries : palette;
    const size_t masksLen = s.compression == BI_BITFIELDS ? 12 : 0;
    // Rows are padded to whole 32-bit words: 13 pixels at 24 bits is 312 bits, which rounds up to
    // 10 words, or 40 bytes.
    m.stride = (size_t(w) * size_t(s.bpp) + 31) / 32 * 4;
    // The 40-byte header is followed by 12 mask bytes for bit fields, then 4 bytes per table
    // entry, so a full 8-bit table starts the rows at 1064.
    m.bitsOffset = 40 + masksLen + 4 * size_t(entries);
    m.block.assign(m.bitsOffset + m.stride * size_t(h), 0);
    auto &b = m.block;
    // The fields sit at the header's fixed offsets: size, width, height, planes, depth,
    // compression, image size, and colour count at 32; the others stay 0.
    Put32(b, 0, 40);
    Put32(b, 4, uint32_t(w));
    Put32(b, 8, uint32_t(s.height));
    Put16(b, 12, 1);
    Put16(b, 14, uint16_t(s.bpp));
    Put32(b, 16, s.compression);
    Put32(b, 20, s.writeSizeImage ? uint32_t(m.stride * size_t(h)) : 0);
    Put32(b, 32, s.writeClrUsed ? uint32_t(entries) : 0);
    for (int k = 0; k < 3 && masksLen; ++k)
        Put32(b, 40 + 4 * size_t(k), s.masks[k]);
    for (int i = 0; i < entries; ++i) {
        const uint32_t c = TableColour(i); // stored blue, green, red, 0
        b[40 + masksLen + 4 * size_t(i)] = uint8_t(c >> 16);
        b[40 + masksLen + 4 * size_t(i) + 1] = uint8_t(c >> 8);
        b[40 + masksLen + 4 * size_t(i) + 2] = uint8_t(c);
    }
    m.expect.resize(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y) {
        // A positive height stores the bottom row first, so picture row y is memory row h - 1 - y.
        const int memRow = s.height > 0 ? h - 1 - y : y;
        uint8_t *row = b.data() + m.bitsOffset + size_t(memRow) * m.stride;
        for (int x = 0; x < w; ++x) {
            uint32_t shown = 0; // 0x00RRGGBB
            if (s.bpp <= 8) {
                // std::max keeps the modulus at least 1 even when the block carries no table
                // entries.
                const int idx = IndexAt(x, y, std::max(entries, 1));
                const uint32_t c = TableColour(idx);
                shown = (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF);
                // At 4 bits an even x takes the high nibble; at 1 bit pixel 0 takes the top bit.
                // Rows start zeroed, so only set bits need writing.
                if (s.bpp == 8)
                    row[x] = uint8_t(idx);
                else if (s.bpp == 4)
                    row[x / 2] |= uint8_t((x & 1) ? idx : idx << 4);
                else if (idx)
                    row[x / 8] |= uint8_t(0x80 >> (x % 8));
            } else {
                const uint32_t c = RgbAt(x, y); // 0x00BBGGRR
                const uint32_t r = c & 0xFF, g = c >> 8 & 0xFF, bl = c >> 16 & 0xFF;
                // The fourth byte at 32 bits is filled with 0xAB, and the expected colour leaves
                // it out.
                if (s.bpp == 24 || (s.bpp == 32 && s.compression == BI_RGB)) {
                    uint8_t *p = row + size_t(x) * size_t(s.bpp / 8);
                    p[0] = uint8_t(bl);
                    p[1] = uint8_t(g);
                    p[2] = uint8_t(r);
                    if (s.bpp == 32)
                        p[3] = 0xAB; // unused byte: must not show
                    shown = r << 16 | g << 8 | bl;
                } else {
                    // Without bit fields this branch sees only 16 bits, which default to 5-5-5
                    // with red highest.
                    const uint32_t mr = s.compression == BI_BITFIELDS ? s.masks[0] : 0x7C00;
                    const uint32_t mg = s.compression == BI_BITFIELDS ? s.masks[1] : 0x03E0;
                    const uint32_t mb = s.compression == BI_BITFIELDS ? s.masks[2] : 0x001F;
                    // Each 8-bit channel drops low bits to fit its mask; std::min keeps the shift
                    // at 0 for 10-bit masks. For example, red 200 at 5 bits becomes 25, which
                    // Widen shows as 206.
                    const uint32_t vr = r >> (8 - std::min(8, Bits(mr))),
                                   vg = g >> (8 - std::min(8, Bits(mg))),
                                   vb = bl >> (8 - std::min(8, Bits(mb)));
                    const uint32_t px = vr << Shift(mr) | vg << Shift(mg) | vb << Shift(mb);
                    if (s.bpp == 16)
                        Put16(b, size_t(row - b.data()) + 2 * size_t(x), uint16_t(px));
                    else
                        Put32(b, size_t(row - b.data()) + 4 * size_t(x), px);
                    // The expected colour is the stored channel widened back to 8 bits, so it can
                    // differ from RgbAt.
                    shown = uint32_t(Widen(vr, Bits(mr))) << 16 | uint32_t(Widen(vg, Bits(mg))) << 8 |
                            Widen(vb, Bits(mb));
                }
            }
            m.expect[size_t(y) * size_t(w) + size_t(x)] = shown;
        }
    }
    return m;
}

// The block in memory of exactly its length, so that a sanitizer sees any read past it.
Result<CDibImage> Take(const std::vector<uint8_t> &block)
{
    // An empty block still gets one byte of storage, but the length passed stays 0.
    std::unique_ptr<uint8_t[]> exact(new uint8_t[std::max<size_t>(block.size(), 1)]);
    if (!block.empty())
        std::memcpy(exact.get(), block.data(), block.size());
    return PackedDibToImage(exact.get(), block.size());
}

void ExpectPicture(const CDibImage &img, const Made &m, int w, int h)
{
    ASSERT_FALSE(img.IsNull());
    EXPECT_EQ(img.GetBPP(), 32);
    EXPECT_EQ(img.GetWidth(), w);
    EXPECT_EQ(img.GetHeight(), h);
    // Every depth comes back as 32 bits, bottom-up, with no alpha, whatever the block's row order.
    EXPECT_EQ(img.GetPitch(), -4 * w) << "bottom-up, like a DIB section of positive height";
    EXPECT_FALSE(img.HasAlpha());
    for (int y = 0; y < h; ++y) {
        // The pitch is negative, so row y lies y strides below GetBits, which is the top row.
        const auto *row = reinterpret_cast<const uint32_t *>(img.GetBits() + y * img.GetPitch());
        for (int x = 0; x < w; ++x)
            ASSERT_EQ(row[x], m.expect[size_t(y) * size_t(w) + size_t(x)]) << "pixel " << x << "," << y;
    }
}

} // namespace

// The plain cases cover six depths, both row orders, and counts either stated or left 0. With 0
// the reader must infer a full table and the image size from the rows.
TEST(PackedDib, ReadsEveryDepthAndRowOrder)
{
    struct Case
    {
        const char *name;
        DibLayout layout;
    };
    std::vector<Case> cases;
    for (int bpp : {1, 4, 8, 16, 24, 32}) {
        for (int dir : {1, -1}) {
            for (int stated : {0, 1}) {
                DibLayout s;
                s.bpp = bpp;
                s.height = 7 * dir;
                s.writeClrUsed = stated;
                s.writeSizeImage = stated;
                cases.push_back({"plain", s});
            }
        }
    }
    // Fewer colours than the depth allows, counted by biClrUsed.
    DibLayout few;
    few.bpp = 8;
    // Five entries put the rows at 40 + 20 = 60, and IndexAt takes indices modulo 5 so every pixel
    // stays inside the table.
    few.tableEntries = 5;
    few.writeClrUsed = true;
    cases.push_back({"8-bit with 5 colours", few});
    DibLayout few4 = few;
    few4.bpp = 4;
    few4.height = -3;
    cases.push_back({"4-bit top-down with 5 colours", few4});
    // Bit fields: 5-6-5, and swapped channel orders at 32 bits.
    DibLayout f565;
    f565.bpp = 16;
    f565.compression = BI_BITFIELDS;
    f565.masks[0] = 0xF800, f565.masks[1] = 0x07E0, f565.masks[2] = 0x001F;
    cases.push_back({"16-bit 5-6-5", f565});
    DibLayout f555 = f565;
    f555.masks[0] = 0x7C00, f555.masks[1] = 0x03E0, f555.masks[2] = 0x001F;
    f555.height = -4;
    cases.push_back({"16-bit 5-5-5 bit fields top-down", f555});
    DibLayout f32;
    f32.bpp = 32;
    f32.compression = BI_BITFIELDS;
    f32.masks[0] = 0x000000FF, f32.masks[1] = 0x0000FF00, f32.masks[2] = 0x00FF0000;
    cases.push_back({"32-bit red in the low byte", f32});
    DibLayout f10 = f32;
    // Three 10-bit channels fill the low 30 bits and leave the top two unused.
    f10.masks[0] = 0x3FF00000, f10.masks[1] = 0x000FFC00, f10.masks[2] = 0x000003FF;
    cases.push_back({"32-bit 10-10-10", f10});
    DibLayout one;
    one.bpp = 24;
    one.width = 1;
    one.height = 1;
    cases.push_back({"1 x 1", one});

    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.name << ": " << c.layout.bpp << " bpp, height " << c.layout.height
                     << (c.layout.writeClrUsed ? ", counts stated" : ", counts 0"));
        const Made m = MakeDib(c.layout);
        const Result<CDibImage> img = Take(m.block);
        ASSERT_TRUE(img);
        ExpectPicture(*img, m, c.layout.width, std::abs(c.layout.height));
    }
}

TEST(PackedDib, IndicesPastTheTableShowBlack)
{
    DibLayout s;
    s.bpp = 8;
    s.tableEntries = 2;
    s.writeClrUsed = true;
    Made m = MakeDib(s);
    // With a positive height the first byte of the rows is the bottom row's first pixel, which is
    // picture row 6.
    m.block[m.bitsOffset] = 200; // bottom row, first pixel: entry 200 of a 2-entry table
    const Result<CDibImage> img = Take(m.block);
    ASSERT_TRUE(img);
    EXPECT_EQ(img->GetPixel(0, 6), 0u);
}

TEST(PackedDib, StatedImageSizeMayExceedTheRows)
{
    // Padding after the rows is allowed when the block holds it.
    DibLayout s;
    s.writeSizeImage = true;
    Made m = MakeDib(s);
    m.block.resize(m.block.size() + 64, 0xEE);
    // The stated size covers the rows plus the 64 extra 0xEE bytes, which must not change any
    // pixel.
    Put32(m.block, 20, uint32_t(m.block.size() - m.bitsOffset));
    const Result<CDibImage> img = Take(m.block);
    ASSERT_TRUE(img);
    ExpectPicture(*img, m, 13, 7);
}

TEST(PackedDib, RefusesWhatDoesNotFitItsBlock)
{
    struct Case
    {
        const char *name;
        std::vector<uint8_t> block;
    };
    std::vector<Case> cases;
    // By default this builds a valid 8-bit 13 x 7 block; with32 and with16 patch one field of it.
    auto base = [](int bpp = 8) {
        DibLayout s;
        s.bpp = bpp;
        return MakeDib(s);
    };
    auto with32 = [&](const char *name, size_t at, uint32_t v, int bpp = 8) {
        Made m = base(bpp);
        Put32(m.block, at, v);
        cases.push_back({name, m.block});
    };
    auto with16 = [&](const char *name, size_t at, uint16_t v, int bpp = 8) {
        Made m = base(bpp);
        Put16(m.block, at, v);
        cases.push_back({name, m.block});
    };

    cases.push_back({"empty block", {}});
    {
        Made m = base();
        // One byte short of the 40-byte header.
        m.block.resize(39);
        cases.push_back({"header cut short", m.block});
    }
    // Header sizes other than 40 are refused here, the larger and core versions included.
    with32("version-4 header", 0, 108);
    with32("version-5 header", 0, 124);
    with32("core header", 0, 12);
    with32("header size 0", 0, 0);
    with32("header size 41", 0, 41);
    with32("width 0", 4, 0);
    with32("negative width", 4, uint32_t(-13));
    with32("height 0", 8, 0);
    // INT_MIN has no positive counterpart, so it cannot stand for a top-down height.
    with32("height INT_MIN", 8, 0x80000000u);
    with32("huge width", 4, 0x7FFFFFFF);
    with32("huge height", 8, 0x7FFFFFFF);
    with32("huge top-down height", 8, uint32_t(-0x7FFFFFFF));
    {
        Made m = base(32);
        Put32(m.block, 4, 0x7FFFFFFF);
        Put32(m.block, 8, 0x7FFFFFFF);
        cases.push_back({"width x height x depth overflows", m.block});
    }
    {
        Made m = base(32);
        // 0x40000001 pixels at 4 bytes each make a row of 0x100000004 bytes, just past 32 bits.
        Put32(m.block, 4, 0x40000001);
        Put32(m.block, 8, 4);
        cases.push_back({"row length beyond 32 bits", m.block});
    }
    with16("depth 0", 14, 0);
    with16("depth 2", 14, 2);
    with16("depth 7", 14, 7);
    with16("depth 48", 14, 48);
    with32("RLE8", 16, BI_RLE8);
    with32("RLE4", 16, BI_RLE4, 4);
    with32("JPEG inside", 16, 4, 24);
    with32("PNG inside", 16, 5, 24);
    // Bit fields appear in the accepted cases only at 16 and 32 bits.
    with32("bit fields at 8 bits", 16, BI_BITFIELDS);
    with32("bit fields at 24 bits", 16, BI_BITFIELDS, 24);
    // 257 colours is more than 8 bits can index, and 3 is more than 1 bit can.
    with32("colour count beyond the depth", 32, 257);
    with32("colour count beyond the depth at 1 bit", 32, 3, 1);
    with32("colour count of 2^32 - 1", 32, 0xFFFFFFFFu);
    // At 4 bytes per entry this count alone needs more than 32 bits of table.
    with32("colour count of 2^32 - 1 at 24 bits", 32, 0xFFFFFFFFu, 24);
    with32("image size beyond the block", 20, 100000);
    with32("image size of 2^32 - 1", 20, 0xFFFFFFFFu, 24);
    // An 8-bit row of 13 pixels pads to 16 bytes, so 16 is one row out of the 112 that seven rows
    // need.
    with32("image size smaller than the rows", 20, 16);
    {
        Made m = base();
        // The dropped byte is padding of the row stored last, yet the block must still hold every
        // stride whole.
        m.block.pop_back();
        cases.push_back({"bits one byte short", m.block});
    }
    {
        Made m = base(24);
        // Only 3 of the 7 rows remain.
        m.block.resize(m.bitsOffset + m.stride * 3);
        cases.push_back({"rows missing", m.block});
    }
    {
        DibLayout s;
        s.bpp = 8;
        s.tableEntries = 16;
        s.writeClrUsed = true;
        Made m = MakeDib(s);
        // A 256-entry table would need 1024 bytes after the header, but the block is cut to 840.
        Put32(m.block, 32, 256); // claims a full table, the block holds 16 entries and the bits
        m.block.resize(40 + 4 * 200);
        cases.push_back({"colour table beyond the block", m.block});
    }
    {
        DibLayout s;
        s.bpp = 8;
        Made m = MakeDib(s);
        // A count of 0 at 8 bits implies 256 entries, so the rows would start at 1064 in a
        // 440-byte block.
        m.block.resize(40 + 4 * 100);
        cases.push_back({"colour count 0 and the implied table beyond the block", m.block});
    }
    {
        DibLayout s;
        s.bpp = 32;
        s.compression = BI_BITFIELDS;
        s.masks[0] = 0xFF0000, s.masks[1] = 0xFF00, s.masks[2] = 0xFF;
        Made m = MakeDib(s);
        // 46 bytes hold the header and only half of the 12 mask bytes.
        m.block.resize(46);
        cases.push_back({"masks cut short", m.block});
    }

    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Result<CDibImage> r = Take(c.block);
        ASSERT_FALSE(r);
        // Every kind of misfit is reported as the same error kind.
        EXPECT_EQ(r.error().kind, ErrorKind::NotSupported);
    }
}

TEST(PackedDib, NullBlockIsRefused)
{
    // A null block is refused even when the stated length is nonzero.
    const Result<CDibImage> r = PackedDibToImage(nullptr, 100);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, ErrorKind::NotSupported);
}

// Every prefix of a valid block, and every single-byte corruption of its header, is either
// read or refused; the sanitizer build checks that none reads outside the block.
TEST(PackedDib, PrefixesAndCorruptHeadersNeverOverread)
{
    for (int bpp : {1, 4, 8, 16, 24, 32}) {
        DibLayout s;
        s.bpp = bpp;
        s.width = 5;
        s.height = 3;
        const Made m = MakeDib(s);
        // This layout has no trailing bytes, so every prefix shorter than the whole block lacks
        // some of the rows it needs.
        for (size_t len = 0; len < m.block.size(); ++len) {
            std::vector<uint8_t> cut(m.block.begin(), m.block.begin() + ptrdiff_t(len));
            const Result<CDibImage> r = Take(cut);
            ASSERT_FALSE(r) << bpp << " bpp cut to " << len;
            EXPECT_EQ(r.error().kind, ErrorKind::NotSupported) << bpp << " bpp cut to " << len;
        }
        for (size_t at = 0; at < 40; ++at) {
            for (uint8_t v : {uint8_t(0x00), uint8_t(0x7F), uint8_t(0xFF)}) {
                std::vector<uint8_t> bad = m.block;
                bad[at] = v;
                const Result<CDibImage> r = Take(bad);
                // A corrupt header that is still accepted must give a 32-bit picture of positive
                // width; its pixels are not compared.
                if (r) {
                    EXPECT_EQ(r->GetBPP(), 32);
                    EXPECT_GT(r->GetWidth(), 0);
                } else {
                    EXPECT_EQ(r.error().kind, ErrorKind::NotSupported);
                }
            }
        }
    }
}
