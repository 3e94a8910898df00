/*
 * Pixel memory is taken by Allocate, wrapped by Hold in a Pixels block that gives it back when
 * destroyed, and shared between bitmaps through a shared_ptr. One global counter holds the bytes
 * of all live blocks and is checked against an optional limit. Share hands out a second bitmap
 * over the same block. Detach, called before every write, copies a shared block once and keeps
 * m_bits at the same offset. Create fixes the layout: a stride padded to 4 bytes, a pitch whose
 * sign gives the row order, and m_bits at the top row. PackTo24Bits repacks a 32-bit block in
 * place.
 */
#include "core/pictures/DibImage.h"

#include "core/base/ByteOrder.h"
#include "core/pictures/ColorChannels.h"

#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

// Bytes held by all live Pixels blocks. They are added before a block is had, and taken back when
// it cannot be had or is released.
std::atomic<size_t> g_bytesInUse{0};
// Zero means no limit.
std::atomic<size_t> g_memoryLimit{0};

// Pixel memory of size bytes, zeroed unless it is to be overwritten whole, counted; nullptr
// when it cannot be had.
uint8_t *Allocate(size_t size, bool zeroed = true)
{
    // The size is counted before the test. Two threads allocating at once then each see the
    // other's bytes in before, and cannot both pass the limit. A failed allocation takes them back
    // below.
    const size_t before = g_bytesInUse.fetch_add(size);
    const size_t limit = g_memoryLimit.load();
    void *p = nullptr;
    // The second test catches before + size wrapping round size_t, which would otherwise compare
    // as small and pass the limit.
    if (!limit || (before + size <= limit && before + size >= before))
        p = zeroed ? std::calloc(size, 1) : std::malloc(size);
    if (!p)
        g_bytesInUse.fetch_sub(size);
    return static_cast<uint8_t *>(p);
}

void Release(uint8_t *p, size_t size)
{
    // Only memory that Allocate handed out was counted, so a null pointer takes nothing off.
    if (p)
        g_bytesInUse.fetch_sub(size);
    std::free(p);
}

} // namespace

CDibImage::Pixels::~Pixels()
{
    Release(data, bytes);
}

std::shared_ptr<CDibImage::Pixels> CDibImage::Hold(uint8_t *p, size_t bytes)
{
    // A failed Allocate has already taken its bytes back off the counter.
    if (!p)
        return nullptr;
    // make_shared may throw when its control block cannot be had. The memory is then given back at
    // once, so the count stays right.
    try {
        return std::make_shared<Pixels>(p, bytes);
    } catch (...) {
        Release(p, bytes);
        return nullptr;
    }
}

size_t CDibImage::BytesInUse()
{
    return g_bytesInUse.load();
}

void CDibImage::SetMemoryLimit(size_t bytes)
{
    g_memoryLimit.store(bytes);
}

CDibImage::CDibImage(CDibImage &&other) noexcept
{
    *this = std::move(other);
}

