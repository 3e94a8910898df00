/*
 * Opens picture files into bitmaps and saves bitmaps to files chosen by extension. Reading runs
 * PictureFile::Open (the first 2048 bytes, the format and the declared depth), then CheckSize
 * against the memory budget from header sizes, then giflib for GIF and Qt for everything else. Qt
 * decodes straight into the bitmap's memory when its layout already matches the depth kept;
 * otherwise Convert brings its result to the depth KeptBpp picks from Qt's format and the file's
 * declared depth, checking the budget again with the real size. Writing encodes into memory and
 * stores the bytes with one file write.
 */
#include "platform/ImageFile.h"
#include "platform/PictureBudget.h"

#include "core/base/ByteOrder.h"
#include "core/base/FileIo.h"
#include "core/pictures/ColorChannels.h"
#include "platform/DibWriters.h"
#include "platform/GifCodec.h"
#include "platform/ImageConvert.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QSet>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <new>
#include <string_view>

namespace {

// The depth the file itself declares, where its header says it plainly; 0 otherwise.
int DeclaredBits(const QByteArray &head)
{
    const auto *p = reinterpret_cast<const uint8_t *>(head.constData());
    const qsizetype n = head.size();
    // BMP: the info header's size sits at offset 14; a 12-byte core header keeps its bit count at
    // 24, larger headers at 28.
    if (n >= 26 && p[0] == 'B' && p[1] == 'M') {
        const uint32_t size = Le32(p + 14);
        if (size == 12)
            return Le16(p + 24);
        if (size >= 16 && n >= 30)
            return Le16(p + 28);
        return 0;
    }
    static const uint8_t pngSig[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    // PNG: IHDR's depth and colour type are at 24 and 25; only grey (type 0), palette (type 3) and
    // 16-bit pictures report a depth, so an 8-bit RGB file gives 0.
    if (n >= 26 && std::memcmp(p, pngSig, 8) == 0 && std::memcmp(p + 12, "IHDR", 4) == 0) {
        const int depth = p[24], type = p[25];
        if (type == 0 || type == 3 || depth == 16)
            return depth;
        return 0;
    }
    // GIF: byte 10's top bit flags a global table of 2 << (low three bits) entries; 0x83 gives 16
    // entries and so 4 bits, and no global table counts as 8.
    if (n >= 11 && std::memcmp(p, "GIF8", 4) == 0) {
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
    const auto *p = reinterpret_cast<const uint8_t *>(head.constData());
    const qsizetype n = head.size();
    if (n < 26 || p[0] != 'B' || p[1] != 'M')
        return {};
    const uint32_t size = Le32(p + 14);
    int bits = 0;
    uint32_t count = 0, entry = 4;
    // A core header stores three-byte entries, 2^bits of them; an info header of 40 bytes or more
    // gives the used count at offset 46, taken as 2^bits when it is 0 or too large.
    if (size == 12) {
        bits = Le16(p + 24);
        entry = 3;
        count = bits <= 8 ? 1u << bits : 0;
    } else if (size >= 40 && n >= 50) {
        bits = Le16(p + 28);
        count = Le32(p + 46);
        if (bits <= 8 && (count == 0 || count > (1u << bits)))
            count = 1u << bits;
    }
    // Depths outside 1 to 8 or header sizes above 1024 give no table; the table starts right after
    // the header, at 14 + size.
    if (bits < 1 || bits > 8 || size > 1024)
        return {};
    QList<QRgb> table;
    const qsizetype off = 14 + qsizetype(size);
    for (uint32_t i = 0; i < count && off + qsizetype(i + 1) * entry <= n; ++i) {
        const uint8_t *q = p + off + i * entry;
        table.append(qRgb(q[2], q[1], q[0]));
    }
    // A table cut short by the 2048-byte head returns empty rather than partial; an 8-bit table
    // behind a 40-byte header ends at byte 1078 and fits.
    return table.size() == qsizetype(count) ? table : QList<QRgb>();
}

// Qt may hand a palette picture back with its table reordered (it does so for 1-bit BMP
// files); put the indices back in the file's order, so that pixel bytes match the file's.
QImage InFileTableOrder(const QImage &ind, const QList<QRgb> &fileTable, int maxColors)
{
    // Left alone when the image is not Indexed8, the file's table is unknown or larger than the
    // depth allows, or the two tables already agree.
    if (ind.format() != QImage::Format_Indexed8 || fileTable.isEmpty() || fileTable.size() > maxColors)
        return ind;
    const QList<QRgb> own = ind.colorTable();
    if (own == fileTable)
        return ind;
    std::vector<int> remap(256, -1);
    // Each of Qt's entries goes to the first file entry of the same colour, alpha ignored; entries
    // that no pixel uses may stay unmatched without harm.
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
    // The result's indices all lie below the file table's size, at most maxColors, so it still
    // packs at that depth.
    out.setColorTable(fileTable);
    return out;
}

// Qt widens the 5- and 6-bit channels of a 16-bit BMP by a plain shift, which turns white into
// (248, 248, 248); widen them over the full range as Windows does.
QImage ExpandBmp16(const QImage &decoded, const QByteArray &head)
{
    const auto *p = reinterpret_cast<const uint8_t *>(head.constData());
    // Without bit fields the 16-bit layout is 5 bits per channel; an info header with BI_BITFIELDS
    // compression at offset 30 gives its three masks right after a 40-byte header, at 54, 58 and
    // 62.
    uint32_t masks[3] = {0x7C00, 0x03E0, 0x001F};
    if (head.size() >= 66 && Le32(p + 14) >= 40 && Le32(p + 30) == BI_BITFIELDS)
        masks[0] = Le32(p + 54), masks[1] = Le32(p + 58), masks[2] = Le32(p + 62);
    uint8_t lut[3][256];
    for (int k = 0; k < 3; ++k) {
        uint32_t m = masks[k];
        int bits = 0;
        // Counts the mask's contiguous bits after its trailing zeros: 0x07E0 gives 6, 0xF800 gives
        // 5.
        while (m && !(m & 1))
            m >>= 1;
        while (m & 1) {
            ++bits;
            m >>= 1;
        }
        // Qt's value holds the field in its top bits, so q >> (8 - bits) recovers it (248 at 5
        // bits gives 31) before WidenChannel spreads it; a mask of 0 or of 8 bits or more leaves
        // the channel as Qt made it.
        for (int q = 0; q < 256; ++q)
            lut[k][q] = bits == 0 || bits >= 8 ? uint8_t(q) : WidenChannel(uint32_t(q) >> (8 - bits), bits);
    }
    // If this conversion fails the image is null, the loops do nothing, and Convert reports the
    // lack of memory.
    QImage img = decoded.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < img.height(); ++y) {
        QRgb *row = reinterpret_cast<QRgb *>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x)
            row[x] = qRgb(lut[0][qRed(row[x])], lut[1][qGreen(row[x])], lut[2][qBlue(row[x])]);
    }
    return img;
}

Result<void> WriteWithQt(const CDibImage &img, QIODevice *dev, const char *format)
{
    // The bitmap is deep-copied into a QImage first; Qt's message goes into the error without a
    // path, which WriteImageFile adds.
    QImageWriter writer(dev, format);
    if (!writer.write(ToQImage(img)))
        return Error{ErrorKind::CannotWrite, writer.errorString().toStdString(), {}};
    return {};
}

Error NoMemory()
{
    return Error{ErrorKind::OutOfMemory, "The picture's memory could not be had.", {}};
}

// The error of a step that does not know the file, naming it.
Error Named(Error error, const QString &path)
{
    error.path = QFile::encodeName(path).toStdString();
    return error;
}

// Compares PictureIntakeBytes for the kept and decoded depths against PictureMemoryBudget; the
// error carries no path.
Result<void> Fits(int width, int height, int keptBpp, int decodeBpp)
{
    if (PictureIntakeBytes(width, height, keptBpp, decodeBpp) > PictureMemoryBudget())
        return Error{ErrorKind::TooLarge, "The picture would take more memory than it may.", {}};
    return {};
}

// The depth a picture decoded into `format` is kept at; colorCount is its table's size.
int KeptBpp(QImage::Format format, int fileBits, int colorCount)
{
    switch (format) {
    // An unknown format counts at the widest depth.
    case QImage::Format_Invalid:
        return 32;
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB:
        return 1;
    case QImage::Format_Indexed8:
        // A palette picture keeps a 1- or 4-bit file's depth when its table fits, e.g. 16 entries
        // in a 4-bit file; a larger table or any other file gives 8.
        return (fileBits == 1 || fileBits == 4) && colorCount <= (1 << fileBits) ? fileBits : 8;
    case QImage::Format_Grayscale8:
        return fileBits == 1 || fileBits == 4 ? fileBits : 8;
    case QImage::Format_Grayscale16:
        return 24;
    default:
        // Other formats: 32 when Qt's format uses alpha or the file declares 32 bits, otherwise
        // 24, so a 32-bit BMP stays 32 bits without alpha.
        return QImage::toPixelFormat(format).alphaUsage() == QPixelFormat::UsesAlpha ? 32
               : fileBits == 32                                                      ? 32
                                                                                     : 24;
    }
}

int DecodeBpp(QImage::Format format)
{
    return format == QImage::Format_Invalid ? 32 : int(QImage::toPixelFormat(format).bitsPerPixel());
}

// A picture file opened for reading, with its first bytes.
struct PictureFile
{
    QFile file;
    QByteArray head;
    // bmp and gif come from the head's signature, not the file's name; fileBits is DeclaredBits of
    // the head.
    bool bmp = false, gif = false;
    int fileBits = 0;

