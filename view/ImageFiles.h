// Bringing pictures in and writing them out: every intake gives the view two bitmaps of one
// format that behave as separate ones (the source and the processing picture, sharing their
// pixels until either is written), and every failure a result the view turns into its message.
#pragma once

#include "core/base/Result.h"
#include "core/pictures/DibImage.h"

#include <QString>
#include <QStringList>
#include <cstddef>
#include <cstdint>

class QMimeData;

// The codes the image commands' messages show.
using HRESULT = int32_t;
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);

namespace ImageFiles {

// The filter of the save dialog.
QString SaveFilter();

// An HRESULT as the messages show it: lower-case hexadecimal without a prefix.
QString HexCode(HRESULT hr);

// The code an image message shows for an error: E_OUTOFMEMORY where memory ran short or the
// picture would take more than it may, E_FAIL for everything else (not a file, not opened,
// not decoded, not written, not supported).
HRESULT ErrorCode(const Error &error);

// The image commands' messages: "Load image failed:\n", "Save image failed:\n" and
// "GetExporterFilter failed:\n", each followed by the error's code; a save that left the file
// damaged adds, after a blank line, the file's name and what became of it.
QString LoadFailedText(const Error &error);
QString SaveFailedText(const Error &error);
QString FilterFailedText(const Error &error);

// The file name with its extension, whichever separator the path uses.
QString FileNameAndExtension(const QString &path);

// Decodes the file once into source and shares it with process (CDibImage::Share: the pixels
// are copied only when either is first written), both made before either is replaced. A
// failure leaves both as they were. Fails as ReadImageFile does.
Result<void> LoadPicturePair(const QString &path, CDibImage &source, CDibImage &process);

// A packed bitmap (header, masks, colour table, bits) of the given length as the two
// pictures, shared as above. Fails with NotSupported for a block it cannot take, or
// OutOfMemory; then neither picture is touched.
Result<void> PicturePairFromPackedDib(const uint8_t *block, size_t length, CDibImage &source,
                                      CDibImage &process);

// The local files a drag carries, in order.
QStringList LocalFiles(const QMimeData *mime);

} // namespace ImageFiles
