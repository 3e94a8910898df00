// Bringing pictures in and writing them out: every intake gives the view two separate
// bitmaps of one format (the source and the processing picture), and every failure a
// result the view turns into its message.
#pragma once

#include "core/pictures/DibImage.h"

#include <QString>
#include <QStringList>
#include <cstddef>
#include <cstdint>

class QMimeData;

namespace ImageFiles {

// The filter of the save dialog.
QString SaveFilter();

// An HRESULT as the messages show it: lower-case hexadecimal without a prefix.
QString HexCode(HRESULT hr);

// The file name with its extension, whichever separator the path uses.
QString FileNameAndExtension(const QString &path);

// Decodes the file once into source and copies it exactly into process, both made before
// either is replaced. E_OUTOFMEMORY leaves both as they were; after any other failure both
// are empty. The result says why.
HRESULT LoadPicturePair(const QString &path, CDibImage &source, CDibImage &process);

// A packed bitmap (header, masks, colour table, bits) of the given length as the two
// pictures. Throws CNotSupportedException for a block it cannot take; then neither picture
// is touched.
void PicturePairFromPackedDib(const uint8_t *block, size_t length, CDibImage &source, CDibImage &process);

// The local files a drag carries, in order.
QStringList LocalFiles(const QMimeData *mime);

} // namespace ImageFiles
