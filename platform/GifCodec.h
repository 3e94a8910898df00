// GIF files through giflib: Qt decodes them to 32 bits, which would lose the palette.
#pragma once

#include "core/base/Result.h"
#include "core/pictures/DibImage.h"

class QIODevice;

// Palette depths write their own table; other depths their exact colours when there are
// 256 or fewer, else a median-cut palette of 256 colours. Alpha is not kept. Fails with
// NotSupported (a null picture or device, sides beyond the format's 65535), OutOfMemory, or
// CannotWrite (giflib or the device refused).
Result<void> WriteGif(const CDibImage &image, QIODevice *device);

struct GifPicture
{
    // 8 bits, top-down, the colour map at the start of its table.
    CDibImage image;
    // Entries of the map; every index lies below it.
    int mapColors = 0;
};

// The first picture of a GIF on the logical screen filled with the background colour, with
// the colour map it uses (its own or the global one). Fails with CannotDecode (no GIF, or cut
// short), NotSupported (a screen or frame of more than 2^28 pixels) or OutOfMemory.
Result<GifPicture> ReadGif(QIODevice *device);
