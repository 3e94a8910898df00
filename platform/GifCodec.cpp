#include "platform/GifCodec.h"

#include <QHash>
#include <QIODevice>

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

int WriteToDevice(GifFileType *gif, const GifByteType *data, int length)
{
    auto *dev = static_cast<QIODevice *>(gif->UserData);
    const qint64 written = dev->write(reinterpret_cast<const char *>(data), length);
    return written < 0 ? 0 : int(written);
}

int ReadFromDevice(GifFileType *gif, GifByteType *data, int length)
{
    auto *dev = static_cast<QIODevice *>(gif->UserData);
    const qint64 got = dev->read(reinterpret_cast<char *>(data), length);
    return got < 0 ? 0 : int(got);
}

int BitsFor(int colors)
{
    int bits = 1;
    while ((1 << bits) < colors)
        ++bits;
    return bits;
}

} // namespace

bool WriteGif(const CDibImage &image, QIODevice *device)
{
    if (image.IsNull() || !device)
        return false;
    const int w = image.GetWidth(), h = image.GetHeight(), bpp = image.GetBPP();
    if (w > 0xFFFF || h > 0xFFFF)
        return false; // the format has 16-bit sizes

    std::vector<GifByteType> indices;
    std::vector<GifColorType> colors;
    try {
        indices.resize(size_t(w) * size_t(h));
    } catch (...) {
        return false;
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
                    colors.push_back(GifColorType{GifByteType(c & 0xFF), GifByteType((c >> 8) & 0xFF),
                                                  GifByteType((c >> 16) & 0xFF)});
                }
                d[x] = GifByteType(it.value());
            }
        }
        if (!exact) {
            std::vector<GifByteType> r, g, b;
            try {
                r.resize(indices.size());
                g.resize(indices.size());
                b.resize(indices.size());
            } catch (...) {
                return false;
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
                return false;
        }
    }
    const int bits = BitsFor(int(colors.size()));
    colors.resize(size_t(1) << bits, GifColorType{0, 0, 0});

    int error = 0;
    GifFileType *gif = EGifOpen(device, WriteToDevice, &error);
    if (!gif)
        return false;
    ColorMapObject *map = GifMakeMapObject(int(colors.size()), colors.data());
    bool ok = map != nullptr;
    ok = ok && EGifPutScreenDesc(gif, w, h, bits, 0, map) == GIF_OK;
    ok = ok && EGifPutImageDesc(gif, 0, 0, w, h, false, nullptr) == GIF_OK;
    for (int y = 0; ok && y < h; ++y)
        ok = EGifPutLine(gif, indices.data() + size_t(y) * size_t(w), w) == GIF_OK;
    if (EGifCloseFile(gif, &error) != GIF_OK)
        ok = false;
    GifFreeMapObject(map);
    return ok;
}

CDibImage ReadGif(QIODevice *device, int *mapColors, bool *outOfMemory)
{
    bool spare = false;
    bool &noMemory = outOfMemory ? *outOfMemory : spare;
    noMemory = false;
    if (!device)
        return CDibImage();
    int error = 0;
    GifFileType *gif = DGifOpen(device, ReadFromDevice, &error);
    if (!gif)
        return CDibImage();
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
    constexpr int64_t kMaxPixels = int64_t(1) << 28;
    if (sw <= 0 || sh <= 0 || int64_t(sw) * sh > kMaxPixels)
        return CDibImage();
    for (;;) {
        GifRecordType type;
        if (DGifGetRecordType(gif, &type) == GIF_ERROR)
            return CDibImage();
        if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType *ext = nullptr;
            if (DGifGetExtension(gif, &code, &ext) == GIF_ERROR)
                return CDibImage();
            while (ext)
                if (DGifGetExtensionNext(gif, &ext) == GIF_ERROR)
                    return CDibImage();
            continue;
        }
        if (type != IMAGE_DESC_RECORD_TYPE)
            return CDibImage(); // the end came before any picture
        if (DGifGetImageDesc(gif) == GIF_ERROR)
            return CDibImage();
        const GifImageDesc &desc = gif->Image;
        const ColorMapObject *map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
        if (!map || map->ColorCount <= 0 || desc.Width <= 0 || desc.Height <= 0 ||
            int64_t(desc.Width) * desc.Height > kMaxPixels)
            return CDibImage();
        const int count = std::min(map->ColorCount, 256);

        CDibImage img;
        if (!img.Create(sw, sh, 8, true)) {
            noMemory = true;
            return CDibImage();
        }
        std::vector<RGBQUAD> table(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i)
            table[size_t(i)] = RGBQUAD{map->Colors[i].Blue, map->Colors[i].Green, map->Colors[i].Red, 0};
        img.SetColorTable(0, unsigned(count), table.data());
        const DibBits bits = img.Bits();

        // A frame that covers the screen exactly is read into the rows themselves.
        const bool whole = desc.Left == 0 && desc.Top == 0 && desc.Width == sw && desc.Height == sh;
        std::vector<GifByteType> frame;
        if (!whole) {
            try {
                frame.resize(size_t(desc.Width) * size_t(desc.Height));
            } catch (...) {
                noMemory = true;
                return CDibImage();
            }
        }
        auto line = [&](int y) {
            return whole ? bits.Row(y) : frame.data() + size_t(y) * size_t(desc.Width);
        };
        if (desc.Interlace) {
            static const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
            for (int pass = 0; pass < 4; ++pass)
                for (int y = start[pass]; y < desc.Height; y += step[pass])
                    if (DGifGetLine(gif, line(y), desc.Width) == GIF_ERROR)
                        return CDibImage();
        } else {
            for (int y = 0; y < desc.Height; ++y)
                if (DGifGetLine(gif, line(y), desc.Width) == GIF_ERROR)
                    return CDibImage();
        }

        const uint8_t background = uint8_t(gif->SBackGroundColor < count ? gif->SBackGroundColor : 0);
        const int x0 = std::max(0, desc.Left), y0 = std::max(0, desc.Top);
        const int x1 = std::min(sw, desc.Left + desc.Width), y1 = std::min(sh, desc.Top + desc.Height);
        for (int y = 0; y < sh; ++y) {
            uint8_t *d = bits.Row(y);
            if (whole) {
                for (int x = 0; x < sw; ++x)
                    if (d[x] >= count)
                        d[x] = 0;
                continue;
            }
            std::memset(d, background, size_t(sw));
            if (y < y0 || y >= y1)
                continue;
            const GifByteType *s =
                frame.data() + size_t(y - desc.Top) * size_t(desc.Width) + (x0 - desc.Left);
            for (int x = x0; x < x1; ++x, ++s)
                d[x] = *s < count ? *s : 0;
        }
        if (mapColors)
            *mapColors = count;
        return img;
    }
}
