// The file writers that keep a bitmap's own depth where Qt's writers would change it.
#pragma once

#include "core/base/Result.h"
#include "core/pictures/DibImage.h"

class QIODevice;

// A BMP file: file header, a 40-byte header (108 with the alpha mask for a 32-bit picture with
// alpha), the colour table and the rows bottom-up, every depth as it is. Fails with
// NotSupported (a null picture or device, or one too large for the format) or CannotWrite.
Result<void> WriteBmp(const CDibImage &image, QIODevice *device);

// A palette PNG at the picture's own depth of 1, 4 or 8 bits (Qt's writer knows only 1 and 8).
// Fails with NotSupported (a null or non-palette picture, no device) or CannotWrite (the
// compression or a write failed).
Result<void> WriteIndexedPng(const CDibImage &image, QIODevice *device);
