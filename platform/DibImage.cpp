/*
 * Holds device-independent bitmaps in a calloc'd buffer with a signed row pitch, a colour table of
 * 2^bpp entries for depths up to 8, and an alpha flag, and converts them to and from QImage. Load
 * reads the file's first 2048 bytes to learn the depth the file declares, then decodes with
 * ReadGif for GIF or QImageReader otherwise. It repacks the result into the matching depth through
 * ToIndexed and PackIndexed, or FromQImage, and puts a BMP's table back in file order. Save picks
 * a writer by extension and writes through QSaveFile. The file also builds an open-dialog filter
 * string and unpacks packed DIB blocks into 32-bit bitmaps, throwing CNotSupportedException on
 * malformed ones.
 */
#include "platform/DibImage.h"

#include "platform/GifCodec.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImageReader>
#include <QImageWriter>
#include <QSaveFile>
#include <QSet>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

// Reads a little-endian 32-bit field, the byte order of every BMP header field; the caller must
// have four bytes in range. Bytes 28 00 00 00 give 40.
inline uint32_t Le32(const uint8_t *p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline uint16_t Le16(const uint8_t *p)
{
    return uint16_t(p[0] | p[1] << 8);
}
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
// Big-endian, the byte order PNG uses for chunk lengths, image sizes and CRCs.
inline void PutBe32(QByteArray &a, uint32_t v)
{
    const char b[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    a.append(b, 4);
}

inline RGBQUAD Quad(QRgb c)
{
    // RGBQUAD stores blue, green, red, then a reserved byte, which is always written as 0 here.
    return RGBQUAD{uint8_t(qBlue(c)), uint8_t(qGreen(c)), uint8_t(qRed(c)), 0};
}
inline QRgb ToRgb(const RGBQUAD &q)
{
    return qRgb(q.rgbRed, q.rgbGreen, q.rgbBlue);
}

inline uint8_t Expand5(unsigned v)
{
    // Repeats the top three bits in the low ones, so 31 becomes 255, 0 stays 0 and 16 becomes 128
    // | 4 = 132.
    return uint8_t((v << 3) | (v >> 2));
}

// The table a picture of at most maxColors colours needs, as an Indexed8 image whose
// indices all lie below maxColors. Exact where the picture has few enough colours, else the
// nearest of a fixed table (or Qt's own palette at 256 colours).
// An 8-bit indexed copy of an 8-bit picture, each byte mapped through lookup into table.
QImage RemapToIndexed(const QImage &src, const QList<QRgb> &table, const std::vector<int> &lookup)
{
    // lookup has 256 entries indexed by the source byte; callers set every entry that occurs to a
    // valid table index. The result is null when the image cannot be allocated.
    QImage out(src.width(), src.height(), QImage::Format_Indexed8);
    if (out.isNull())
        return QImage();
    out.setColorTable(table);
    for (int y = 0; y < src.height(); ++y) {
        const uchar *s = src.constScanLine(y);
        uchar *d = out.scanLine(y);
        for (int x = 0; x < src.width(); ++x)
            d[x] = uchar(lookup[s[x]]);
    }
    return out;
}

// Takes one of three paths, for palette, grey and colour pictures. The callers here pass maxColors
// as 2, 16 or 256. Mono formats are widened to Indexed8 first so that 1-bit pictures take the
// palette path.
QImage ToIndexed(const QImage &src, int maxColors)
{
    QImage img = src;
    if (img.format() == QImage::Format_Mono || img.format() == QImage::Format_MonoLSB)
        img = img.convertToFormat(QImage::Format_Indexed8);

    // A palette picture is returned untouched, keeping its index order, when its table has at most
    // maxColors entries and no pixel points past the table. A 2-entry table with maxColors 16
    // takes this path.
    if (img.format() == QImage::Format_Indexed8) {
        const int w = img.width(), h = img.height();
        const int count = img.colorCount();
        bool fits = count <= maxColors;
        if (fits) {
            for (int y = 0; y < h && fits; ++y) {
                const uchar *row = img.constScanLine(y);
                for (int x = 0; x < w; ++x)
                    if (row[x] >= count) {
                        fits = false;
                        break;
                    }
            }
        }
        if (fits)
            return img;
        // Only some entries may be in use: keep those when they are few enough.
        std::vector<int> remap(256, -1);
        // New indices are given in order of first appearance, scanning rows top to bottom. With a
        // 256-entry table, maxColors 2 and only indices 7 and 200 in use, the table becomes
        // {color(7), color(200)}, with 7 mapped to 0 and 200 to 1. An index past the table gets
        // black.
        QList<QRgb> table;
        bool ok = true;
        for (int y = 0; y < h && ok; ++y) {
            const uchar *row = img.constScanLine(y);
            for (int x = 0; x < w; ++x) {
                int &m = remap[row[x]];
                if (m < 0) {
                    if (table.size() >= maxColors) {
                        ok = false;
                        break;
                    }
                    m = int(table.size());
                    table.append(row[x] < count ? img.color(row[x]) : qRgb(0, 0, 0));
                }
            }
        }
        if (ok)
            return RemapToIndexed(img, table, remap);
        // More distinct indices than maxColors are in use, so the picture goes on through the
        // colour path below.
        img = img.convertToFormat(QImage::Format_RGB32);
    }

    if (img.format() == QImage::Format_Grayscale8 || img.format() == QImage::Format_Grayscale16) {
        // A 16-bit grey picture is narrowed to 8 bits so that the 256-entry level lookup applies.
        img = img.convertToFormat(QImage::Format_Grayscale8);
        const int w = img.width(), h = img.height();
        QList<QRgb> table;
        std::vector<int> level(256, -1);
        // At 256 colours the table is the identity grey ramp, so every level keeps its own value
        // as its index.
        if (maxColors >= 256) {
            for (int i = 0; i < 256; ++i) {
                table.append(qRgb(i, i, i));
                level[i] = i;
            }
        } else {
            // Fewer than 256 colours: the levels that occur become the table, each in order of
            // first appearance, as long as there are no more of them than maxColors.
            bool ok = true;
            for (int y = 0; y < h && ok; ++y) {
                const uchar *row = img.constScanLine(y);
                for (int x = 0; x < w; ++x) {
                    if (level[row[x]] < 0) {
                        if (table.size() >= maxColors) {
                            ok = false;
                            break;
                        }
                        level[row[x]] = int(table.size());
                        table.append(qRgb(row[x], row[x], row[x]));
                    }
                }
            }
            if (!ok) {
                // An even grey ramp, each level taking its nearest step.
                table.clear();
                // With maxColors 16 there are 15 steps, and table entry i is (i * 255 + 7) / 15,
                // so entry 1 is 17. Level 128 maps to (1920 + 127) / 255 = 8, whose grey is 136.
                // With maxColors 2, levels below 128 map to black and the rest to white.
                const int steps = maxColors - 1;
                for (int i = 0; i <= steps; ++i) {
                    const int g = (i * 255 + steps / 2) / steps;
                    table.append(qRgb(g, g, g));
                }
                for (int v = 0; v < 256; ++v)
                    level[v] = (v * steps + 127) / 255;
            }
        }
        return RemapToIndexed(img, table, level);
    }

    // Colour: its own colours when they are few enough.
    QImage rgb = img.convertToFormat(QImage::Format_RGB32);
    if (rgb.isNull())
        return QImage();
    const int w = rgb.width(), h = rgb.height();
    QHash<QRgb, int> index;
    QList<QRgb> table;
    bool ok = true;
    for (int y = 0; y < h && ok; ++y) {
        const QRgb *row = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            // Alpha is forced to opaque, so colours that differ only in alpha share one table
            // entry, and the lookup below uses the same key.
            const QRgb c = row[x] | 0xFF000000u;
            if (!index.contains(c)) {
                if (table.size() >= maxColors) {
                    ok = false;
                    break;
                }
                index.insert(c, int(table.size()));
                table.append(c);
            }
        }
    }
    if (ok) {
        QImage out(w, h, QImage::Format_Indexed8);
        if (out.isNull())
            return QImage();
        out.setColorTable(table);
        for (int y = 0; y < h; ++y) {
            const QRgb *s = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
            uchar *d = out.scanLine(y);
            for (int x = 0; x < w; ++x)
                d[x] = uchar(index.value(s[x] | 0xFF000000u));
        }
        return out;
    }
    // At 256 colours Qt builds its own palette and maps each pixel to its nearest entry without
    // dithering.
    if (maxColors >= 256)
        return rgb.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither | Qt::AvoidDither);
    QList<QRgb> fixed;
    // Below 16 colours (maxColors is 2 here) only black and white remain. From 16 up to 255 the
    // VGA table is used, and threshold dithering maps each pixel to its nearest entry.
    if (maxColors < 16) {
        fixed = {qRgb(0, 0, 0), qRgb(255, 255, 255)};
    } else {
        // The 16 colours of the standard VGA palette.
        fixed = {qRgb(0, 0, 0),       qRgb(128, 0, 0),   qRgb(0, 128, 0),   qRgb(128, 128, 0),
                 qRgb(0, 0, 128),     qRgb(128, 0, 128), qRgb(0, 128, 128), qRgb(192, 192, 192),
                 qRgb(128, 128, 128), qRgb(255, 0, 0),   qRgb(0, 255, 0),   qRgb(255, 255, 0),
                 qRgb(0, 0, 255),     qRgb(255, 0, 255), qRgb(0, 255, 255), qRgb(255, 255, 255)};
    }
    return rgb.convertToFormat(QImage::Format_Indexed8, fixed, Qt::ThresholdDither);
}