    Result<void> Open(const QString &path);
    // Refuses a picture too large for the budget where the header tells its size.
    Result<void> CheckSize(QImageReader *reader);
};

Result<void> SizeFits(const QSize &size, QImage::Format format, int fileBits)
{
    // A header that gives no size passes here; Convert checks again once the picture is decoded.
    // The table size of 256 makes an indexed picture count as kept at 8 bits, the largest of its
    // possible depths.
    if (!size.isValid())
        return {};
    return Fits(size.width(), size.height(), KeptBpp(format, fileBits, 256), DecodeBpp(format));
}

Result<void> PictureFile::Open(const QString &path)
{
    const std::string name = QFile::encodeName(path).toStdString();
    const Result<int> opened = OpenFileToRead(name);
    if (!opened)
        return opened.error();
    const int fd = *opened;
    // O_NONBLOCK is cleared so reads on the descriptor wait for data instead of failing with
    // EAGAIN.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0 ||
        !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        // errno is saved before close, which may change it. Once open succeeds the QFile owns the
        // descriptor and closes it.
        const int code = errno;
        ::close(fd);
        return Error{ErrorKind::CannotOpen, FileErrorReason(code), name};
    }
    // An empty head without an error, as from an empty file, passes here and fails at decoding.
    head = file.read(2048);
    if (head.isEmpty() && file.error() != QFileDevice::NoError)
        return Error{ErrorKind::CannotRead, file.errorString().toStdString(), name};
    // Rewound so the decoder reads from the first byte.
    if (!file.seek(0))
        return Error{ErrorKind::CannotRead, file.errorString().toStdString(), name};
    bmp = head.startsWith("BM");
    gif = head.startsWith("GIF8");
    fileBits = DeclaredBits(head);
    return {};
}

