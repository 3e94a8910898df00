/*
 * PackedDibToImage checks a packed bitmap's 40-byte header, optional bit-field masks and colour
 * table against the block's length. It then converts every depth it accepts into a new 32-bit
 * bottom-up CDibImage of 0x00RRGGBB pixels with the fourth byte zero. Palette depths go through a
 * lookup table; 16-bit and bit-field 32-bit pixels go through one Channel per colour. The Init
 * helpers fill a header and masks for that 32-bit form, and BitmapToDibSection turns a CDibImage
 * of any depth into it.
 */
#include "core/pictures/PackedDib.h"

#include "core/base/ByteOrder.h"
#include "core/pictures/ColorChannels.h"

#include <cstdint>

namespace {

struct Channel
{
    uint32_t mask = 0;
    int shift = 0, bits = 0;
    explicit Channel(uint32_t m) : mask(m)
    {
        if (!m)
            return;
        // shift finds the lowest set bit, and bits counts the run of ones from there: 0x03E0 gives
        // shift 5, bits 5. A zero mask keeps both at 0, and WidenChannel then gives 0.
        while (!((m >> shift) & 1))
            ++shift;
        uint32_t v = m >> shift;
        while (v & 1) {
            ++bits;
            v >>= 1;
        }
    }
    uint8_t operator()(uint32_t px) const { return WidenChannel((px & mask) >> shift, bits); }
};

Error Refused(const char *why)
{
    return Error{ErrorKind::NotSupported, why, {}};
}

} // namespace

Result<CDibImage> PackedDibToImage(const uint8_t *block, size_t length)
{
    if (!block || length < 40)
        return Refused("The block is shorter than a bitmap header.");
    if (Le32(block) != 40)
        return Refused("The header is not a 40-byte BITMAPINFOHEADER.");
    const int32_t width = int32_t(Le32(block + 4));
    const int32_t height = int32_t(Le32(block + 8));
    const int bpp = Le16(block + 14);
    const uint32_t compression = Le32(block + 16);
    const uint32_t sizeImage = Le32(block + 20);
    const uint32_t clrUsed = Le32(block + 32);
    // A negative height marks top-down rows. INT32_MIN has no positive counterpart in an int and
    // is refused.
    if (width <= 0 || height == 0 || height == INT32_MIN)
        return Refused("The bitmap has no size.");
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
        return Refused("The bitmap's depth is not supported.");
    if (compression != BI_RGB && !(compression == BI_BITFIELDS && (bpp == 16 || bpp == 32)))
        return Refused("The bitmap's compression is not supported.");
    const bool bottomUp = height > 0;
    const uint64_t rows = uint64_t(bottomUp ? int64_t(height) : -int64_t(height));

    size_t off = 40;
    uint32_t masks[3] = {0x7C00, 0x03E0, 0x001F};
    if (bpp == 32)
        masks[0] = 0xFF0000, masks[1] = 0xFF00, masks[2] = 0xFF;
    if (compression == BI_BITFIELDS) {
        // length is at least 40 here, so length - off cannot wrap.
        if (length - off < 12)
            return Refused("The bitmap's lengths do not fit the block.");
        for (int k = 0; k < 3; ++k)
            masks[k] = Le32(block + off + 4 * k);
        off += 12;
    }
    const uint32_t maxColors = bpp <= 8 ? 1u << bpp : 0;
    if (bpp <= 8 && clrUsed > maxColors)
        return Refused("The bitmap's lengths do not fit the block.");
    // A deep picture may carry clrUsed entries, which are skipped over. A palette picture with
    // clrUsed 0 has the full 2^bpp entries.
    const uint64_t colors = bpp <= 8 && clrUsed == 0 ? maxColors : clrUsed;
    // Dividing rather than multiplying keeps the test free of overflow.
    if (colors > (length - off) / 4)
        return Refused("The bitmap's lengths do not fit the block.");
    const uint8_t *table = block + off;
    off += size_t(colors) * 4;

    // For 10 pixels at 1 bit: (10 + 31) / 32 * 4 = 4 bytes a row.
    const uint64_t stride = (uint64_t(uint32_t(width)) * uint64_t(bpp) + 31) / 32 * 4;
    const size_t avail = length - off;
    // The test is rows > avail / stride rather than a product, so a huge height cannot wrap stride
    // * rows.
    if (stride > avail || rows > avail / stride)
        return Refused("The bitmap's lengths do not fit the block.");
    const uint64_t need = stride * rows;
    if (sizeImage != 0 && (sizeImage < need || sizeImage > avail))
        return Refused("The bitmap's lengths do not fit the block.");
    const uint8_t *bits = block + off;

    uint32_t lut[256] = {};
    // Entries past the table stay 0, so an index beyond clrUsed reads black.
    if (bpp <= 8) {
        for (uint32_t i = 0; i < colors; ++i) {
            const uint8_t *q = table + 4 * i;
            // Blue sits in the low byte and red in bits 16 to 23: the 0x00RRGGBB form the output
            // holds.
            lut[i] = uint32_t(q[0]) | uint32_t(q[1]) << 8 | uint32_t(q[2]) << 16;
        }
    }
    const Channel red(masks[0]), green(masks[1]), blue(masks[2]);

    CDibImage img;
    // The output is bottom-up at 32 bits whatever the source's order and depth, and its row 0 is
    // the top row.
    if (!img.Create(width, int(rows), 32, false))
        return Error{ErrorKind::OutOfMemory, "The picture's memory could not be had.", {}};
    const DibBits out = img.WritableBits();
    for (uint64_t y = 0; y < rows; ++y) {
        // A bottom-up source stores its top row last: with 3 rows, output row 0 reads source row
        // 2.
        const uint8_t *s = bits + (bottomUp ? rows - 1 - y : y) * stride;
        auto *d = reinterpret_cast<uint32_t *>(out.Row(int(y)));
        switch (bpp) {
        case 1:
            for (int x = 0; x < width; ++x)
                d[x] = lut[(s[x >> 3] >> (7 - (x & 7))) & 1];
            break;
        case 4:
            for (int x = 0; x < width; ++x)
                d[x] = lut[(x & 1) ? s[x >> 1] & 0x0F : s[x >> 1] >> 4];
            break;
        case 8:
            for (int x = 0; x < width; ++x)
                d[x] = lut[s[x]];
            break;
        case 16:
            for (int x = 0; x < width; ++x) {
                const uint32_t v = Le16(s + 2 * x);
                d[x] = uint32_t(blue(v)) | uint32_t(green(v)) << 8 | uint32_t(red(v)) << 16;
            }
            break;
        case 24:
            for (int x = 0; x < width; ++x)
                d[x] = uint32_t(s[3 * x]) | uint32_t(s[3 * x + 1]) << 8 | uint32_t(s[3 * x + 2]) << 16;
            break;
        case 32:
            if (compression == BI_RGB) {
                for (int x = 0; x < width; ++x)
                    d[x] = Le32(s + 4 * x) & 0x00FFFFFFu;
            } else {
                for (int x = 0; x < width; ++x) {
                    const uint32_t v = Le32(s + 4 * x);
                    d[x] = uint32_t(blue(v)) | uint32_t(green(v)) << 8 | uint32_t(red(v)) << 16;
                }
            }
            break;
        }
    }
    return img;
}

