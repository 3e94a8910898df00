/*
 * Moves pictures between the project's CDibImage bitmaps and QImage. For palette depths, ToIndexed
 * first brings any QImage down to an Indexed8 image within a colour limit, and PackIndexed then
 * packs those bytes into a 1-, 4- or 8-bit bitmap. FromQImage takes that route for 1, 4 and 8
 * bits, and copies or repacks rows for 16, 24 and 32. ToQImage copies the other way, while
 * WrapBits shares a 32-bit bitmap's memory with a QImage instead of copying it.
 */
#include "platform/ImageConvert.h"

#include "core/base/ByteOrder.h"

#include <QHash>
#include <QList>

#include <cstring>
#include <vector>

namespace {

// Converts Qt's 0xAARRGGBB value to the bitmap's blue-green-red entry; the fourth byte is set to 0
// and alpha is dropped.
inline RGBQUAD Quad(QRgb c)
{
    return RGBQUAD{uint8_t(qBlue(c)), uint8_t(qGreen(c)), uint8_t(qRed(c)), 0};
}
// The reverse: qRgb sets alpha to 255, so every table colour comes back opaque.
inline QRgb ToRgb(const RGBQUAD &q)
{
    return qRgb(q.rgbRed, q.rgbGreen, q.rgbBlue);
}

// An 8-bit indexed copy of an 8-bit picture, each byte mapped through lookup into table.
QImage RemapToIndexed(const QImage &src, const QList<QRgb> &table, const std::vector<int> &lookup)
{
    // src must hold one byte per pixel (Indexed8 or Grayscale8), and lookup must give a
    // non-negative entry for every byte that occurs; a failed allocation returns a null image.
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

} // namespace

// Tries the routes that keep colours exactly before those that approximate: an Indexed8 image as
// it is, then only its used entries, then a grey picture's own levels or a ramp, then a colour
// picture's distinct colours, and only then Qt's quantising conversion. Mono images are widened to
// Indexed8 first so they share the indexed route.
QImage ToIndexed(const QImage &src, int maxColors)
{
    QImage img = src;
    if (img.format() == QImage::Format_Mono || img.format() == QImage::Format_MonoLSB)
        img = img.convertToFormat(QImage::Format_Indexed8);

    if (img.format() == QImage::Format_Indexed8) {
        const int w = img.width(), h = img.height();
        const int count = img.colorCount();
        // The image is returned untouched only if its table fits and no pixel points past the
        // table's end; one stray index such as 7 in a 4-entry table sends it on to compaction.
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
        QList<QRgb> table;
        bool ok = true;
        for (int y = 0; y < h && ok; ++y) {
            const uchar *row = img.constScanLine(y);
            for (int x = 0; x < w; ++x) {
                // Entries are numbered in the order pixels first use them, so with a limit of 2 a
                // picture using entries 5 and 9 gets table {colour 5, colour 9} and indices 0 and
                // 1. An index past the table becomes black.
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
        // Too many entries in use: the picture goes on as RGB32 to the colour route below, where
        // entries sharing one colour count once, so it may still fit exactly.
        img = img.convertToFormat(QImage::Format_RGB32);
    }

    // Grayscale16 is cut to 8 bits first, so the level lookup needs only 256 slots.
    if (img.format() == QImage::Format_Grayscale8 || img.format() == QImage::Format_Grayscale16) {
        img = img.convertToFormat(QImage::Format_Grayscale8);
        const int w = img.width(), h = img.height();
        QList<QRgb> table;
        std::vector<int> level(256, -1);
        // At 256 colours the identity ramp keeps every level as its own index.
        if (maxColors >= 256) {
            for (int i = 0; i < 256; ++i) {
                table.append(qRgb(i, i, i));
                level[i] = i;
            }
        } else {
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
                // steps divides below, so maxColors must be at least 2 here. With 16 colours steps
                // is 15 and entry i gets grey 17·i; level v goes to (15v+127)/255, so 8 maps to 0
                // and 9 to 1 (grey 17), each the nearer step.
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
            // The alpha byte is forced to 255 so pixels differing only in alpha share one entry,
            // and the same key is used when indices are written below.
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
    // At 256 colours Qt picks the palette itself; the flags choose threshold dithering over Qt's
    // default error diffusion.
    if (maxColors >= 256)
        return rgb.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither | Qt::AvoidDither);
    QList<QRgb> fixed;
    // Below 16 (the 1-bit case) only black and white are offered, otherwise the 16-colour table
    // even for limits between 16 and 255; Qt then maps each pixel into it with threshold
    // dithering.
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

// A null image or a failed Create gives the null bitmap. The image's table is copied into the
// bitmap's full table, entries past the image's table left zeroed (black) and those past the
// bitmap's table dropped.
CDibImage PackIndexed(const QImage &ind, int bpp, bool topDown)
{
    CDibImage out;
    if (ind.isNull() || !out.Create(ind.width(), ind.height(), bpp, topDown))
        return out;
    const QList<QRgb> table = ind.colorTable();
    std::vector<RGBQUAD> quads(size_t(out.GetMaxColorTableEntries()));
    for (qsizetype i = 0; i < table.size() && i < qsizetype(quads.size()); ++i)
        quads[size_t(i)] = Quad(table[i]);
    out.SetColorTable(0, unsigned(quads.size()), quads.data());
    const int w = ind.width(), h = ind.height();
    const unsigned limit = 1u << bpp;
    const DibBits bits = out.WritableBits();
    for (int y = 0; y < h; ++y) {
        const uchar *s = ind.constScanLine(y);
        uint8_t *d = bits.Row(y);
        if (bpp == 8) {
            std::memcpy(d, s, size_t(w));
        } else if (bpp == 4) {
            for (int x = 0; x < w; ++x) {
                const unsigned v = s[x] < limit ? s[x] : 0;
                d[x >> 1] |= uint8_t((x & 1) ? v : v << 4);
            }
        } else {
            // Any other depth is packed as 1 bit: only the index's low bit counts, most
            // significant bit first, so x = 9 sets 0x40 in byte 1.
            for (int x = 0; x < w; ++x)
                if (s[x] & 1)
                    d[x >> 3] |= uint8_t(0x80 >> (x & 7));
        }
    }
    return out;
}

// Picks a QImage format whose rows match the bitmap's bytes, so most depths copy row by row; 4-bit
// rows are widened to one byte per pixel since Indexed8 is the nearest Qt format, and 32-bit rows
// without alpha get a fourth byte of 255, which RGB32 expects where a plain bitmap holds 0.
QImage ToQImage(const CDibImage &image)
{
    if (image.IsNull())
        return QImage();
    const int bpp = image.GetBPP(), w = image.GetWidth(), h = image.GetHeight();
    QImage::Format format;
    switch (bpp) {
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
    // Any depth not named above is read as 32 bits per pixel.
    default:
        format = image.HasAlpha() ? QImage::Format_ARGB32 : QImage::Format_RGB32;
        break;
    }
    QImage out(w, h, format);
    if (out.isNull())
        return out;
    const ConstDibBits bits = image.Bits();
    if (bpp <= 8) {
        // Only the bitmap's colorCount entries go into Qt's table.
        QList<QRgb> table;
        for (int i = 0; i < bits.colorCount; ++i)
            table.append(ToRgb(bits.colors[i]));
        out.setColorTable(table);
    }
    // Pixel bytes per row without padding: 10 pixels take 2 bytes at 1 bit and 30 at 24 bits; the
    // 4-bit and opaque 32-bit branches do not use it.
    const size_t rowBytes = (size_t(w) * bpp + 7) / 8;
    const bool opaque32 = bpp == 32 && !image.HasAlpha();
    for (int y = 0; y < h; ++y) {
        const uint8_t *s = bits.Row(y);
        uchar *d = out.scanLine(y);
        if (bpp == 4) {
            for (int x = 0; x < w; ++x)
                d[x] = (x & 1) ? s[x >> 1] & 0x0F : s[x >> 1] >> 4;
        } else if (opaque32) {
            auto *dp = reinterpret_cast<uint32_t *>(d);
            for (int x = 0; x < w; ++x)
                dp[x] = 0xFF000000u | Le32(s + 4 * x);
        } else {
            std::memcpy(d, s, rowBytes);
        }
    }
    return out;
}

// The QImage is built on the bitmap's writable pixels with its pitch, so painting on it changes
// the bitmap. A non-positive pitch or a bitmap whose WritableBits gives no pointer yields a null
// image.
QImage WrapBits(CDibImage &image)
{
    if (image.IsNull() || image.GetBPP() != 32 || image.GetPitch() <= 0)
        return QImage();
    const DibBits bits = image.WritableBits();
    if (!bits.bits)
        return QImage();
    return QImage(bits.bits, bits.width, bits.height, bits.pitch,
                  image.HasAlpha() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
}

// Palette depths reduce the image to 2^bpp colours through ToIndexed and pack them; 24 bits copy
// RGB32 or ARGB32 rows directly and convert any other format first, as do 16 and 32 bits. Other
// depths and null images give a null bitmap.
CDibImage FromQImage(const QImage &image, int bpp, bool topDown)
{
    CDibImage out;
    if (image.isNull())
        return out;
    const int w = image.width(), h = image.height();
    switch (bpp) {
    case 1:
    case 4:
    case 8:
        return PackIndexed(ToIndexed(image, 1 << bpp), bpp, topDown);
    case 24:
        if (image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32) {
            // The common case of every opened photograph or scan: one pass, no copy between.
            if (!out.Create(w, h, 24, topDown))
                return CDibImage();
            const DibBits bits = out.WritableBits();
            for (int y = 0; y < h; ++y) {
                const auto *s = reinterpret_cast<const QRgb *>(image.constScanLine(y));
                uint8_t *d = bits.Row(y);
                int x = 0;
                // Four pixels into three words at a time.
                for (; x + 4 <= w; x += 4, d += 12) {
                    const uint32_t c0 = s[x], c1 = s[x + 1], c2 = s[x + 2], c3 = s[x + 3];
                    const uint32_t words[3] = {(c0 & 0xFFFFFFu) | c1 << 24, ((c1 >> 8) & 0xFFFFu) | c2 << 16,
                                               ((c2 >> 16) & 0xFFu) | c3 << 8};
                    std::memcpy(d, words, 12);
                }
                // The last one to three pixels of a row, written byte by byte in the same
                // blue-green-red order.
                for (; x < w; ++x, d += 3) {
                    const QRgb c = s[x];
                    d[0] = uint8_t(c);
                    d[1] = uint8_t(c >> 8);
                    d[2] = uint8_t(c >> 16);
                }
            }
            return out;
        }
        // Any other source format reaches case 16's code and is converted to BGR888 there.
        [[fallthrough]];
    case 16: {
        // RGB555 and BGR888 rows have the bitmap's byte layout, so one copy per row suffices; 7
        // pixels take 14 bytes at 16 bits and 21 at 24.
        const QImage conv = image.convertToFormat(bpp == 16 ? QImage::Format_RGB555 : QImage::Format_BGR888);
        if (conv.isNull() || !out.Create(w, h, bpp, topDown))
            return CDibImage();
        const size_t rowBytes = size_t(w) * (bpp / 8);
        const DibBits bits = out.WritableBits();
        for (int y = 0; y < h; ++y)
            std::memcpy(bits.Row(y), conv.constScanLine(y), rowBytes);
        return out;
    }
    case 32: {
        // Alpha is kept only when the image has an alpha channel; ARGB32 is not premultiplied, and
        // its rows are copied as they are.
        const bool alpha = image.hasAlphaChannel();
        const QImage conv = image.convertToFormat(alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
        if (conv.isNull() || !out.Create(w, h, 32, topDown))
            return CDibImage();
        out.SetHasAlpha(alpha);
        const DibBits bits = out.WritableBits();
        for (int y = 0; y < h; ++y) {
            const auto *s = reinterpret_cast<const uint32_t *>(conv.constScanLine(y));
            auto *d = reinterpret_cast<uint32_t *>(bits.Row(y));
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
