// What the two graph exports need besides the view: the texts of their dialogs, the writing
// of the data file and an off-screen bitmap to paint the graph into.
#pragma once

#include "core/base/Result.h"
#include "core/pictures/DibImage.h"

#include <QString>
#include <functional>
#include <string>

class QPainter;

namespace GraphExport {

extern const char *const kDataCaption; // "Export GraphData"
extern const char *const kDataFilter;
extern const char *const kImageCaption; // "Save GraphImage"
extern const char *const kImageFilter;

// Writes text as the file at path, byte for byte, as WriteFileReplacing does: an existing file
// is left as it was unless the whole text can be written; fails as WriteFileReplacing does.
Result<void> WriteDataFile(const QString &path, const std::string &text);

// A width x height bitmap, white, painted by paint (a painter without any offset). Fails with
// TooLarge when the bitmap would take more than the memory a picture may take, OutOfMemory
// when it cannot be had, Invalid for a size below 1 x 1.
Result<CDibImage> PaintBitmap(int width, int height, const std::function<void(QPainter &)> &paint);

} // namespace GraphExport
