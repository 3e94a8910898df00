// Black-and-white conversion over a bitmap's raw memory: each colour becomes the grey of the
// truncated mean of its blue, green and red bytes.
#pragma once

#include "core/pictures/DibTypes.h"
#include "core/pictures/RowProgress.h"

// A picture of 8 bits per pixel or fewer is converted through its colour table, with its
// pixel bytes left alone; deeper pictures pixel by pixel.
constexpr bool BwConvertsColorTable(int bpp)
{
    return bpp <= 8;
}

// Greys the colour table of a picture of 8 bits per pixel or fewer: its 2^bpp entries from
// the first (as many as it has), the fourth byte of each kept. The pixel bytes are untouched.
void GreyColorTable(const DibBits &image);

// Greys every pixel at 24 and 32 bits per pixel (the fourth byte kept); other depths are
// left as they are. Progress is the share of rows done before each step, from 0 to 100 at
// every depth.
void GreyPixels(const DibBits &image, const ProgressFn &progress = {});
