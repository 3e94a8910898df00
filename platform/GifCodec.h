// GIF output through giflib: one frame, a colour map made from the picture.
#pragma once

#include "platform/DibImage.h"

class QIODevice;

// Palette depths write their own table; other depths their exact colours when there are
// 256 or fewer, else a median-cut palette of 256 colours. Alpha is not kept.
// False when the picture is null or the device refuses a write.
bool WriteGif(const CDibImage &image, QIODevice *device);
