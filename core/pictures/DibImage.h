// A device-independent bitmap held in memory the way a DIB section lays it out. Row 0 is always
// the top row: GetBits() points at it and GetPitch() is negative for bottom-up storage, so row y
// starts at GetBits() + y * GetPitch() whatever the order in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/pictures/DibTypes.h"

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
    // The pixel memory and colour table as a plain view.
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

    // A 32-bit picture without alpha turned into 24 bits in its own memory (the fourth bytes
    // dropped, row order kept) and that memory shrunk to fit, so that a decoder can deliver
    // 32-bit rows without a second picture. False, and nothing changed, for any other picture.
    bool PackTo24Bits();

    // The pixel memory all bitmaps hold together.
    static size_t BytesInUse();
    // A ceiling on that memory: a bitmap that would pass it cannot be had, as when the
    // process runs out of memory (tests set it to make an intake fail half-way); 0 lifts it.
    static void SetMemoryLimit(size_t bytes);

  private:
    struct Free
    {
        size_t bytes; // counted in BytesInUse(); value-initialised to 0 with the pointer
        void operator()(uint8_t *p) const;
    };
    std::unique_ptr<uint8_t[], Free> m_buffer;
    uint8_t *m_bits = nullptr;
    size_t m_size = 0;
    int m_width = 0, m_height = 0, m_bpp = 0, m_pitch = 0;
    bool m_hasAlpha = false;
    std::vector<RGBQUAD> m_colors;
};
