// GIF files through giflib: Qt decodes them to 32 bits, which would lose the palette.
#pragma once

#include "core/pictures/DibImage.h"

class QIODevice;

// Palette depths write their own table; other depths their exact colours when there are
// 256 or fewer, else a median-cut palette of 256 colours. Alpha is not kept.
// False when the picture is null or the device refuses a write.
bool WriteGif(const CDibImage &image, QIODevice *device);

// The first picture of a GIF as an 8-bit top-down bitmap with the colour map it uses (its own or
// the global one) at the start of its table, on the logical screen filled with the background
// colour; every index lies below the map's size, which goes to *mapColors. Null when the data is
// no GIF, is cut short, or is too large to hold; *outOfMemory tells the last apart: the
// picture's memory could not be had.
CDibImage ReadGif(QIODevice *device, int *mapColors = nullptr, bool *outOfMemory = nullptr);
