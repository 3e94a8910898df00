/*
 * Encodes a CDibImage as a single-frame GIF and decodes the first picture of a GIF into an 8-bit
 * top-down bitmap, both through giflib with a QIODevice as the byte sink or source. The writer
 * turns each pixel into one index byte. Palette pictures keep their own tables; colour pictures
 * use their exact colours, or a median-cut palette when there are more than 256. The reader skips
 * extension blocks, decodes the first image record and places it on a screen-sized bitmap whose
 * colour table is the frame's map, cut to 256 entries.
 */
#include "platform/GifCodec.h"

#include <QHash>
#include <QIODevice>

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// giflib compares the count returned with the length asked, so a device error mapped to 0 is seen
// as a short write.
int WriteToDevice(GifFileType *gif, const GifByteType *data, int length)
{
    auto *dev = static_cast<QIODevice *>(gif->UserData);
    const qint64 written = dev->write(reinterpret_cast<const char *>(data), length);
    return written < 0 ? 0 : int(written);
}

int ReadFromDevice(GifFileType *gif, GifByteType *data, int length)
{
    // The same for input: a failed read gives 0 bytes.
    auto *dev = static_cast<QIODevice *>(gif->UserData);
    const qint64 got = dev->read(reinterpret_cast<char *>(data), length);
    return got < 0 ? 0 : int(got);
}

Error NotDecoded(const char *why)
{
    return Error{ErrorKind::CannotDecode, why, {}};
}

Error NoMemory()
{
    return Error{ErrorKind::OutOfMemory, "The picture's memory could not be had.", {}};
}

Error GifFailed(int code)
{
    // A null text for the code falls back to a fixed message.
    const char *text = GifErrorString(code);
    return Error{ErrorKind::CannotWrite, text ? text : "giflib failed.", {}};
}

int BitsFor(int colors)
{
    // Smallest bit count, at least 1, whose power of two holds the colours: 2 colours give 1, 5
    // give 3, 256 give 8.
    int bits = 1;
    while ((1 << bits) < colors)
        ++bits;
    return bits;
}

} // namespace

