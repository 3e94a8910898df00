// A device-independent bitmap held in memory the way a DIB section lays it out. Row 0 is always
// the top row: GetBits() points at it and GetPitch() is negative for bottom-up storage, so row y
// starts at GetBits() + y * GetPitch() whatever the order in memory.
//
// Bitmaps made by Share() hold one pixel memory between them until one of them is written:
// reading goes through the const accessors, and every write goes through WritableBits() (or
// SetPixel), which first gives the bitmap a copy of its own. So two shared bitmaps behave as
// two separate ones; only the first change costs the copy, and that copy is the one place
// where writing may run out of memory. Sharing and detaching belong to the thread that owns the
// bitmaps; worker threads get views that thread took, after it detached what they write.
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

    bool IsNull() const { return !m_pixels; }
    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    int GetBPP() const { return m_bpp; }
    // Bytes from one row to the next below it: negative for bottom-up storage.
    int GetPitch() const { return m_pitch; }
    bool IsTopDown() const { return m_pitch > 0; }
    // Colour images of 32 bits keep their fourth byte as alpha when they came with one.
    bool HasAlpha() const { return m_hasAlpha; }
    void SetHasAlpha(bool alpha) { m_hasAlpha = alpha && m_bpp == 32; }

    // Address of row 0, the top row, for reading; nullptr without a bitmap.
    const uint8_t *GetBits() const { return m_bits; }
    const void *GetPixelAddress(int x, int y) const;
    // Size of the pixel memory in bytes (|pitch| x height).
    size_t GetBitsSize() const { return m_size; }
    // The pixel memory and colour table as a plain view, for reading.
    ConstDibBits Bits() const
    {
        return ConstDibBits{m_bits, m_width, m_height, m_bpp, m_pitch, m_colors.data(), int(m_colors.size())};
    }
    // The same for writing: a shared bitmap is detached first. When its copy cannot be had the
    // view is empty (no bits, 0 x 0, no colours), so a writer that goes on writes nothing.
    DibBits WritableBits();

    // Another bitmap of the same format over the same pixel memory (no pixels copied), with a
    // colour table of its own; null for a null bitmap or when the table cannot be had.
    CDibImage Share() const;
    // Whether another bitmap holds this one's pixel memory.
    bool IsShared() const;
    // Gives a shared bitmap a copy of its pixels of its own, the others keeping theirs; true
    // at once for a bitmap that holds its memory alone. False when the copy cannot be had:
    // the bitmap is then left as it was, still shared.
    bool Detach();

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
    // Palette depths take the nearest colour of the table. Detaches first; nothing is written
    // when that fails.
    void SetPixelRGB(int x, int y, uint8_t r, uint8_t g, uint8_t b);
    void SetPixel(int x, int y, COLORREF color)
    {
        SetPixelRGB(x, y, color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
    }

    // Deep copy: same size, depth, row order, pitch and colour table.
    CDibImage Clone() const;

    // A 32-bit picture without alpha turned into 24 bits in its own memory (the fourth bytes
    // dropped, row order kept) and that memory shrunk to fit, so that a decoder can deliver
    // 32-bit rows without a second picture. False, and nothing changed, for any other picture
    // and for one that shares its memory.
    bool PackTo24Bits();

    // The pixel memory all bitmaps hold together, a shared memory counted once.
    static size_t BytesInUse();
    // A ceiling on that memory: a bitmap that would pass it cannot be had, as when the
    // process runs out of memory (tests set it to make an intake fail half-way); 0 lifts it.
    static void SetMemoryLimit(size_t bytes);

  private:
    // One block of pixel memory, counted in BytesInUse() while it lives.
    struct Pixels
    {
        uint8_t *data = nullptr;
        size_t bytes = 0;
        Pixels(uint8_t *p, size_t n) : data(p), bytes(n) {}
        ~Pixels();
        Pixels(const Pixels &) = delete;
        Pixels &operator=(const Pixels &) = delete;
    };
    // Takes over p (from Allocate); nullptr, with p given back, when the holder cannot be had.
    static std::shared_ptr<Pixels> Hold(uint8_t *p, size_t bytes);

    std::shared_ptr<Pixels> m_pixels;
    uint8_t *m_bits = nullptr; // row 0, inside m_pixels
    size_t m_size = 0;
    int m_width = 0, m_height = 0, m_bpp = 0, m_pitch = 0;
    bool m_hasAlpha = false;
    std::vector<RGBQUAD> m_colors;
};