Result<void> PictureFile::CheckSize(QImageReader *reader)
{
    // A GIF's logical screen width and height are little-endian at bytes 6 and 8, checked as 8
    // bits both kept and decoded; a head shorter than 10 bytes passes here and is left to ReadGif.
    if (gif) {
        if (head.size() < 10)
            return {};
        const auto *p = reinterpret_cast<const uint8_t *>(head.constData());
        return Fits(Le16(p + 6), Le16(p + 8), 8, 8);
    }
    // Other formats: Qt reads size and format from the header without decoding.
    return SizeFits(reader->size(), reader->imageFormat(), fileBits);
}

// The reader of a picture file Qt decodes, bitmap files taken as such whatever their name.
void SetUpReader(QImageReader *reader, PictureFile &f)
{
    reader->setDevice(&f.file);
    // Forcing "bmp" decodes a BM file whatever its extension; auto-transform off keeps the pixels
    // as stored, not rotated by an orientation tag.
    if (f.bmp)
        reader->setFormat("bmp");
    reader->setAutoTransform(false);
}

// The depth of the bitmap that Qt can decode a picture of `format` into directly, because it is
// the depth the picture is kept at and Qt's rows are laid out as the bitmap's; 0 where the
// picture needs a conversion.
int StraightBpp(QImage::Format format, const PictureFile &f)
{
    // small means the file declares 1 or 4 bits, which are kept at that depth and so need packing.
    const bool small = f.fileBits == 1 || f.fileBits == 4;
    switch (format) {
    case QImage::Format_RGB32:
        // A 16-bit BMP needs ExpandBmp16; other RGB32 decodes land in a 32-bit bitmap that
        // FinishStraight may pack to 24.
        return f.bmp && f.fileBits == 16 ? 0 : 32;
    case QImage::Format_ARGB32:
        return 32;
    case QImage::Format_Grayscale8:
        return small ? 0 : 8;
    case QImage::Format_Indexed8:
        // BMP palettes may need InFileTableOrder, and small palettes packing, so both go through
        // Convert.
        return f.bmp || small ? 0 : 8;
    case QImage::Format_Mono:
        // Qt's Mono rows run most significant bit first like the bitmap's, but a BMP's table may
        // need reordering.
        return f.bmp ? 0 : 1;
    default:
        return 0;
    }
}

