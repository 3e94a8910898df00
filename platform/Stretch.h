// Scaled copy of a part of a bitmap into a 32-bit QImage, the way GDI's StretchBlt with
// SRCCOPY does it, but costing only what the clipped destination needs.
#pragma once

#include "core/base/Geometry.h"
#include "core/pictures/DibImage.h"

#include <QImage>

#include <cstdint>

enum class StretchMode {
    // The Windows default (BLACKONWHITE): a reduction ANDs the colours of every source pixel
    // that folds into one destination pixel, so thin dark lines on a light ground stay.
    AndScans,
    // Nearest pixel: a reduction drops the pixels it does not take.
    ColorOnColor,
};

// Maps srcRect of src onto dstRect of dst (rectangles with exclusive right and bottom, both
// extents positive; nothing is drawn otherwise). Only destination pixels inside
// clip ∩ dstRect ∩ dst's bounds whose source pixels lie in src are written; the rest of dst is
// left as it was. Along each axis destination pixel d (counted from the rectangle's edge)
// takes source pixels floor(d * sw / dw) up to, not including, floor((d + 1) * sw / dw) (at
// least one), counted from srcRect's edge. dst must be Format_RGB32 or Format_ARGB32
// (alpha copied from a source with alpha, else 0xFF); other formats are left alone.
void StretchDib(const CDibImage &src, const Rect &srcRect, QImage &dst, const Rect &dstRect, const Rect &clip,
                StretchMode mode);

// The same without a clip of its own.
inline void StretchDib(const CDibImage &src, const Rect &srcRect, QImage &dst, const Rect &dstRect,
                       StretchMode mode = StretchMode::AndScans)
{
    StretchDib(src, srcRect, dst, dstRect, dstRect, mode);
}

// A large reduction shares its rows out on the process's row team (core/pictures/RowTeam.h),
// over at most WorkerThreadCount() threads and 8; a reduction too small to be worth it stays
// on the calling thread. How many bands of rows other threads have drawn since the start:
uint64_t StretchBandsOffThread();
