// The file writers that keep a bitmap's own depth where Qt's writers would change it.
#pragma once

#include "core/pictures/DibImage.h"

class QIODevice;

// A BMP file: file header, a 40-byte header (108 with the alpha mask for a 32-bit picture with
// alpha), the colour table and the rows bottom-up, every depth as it is. False for a null
// picture, one too large for the format, or a write that fails.
bool WriteBmp(const CDibImage &image, QIODevice *device);

// A palette PNG at the picture's own depth of 1, 4 or 8 bits (Qt's writer knows only 1 and 8).
// False for a null or non-palette picture, or a write that fails.
bool WriteIndexedPng(const CDibImage &image, QIODevice *device);
