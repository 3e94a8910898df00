/*
 * Packs the frames a scanner delivers into a bottom-up packed bitmap, along with the image
 * information that describes it. PackScanAsDib first sorts the frames into one grey or RGB frame
 * or three colour planes. It then checks their depths and line sizes and takes the fewest complete
 * lines among them as the height. Last, it writes the 40-byte header, the colour table and the
 * rows, reading each sample through Sample and each line count through LinesOf.
 */
#include "core/twain/ScanDib.h"

#include <cmath>
#include <cstring>

namespace {

// Both writers store the least significant byte first, the byte order of the header fields; Put16
// keeps only the low 16 bits of v.
void Put16(uint8_t *p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

void Put32(uint8_t *p, uint32_t v)
{
    for (int k = 0; k < 4; ++k)
        p[k] = uint8_t(v >> (8 * k));
}

Error Fail(ErrorKind kind, const char *why)
{
    return Error{kind, why, {}};
}

// One 8-bit sample of pixel x in a line of the frame (channel c of an interleaved frame).
uint8_t Sample(const ScanFrame &f, const uint8_t *line, int x, int channels, int c)
{
    const size_t index = size_t(x) * size_t(channels) + size_t(c);
    if (f.depth == 8)
        return line[index];
    // A 16-bit sample sits at twice the 8-bit index, in host order; memcpy reads it at any
    // alignment, and only the high byte is kept, so 0xABCD gives 0xAB.
    uint16_t v;
    std::memcpy(&v, line + 2 * index, 2);
    return uint8_t(v >> 8);
}

// Complete lines present in the frame's data.
int64_t LinesOf(const ScanFrame &f)
{
    // Integer division drops a last partial line: 1000 bytes at 300 bytes per line give 3. This is
    // called only after bytesPerLine has been checked to be positive.
    const int64_t present = int64_t(f.data.size() / size_t(f.bytesPerLine));
    if (f.lines < 0)
        return present;
    return f.lines < present ? f.lines : present;
}

} // namespace

Result<PackedScan> PackScanAsDib(const std::vector<ScanFrame> &frames, double dpi)
{
    if (frames.empty())
        return Fail(ErrorKind::CannotDecode, "The scanner delivered no picture.");

    // One grey or RGB frame, or exactly one red, one green and one blue frame.
    const ScanFrame *planes[3] = {nullptr, nullptr, nullptr};
    const ScanFrame &first = frames.front();
    bool colour = false;
    if (first.format == ScanFrame::Gray || first.format == ScanFrame::Rgb) {
        if (frames.size() != 1)
            return Fail(ErrorKind::NotSupported, "The scanner delivered frames this program cannot combine.");
        colour = first.format == ScanFrame::Rgb;
    } else {
        for (const ScanFrame &f : frames) {
            // Subtracting Red maps red, green and blue to 0, 1 and 2. A grey or RGB frame among
            // the planes, or a colour that comes twice, is refused.
            if (f.format < ScanFrame::Red || f.format > ScanFrame::Blue || planes[f.format - ScanFrame::Red])
                return Fail(ErrorKind::NotSupported,
                            "The scanner delivered frames this program cannot combine.");
            planes[f.format - ScanFrame::Red] = &f;
        }
        if (!planes[0] || !planes[1] || !planes[2])
            return Fail(ErrorKind::CannotDecode, "The scanner delivered an incomplete colour picture.");
        colour = true;
    }
    for (const ScanFrame &f : frames) {
        if (f.depth != 1 && f.depth != 8 && f.depth != 16)
            return Fail(ErrorKind::NotSupported, "The scanner's sample depth is not supported.");
        if (f.depth == 1 && f.format != ScanFrame::Gray)
            return Fail(ErrorKind::NotSupported, "One-bit colour pictures are not supported.");
        // Every frame must match the first in depth and width, so that one header describes them
        // all.
        if (f.depth != first.depth || f.pixelsPerLine != first.pixelsPerLine)
            return Fail(ErrorKind::NotSupported, "The scanner delivered frames this program cannot combine.");
        const int channels = f.format == ScanFrame::Rgb ? 3 : 1;
        // A line must hold its pixels: 100 RGB pixels at 16 bits need 4800 bits, so at least 600
        // bytes. This check also makes bytesPerLine positive.
        if (f.pixelsPerLine <= 0 ||
            int64_t(f.bytesPerLine) * 8 < int64_t(f.pixelsPerLine) * channels * f.depth)
            return Fail(ErrorKind::CannotDecode, "The scanner reported an impossible line size.");
    }

    int64_t height = LinesOf(first);
    for (const ScanFrame &f : frames)
        height = LinesOf(f) < height ? LinesOf(f) : height;
    if (height <= 0)
        return Fail(ErrorKind::CannotDecode, "The scanner delivered no complete line.");

    const int width = first.pixelsPerLine;
    // Grey at 16 bits shrinks to 8 bits per pixel; colour of any depth becomes 24.
    const int bpp = colour ? 24 : (first.depth == 1 ? 1 : 8);
    const uint32_t colours = bpp == 1 ? 2 : (bpp == 8 ? 256 : 0);
    // Rows are padded to 4 bytes: 10 pixels at 24 bpp are 240 bits, and (240 + 31) / 32 * 4 gives
    // 32 bytes.
    const uint64_t stride = (uint64_t(width) * uint64_t(bpp) + 31) / 32 * 4;
    const uint64_t bitsSize = stride * uint64_t(height);
    const uint64_t offBits = 40 + 4 * uint64_t(colours);
    // Bounding the bits by the limit less the header keeps the whole bitmap within
    // kMaxScanDibBytes, and its sizes within their 32-bit fields.
    if (height > INT32_MAX || bitsSize > kMaxScanDibBytes - offBits)
        return Fail(ErrorKind::TooLarge, "The picture is too big.");

    PackedScan scan;
    scan.dib.assign(size_t(offBits + bitsSize), 0);
    uint8_t *out = scan.dib.data();
    // Pixels per metre: 300 dpi / 0.0254 is 11811.02, which rounds to 11811; a dpi of zero or less
    // leaves 0.
    const int32_t ppm = dpi > 0 ? int32_t(std::lround(dpi / 0.0254)) : 0;
    Put32(out + 0, 40);
    Put32(out + 4, uint32_t(width));
    Put32(out + 8, uint32_t(height));
    Put16(out + 12, 1);
    Put16(out + 14, uint32_t(bpp));
    Put32(out + 16, 0);
    Put32(out + 20, uint32_t(bitsSize));
    Put32(out + 24, uint32_t(ppm));
    Put32(out + 28, uint32_t(ppm));
    Put32(out + 32, colours);
    Put32(out + 36, colours);
    uint8_t *table = out + 40;
    // Entry 0 becomes white, and entry 1 keeps the zeros that assign wrote.
    if (bpp == 1) {
        // a set bit is black
        std::memset(table, 0xFF, 3);
    } else if (bpp == 8) {
        for (uint32_t k = 0; k < 256; ++k)
            std::memset(table + 4 * k, int(k), 3);
    }

    uint8_t *bits = out + offBits;
    for (int64_t y = 0; y < height; ++y) {
        uint8_t *row = bits + uint64_t(height - 1 - y) * stride;
        const size_t lineOffset = size_t(y) * size_t(first.bytesPerLine);
        if (bpp == 1) {
            std::memcpy(row, first.data.data() + lineOffset, size_t((width + 7) / 8));
            // Bits past the width are cleared: for width 10, 0xFF00 >> 2 is 0x3FC0, which cuts to
            // the mask 0xC0.
            if (width % 8)
                row[width / 8] &= uint8_t(0xFF00 >> (width % 8));
        } else if (bpp == 8) {
            const uint8_t *line = first.data.data() + lineOffset;
            for (int x = 0; x < width; ++x)
                row[x] = Sample(first, line, x, 1, 0);
        } else if (first.format == ScanFrame::Rgb) {
            const uint8_t *line = first.data.data() + lineOffset;
            for (int x = 0; x < width; ++x) {
                row[3 * x + 0] = Sample(first, line, x, 3, 2);
                row[3 * x + 1] = Sample(first, line, x, 3, 1);
                row[3 * x + 2] = Sample(first, line, x, 3, 0);
            }
        } else {
            for (int c = 0; c < 3; ++c) {
                const ScanFrame &f = *planes[c];
                const uint8_t *line = f.data.data() + size_t(y) * size_t(f.bytesPerLine);
                for (int x = 0; x < width; ++x)
                    row[3 * x + (2 - c)] = Sample(f, line, x, 1, 0);
            }
        }
    }

    TW_IMAGEINFO &info = scan.info;
    info.XResolution = FloatToFix32(dpi);
    info.YResolution = FloatToFix32(dpi);
    info.ImageWidth = width;
    info.ImageLength = TW_INT32(height);
    info.SamplesPerPixel = colour ? 3 : 1;
    for (int k = 0; k < info.SamplesPerPixel; ++k)
        info.BitsPerSample[k] = TW_INT16(bpp == 1 ? 1 : 8);
    for (int k = info.SamplesPerPixel; k < 8; ++k)
        info.BitsPerSample[k] = 0;
    info.BitsPerPixel = TW_INT16(bpp);
    // The three planes were interleaved above, so the bitmap is never planar.
    info.Planar = TW_FALSE;
    info.PixelType = bpp == 1 ? TWPT_BW : (colour ? TWPT_RGB : TWPT_GRAY);
    info.Compression = TWCP_NONE;
    return scan;
}
