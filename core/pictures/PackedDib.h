// Packed bitmaps as a scanner hands them over, and the 32-bit section a scanned picture
// becomes.
#pragma once

#include "core/base/Result.h"
#include "core/pictures/DibImage.h"

#include <cstddef>
#include <cstdint>

// A packed bitmap (40-byte header, masks for BI_BITFIELDS, colour table, bits) of 1, 4, 8,
// 16, 24 or 32 bits per pixel, BI_RGB or BI_BITFIELDS, top-down or bottom-up, as a 32-bit
// bottom-up image (fourth byte 0). Colour count and image size left 0 are computed. Fails
// with NotSupported for a header that does not fit the block (other header sizes, RLE, bad
// sizes, counts or lengths beyond the block), OutOfMemory when the picture's memory cannot
// be had. Nothing past block + length is read.
Result<CDibImage> PackedDibToImage(const uint8_t *block, size_t length);

// Header of the 32-bit BI_BITFIELDS section a scanned picture becomes.
void InitDibHeader32(BITMAPINFOHEADER *header, int width, int height);
// Red 0xFF0000, green 0xFF00, blue 0xFF.
void InitBitfieldMasks(uint32_t masks[3]);
// A 32-bit bottom-up copy of any bitmap (what a scanned picture becomes); null on failure.
CDibImage BitmapToDibSection(const CDibImage &bitmap);