void InitDibHeader32(BITMAPINFOHEADER *header, int width, int height)
{
    if (!header)
        return;
    *header = BITMAPINFOHEADER();
    // The header was zeroed, so size, resolution and colour counts stay 0. BI_BITFIELDS means
    // three masks follow it.
    header->biSize = 40;
    header->biWidth = width;
    header->biHeight = height;
    header->biPlanes = 1;
    header->biBitCount = 32;
    header->biCompression = BI_BITFIELDS;
}

void InitBitfieldMasks(uint32_t masks[3])
{
    // Red, green, blue: the same masks PackedDibToImage assumes for a 32-bit picture without bit
    // fields.
    masks[0] = 0xFF0000;
    masks[1] = 0xFF00;
    masks[2] = 0xFF;
}

CDibImage BitmapToDibSection(const CDibImage &bitmap)
{
    CDibImage out;
    // A null source, or an output that cannot be made, gives a null result.
    if (bitmap.IsNull() || !out.Create(bitmap.GetWidth(), bitmap.GetHeight(), 32, false))
        return out;
    const DibBits bits = out.WritableBits();
    for (int y = 0; y < bitmap.GetHeight(); ++y) {
        auto *d = reinterpret_cast<uint32_t *>(bits.Row(y));
        for (int x = 0; x < bitmap.GetWidth(); ++x) {
            const COLORREF c = bitmap.GetPixel(x, y);
            // GetPixel gives 0x00BBGGRR, so red and blue are swapped into 0x00RRGGBB. Reading
            // through GetPixel covers every source depth, palettes included.
            d[x] = (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF);
        }
    }
    return out;
}