// Completes a bitmap Qt has decoded into as `decoded`; false where it needs a conversion after
// all (indices beyond the table).
bool FinishStraight(const QImage &decoded, const PictureFile &f, CDibImage *dib)
{
    const DibBits bits = dib->WritableBits();
    switch (decoded.format()) {
    case QImage::Format_RGB32:
        // RGB32 from a file not declaring 32 bits is kept at 24, so PackTo24Bits turns the bitmap
        // into that and its result decides; a 32-bit file stays 32 bits, but Qt wrote 255 into
        // each fourth byte.
        if (f.fileBits != 32)
            return dib->PackTo24Bits();
        for (int y = 0; y < bits.height; ++y) {
            uint8_t *row = bits.Row(y);
            for (int x = 0; x < bits.width; ++x)
                row[4 * x + 3] = 0; // the fourth byte of a plain DIB is 0
        }
        return true;
    case QImage::Format_ARGB32:
        dib->SetHasAlpha(true);
        return true;
    case QImage::Format_Grayscale8:
        // Grey rows already hold levels 0 to 255, so the table is the identity ramp.
        for (int i = 0; i < 256; ++i)
            bits.colors[i] = RGBQUAD{uint8_t(i), uint8_t(i), uint8_t(i), 0};
        return true;
    case QImage::Format_Mono:
    case QImage::Format_Indexed8: {
        const QList<QRgb> table = decoded.colorTable();
        // A 1-bit bitmap needs exactly two entries, an 8-bit one between 1 and 256.
        if (bits.bpp == 1 ? table.size() != 2 : table.isEmpty() || table.size() > 256)
            return false;
        // Any 8-bit index past the table, e.g. 3 with three entries, sends the picture to Convert;
        // Mono pixels are 0 or 1 and need no check.
        if (bits.bpp == 8) {
            const auto last = uint8_t(table.size() - 1);
            for (int y = 0; y < bits.height; ++y) {
                const uint8_t *row = bits.Row(y);
                if (std::any_of(row, row + bits.width, [last](uint8_t v) { return v > last; }))
                    return false;
            }
        }
        for (qsizetype i = 0; i < table.size(); ++i)
            bits.colors[i] =
                RGBQUAD{uint8_t(qBlue(table[i])), uint8_t(qGreen(table[i])), uint8_t(qRed(table[i])), 0};
        return true;
    }
    default:
        return false;
    }
}