CDibImage &CDibImage::operator=(CDibImage &&other) noexcept
{
    if (this != &other) {
        m_pixels = std::move(other.m_pixels);
        m_bits = other.m_bits;
        m_size = other.m_size;
        m_width = other.m_width;
        m_height = other.m_height;
        m_bpp = other.m_bpp;
        m_pitch = other.m_pitch;
        m_hasAlpha = other.m_hasAlpha;
        m_colors = std::move(other.m_colors);
        // The source is left null, as after Destroy, so its destructor and any later calls see an
        // empty bitmap.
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
    // Destroying first means each failure below leaves the bitmap null.
    Destroy();
    if (width <= 0 || height <= 0)
        return false;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
        return false;
    // Rows are padded to a multiple of 4 bytes: 10 pixels at 24 bits take (240 + 31) / 32 * 4 = 32
    // bytes, 30 of them pixels.
    const int64_t stride = (int64_t(width) * bpp + 31) / 32 * 4;
    if (stride > INT_MAX)
        return false;
    const uint64_t size = uint64_t(stride) * uint64_t(height);
    // Keeps the pointer arithmetic over the whole block, y * pitch in either direction, inside
    // ptrdiff_t.
    if (size > uint64_t(PTRDIFF_MAX) / 2)
        return false;
    std::vector<RGBQUAD> colors;
    // The table is built before the pixels, so a failure here leaves nothing to give back. Its
    // entries start as zeros, which is black.
    try {
        if (bpp <= 8)
            colors.resize(size_t(1) << bpp);
    } catch (...) {
        return false;
    }
    std::shared_ptr<Pixels> pixels = Hold(Allocate(size_t(size)), size_t(size));
    if (!pixels)
        return false;
    uint8_t *p = pixels->data;
    m_pixels = std::move(pixels);
    m_size = size_t(size);
    m_width = width;
    m_height = height;
    m_bpp = bpp;
    // Bottom-up storage keeps the top row last in memory. With a 32-byte stride and 3 rows, size
    // is 96 and m_bits sits at p + 64 with pitch -32, so row 2 is at p.
    m_pitch = topDown ? int(stride) : -int(stride);
    m_bits = topDown ? p : p + size_t(size) - size_t(stride);
    m_hasAlpha = false;
    m_colors = std::move(colors);
    return true;
}

void CDibImage::Destroy()
{
    m_pixels.reset();
    m_bits = nullptr;
    m_size = 0;
    m_width = m_height = m_bpp = m_pitch = 0;
    m_hasAlpha = false;
    m_colors.clear();
}

DibBits CDibImage::WritableBits()
{
    if (!Detach())
        return DibBits{};
    return DibBits{m_bits, m_width, m_height, m_bpp, m_pitch, m_colors.data(), int(m_colors.size())};
}

CDibImage CDibImage::Share() const
{
    CDibImage out;
    if (IsNull())
        return out;
    try {
        // The colour table is copied first. If that throws, out is returned still null and never
        // holds the pixels without its table.
        out.m_colors = m_colors;
    } catch (...) {
        return out;
    }
    out.m_pixels = m_pixels;
    out.m_bits = m_bits;
    out.m_size = m_size;
    out.m_width = m_width;
    out.m_height = m_height;
    out.m_bpp = m_bpp;
    out.m_pitch = m_pitch;
    out.m_hasAlpha = m_hasAlpha;
    return out;
}

bool CDibImage::IsShared() const
{
    // use_count counts every bitmap that holds the block, this one included.
    return m_pixels && m_pixels.use_count() > 1;
}

bool CDibImage::Detach()
{
    if (!IsShared())
        return true;
    // Every byte is copied, the rows' padding too, so the copy is as the shared memory is.
    std::shared_ptr<Pixels> own = Hold(Allocate(m_pixels->bytes, false), m_pixels->bytes);
    if (!own)
        return false;
    std::memcpy(own->data, m_pixels->data, m_pixels->bytes);
    // m_bits keeps its offset inside the block. For bottom-up storage that offset is the last row,
    // not the start.
    m_bits = own->data + (m_bits - m_pixels->data);
    m_pixels = std::move(own);
    return true;
}

const void *CDibImage::GetPixelAddress(int x, int y) const
{
    // At 1 and 4 bits the address is the byte that holds the pixel: x 13 at 4 bits gives byte 52 /
    // 8 = 6.
    return m_bits + ptrdiff_t(y) * m_pitch + ptrdiff_t(x) * m_bpp / 8;
}

int CDibImage::GetMaxColorTableEntries() const
{
    return int(m_colors.size());
}

void CDibImage::GetColorTable(unsigned start, unsigned n, RGBQUAD *out) const
{
    if (!out)
        return;
    // start + i is widened so that a start near the unsigned limit cannot wrap back into the
    // table.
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
    if (IsNull() || x < 0 || y < 0 || x >= m_width || y >= m_height)
        return 0;
    const uint8_t *row = m_bits + ptrdiff_t(y) * m_pitch;
    auto fromQuad = [](const RGBQUAD &q) {
        return COLORREF(q.rgbRed) | COLORREF(q.rgbGreen) << 8 | COLORREF(q.rgbBlue) << 16;
    };
    switch (m_bpp) {
    case 1:
        // Bit 7 of each byte is the leftmost pixel. At 4 bits the high nibble is the even column.
        return fromQuad(m_colors[(row[x >> 3] >> (7 - (x & 7))) & 1]);
    case 4:
        return fromQuad(m_colors[(x & 1) ? row[x >> 1] & 0x0F : row[x >> 1] >> 4]);
    case 8:
        return fromQuad(m_colors[row[x]]);
    case 16: {
        // The 5-5-5 value is widened to 0x00RRGGBB, then red and blue are swapped to make
        // 0x00BBGGRR.
        const uint32_t rgb = Rgb555ToRgb(Le16(row + 2 * x));
        return COLORREF(rgb >> 16 & 0xFF) | COLORREF(rgb & 0xFF00) | COLORREF(rgb & 0xFF) << 16;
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
    if (IsNull() || x < 0 || y < 0 || x >= m_width || y >= m_height || !Detach())
        return;
    uint8_t *row = m_bits + ptrdiff_t(y) * m_pitch;
    if (m_bpp <= 8) {
        // Distance is squared in RGB. With the strict comparison, ties keep the lowest index.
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
            row[x >> 3] = best ? uint8_t(row[x >> 3] | bit) : uint8_t(row[x >> 3] & ~bit);
        }
        return;
    }
    if (m_bpp == 16) {
        // Each channel keeps its top 5 bits, blue lowest: r 255, g 128, b 7 give 31 << 10 | 16 <<
        // 5 | 0 = 0x7E00, stored low byte first.
        const unsigned v = unsigned(r >> 3) << 10 | unsigned(g >> 3) << 5 | unsigned(b >> 3);
        row[2 * x] = uint8_t(v);
        row[2 * x + 1] = uint8_t(v >> 8);
        return;
    }
    uint8_t *p = row + ptrdiff_t(x) * (m_bpp / 8);
    p[0] = b;
    p[1] = g;
    p[2] = r;
}

CDibImage CDibImage::Clone() const
{
    // A share given pixels of its own: one copy of every byte, none zeroed first.
    CDibImage out = Share();
    // If the copy fails the share is destroyed, so the result is null rather than a bitmap still
    // over this one's memory.
    if (!out.Detach())
        out.Destroy();
    return out;
}

bool CDibImage::PackTo24Bits()
{
    // A shared block cannot be rewritten in place without changing the other bitmaps, so it is
    // refused rather than detached.
    if (IsNull() || m_bpp != 32 || m_hasAlpha || IsShared())
        return false;
    const size_t from = size_t(m_pitch < 0 ? -int64_t(m_pitch) : m_pitch);
    const int width = m_width, height = m_height;
    // For 10 pixels: from is 40 bytes a row, to is 32 and used is 30, which leaves 2 bytes of
    // padding to zero.
    const size_t to = (size_t(width) * 24 + 31) / 32 * 4, used = size_t(width) * 3;
    uint8_t *p = m_pixels->data;
    // Rows in memory order: each lands at or below where it was read, never on an unread row.
    for (int k = 0; k < height; ++k) {
        const uint8_t *s = p + size_t(k) * from;
        uint8_t *d = p + size_t(k) * to;
        int x = 0;
        // Eight pixels into three words at a time, all read before any is written; the rows
        // come straight from a decoder and are rarely still in the cache, so ask for them early.
        for (; x + 8 <= width; x += 8, s += 32, d += 24) {
            __builtin_prefetch(s + 1024);
            uint64_t a, b, c, e;
            std::memcpy(&a, s, 8);
            std::memcpy(&b, s + 8, 8);
            std::memcpy(&c, s + 16, 8);
            std::memcpy(&e, s + 24, 8);
            // Take the low byte of each word as the first in memory. o0 holds pixel 0, pixel 1,
            // and the blue and green of pixel 2. o1 holds the red of pixel 2, pixels 3 and 4, and
            // the blue of pixel 5. o2 holds the green and red of pixel 5, then pixels 6 and 7.
            // Each fourth byte is dropped.
            const uint64_t o0 = (a & 0xFFFFFFu) | (a >> 8 & 0xFFFFFF000000u) | b << 48;
            const uint64_t o1 = (b >> 16 & 0xFFu) | (b >> 24 & 0xFFFFFF00u) | (c << 32 & 0xFFFFFF00000000u) |
                                (c << 24 & 0xFF00000000000000u);
            const uint64_t o2 = (c >> 40 & 0xFFFFu) | (e & 0xFFFFFFu) << 16 | (e >> 32 & 0xFFFFFFu) << 40;
            std::memcpy(d, &o0, 8);
            std::memcpy(d + 8, &o1, 8);
            std::memcpy(d + 16, &o2, 8);
        }
        for (; x < width; ++x, s += 4, d += 3)
            std::memmove(d, s, 3);
        // The padding ends at (k + 1) * to, no further than where row k + 1 still waits to be
        // read.
        std::memset(p + size_t(k) * to + used, 0, to - used);
    }
    const size_t size = to * size_t(m_height);
    // Shrinking in place: the allocator may hand the tail back without copying.
    if (auto *shrunk = static_cast<uint8_t *>(std::realloc(p, size))) {
        // The counter drops only on success, by the bytes handed back. If realloc fails, the old
        // block stays whole under its old size.
        g_bytesInUse.fetch_sub(m_pixels->bytes - size);
        m_pixels->data = shrunk;
        m_pixels->bytes = size;
    }
    // realloc may have moved the block, so addresses are taken afresh.
    p = m_pixels->data;
    m_size = size;
    m_bpp = 24;
    m_pitch = m_pitch > 0 ? int(to) : -int(to);
    // Bottom-up storage keeps row 0 in the last to bytes of the shrunk block.
    m_bits = m_pitch > 0 ? p : p + size - to;
    return true;
}