Result<void> WriteGif(const CDibImage &image, QIODevice *device)
{
    if (image.IsNull() || !device)
        return Error{ErrorKind::NotSupported, "No picture or no device.", {}};
    const int w = image.GetWidth(), h = image.GetHeight(), bpp = image.GetBPP();
    // GIF stores the screen and image sizes in 16-bit fields.
    if (w > 0xFFFF || h > 0xFFFF)
        return Error{ErrorKind::NotSupported, "A GIF's sides are at most 65535 pixels.", {}};

    std::vector<GifByteType> indices;
    std::vector<GifColorType> colors;
    try {
        // One index byte per pixel, top row first; size_t products keep the size from overflowing
        // int, and a failed allocation becomes OutOfMemory.
        indices.resize(size_t(w) * size_t(h));
    } catch (...) {
        return NoMemory();
    }

    if (bpp <= 8) {
        const int n = image.GetMaxColorTableEntries();
        std::vector<RGBQUAD> table(static_cast<size_t>(n));
        image.GetColorTable(0, unsigned(n), table.data());
        for (const RGBQUAD &q : table)
            colors.push_back(GifColorType{q.rgbRed, q.rgbGreen, q.rgbBlue});
        for (int y = 0; y < h; ++y) {
            const uint8_t *row = image.GetBits() + ptrdiff_t(y) * image.GetPitch();
            GifByteType *d = indices.data() + size_t(y) * size_t(w);
            for (int x = 0; x < w; ++x) {
                // 4-bit pixels take the high nibble first and 1-bit pixels the high bit first, as
                // a DIB packs them.
                if (bpp == 8)
                    d[x] = row[x];
                else if (bpp == 4)
                    d[x] = (x & 1) ? row[x >> 1] & 0x0F : row[x >> 1] >> 4;
                else
                    d[x] = (row[x >> 3] >> (7 - (x & 7))) & 1;
            }
        }
    } else {
        // The picture's own colours when they fit a map, else a median-cut palette.
        QHash<COLORREF, int> index;
        // A known colour gets its index and a new one is appended while fewer than 256 exist. The
        // 257th distinct colour sets exact to false, the break leaves the row, and the outer
        // condition stops the scan.
        bool exact = true;
        for (int y = 0; y < h && exact; ++y) {
            GifByteType *d = indices.data() + size_t(y) * size_t(w);
            for (int x = 0; x < w; ++x) {
                const COLORREF c = image.GetPixel(x, y);
                auto it = index.constFind(c);
                if (it == index.constEnd()) {
                    if (index.size() >= 256) {
                        exact = false;
                        break;
                    }
                    it = index.insert(c, int(index.size()));
                    // COLORREF keeps red in the low byte, so its bytes are taken in red, green,
                    // blue order.
                    colors.push_back(GifColorType{GifByteType(c & 0xFF), GifByteType((c >> 8) & 0xFF),
                                                  GifByteType((c >> 16) & 0xFF)});
                }
                d[x] = GifByteType(it.value());
            }
        }
        if (!exact) {
            // The quantizer takes separate red, green and blue planes, and it rewrites both the
            // indices and the 256-entry map.
            std::vector<GifByteType> r, g, b;
            try {
                r.resize(indices.size());
                g.resize(indices.size());
                b.resize(indices.size());
            } catch (...) {
                return NoMemory();
            }
            for (int y = 0; y < h; ++y) {
                for (int x = 0; x < w; ++x) {
                    const COLORREF c = image.GetPixel(x, y);
                    const size_t i = size_t(y) * size_t(w) + size_t(x);
                    r[i] = GifByteType(c & 0xFF);
                    g[i] = GifByteType((c >> 8) & 0xFF);
                    b[i] = GifByteType((c >> 16) & 0xFF);
                }
            }
            int size = 256;
            colors.assign(256, GifColorType{0, 0, 0});
            if (GifQuantizeBuffer(unsigned(w), unsigned(h), &size, r.data(), g.data(), b.data(),
                                  indices.data(), colors.data()) != GIF_OK)
                return NoMemory(); // it fails only for want of memory
        }
    }
    // GIF colour maps hold a power of two entries, so the map is padded with black to 2^bits; 5
    // colours become 8.
    const int bits = BitsFor(int(colors.size()));
    colors.resize(size_t(1) << bits, GifColorType{0, 0, 0});

    int error = 0;
    GifFileType *gif = EGifOpen(device, WriteToDevice, &error);
    if (!gif)
        return GifFailed(error);
    ColorMapObject *map = GifMakeMapObject(int(colors.size()), colors.data());
    if (!map) {
        EGifCloseFile(gif, &error);
        return NoMemory();
    }
    // The padded map goes in as the global map, bits as the colour resolution and 0 as the
    // background index; the image then gets no local map and no interlacing.
    bool ok = EGifPutScreenDesc(gif, w, h, bits, 0, map) == GIF_OK;
    ok = ok && EGifPutImageDesc(gif, 0, 0, w, h, false, nullptr) == GIF_OK;
    for (int y = 0; ok && y < h; ++y)
        ok = EGifPutLine(gif, indices.data() + size_t(y) * size_t(w), w) == GIF_OK;
    // gif->Error is read before EGifCloseFile, which frees gif.
    if (!ok)
        error = gif->Error;
    // The file is closed whether or not the writes worked, and a failed close fails the whole
    // write.
    if (EGifCloseFile(gif, &error) != GIF_OK)
        ok = false;
    GifFreeMapObject(map);
    if (!ok)
        return GifFailed(error);
    return {};
}

