// The enlarging zooms' copy of a picture part into the paint buffer: each source pixel
// becomes a mag x mag block. The same pixels StretchDib gives for a whole-pixel
// enlargement, from a row loop that converts each source pixel once.
#pragma once

#include "core/base/Geometry.h"
#include "core/pictures/DibImage.h"

#include <QImage>

// Maps srcRect (inside the picture) onto dst at (0, 0) with the size srcRect x mag, writing
// only the destination pixels inside clip and dst's bounds. Each pixel is 0xFF000000 | its
// colour, as StretchDib writes into a Format_RGB32 image. Nothing for another dst format,
// a mag below 1, or a srcRect that leaves the picture.
void MagnifyDib(const CDibImage &src, const Rect &srcRect, int mag, QImage &dst, const Rect &clip);