// The depth the file itself declares, where its header says it plainly; 0 otherwise.
int DeclaredBits(const QByteArray &head)
{
    // BMP: offset 14 holds the info header size. A 12-byte core header keeps the bit count at
    // offset 24, larger headers at 28. Any other size gives 0.
    const auto *p = reinterpret_cast<const uint8_t *>(head.constData());
    const qsizetype n = head.size();
    if (n >= 26 && p[0] == 'B' && p[1] == 'M') {
        const uint32_t size = Le32(p + 14);
        if (size == 12)
            return Le16(p + 24);
        if (size >= 16 && n >= 30)
            return Le16(p + 28);
        return 0;
    }
    static const uint8_t pngSig[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    // PNG: the IHDR type follows the 8-byte signature and the 4-byte length, and the bit depth and
    // colour type sit at offsets 24 and 25. The depth is reported for grey (0) and palette (3)
    // images and for any 16-bit image; an 8-bit truecolour PNG gives 0.
    if (n >= 26 && std::memcmp(p, pngSig, 8) == 0 && std::memcmp(p + 12, "IHDR", 4) == 0) {
        const int depth = p[24], type = p[25];
        if (type == 0 || type == 3 || depth == 16)
            return depth;
        return 0;
    }
    if (n >= 11 && std::memcmp(p, "GIF8", 4) == 0) {
        // GIF: byte 10 is the logical screen's packed field. Without its top bit there is no
        // global table and 8 is assumed. Otherwise the table has 2 << n entries, so n = 3 gives 16
        // entries and depth 4.
        if (!(p[10] & 0x80))
            return 8;
        const int entries = 2 << (p[10] & 7);
        return entries <= 2 ? 1 : entries <= 16 ? 4 : 8;
    }
    return 0;
}

// The colour table of a BMP file with 8 bits per pixel or fewer, as far as head holds it.
QList<QRgb> BmpColorTable(const QByteArray &head)
{
    // The table starts after the 14-byte file header plus the info header. A core header has
    // 3-byte entries; larger headers have 4-byte entries and take the used-colour count from
    // offset 46.
    const auto *p = reinterpret_cast<const uint8_t *>(head.constData());
    const qsizetype n = head.size();
    if (n < 26 || p[0] != 'B' || p[1] != 'M')
        return {};
    const uint32_t size = Le32(p + 14);
    int bits = 0;
    uint32_t count = 0, entry = 4;
    if (size == 12) {
        bits = Le16(p + 24);
        entry = 3;
        count = bits <= 8 ? 1u << bits : 0;
    } else if (size >= 40 && n >= 50) {
        bits = Le16(p + 28);
        count = Le32(p + 46);
        // A used count of 0, or one above 2^bits, means the full 2^bits entries.
        if (bits <= 8 && (count == 0 || count > (1u << bits)))
            count = 1u << bits;
    }
    // Depths above 8 have no table here, and header sizes over 1024 are not trusted.
    if (bits < 1 || bits > 8 || size > 1024)
        return {};
    QList<QRgb> table;
    const qsizetype off = 14 + qsizetype(size);
    for (uint32_t i = 0; i < count && off + qsizetype(i + 1) * entry <= n; ++i) {
        const uint8_t *q = p + off + i * entry;
        table.append(qRgb(q[2], q[1], q[0]));
    }
    // A table only partly inside head is dropped whole. An 8-bit file with a 40-byte header needs
    // bytes up to 54 + 1024 = 1078, within the 2048 that Load reads.
    return table.size() == qsizetype(count) ? table : QList<QRgb>();
}

// Qt may hand a palette picture back with its table reordered (it does so for 1-bit BMP
// files); put the indices back in the file's order, so that pixel bytes match the file's.
QImage InFileTableOrder(const QImage &ind, const QList<QRgb> &fileTable, int maxColors)
{
    // The file's order is kept only for palette images whose file table is known and fits within
    // maxColors.
    if (ind.format() != QImage::Format_Indexed8 || fileTable.isEmpty() || fileTable.size() > maxColors)
        return ind;
    const QList<QRgb> own = ind.colorTable();
    if (own == fileTable)
        return ind;
    std::vector<int> remap(256, -1);
    // Colours are compared with alpha ignored. When the file table repeats a colour, the first
    // matching file entry wins.
    for (qsizetype i = 0; i < own.size(); ++i)
        for (qsizetype j = 0; j < fileTable.size(); ++j)
            if ((fileTable[j] | 0xFF000000u) == (own[i] | 0xFF000000u)) {
                remap[size_t(i)] = int(j);
                break;
            }
    QImage out(ind.width(), ind.height(), QImage::Format_Indexed8);
    if (out.isNull())
        return ind;
    for (int y = 0; y < ind.height(); ++y) {
        const uchar *s = ind.constScanLine(y);
        uchar *d = out.scanLine(y);
        for (int x = 0; x < ind.width(); ++x) {
            if (remap[s[x]] < 0)
                return ind; // a colour the file's table lacks: keep Qt's order
            d[x] = uchar(remap[s[x]]);
        }
    }
    out.setColorTable(fileTable);
    return out;
}

// Qt widens the 5- and 6-bit channels of a 16-bit BMP by a plain shift, which turns white into
// (248, 248, 248); widen them over the full range as Windows does.
QImage ExpandBmp16(const QImage &decoded, const QByteArray &head)
{
    // The default masks are 5-5-5. A BI_BITFIELDS header of 40 bytes or more stores its three
    // masks right after the info header, at offsets 54, 58 and 62.
    const auto *p = reinterpret_cast<const uint8_t *>(head.constData());
    uint32_t masks[3] = {0x7C00, 0x03E0, 0x001F};
    if (head.size() >= 66 && Le32(p + 14) >= 40 && Le32(p + 30) == BI_BITFIELDS)
        masks[0] = Le32(p + 54), masks[1] = Le32(p + 58), masks[2] = Le32(p + 62);
    uint8_t lut[3][256];
    for (int k = 0; k < 3; ++k) {
        uint32_t m = masks[k];
        int bits = 0;
        // The mask is shifted down to its lowest set bit, and its run of set bits counts the
        // channel's width.
        while (m && !(m & 1))
            m >>= 1;
        while (m & 1) {
            ++bits;
            m >>= 1;
        }
        for (int q = 0; q < 256; ++q) {
            if (bits == 0 || bits >= 8) {
                lut[k][q] = uint8_t(q);
                continue;
            }
            // The channel's original value is recovered from the top bits of Qt's byte and then
            // widened over the full range. A 6-bit green of 252 gives v = 63 and then 252 | 3 =
            // 255. A 5-bit 248 gives 248 | 7 = 255. Widths of 1 to 3 bits are scaled with
            // rounding, and widths of 0 or 8 and more are left as they are.
            const int max = (1 << bits) - 1, v = q >> (8 - bits);
            lut[k][q] = bits >= 4 ? uint8_t(v << (8 - bits) | v >> (2 * bits - 8))
                                  : uint8_t((v * 255 + max / 2) / max);
        }
    }
    QImage img = decoded.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < img.height(); ++y) {
        QRgb *row = reinterpret_cast<QRgb *>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x)
            row[x] = qRgb(lut[0][qRed(row[x])], lut[1][qGreen(row[x])], lut[2][qBlue(row[x])]);
    }
    return img;
}

