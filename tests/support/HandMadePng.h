// PNG files written byte by byte, for pictures no encoder is asked to make: odd layouts, and
// huge pictures in small files.
#pragma once

#include <QByteArray>

#include <cstdint>

inline uint32_t PngCrc(const QByteArray &data)
{
    uint32_t c = 0xFFFFFFFFu;
    for (char ch : data) {
        c ^= uint8_t(ch);
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    }
    return c ^ 0xFFFFFFFFu;
}

inline void AppendBigEndian(QByteArray &out, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.append(char(v >> shift & 0xFF));
}

inline void PngChunk(QByteArray &out, const char *type, const QByteArray &data)
{
    AppendBigEndian(out, uint32_t(data.size()));
    const QByteArray body = QByteArray(type, 4) + data;
    out += body;
    AppendBigEndian(out, PngCrc(body));
}

// A black grey PNG of any size in a small file: every byte of its rows is 0, so its zlib stream
// is written by hand as one block of the fixed codes, a 0 and then runs of 258 at distance 1
// (5.7 MB for 30000 x 30000 pixels).
inline QByteArray BlackGreyPng(uint32_t width, uint32_t height)
{
    QByteArray z("\x78\x01", 2);
    uint64_t acc = 0;
    int held = 0;
    const auto put = [&](uint32_t bits, int n) { // the first bit first
        acc |= uint64_t(bits) << held;
        for (held += n; held >= 8; held -= 8, acc >>= 8)
            z.append(char(acc & 0xFF));
    };
    // Huffman codes go out from their top bit.
    const auto code = [&](uint32_t c, int n) {
        uint32_t r = 0;
        for (int k = 0; k < n; ++k)
            r |= ((c >> k) & 1) << (n - 1 - k);
        put(r, n);
    };
    const uint64_t bytes = uint64_t(height) * (uint64_t(width) + 1); // a filter byte a row
    put(1, 1);                                                       // the last block
    put(1, 2);                                                       // of the fixed codes
    code(0x30, 8);                                                   // literal 0
    uint64_t left = bytes - 1;
    for (; left >= 258; left -= 258) {
        code(0xC5, 8); // length 258
        put(0, 5);     // distance 1
    }
    for (; left > 0; --left)
        code(0x30, 8);
    put(0, 7); // end of the block
    if (held > 0)
        z.append(char(acc & 0xFF));
    AppendBigEndian(z, uint32_t(bytes % 65521) << 16 | 1); // Adler-32 of zeros

    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    QByteArray header;
    AppendBigEndian(header, width);
    AppendBigEndian(header, height);
    header.append("\x08\x00\x00\x00\x00", 5); // 8-bit grey, not interlaced
    PngChunk(png, "IHDR", header);
    PngChunk(png, "IDAT", z);
    PngChunk(png, "IEND", QByteArray());
    return png;
}