Result<GifPicture> ReadGif(QIODevice *device)
{
    if (!device)
        return NotDecoded("No device.");
    int error = 0;
    GifFileType *gif = DGifOpen(device, ReadFromDevice, &error);
    if (!gif)
        return NotDecoded("No GIF.");
    // Closes the decoder on every return path below.
    struct Closer
    {
        GifFileType *g;
        ~Closer()
        {
            int e = 0;
            DGifCloseFile(g, &e);
        }
    } closer{gif};

    const int sw = gif->SWidth, sh = gif->SHeight;
    // A cap of 2^28 pixels, checked for both the screen and the frame before any allocation.
    constexpr int64_t kMaxPixels = int64_t(1) << 28;
    const Error tooLarge{ErrorKind::NotSupported, "The GIF is larger than this program reads.", {}};
    if (sw <= 0 || sh <= 0)
        return NotDecoded("The GIF has no screen.");
    if (int64_t(sw) * sh > kMaxPixels)
        return tooLarge;
    const Error cut = NotDecoded("The GIF is broken or cut short.");
    // Extension records are read through and discarded; only the first image record is decoded and
    // returned.
    for (;;) {
        GifRecordType type;
        if (DGifGetRecordType(gif, &type) == GIF_ERROR)
            return cut;
        if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType *ext = nullptr;
            if (DGifGetExtension(gif, &code, &ext) == GIF_ERROR)
                return cut;
            while (ext)
                if (DGifGetExtensionNext(gif, &ext) == GIF_ERROR)
                    return cut;
            continue;
        }
        if (type != IMAGE_DESC_RECORD_TYPE)
            return NotDecoded("The GIF ends before any picture.");
        if (DGifGetImageDesc(gif) == GIF_ERROR)
            return cut;
        const GifImageDesc &desc = gif->Image;
        // A local map wins over the global one.
        const ColorMapObject *map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
        if (!map || map->ColorCount <= 0 || desc.Width <= 0 || desc.Height <= 0)
            return NotDecoded("The GIF's picture has no colours or no size.");
        if (int64_t(desc.Width) * desc.Height > kMaxPixels)
            return tooLarge;
        // Indices are bytes, so at most 256 entries can be used.
        const int count = std::min(map->ColorCount, 256);

        CDibImage img;
        // The bitmap always has the screen's size, whatever the frame's size.
        if (!img.Create(sw, sh, 8, true))
            return NoMemory();
        std::vector<RGBQUAD> table(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i)
            table[size_t(i)] = RGBQUAD{map->Colors[i].Blue, map->Colors[i].Green, map->Colors[i].Red, 0};
        img.SetColorTable(0, unsigned(count), table.data());
        const DibBits bits = img.WritableBits();

        // A frame that covers the screen exactly is read into the rows themselves.
        const bool whole = desc.Left == 0 && desc.Top == 0 && desc.Width == sw && desc.Height == sh;
        std::vector<GifByteType> frame;
        if (!whole) {
            try {
                frame.resize(size_t(desc.Width) * size_t(desc.Height));
            } catch (...) {
                return NoMemory();
            }
        }
        // line(y) is where frame row y is decoded: straight into the bitmap row when whole, else
        // into the frame buffer.
        auto line = [&](int y) {
            return whole ? bits.Row(y) : frame.data() + size_t(y) * size_t(desc.Width);
        };
        if (desc.Interlace) {
            // GIF interlacing sends rows 0, 8, 16… then 4, 12… then 2, 6… then 1, 3…, so each pass
            // places rows from its own start with its own step.
            static const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
            for (int pass = 0; pass < 4; ++pass)
                for (int y = start[pass]; y < desc.Height; y += step[pass])
                    if (DGifGetLine(gif, line(y), desc.Width) == GIF_ERROR)
                        return cut;
        } else {
            for (int y = 0; y < desc.Height; ++y)
                if (DGifGetLine(gif, line(y), desc.Width) == GIF_ERROR)
                    return cut;
        }

        // The background index fills the screen outside the frame; an index beyond the table falls
        // back to 0.
        const uint8_t background = uint8_t(gif->SBackGroundColor < count ? gif->SBackGroundColor : 0);
        const int x0 = std::max(0, desc.Left), y0 = std::max(0, desc.Top);
        // The frame is clipped to the screen; Left 10 and Width 5 on a 12-pixel screen copy only
        // columns 10 and 11.
        const int x1 = std::min(sw, desc.Left + desc.Width), y1 = std::min(sh, desc.Top + desc.Height);
        for (int y = 0; y < sh; ++y) {
            uint8_t *d = bits.Row(y);
            if (whole) {
                // Any index beyond the table becomes 0, so every pixel names an entry that exists.
                for (int x = 0; x < sw; ++x)
                    if (d[x] >= count)
                        d[x] = 0;
                continue;
            }
            std::memset(d, background, size_t(sw));
            if (y < y0 || y >= y1)
                continue;
            // s starts at frame row y - Top and frame column x0 - Left.
            const GifByteType *s =
                frame.data() + size_t(y - desc.Top) * size_t(desc.Width) + (x0 - desc.Left);
            for (int x = x0; x < x1; ++x, ++s)
                d[x] = *s < count ? *s : 0;
        }
        // count goes back with the bitmap as the number of table entries in use.
        return GifPicture{std::move(img), count};
    }
}