// Packs an Indexed8 image with indices below 2^bpp into a new bitmap of that depth.
CDibImage PackIndexed(const QImage &ind, int bpp, bool topDown)
{
    // Create zero-fills the rows, which lets the 4- and 1-bit loops pack by OR-ing.
    CDibImage out;
    if (ind.isNull() || !out.Create(ind.width(), ind.height(), bpp, topDown))
        return out;
    const QList<QRgb> table = ind.colorTable();
    // The table is padded to 2^bpp entries with zeroed (black) quads when the picture's own table
    // is shorter.
    std::vector<RGBQUAD> quads(size_t(out.GetMaxColorTableEntries()));
    for (qsizetype i = 0; i < table.size() && i < qsizetype(quads.size()); ++i)
        quads[size_t(i)] = Quad(table[i]);
    out.SetColorTable(0, unsigned(quads.size()), quads.data());
    const int w = ind.width(), h = ind.height();
    const unsigned limit = 1u << bpp;
    for (int y = 0; y < h; ++y) {
        const uchar *s = ind.constScanLine(y);
        uint8_t *d = out.GetBits() + ptrdiff_t(y) * out.GetPitch();
        if (bpp == 8) {
            std::memcpy(d, s, size_t(w));
        } else if (bpp == 4) {
            for (int x = 0; x < w; ++x) {
                // An index too large for 4 bits is written as 0. Even columns go in the high
                // nibble, the order GetPixel reads.
                const unsigned v = s[x] < limit ? s[x] : 0;
                d[x >> 1] |= uint8_t((x & 1) ? v : v << 4);
            }
        } else {
            // At 1 bit only the low bit of each index counts, and pixels are packed most
            // significant bit first.
            for (int x = 0; x < w; ++x)
                if (s[x] & 1)
                    d[x >> 3] |= uint8_t(0x80 >> (x & 7));
        }
    }
    return out;
}

bool WriteAll(QIODevice *dev, const QByteArray &data)
{
    // True only when the device accepted every byte.
    return dev->write(data) == data.size();
}

