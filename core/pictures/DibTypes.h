// The Windows bitmap types the image code shares, and a plain view of a DIB's pixel memory
// for the code that works on raw bits without Qt.
#pragma once

#include <cstddef>
#include <cstdint>

// 0x00BBGGRR
using COLORREF = uint32_t;

struct RGBQUAD
{
    uint8_t rgbBlue = 0, rgbGreen = 0, rgbRed = 0, rgbReserved = 0;
};

constexpr uint32_t BI_RGB = 0;
constexpr uint32_t BI_RLE8 = 1;
constexpr uint32_t BI_RLE4 = 2;
constexpr uint32_t BI_BITFIELDS = 3;

// The 40-byte header of a packed bitmap, field by field (little-endian in a byte block).
struct BITMAPINFOHEADER
{
    uint32_t biSize = 0;
    int32_t biWidth = 0;
    int32_t biHeight = 0;
    uint16_t biPlanes = 0;
    uint16_t biBitCount = 0;
    uint32_t biCompression = 0;
    uint32_t biSizeImage = 0;
    int32_t biXPelsPerMeter = 0;
    int32_t biYPelsPerMeter = 0;
    uint32_t biClrUsed = 0;
    uint32_t biClrImportant = 0;
};

// A DIB's pixel memory: row y starts at bits + y * pitch (pitch is negative for bottom-up
// storage), and palette depths carry colorCount entries of their table.
template <typename Byte, typename Quad> struct BasicDibBits
{
    Byte *bits = nullptr;
    int width = 0, height = 0, bpp = 0, pitch = 0;
    Quad *colors = nullptr;
    int colorCount = 0;

    Byte *Row(int y) const { return bits + std::ptrdiff_t(y) * pitch; }
};
using DibBits = BasicDibBits<uint8_t, RGBQUAD>;
using ConstDibBits = BasicDibBits<const uint8_t, const RGBQUAD>;
