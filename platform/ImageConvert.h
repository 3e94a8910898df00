// Bitmaps to and from Qt's images.
#pragma once

#include "core/pictures/DibImage.h"

#include <QImage>

// Deep copy as a QImage (Mono, Indexed8, RGB555, BGR888, RGB32 or ARGB32).
QImage ToQImage(const CDibImage &image);

// A QImage over the bitmap's own memory (no copy) for painting into it: only for a top-down
// 32-bit bitmap, else a null QImage (also when a shared bitmap cannot be detached). Valid
// while the bitmap lives unchanged.
QImage WrapBits(CDibImage &image);

// The picture at the given depth (1, 4, 8, 16, 24, 32), bottom-up unless topDown; palette
// depths keep the picture's own table where it fits, grey pictures get a grey table. Null on
// failure.
CDibImage FromQImage(const QImage &image, int bpp, bool topDown = false);

// An Indexed8 image whose indices all lie below maxColors (2 to 256): the picture's own table
// where its colours fit, else a grey ramp for grey pictures and the nearest of a fixed table
// (Qt's own palette at 256 colours) for colour ones.
QImage ToIndexed(const QImage &image, int maxColors);

// An Indexed8 image with indices below 2^bpp packed into a new bitmap of that depth (1, 4 or
// 8) with the image's table. Null on failure.
CDibImage PackIndexed(const QImage &indexed, int bpp, bool topDown);