// BITMAPFILEHEADER, a header and the rows bottom-up, every depth as it is.
bool WriteBmp(const CDibImage &img, QIODevice *dev)
{
    const int w = img.GetWidth(), h = img.GetHeight(), bpp = img.GetBPP();
    const bool alpha = img.HasAlpha();
    // A bitmap with alpha gets a 108-byte V4 header, which carries explicit BGRA channel masks and
    // an sRGB colour space. Other bitmaps get the 40-byte header.
    const uint32_t headerSize = alpha ? 108 : 40;
    const uint32_t colors = uint32_t(img.GetMaxColorTableEntries());
    // Create already pads rows to 4 bytes, so the stride doubles as the file's row size. At 24
    // bits a width of 10 gives (240 + 31) / 32 * 4 = 32 bytes.
    const int64_t stride = std::abs(int64_t(img.GetPitch()));
    const int64_t bitsSize = stride * h;
    const int64_t offBits = 14 + headerSize + 4 * int64_t(colors);
    // The file size field is 32 bits wide, so larger images are refused before anything is
    // written.
    if (offBits + bitsSize > int64_t(UINT32_MAX))
        return false;
    QByteArray head;
    head.append("BM", 2);
    PutLe32(head, uint32_t(offBits + bitsSize));
    PutLe32(head, 0);
    PutLe32(head, uint32_t(offBits));
    PutLe32(head, headerSize);
    PutLe32(head, uint32_t(w));
    // A positive height tells readers the rows are stored bottom-up, which matches the loop below
    // whatever order the bitmap uses in memory.
    PutLe32(head, uint32_t(h));
    PutLe16(head, 1);
    PutLe16(head, uint16_t(bpp));
    PutLe32(head, alpha ? BI_BITFIELDS : BI_RGB);
    PutLe32(head, uint32_t(bitsSize));
    // 2835 pixels per metre is about 72 dots per inch, for both axes.
    PutLe32(head, 2835);
    PutLe32(head, 2835);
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
            const char b[4] = {char(q.rgbBlue), char(q.rgbGreen), char(q.rgbRed), 0};
            head.append(b, 4);
        }
    }
    if (!WriteAll(dev, head))
        return false;
    // Row y is addressed through GetBits and the pitch, so the last row is written first for both
    // orientations.
    for (int y = h - 1; y >= 0; --y) {
        const auto *row = reinterpret_cast<const char *>(img.GetBits() + ptrdiff_t(y) * img.GetPitch());
        if (dev->write(row, stride) != stride)
            return false;
    }
    return true;
}

// The standard reflected CRC-32 with polynomial 0xEDB88320, the checksum PNG chunks carry. Its
// table is built once, on the first call.
uint32_t Crc32(const QByteArray &data)
{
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
    // The length counts only the data, and the CRC covers the type and the data but not the
    // length.
    PutBe32(out, uint32_t(data.size()));
    QByteArray body(type, 4);
    body += data;
    out += body;
    PutBe32(out, Crc32(body));
}

// A palette PNG at the bitmap's own depth (Qt's writer knows only 1 and 8 bits).
bool WriteIndexedPng(const CDibImage &img, QIODevice *dev)
{
    const int w = img.GetWidth(), h = img.GetHeight(), bpp = img.GetBPP();
    // Rows are cut to the bytes their pixels use, dropping the bitmap's 4-byte padding. At 4 bits
    // a width of 10 gives 5 bytes.
    const qsizetype rowBytes = (qsizetype(w) * bpp + 7) / 8;
    QByteArray raw;
    raw.reserve((rowBytes + 1) * h);
    for (int y = 0; y < h; ++y) {
        // Each PNG scanline starts with filter type 0 (none); rows are written top to bottom.
        raw.append('\0');
        raw.append(reinterpret_cast<const char *>(img.GetBits() + ptrdiff_t(y) * img.GetPitch()), rowBytes);
    }
    QByteArray packed = qCompress(raw, 6);
    if (packed.size() < 4)
        return false;
    packed.remove(0, 4); // qCompress puts the length first; the rest is a zlib stream

    QByteArray out("\x89PNG\r\n\x1a\n", 8);
    QByteArray ihdr;
    PutBe32(ihdr, uint32_t(w));
    PutBe32(ihdr, uint32_t(h));
    // Bit depth, colour type 3 (palette), then compression, filter and interlace methods, all 0.
    ihdr.append(char(bpp)).append(char(3)).append('\0').append('\0').append('\0');
    PutChunk(out, "IHDR", ihdr);
    // The palette always has the full 2^bpp entries of the bitmap's table.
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

bool WriteWithQt(const CDibImage &img, QIODevice *dev, const char *format)
{
    QImageWriter writer(dev, format);
    // Qt writes a copy made by ToQImage, so the file's depth is whatever ToQImage's format gives.
    return writer.write(img.ToQImage());
}

} // namespace

// ---------------------------------------------------------------------------------------------

void CDibImage::Free::operator()(uint8_t *p) const
{
    // The pixel buffer comes from calloc in Create, so it is released with free.
    std::free(p);
}

// m_buffer starts empty, so delegating to move assignment releases nothing.
CDibImage::CDibImage(CDibImage &&other) noexcept
{
    *this = std::move(other);
}

CDibImage &CDibImage::operator=(CDibImage &&other) noexcept
{
    // The source is left as a null bitmap with no rows and no table.
    if (this != &other) {
        m_buffer = std::move(other.m_buffer);
        m_bits = other.m_bits;
        m_size = other.m_size;
        m_width = other.m_width;
        m_height = other.m_height;
        m_bpp = other.m_bpp;
        m_pitch = other.m_pitch;
        m_hasAlpha = other.m_hasAlpha;
        m_colors = std::move(other.m_colors);
        other.m_bits = nullptr;
        other.m_size = 0;
        other.m_width = other.m_height = other.m_bpp = other.m_pitch = 0;
        other.m_hasAlpha = false;
        other.m_colors.clear();
    }
    return *this;
}

bool CDibImage::Create(int width, int height, int bpp, bool topDown)
{
    // Destroy comes first, so every failure below leaves a null bitmap.
    Destroy();
    if (width <= 0 || height <= 0)
        return false;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
        return false;
    // Rows are rounded up to whole 4-byte words. At 24 bits a width of 3 gives (72 + 31) / 32 * 4
    // = 12 bytes.
    const int64_t stride = (int64_t(width) * bpp + 31) / 32 * 4;
    if (stride > INT_MAX)
        return false;
    const uint64_t size = uint64_t(stride) * uint64_t(height);
    if (size > uint64_t(PTRDIFF_MAX) / 2)
        return false;
    // The buffer is zero-filled, and the table below starts as 2^bpp black entries.
    auto *p = static_cast<uint8_t *>(std::calloc(size_t(size), 1));
    if (!p)
        return false;
    std::vector<RGBQUAD> colors;
    try {
        if (bpp <= 8)
            colors.resize(size_t(1) << bpp);
    } catch (...) {
        std::free(p);
        return false;
    }
    m_buffer.reset(p);
    m_size = size_t(size);
    m_width = width;
    m_height = height;
    m_bpp = bpp;
    m_pitch = topDown ? int(stride) : -int(stride);
    // A bottom-up bitmap points m_bits at the last row in memory and steps back by the pitch, so
    // row y is always at m_bits + y * pitch, with row 0 the top of the picture.
    m_bits = topDown ? p : p + size_t(size) - size_t(stride);
    m_hasAlpha = false;
    m_colors = std::move(colors);
    return true;
}

