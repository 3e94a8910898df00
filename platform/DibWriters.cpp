/*
 * Writes a CDibImage to a QIODevice as a BMP or as a palette PNG, building each file's headers by
 * hand so the pixel rows go out at the bitmap's own depth. Both writers find rows through
 * GetBits() and GetPitch(), so they work the same for bottom-up and top-down storage. The PNG path
 * builds all its chunks in memory and sends them in one write. The BMP path writes the headers
 * first and then one row at a time, so a failure part way can leave part of a file on the device.
 */
#include "platform/DibWriters.h"

#include <QByteArray>
#include <QIODevice>

#include <array>
#include <cstdlib>
#include <vector>

namespace {

// Little-endian, the order of every BMP header field; PutBe32 gives the big-endian order of PNG
// chunk lengths, sizes and CRCs.
inline void PutLe32(QByteArray &a, uint32_t v)
{
    const char b[4] = {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
    a.append(b, 4);
}
inline void PutLe16(QByteArray &a, uint16_t v)
{
    const char b[2] = {char(v), char(v >> 8)};
    a.append(b, 2);
}
inline void PutBe32(QByteArray &a, uint32_t v)
{
    const char b[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    a.append(b, 4);
}

Error Refused(const char *why)
{
    return Error{ErrorKind::NotSupported, why, {}};
}

Error WriteFailed(QIODevice *dev)
{
    // The device's own error text becomes the message.
    return Error{ErrorKind::CannotWrite, dev->errorString().toStdString(), {}};
}

Result<void> WriteAll(QIODevice *dev, const QByteArray &data)
{
    // A short write counts as failure, as does an error return of -1.
    if (dev->write(data) != data.size())
        return WriteFailed(dev);
    return {};
}

} // namespace

Result<void> WriteBmp(const CDibImage &img, QIODevice *dev)
{
    if (img.IsNull() || !dev)
        return Refused("No picture or no device.");
    const int w = img.GetWidth(), h = img.GetHeight(), bpp = img.GetBPP();
    const bool alpha = img.HasAlpha();
    const uint32_t headerSize = alpha ? 108 : 40;
    const uint32_t colors = uint32_t(img.GetMaxColorTableEntries());
    // The magnitude of the pitch is the stored row length, and each row is written at that full
    // length.
    const int64_t stride = std::abs(int64_t(img.GetPitch()));
    const int64_t bitsSize = stride * h;
    // Offset of the pixels: the 14-byte file header, the info header and four bytes per table
    // entry; an 8-bit picture without alpha gives 14 + 40 + 1024 = 1078.
    const int64_t offBits = 14 + headerSize + 4 * int64_t(colors);
    // File size and offset are 32-bit fields, and the sum is checked in 64-bit arithmetic so it
    // cannot wrap first.
    if (offBits + bitsSize > int64_t(UINT32_MAX))
        return Refused("The picture is too large for a BMP file.");
    QByteArray head;
    head.append("BM", 2);
    PutLe32(head, uint32_t(offBits + bitsSize));
    PutLe32(head, 0);
    PutLe32(head, uint32_t(offBits));
    PutLe32(head, headerSize);
    PutLe32(head, uint32_t(w));
    // A positive height marks the rows as bottom-up, which matches the loop below that writes the
    // top row last.
    PutLe32(head, uint32_t(h));
    PutLe16(head, 1);
    PutLe16(head, uint16_t(bpp));
    // With alpha, the four masks below place red, green, blue and alpha in the bytes of a 32-bit
    // pixel; without alpha, BI_RGB uses the default layout.
    PutLe32(head, alpha ? BI_BITFIELDS : BI_RGB);
    PutLe32(head, uint32_t(bitsSize));
    // 2835 pixels per metre, about 72 dots per inch, on both axes.
    PutLe32(head, 2835);
    PutLe32(head, 2835);
    // Zero colours used and zero important means the whole table of 2^bpp entries follows.
    PutLe32(head, 0);
    PutLe32(head, 0);
    if (alpha) {
        PutLe32(head, 0x00FF0000);
        PutLe32(head, 0x0000FF00);
        PutLe32(head, 0x000000FF);
        PutLe32(head, 0xFF000000);
        PutLe32(head, 0x73524742); // 'sRGB'
        head.append(48, '\0');     // endpoints and gamma, unused with sRGB
    }
    if (colors) {
        std::vector<RGBQUAD> table(colors);
        img.GetColorTable(0, colors, table.data());
        for (const RGBQUAD &q : table) {
            // The fourth byte of each entry is written as zero, whatever the table holds.
            const char b[4] = {char(q.rgbBlue), char(q.rgbGreen), char(q.rgbRed), 0};
            head.append(b, 4);
        }
    }
    if (Result<void> written = WriteAll(dev, head); !written)
        return written;
    // BMP stores the bottom row first, so y counts down from h - 1 while row addresses come from
    // the top-based pitch.
    for (int y = h - 1; y >= 0; --y) {
        const auto *row = reinterpret_cast<const char *>(img.GetBits() + ptrdiff_t(y) * img.GetPitch());
        if (dev->write(row, stride) != stride)
            return WriteFailed(dev);
    }
    return {};
}

namespace {

uint32_t Crc32(const QByteArray &data)
{
    // The standard reflected CRC-32 that PNG requires on each chunk; its table is built once, on
    // first use.
    static const auto table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    uint32_t c = 0xFFFFFFFFu;
    for (char ch : data)
        c = table[(c ^ uint8_t(ch)) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

void PutChunk(QByteArray &out, const char *type, const QByteArray &data)
{
    // A chunk is its big-endian data length, the four-letter type, the data, then a CRC over type
    // and data but not over the length.
    PutBe32(out, uint32_t(data.size()));
    QByteArray body(type, 4);
    body += data;
    out += body;
    PutBe32(out, Crc32(body));
}

} // namespace

Result<void> WriteIndexedPng(const CDibImage &img, QIODevice *dev)
{
    if (img.IsNull() || img.GetBPP() > 8 || !dev)
        return Refused("No palette picture or no device.");
    const int w = img.GetWidth(), h = img.GetHeight(), bpp = img.GetBPP();
    // Only the bytes that hold pixels are copied, not any row padding; 10 pixels at 4 bits give
    // (40 + 7) / 8 = 5 bytes. DIB and PNG both pack 1- and 4-bit pixels from the high bit down, so
    // the bytes go across unchanged.
    const qsizetype rowBytes = (qsizetype(w) * bpp + 7) / 8;
    QByteArray raw;
    raw.reserve((rowBytes + 1) * h);
    // Rows go top first, as PNG wants, through the top-based pitch, and each is preceded by filter
    // type 0 (no filtering).
    for (int y = 0; y < h; ++y) {
        raw.append('\0');
        raw.append(reinterpret_cast<const char *>(img.GetBits() + ptrdiff_t(y) * img.GetPitch()), rowBytes);
    }
    QByteArray packed = qCompress(raw, 6);
    if (packed.size() < 4)
        return Error{ErrorKind::CannotWrite, "The picture could not be compressed.", {}};
    // Drops qCompress's 4-byte big-endian length prefix; what remains is the zlib stream that IDAT
    // holds.
    packed.remove(0, 4); // qCompress puts the length first; the rest is a zlib stream

    QByteArray out("\x89PNG\r\n\x1a\n", 8);
    QByteArray ihdr;
    PutBe32(ihdr, uint32_t(w));
    PutBe32(ihdr, uint32_t(h));
    // Bit depth, colour type 3 (palette), then compression method 0, filter method 0 and no
    // interlacing.
    ihdr.append(char(bpp)).append(char(3)).append('\0').append('\0').append('\0');
    PutChunk(out, "IHDR", ihdr);
    // PLTE always carries the full 2^bpp entries, which is within the palette limit for that
    // depth.
    const int colors = img.GetMaxColorTableEntries();
    std::vector<RGBQUAD> table(static_cast<size_t>(colors));
    img.GetColorTable(0, unsigned(colors), table.data());
    QByteArray plte;
    for (const RGBQUAD &q : table)
        plte.append(char(q.rgbRed)).append(char(q.rgbGreen)).append(char(q.rgbBlue));
    PutChunk(out, "PLTE", plte);
    PutChunk(out, "IDAT", packed);
    PutChunk(out, "IEND", QByteArray());
    return WriteAll(dev, out);
}