// A decoded picture converted to the depth it is kept at.
Result<CDibImage> Convert(QImage img, const PictureFile &f)
{
    // ExpandBmp16 yields RGB32, so a 16-bit BMP is kept at 24 bits.
    if (f.bmp && f.fileBits == 16)
        img = ExpandBmp16(img, f.head);
    if (img.isNull())
        return NoMemory();
    // The depth comes from the decoded format and table: Indexed8 with 2 entries from a 1-bit file
    // gives 1.
    const int bpp = KeptBpp(img.format(), f.fileBits, int(img.colorCount()));
    // The header may not have told the size.
    if (Result<void> fits = Fits(img.width(), img.height(), bpp, img.depth()); !fits)
        return fits.error();
    CDibImage out;
    // Palette depths are reduced to at most 2^bpp colours, in the file's table order for BMP, and
    // packed top-down.
    if (bpp <= 8) {
        QImage ind = ToIndexed(img, 1 << bpp);
        if (f.bmp)
            ind = InFileTableOrder(ind, BmpColorTable(f.head), 1 << bpp);
        out = PackIndexed(ind, bpp, true);
    } else {
        out = FromQImage(img, bpp, true);
    }
    if (out.IsNull())
        return NoMemory();
    return out;
}

Result<CDibImage> ReadWithQt(PictureFile &f, QImageReader &reader)
{
    const QSize size = reader.size();
    const QImage::Format format = reader.imageFormat();
    // Direct decoding needs the header's size to build the bitmap before reading.
    const int straight = size.isValid() ? StraightBpp(format, f) : 0;
    CDibImage dib;
    QImage img;
    if (straight) {
        // Qt fills an image of the size and format it would make itself in place: here that
        // image is the bitmap's own memory.
        if (!dib.Create(size.width(), size.height(), straight, true))
            return NoMemory();
        const DibBits bits = dib.WritableBits();
        img = QImage(bits.bits, bits.width, bits.height, bits.pitch, format);
    }
    if (!reader.read(&img) || img.isNull())
        return Error{ErrorKind::CannotDecode, reader.errorString().toStdString(), {}};
    // Qt used the bitmap only if the pixel pointer, format and size are unchanged; otherwise it
    // allocated its own image, which is converted. When FinishStraight refuses, img still points
    // into dib, which lives until Convert has copied from it.
    if (straight && img.constBits() == dib.GetBits() && img.format() == format && img.size() == size &&
        FinishStraight(img, f, &dib))
        return dib;
    return Convert(std::move(img), f);
}

Result<CDibImage> ReadGifFile(PictureFile &f)
{
    Result<GifPicture> gif = ReadGif(&f.file);
    if (!gif)
        return gif.error();
    CDibImage img = std::move(gif->image);
    const int colours = gif->mapColors;
    // The depth follows the map's size: 2 entries give 1 bit, 3 to 16 give 4, larger maps 8.
    const int bpp = colours <= 2 ? 1 : colours <= 16 ? 4 : 8;
    if (bpp < 8) {
        // Every index lies below the map's size: packed to the depth the map needs.
        QImage view(static_cast<const uchar *>(img.GetBits()), img.GetWidth(), img.GetHeight(),
                    img.GetPitch(), QImage::Format_Indexed8);
        // The view reads the 8-bit pixels in place; its table holds just the map's entries, and
        // PackIndexed leaves the rest of the bitmap's table black.
        QList<QRgb> table;
        const ConstDibBits bits = img.Bits();
        for (int i = 0; i < colours; ++i)
            table.append(qRgb(bits.colors[i].rgbRed, bits.colors[i].rgbGreen, bits.colors[i].rgbBlue));
        view.setColorTable(table);
        CDibImage packed = PackIndexed(view, bpp, true);
        if (packed.IsNull())
            return NoMemory();
        img = std::move(packed);
    }
    return img;
}

} // namespace

// TooLarge comes from the budget checks and OutOfMemory from failed allocations; either means the
// picture could not be held.
bool IsMemoryShortage(const Error &error)
{
    return error.kind == ErrorKind::TooLarge || error.kind == ErrorKind::OutOfMemory;
}