void CDibImage::Destroy()
{
    m_buffer.reset();
    m_bits = nullptr;
    m_size = 0;
    m_width = m_height = m_bpp = m_pitch = 0;
    m_hasAlpha = false;
    m_colors.clear();
}

void *CDibImage::GetPixelAddress(int x, int y)
{
    // No bounds check is made. Below 8 bits this is the byte holding the pixel: x = 5 at 4 bits
    // gives byte 2.
    return m_bits + ptrdiff_t(y) * m_pitch + ptrdiff_t(x) * m_bpp / 8;
}

const void *CDibImage::GetPixelAddress(int x, int y) const
{
    return m_bits + ptrdiff_t(y) * m_pitch + ptrdiff_t(x) * m_bpp / 8;
}

int CDibImage::GetMaxColorTableEntries() const
{
    // 2^bpp for depths up to 8 and 0 for deeper bitmaps.
    return int(m_colors.size());
}

void CDibImage::GetColorTable(unsigned start, unsigned n, RGBQUAD *out) const
{
    if (!out)
        return;
    // Entries past the table's end are left untouched in out.
    for (unsigned i = 0; i < n && size_t(start) + i < m_colors.size(); ++i)
        out[i] = m_colors[start + i];
}

void CDibImage::SetColorTable(unsigned start, unsigned n, const RGBQUAD *in)
{
    if (!in)
        return;
    for (unsigned i = 0; i < n && size_t(start) + i < m_colors.size(); ++i)
        m_colors[start + i] = in[i];
}

COLORREF CDibImage::GetPixel(int x, int y) const
{
    // The colour comes back as COLORREF, with red in the low byte. Coordinates off the bitmap give
    // 0, the same value as black.
    if (IsNull() || x < 0 || y < 0 || x >= m_width || y >= m_height)
        return 0;
    const uint8_t *row = m_bits + ptrdiff_t(y) * m_pitch;
    auto fromQuad = [](const RGBQUAD &q) {
        return COLORREF(q.rgbRed) | COLORREF(q.rgbGreen) << 8 | COLORREF(q.rgbBlue) << 16;
    };
    switch (m_bpp) {
    case 1:
        return fromQuad(m_colors[(row[x >> 3] >> (7 - (x & 7))) & 1]);
    case 4:
        return fromQuad(m_colors[(x & 1) ? row[x >> 1] & 0x0F : row[x >> 1] >> 4]);
    case 8:
        return fromQuad(m_colors[row[x]]);
    case 16: {
        // A 16-bit pixel is read as 5-5-5 with its top bit ignored, each channel widened with
        // Expand5.
        const unsigned v = Le16(row + 2 * x);
        return COLORREF(Expand5((v >> 10) & 31)) | COLORREF(Expand5((v >> 5) & 31)) << 8 |
               COLORREF(Expand5(v & 31)) << 16;
    }
    case 24:
    case 32: {
        const uint8_t *p = row + ptrdiff_t(x) * (m_bpp / 8);
        return COLORREF(p[2]) | COLORREF(p[1]) << 8 | COLORREF(p[0]) << 16;
    }
    }
    return 0;
}

void CDibImage::SetPixelRGB(int x, int y, uint8_t r, uint8_t g, uint8_t b)
{
    if (IsNull() || x < 0 || y < 0 || x >= m_width || y >= m_height)
        return;
    uint8_t *row = m_bits + ptrdiff_t(y) * m_pitch;
    if (m_bpp <= 8) {
        // Palette depths store the index of the nearest table entry by squared RGB distance; the
        // first entry wins a tie.
        int best = 0, bestDist = INT_MAX;
        for (size_t i = 0; i < m_colors.size(); ++i) {
            const RGBQUAD &q = m_colors[i];
            const int dr = q.rgbRed - r, dg = q.rgbGreen - g, db = q.rgbBlue - b;
            const int dist = dr * dr + dg * dg + db * db;
            if (dist < bestDist) {
                bestDist = dist;
                best = int(i);
            }
        }
        if (m_bpp == 8) {
            row[x] = uint8_t(best);
        } else if (m_bpp == 4) {
            uint8_t &byte = row[x >> 1];
            byte = (x & 1) ? uint8_t((byte & 0xF0) | best) : uint8_t((byte & 0x0F) | best << 4);
        } else {
            const uint8_t bit = uint8_t(0x80 >> (x & 7));
            // At 1 bit any nonzero index sets the bit.
            row[x >> 3] = best ? uint8_t(row[x >> 3] | bit) : uint8_t(row[x >> 3] & ~bit);
        }
        return;
    }
    if (m_bpp == 16) {
        // 16 bits keeps the top five bits of each channel in 5-5-5 order; the top bit of the pixel
        // is 0.
        const unsigned v = unsigned(r >> 3) << 10 | unsigned(g >> 3) << 5 | unsigned(b >> 3);
        row[2 * x] = uint8_t(v);
        row[2 * x + 1] = uint8_t(v >> 8);
        return;
    }
    // At 32 bits the fourth byte is left as it was.
    uint8_t *p = row + ptrdiff_t(x) * (m_bpp / 8);
    p[0] = b;
    p[1] = g;
    p[2] = r;
}

CDibImage CDibImage::Clone() const
{
    CDibImage out;
    // The copy keeps the source's orientation, so copying the whole buffer, padding included, puts
    // every row in the same place.
    if (IsNull() || !out.Create(m_width, m_height, m_bpp, IsTopDown()))
        return out;
    std::memcpy(out.m_buffer.get(), m_buffer.get(), m_size);
    out.m_colors = m_colors;
    out.m_hasAlpha = m_hasAlpha;
    return out;
}

QImage CDibImage::ToQImage() const
{
    if (IsNull())
        return QImage();
    // Format_Mono's most-significant-first bits, Format_BGR888's byte order and little-endian
    // RGB555 match the DIB layouts, so those rows are copied byte for byte. 4-bit rows are widened
    // to one index per byte.
    QImage::Format format;
    switch (m_bpp) {
    case 1:
        format = QImage::Format_Mono;
        break;
    case 4:
    case 8:
        format = QImage::Format_Indexed8;
        break;
    case 16:
        format = QImage::Format_RGB555;
        break;
    case 24:
        format = QImage::Format_BGR888;
        break;
    default:
        format = m_hasAlpha ? QImage::Format_ARGB32 : QImage::Format_RGB32;
        break;
    }
    QImage out(m_width, m_height, format);
    if (out.isNull())
        return out;
    if (m_bpp <= 8) {
        QList<QRgb> table;
        for (const RGBQUAD &q : m_colors)
            table.append(ToRgb(q));
        out.setColorTable(table);
    }
    const size_t rowBytes = (size_t(m_width) * m_bpp + 7) / 8;
    // Rows are read through the pitch, so a bottom-up bitmap comes out top-down.
    for (int y = 0; y < m_height; ++y) {
        const uint8_t *s = m_bits + ptrdiff_t(y) * m_pitch;
        uchar *d = out.scanLine(y);
        if (m_bpp == 4) {
            for (int x = 0; x < m_width; ++x)
                d[x] = (x & 1) ? s[x >> 1] & 0x0F : s[x >> 1] >> 4;
        } else if (m_bpp == 32 && !m_hasAlpha) {
            // Format_RGB32 expects 0xFF in the top byte, while a plain DIB keeps 0 there.
            auto *dp = reinterpret_cast<uint32_t *>(d);
            for (int x = 0; x < m_width; ++x)
                dp[x] = 0xFF000000u | Le32(s + 4 * x);
        } else {
            std::memcpy(d, s, rowBytes);
        }
    }
    return out;
}

