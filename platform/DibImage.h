// A device-independent bitmap held in memory the way a DIB section lays it out, with the
// file intake and output the program needs. Row 0 is always the top row: GetBits() points at
// it and GetPitch() is negative for bottom-up storage, so row y starts at
// GetBits() + y * GetPitch() whatever the order in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include <QImage>
#include <QString>

#include "platform/core/DibTypes.h"

class CDibImage
{
  public:
    CDibImage() = default;
    ~CDibImage() = default;
    CDibImage(CDibImage &&other) noexcept;
    CDibImage &operator=(CDibImage &&other) noexcept;
    CDibImage(const CDibImage &) = delete;
    CDibImage &operator=(const CDibImage &) = delete;

    bool IsNull() const { return !m_buffer; }
    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    int GetBPP() const { return m_bpp; }
    // Bytes from one row to the next below it: negative for bottom-up storage.
    int GetPitch() const { return m_pitch; }
    bool IsTopDown() const { return m_pitch > 0; }
    // Colour images of 32 bits keep their fourth byte as alpha when they came with one.
    bool HasAlpha() const { return m_hasAlpha; }
    void SetHasAlpha(bool alpha) { m_hasAlpha = alpha && m_bpp == 32; }

    // Address of row 0, the top row; nullptr without a bitmap.
    uint8_t *GetBits() { return m_bits; }
    const uint8_t *GetBits() const { return m_bits; }
    void *GetPixelAddress(int x, int y);
    const void *GetPixelAddress(int x, int y) const;
    // Size of the pixel memory in bytes (|pitch| x height).
    size_t GetBitsSize() const { return m_size; }
    // The pixel memory and colour table as a plain view for code that needs no Qt.
    DibBits Bits()
    {
        return DibBits{m_bits, m_width, m_height, m_bpp, m_pitch, m_colors.data(), int(m_colors.size())};
    }
    ConstDibBits Bits() const
    {
        return ConstDibBits{m_bits, m_width, m_height, m_bpp, m_pitch, m_colors.data(), int(m_colors.size())};
    }

    // 2^bpp for 1, 4 and 8 bits per pixel, else 0.
    int GetMaxColorTableEntries() const;
    // Entries outside the table are left alone (out) or ignored (in).
    void GetColorTable(unsigned start, unsigned n, RGBQUAD *out) const;
    void SetColorTable(unsigned start, unsigned n, const RGBQUAD *in);

    // A zeroed bitmap (black; colour tables black too). Height positive: bottom-up rows like
    // a DIB with positive height, unless topDown. False (and null) for a depth other than
    // 1, 4, 8, 16, 24, 32, a size below 1 x 1, or memory that cannot be had.
    bool Create(int width, int height, int bpp, bool topDown = false);
    void Destroy();

    // Reads any file Qt has a decoder for. The depth kept: 1-bit stays 1, palette stays 8
    // (4 or 1 where the file says so) with its table, grey 8 with a grey table, opaque colour
    // 24 (32 for a 32-bit BMP), colour with alpha 32, 16 bits per channel or per pixel 24.
    // E_FAIL when the file cannot be read or decoded; the image is then null.
    HRESULT Load(const QString &path);
    // Writes by the name's extension: .bmp (every depth kept), .png (palette depths kept),
    // .jpg/.jpeg/.jpe/.jfif, .gif (palette made from the picture), .tif/.tiff. E_FAIL for a
    // null image, an extension no encoder knows, or a write that fails (an existing file is
    // then left as it was).
    HRESULT Save(const QString &path) const;

    // 0x00BBGGRR of pixel (x, y); 0 outside the bitmap.
    COLORREF GetPixel(int x, int y) const;
    // Palette depths take the nearest colour of the table.
    void SetPixelRGB(int x, int y, uint8_t r, uint8_t g, uint8_t b);
    void SetPixel(int x, int y, COLORREF color)
    {
        SetPixelRGB(x, y, color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
    }

    // Deep copy: same size, depth, row order, pitch and colour table.
    CDibImage Clone() const;
    // Deep copy as a QImage (Mono, Indexed8, RGB555, BGR888, RGB32 or ARGB32).
    QImage ToQImage() const;
    // A QImage over this bitmap's own memory (no copy) for painting into it: only for a
    // top-down 32-bit bitmap, else a null QImage. Valid while this bitmap lives unchanged.
    QImage WrapBits();
    // The picture at the given depth (1, 4, 8, 16, 24, 32), bottom-up; palette depths keep
    // the picture's own table where it fits, grey pictures get a grey table. Null on failure.
    static CDibImage FromQImage(const QImage &image, int bpp, bool topDown = false);

  private:
    struct Free
    {
        void operator()(uint8_t *p) const;
    };
    std::unique_ptr<uint8_t[], Free> m_buffer;
    uint8_t *m_bits = nullptr;
    size_t m_size = 0;
    int m_width = 0, m_height = 0, m_bpp = 0, m_pitch = 0;
    bool m_hasAlpha = false;
    std::vector<RGBQUAD> m_colors;
};

// The open-dialog filter "Description (*.ext;*.ext)|*.ext;*.ext|...|" built from Qt's
// decoders in a stable order (well-known formats first), without icon and vector formats and
// without an all-files entry. E_FAIL when there is no decoder or filter is null.
HRESULT GetImporterFilterString(QString *filter);

// Reads a packed bitmap (40-byte header, masks for BI_BITFIELDS, colour table, bits) of 1, 4,
// 8, 16, 24 or 32 bits per pixel, BI_RGB or BI_BITFIELDS, top-down or bottom-up, into a
// 32-bit bottom-up image (fourth byte 0). Colour count and image size left 0 are computed;
// any header that does not fit the block (other header sizes, RLE, bad sizes, counts or
// lengths beyond the block) throws CNotSupportedException before *out is touched. Nothing
// past block + length is read. False only when memory for the picture cannot be had.
bool PackedDibToImage(const uint8_t *block, size_t length, CDibImage *out);

// Header of the 32-bit BI_BITFIELDS section a scanned picture becomes.
void InitDibHeader32(BITMAPINFOHEADER *header, int width, int height);
// Red 0xFF0000, green 0xFF00, blue 0xFF.
void InitBitfieldMasks(uint32_t masks[3]);
// A 32-bit bottom-up copy of any bitmap (what a scanned picture becomes); null on failure.
CDibImage BitmapToDibSection(const CDibImage &bitmap);