// Opens and checks the size without decoding; errors from Open already carry the name. For a GIF,
// CheckSize uses only the head.
Result<void> CheckImageFile(const QString &path)
{
    PictureFile f;
    if (Result<void> opened = f.Open(path); !opened)
        return opened;
    QImageReader reader;
    SetUpReader(&reader, f);
    if (Result<void> fits = f.CheckSize(&reader); !fits)
        return Named(fits.error(), path);
    return {};
}

Result<CDibImage> ReadImageFile(const QString &path)
{
    PictureFile f;
    if (Result<void> opened = f.Open(path); !opened)
        return opened.error();
    QImageReader reader;
    // A GIF is read by giflib from f.file, so Qt's reader gets no device.
    if (!f.gif)
        SetUpReader(&reader, f);
    if (Result<void> fits = f.CheckSize(&reader); !fits)
        return Named(fits.error(), path);
    Result<CDibImage> read = f.gif ? ReadGifFile(f) : ReadWithQt(f, reader);
    if (!read)
        return Named(read.error(), path);
    return read;
}

Result<void> WriteImageFile(const CDibImage &image, const QString &path)
{
    const std::string name = QFile::encodeName(path).toStdString();
    if (image.IsNull())
        return Error{ErrorKind::NotSupported, "No picture.", name};
    // The encoder follows the lower-cased extension alone; TIFF is offered only when Qt has a TIFF
    // writer.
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
        return Error{ErrorKind::NotSupported, "No encoder knows the name's extension.", name};

    // Encoded whole in memory first: an encoder's device could fail a write it never checks,
    // while the file itself is written by the one checked write that every save shares.
    QByteArray bytes;
    try {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        Result<void> encoded;
        switch (kind) {
        case Bmp:
            encoded = WriteBmp(image, &buffer);
            break;
        case Png:
            // Bitmaps of 8 bits or fewer use WriteIndexedPng; deeper ones go to Qt's PNG writer
            // through a ToQImage copy.
            encoded =
                image.GetBPP() <= 8 ? WriteIndexedPng(image, &buffer) : WriteWithQt(image, &buffer, "png");
            break;
        case Jpeg:
            encoded = WriteWithQt(image, &buffer, "jpeg");
            break;
        case Gif:
            encoded = WriteGif(image, &buffer);
            break;
        case Tiff:
            encoded = WriteWithQt(image, &buffer, "tiff");
            break;
        }
        if (!encoded)
            return Named(encoded.error(), path);
        // An encoder that reports success yet writes nothing still fails the save.
        if (bytes.isEmpty())
            return Error{ErrorKind::CannotWrite, "The encoder wrote nothing.", name};
    } catch (const std::bad_alloc &) {
        // A bad_alloc while growing the buffer or encoding becomes OutOfMemory instead of leaving
        // this function.
        return Error{ErrorKind::OutOfMemory, "The encoded file does not fit in memory.", name};
    }
    // WriteFileReplacing gets the whole encoding in one call, and its result is the save's.
    return WriteFileReplacing(name, std::string_view(bytes.constData(), size_t(bytes.size())));
}

// Builds a filter of name and pattern pairs, each ended by '|', e.g. "GIF (*.gif)|*.gif|", with
// one more '|' closing the whole string.
Result<QString> GetImporterFilterString()
{
    QSet<QString> available;
    for (const QByteArray &f : QImageReader::supportedImageFormats())
        available.insert(QString::fromLatin1(f).toLower());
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
        // dib and jpe join when their family's first extension is readable, whether Qt lists them
        // or not; other extensions need their own entry in Qt's list.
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
    // Remaining formats, apart from the excluded icon, vector and document ones, each get an entry
    // named by the upper-cased extension, in sorted order; family extensions are never repeated.
    for (const QString &e : available)
        if (!used.contains(e) && !excluded.contains(e))
            rest.append(e);
    rest.sort();
    for (const QString &e : rest)
        add(e.toUpper(), {e});
    // With no readable format at all the empty filter is an error.
    if (out.isEmpty())
        return Error{ErrorKind::NotSupported, "There is no picture decoder.", {}};
    return out + u'|';
}