QImage CDibImage::WrapBits()
{
    // The QImage shares the buffer without copying, so it is usable only while this bitmap keeps
    // its buffer. Only top-down 32-bit bitmaps qualify, since the pitch becomes QImage's row
    // length.
    if (IsNull() || m_bpp != 32 || m_pitch <= 0)
        return QImage();
    return QImage(m_bits, m_width, m_height, m_pitch,
                  m_hasAlpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
}

CDibImage CDibImage::FromQImage(const QImage &image, int bpp, bool topDown)
{
    CDibImage out;
    if (image.isNull())
        return out;
    const int w = image.width(), h = image.height();
    switch (bpp) {
    case 1:
    case 4:
    case 8:
        // Palette depths go through ToIndexed with 2^bpp colours and then PackIndexed. Any depth
        // not handled in this switch returns a null bitmap.
        return PackIndexed(ToIndexed(image, 1 << bpp), bpp, topDown);
    case 24:
        if (image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32) {
            // The common case of every opened photograph or scan: one pass, no copy between.
            if (!out.Create(w, h, 24, topDown))
                return CDibImage();
            for (int y = 0; y < h; ++y) {
                const auto *s = reinterpret_cast<const QRgb *>(image.constScanLine(y));
                uint8_t *d = out.GetBits() + ptrdiff_t(y) * out.GetPitch();
                int x = 0;
                // Four pixels into three words at a time.
                for (; x + 4 <= w; x += 4, d += 12) {
                    const uint32_t c0 = s[x], c1 = s[x + 1], c2 = s[x + 2], c3 = s[x + 3];
                    // The three words hold the low 24 bits of the four pixels back to back: c0's
                    // three bytes with c1's lowest byte, then c1's upper two with c2's lower two,
                    // then c2's top byte with c3's three.
                    const uint32_t words[3] = {(c0 & 0xFFFFFFu) | c1 << 24, ((c1 >> 8) & 0xFFFFu) | c2 << 16,
                                               ((c2 >> 16) & 0xFFu) | c3 << 8};
                    std::memcpy(d, words, 12);
                }
                for (; x < w; ++x, d += 3) {
                    const QRgb c = s[x];
                    d[0] = uint8_t(c);
                    d[1] = uint8_t(c >> 8);
                    d[2] = uint8_t(c >> 16);
                }
            }
            return out;
        }
        [[fallthrough]];
    case 16: {
        // Other formats are converted by Qt and copied row by row; the padding bytes Create zeroed
        // stay zero.
        const QImage conv = image.convertToFormat(bpp == 16 ? QImage::Format_RGB555 : QImage::Format_BGR888);
        if (conv.isNull() || !out.Create(w, h, bpp, topDown))
            return CDibImage();
        const size_t rowBytes = size_t(w) * (bpp / 8);
        for (int y = 0; y < h; ++y)
            std::memcpy(out.GetBits() + ptrdiff_t(y) * out.GetPitch(), conv.constScanLine(y), rowBytes);
        return out;
    }
    case 32: {
        // The alpha flag follows the source, so 32-bit output is ARGB only when the picture has an
        // alpha channel.
        const bool alpha = image.hasAlphaChannel();
        const QImage conv = image.convertToFormat(alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
        if (conv.isNull() || !out.Create(w, h, 32, topDown))
            return CDibImage();
        out.m_hasAlpha = alpha;
        for (int y = 0; y < h; ++y) {
            const auto *s = reinterpret_cast<const uint32_t *>(conv.constScanLine(y));
            auto *d = reinterpret_cast<uint32_t *>(out.GetBits() + ptrdiff_t(y) * out.GetPitch());
            if (alpha)
                std::memcpy(d, s, size_t(w) * 4);
            else
                for (int x = 0; x < w; ++x)
                    d[x] = s[x] & 0x00FFFFFFu; // the fourth byte of a plain DIB is 0
        }
        return out;
    }
    }
    return out;
}

HRESULT CDibImage::Load(const QString &path)
{
    Destroy();
    if (path.isEmpty())
        return E_FAIL;
    // Only the first 2048 bytes are kept; DeclaredBits, BmpColorTable and ExpandBmp16 read their
    // header fields from them.
    QByteArray head;
    {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return E_FAIL;
        head = f.read(2048);
    }
    // Scanned pages and photographs of today pass Qt's default 256 MB guard easily.
    if (QImageReader::allocationLimit() != 0 && QImageReader::allocationLimit() < 4096)
        QImageReader::setAllocationLimit(4096);
    // Qt takes a .dib name for a bitmap without file header; Windows for a plain BMP file.
    const bool bmp = head.startsWith("BM");
    QImage img;
    const bool gif = head.startsWith("GIF8");
    if (gif) {
        // giflib alone: a GIF it cannot read whole is refused rather than shown in part.
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return E_FAIL;
        img = ReadGif(&f);
        if (img.isNull())
            return E_FAIL;
    } else {
        // A file starting with BM is read as "bmp" whatever its extension; for other files Qt
        // picks the format itself.
        QImageReader reader(path, bmp ? QByteArray("bmp") : QByteArray());
        // Orientation metadata is ignored, so pixels keep the file's own layout.
        reader.setAutoTransform(false);
        if (!reader.read(&img) || img.isNull())
            return E_FAIL;
    }

    int fileBits = DeclaredBits(head);
    if (img.format() == QImage::Format_Indexed8 && gif)
        fileBits = img.colorCount() <= 2 ? 1 : img.colorCount() <= 16 ? 4 : 8;
    if (bmp && fileBits == 16)
        img = ExpandBmp16(img, head);
    int bpp = 24;
    switch (img.format()) {
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB:
        bpp = 1;
        break;
    case QImage::Format_Indexed8:
        bpp = 8;
        // A 4-bit BMP that Qt decodes to Indexed8 with 16 colours or fewer is kept at 4 bits; any
        // other palette picture stays at 8.
        if ((fileBits == 1 || fileBits == 4) && img.colorCount() <= (1 << fileBits))
            bpp = fileBits;
        break;
    case QImage::Format_Grayscale8:
        bpp = (fileBits == 1 || fileBits == 4) ? fileBits : 8;
        break;
    case QImage::Format_Grayscale16:
        // 16-bit grey has no matching depth here and becomes 24-bit colour.
        bpp = 24;
        break;
    default:
        // A declared 32-bit depth without alpha still gives 32 bits, so saving it again keeps the
        // file's depth.
        bpp = img.hasAlphaChannel() ? 32 : fileBits == 32 ? 32 : 24;
        break;
    }
    CDibImage loaded;
    if (bpp <= 8) {
        // Palette results are stored bottom-up. A BMP's indices are put back in the file's table
        // order.
        QImage ind = ToIndexed(img, 1 << bpp);
        if (bmp)
            ind = InFileTableOrder(ind, BmpColorTable(head), 1 << bpp);
        loaded = PackIndexed(ind, bpp, false);
    } else {
        loaded = FromQImage(img, bpp);
    }
    // The picture decoded but could not be repacked, which is reported apart from a read failure.
    if (loaded.IsNull())
        return E_OUTOFMEMORY;
    *this = std::move(loaded);
    return S_OK;
}

HRESULT CDibImage::Save(const QString &path) const
{
    if (IsNull())
        return E_FAIL;
    // The extension alone picks the format. TIFF is offered only when Qt has a TIFF writer, and
    // any other extension fails before the file is touched.
    const QString ext = QFileInfo(path).suffix().toLower();
    enum { Bmp, Png, Jpeg, Gif, Tiff } kind;
    if (ext == u"bmp" || ext == u"dib")
        kind = Bmp;
    else if (ext == u"png")
        kind = Png;
    else if (ext == u"jpg" || ext == u"jpeg" || ext == u"jpe" || ext == u"jfif")
        kind = Jpeg;
    else if (ext == u"gif")
        kind = Gif;
    else if ((ext == u"tif" || ext == u"tiff") && QImageWriter::supportedImageFormats().contains("tiff"))
        kind = Tiff;
    else
        return E_FAIL;

    // Written aside and put in place only when complete, so a failed save keeps the old file.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return E_FAIL;
    bool ok = false;
    switch (kind) {
    case Bmp:
        ok = WriteBmp(*this, &file);
        break;
    case Png:
        // Palette bitmaps go through the own PNG writer so that 4-bit bitmaps keep their depth.
        ok = m_bpp <= 8 ? WriteIndexedPng(*this, &file) : WriteWithQt(*this, &file, "png");
        break;
    case Jpeg:
        ok = WriteWithQt(*this, &file, "jpeg");
        break;
    case Gif:
        ok = WriteGif(*this, &file);
        break;
    case Tiff:
        ok = WriteWithQt(*this, &file, "tiff");
        break;
    }
    if (!ok) {
        file.cancelWriting();
        return E_FAIL;
    }
    return file.commit() ? S_OK : E_FAIL;
}

// ---------------------------------------------------------------------------------------------

HRESULT GetImporterFilterString(QString *filter)
{
    // The result is a run of "Name (*.a;*.b)|*.a;*.b|" pairs, such as "BMP
    // (*.bmp;*.dib)|*.bmp;*.dib|". A further '|' ends the whole string. E_FAIL when Qt reads no
    // listed format.
    if (!filter)
        return E_INVALIDARG;
    QSet<QString> available;
    for (const QByteArray &f : QImageReader::supportedImageFormats())
        available.insert(QString::fromLatin1(f).toLower());
    // Formats that are never listed, even when Qt can read them.
    static const QSet<QString> excluded = {
        QStringLiteral("ico"), QStringLiteral("icns"), QStringLiteral("cur"),
        QStringLiteral("ani"), QStringLiteral("svg"),  QStringLiteral("svgz"),
        QStringLiteral("pdf"), QStringLiteral("emf"),  QStringLiteral("wmf")};
    struct Family
    {
        const char *name;
        QStringList exts;
    };
    // Well-known formats first, in the order Windows lists its own decoders; names Qt
    // recognises only by content (dib, jpe) ride along with their format.
    const Family families[] = {
        {"BMP", {QStringLiteral("bmp"), QStringLiteral("dib")}},
        {"JPEG",
         {QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("jpe"), QStringLiteral("jfif")}},
        {"GIF", {QStringLiteral("gif")}},
        {"TIFF", {QStringLiteral("tif"), QStringLiteral("tiff")}},
        {"PNG", {QStringLiteral("png")}},
    };
    QSet<QString> used;
    QString out;
    auto add = [&](const QString &name, const QStringList &exts) {
        QStringList patterns;
        for (const QString &e : exts)
            patterns.append(QStringLiteral("*.") + e);
        const QString list = patterns.join(u';');
        out += name + QStringLiteral(" (") + list + QStringLiteral(")|") + list + u'|';
    };
    for (const Family &f : families) {
        QStringList exts;
        // dib and jpe join their family only when its first extension is readable.
        const bool primary = available.contains(f.exts.front());
        for (const QString &e : f.exts) {
            if (available.contains(e) || (primary && (e == u"dib" || e == u"jpe"))) {
                exts.append(e);
                used.insert(e);
            }
        }
        if (!exts.isEmpty())
            add(QString::fromLatin1(f.name), exts);
    }
    QStringList rest;
    // Formats outside the families come after them in alphabetical order, each named by its
    // extension in capitals.
    for (const QString &e : available)
        if (!used.contains(e) && !excluded.contains(e))
            rest.append(e);
    rest.sort();
    for (const QString &e : rest)
        add(e.toUpper(), {e});
    if (out.isEmpty())
        return E_FAIL;
    *filter = out + u'|';
    return S_OK;
}

// ---------------------------------------------------------------------------------------------

namespace {

// One colour channel of a bitfields mask. shift is the position of the lowest set bit, and bits is
// the length of the run of set bits from there, so 0x07E0 gives shift 5 and bits 6.
struct Channel
{
    uint32_t mask = 0;
    int shift = 0, bits = 0;
    explicit Channel(uint32_t m) : mask(m)
    {
        if (!m)
            return;
        while (!((m >> shift) & 1))
            ++shift;
        uint32_t v = m >> shift;
        while (v & 1) {
            ++bits;
            v >>= 1;
        }
    }
    uint8_t operator()(uint32_t px) const
    {
        // A mask of 0 gives 0 for every pixel.
        if (!bits)
            return 0;
        const uint32_t v = (px & mask) >> shift;
        const uint32_t max = bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1;
        // Wider channels keep their top 8 bits, and channels of 1 to 3 bits are scaled with
        // rounding: 2 bits with v = 2 give (510 + 1) / 3 = 170.
        if (bits >= 8)
            return uint8_t((v & max) >> (bits - 8));
        if (bits >= 4) // bit replication, as 5-5-5 pixels widen everywhere else
            return uint8_t(v << (8 - bits) | v >> (2 * bits - 8));
        return uint8_t(((v & max) * 255u + max / 2) / max);
    }
};

[[noreturn]] void Refuse()
{
    // Every malformed block ends here, so callers get an exception rather than a false return.
    throw CNotSupportedException();
}

} // namespace

bool PackedDibToImage(const uint8_t *block, size_t length, CDibImage *out)
{
    // The block is a 40-byte info header, then three masks for BI_BITFIELDS, then a colour table
    // and rows. The fields are read at offsets 4 (width), 8 (height), 14 (bit count), 16
    // (compression), 20 (image size) and 32 (used colours).
    if (!block || !out || length < 40)
        Refuse();
    if (Le32(block) != 40)
        Refuse();
    const int32_t width = int32_t(Le32(block + 4));
    const int32_t height = int32_t(Le32(block + 8));
    const int bpp = Le16(block + 14);
    const uint32_t compression = Le32(block + 16);
    const uint32_t sizeImage = Le32(block + 20);
    const uint32_t clrUsed = Le32(block + 32);
    // A negative height marks top-down rows. INT32_MIN is refused because it cannot be negated as
    // a 32-bit value.
    if (width <= 0 || height == 0 || height == INT32_MIN)
        Refuse();
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
        Refuse();
    if (compression != BI_RGB && !(compression == BI_BITFIELDS && (bpp == 16 || bpp == 32)))
        Refuse();
    const bool bottomUp = height > 0;
    const uint64_t rows = uint64_t(bottomUp ? int64_t(height) : -int64_t(height));

    size_t off = 40;
    uint32_t masks[3] = {0x7C00, 0x03E0, 0x001F};
    // 16-bit pixels default to 5-5-5 and 32-bit pixels to 0x00RRGGBB when no masks are given.
    if (bpp == 32)
        masks[0] = 0xFF0000, masks[1] = 0xFF00, masks[2] = 0xFF;
    if (compression == BI_BITFIELDS) {
        if (length - off < 12)
            Refuse();
        for (int k = 0; k < 3; ++k)
            masks[k] = Le32(block + off + 4 * k);
        off += 12;
    }
    const uint32_t maxColors = bpp <= 8 ? 1u << bpp : 0;
    if (bpp <= 8 && clrUsed > maxColors)
        Refuse();
    // A used count of 0 means the full 2^bpp entries at palette depths. At deeper depths clrUsed
    // entries are skipped as an optional table. The division keeps the size check from
    // overflowing.
    const uint64_t colors = bpp <= 8 && clrUsed == 0 ? maxColors : clrUsed;
    if (colors > (length - off) / 4)
        Refuse();
    const uint8_t *table = block + off;
    off += size_t(colors) * 4;

    // At least 4 bytes, since width and bpp are positive; comparing rows with avail / stride keeps
    // the product from overflowing before the check.
    const uint64_t stride = (uint64_t(uint32_t(width)) * uint64_t(bpp) + 31) / 32 * 4;
    const size_t avail = length - off;
    if (stride > avail || rows > avail / stride)
        Refuse();
    const uint64_t need = stride * rows;
    // A nonzero image size must cover every row and stay inside the block.
    if (sizeImage != 0 && (sizeImage < need || sizeImage > avail))
        Refuse();
    const uint8_t *bits = block + off;

    uint32_t lut[256] = {};
    if (bpp <= 8) {
        // Each entry is packed as 0x00RRGGBB straight from the quad's blue, green and red bytes.
        // Indices past the colour count read 0, black.
        for (uint32_t i = 0; i < colors; ++i) {
            const uint8_t *q = table + 4 * i;
            lut[i] = uint32_t(q[0]) | uint32_t(q[1]) << 8 | uint32_t(q[2]) << 16;
        }
    }
    const Channel red(masks[0]), green(masks[1]), blue(masks[2]);

    CDibImage img;
    // The result is always a 32-bit bottom-up bitmap without alpha. false means only that it could
    // not be allocated.
    if (!img.Create(width, int(rows), 32, false))
        return false;
    for (uint64_t y = 0; y < rows; ++y) {
        // The source row is picked so that output row 0 is the picture's top in both orientations.
        const uint8_t *s = bits + (bottomUp ? rows - 1 - y : y) * stride;
        auto *d = reinterpret_cast<uint32_t *>(img.GetBits() + ptrdiff_t(y) * img.GetPitch());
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
            // Plain 32-bit pixels keep their low three bytes as they are and drop the fourth.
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
    *out = std::move(img);
    return true;
}

void InitDibHeader32(BITMAPINFOHEADER *header, int width, int height)
{
    if (!header)
        return;
    *header = BITMAPINFOHEADER();
    header->biSize = 40;
    header->biWidth = width;
    header->biHeight = height;
    header->biPlanes = 1;
    header->biBitCount = 32;
    header->biCompression = BI_BITFIELDS;
}

// The masks of 0x00RRGGBB pixels, the same as the 32-bit default in PackedDibToImage.
void InitBitfieldMasks(uint32_t masks[3])
{
    masks[0] = 0xFF0000;
    masks[1] = 0xFF00;
    masks[2] = 0xFF;
}

CDibImage BitmapToDibSection(const CDibImage &bitmap)
{
    CDibImage out;
    // Any depth is read back through GetPixel into a 32-bit bottom-up bitmap without alpha, and
    // the fourth byte of every pixel stays 0.
    if (bitmap.IsNull() || !out.Create(bitmap.GetWidth(), bitmap.GetHeight(), 32, false))
        return out;
    for (int y = 0; y < bitmap.GetHeight(); ++y) {
        auto *d = reinterpret_cast<uint32_t *>(out.GetBits() + ptrdiff_t(y) * out.GetPitch());
        for (int x = 0; x < bitmap.GetWidth(); ++x) {
            const COLORREF c = bitmap.GetPixel(x, y);
            // COLORREF keeps red in the low byte. Swapping red and blue gives 0x00RRGGBB, so
            // COLORREF 0x0000FF (red) becomes 0xFF0000.
            d[x] = (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF);
        }
    }
    return out;
}
