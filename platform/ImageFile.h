// Picture files: reading any format Qt (or giflib) decodes, writing by the name's extension,
// and the open dialog's filter. What a picture may take of memory: PictureBudget.h.
#pragma once

#include "core/base/Result.h"
#include "core/pictures/DibImage.h"

#include <QString>

#include <cstdint>

// The picture at path, top-down, at the depth the file suggests: 1-bit stays 1, palette stays
// 8 (4 or 1 where the file says so) with its table, grey 8 with a grey table, opaque colour 24
// (32 for a 32-bit BMP), colour with alpha 32, 16 bits per channel or per pixel 24. Only
// regular files are opened (a pipe or a device would never answer). Fails with NotAFile (a
// folder, a pipe, a device), CannotOpen (missing, no right to read it), CannotRead,
// CannotDecode (nothing Qt or giflib can read, or cut short), NotSupported (a GIF larger than
// giflib is asked to hold), TooLarge (more than PictureMemoryBudget(), judged from the file's
// header before decoding where the format tells its size) or OutOfMemory.
Result<CDibImage> ReadImageFile(const QString &path);

// What ReadImageFile refuses before it decodes anything (NotAFile, CannotOpen, CannotRead,
// TooLarge), reading no more than the file's header; the picture may still fail to decode.
Result<void> CheckImageFile(const QString &path);

// Whether the error is about memory: the picture would take more than it may (TooLarge), or
// its memory could not be had (OutOfMemory).
bool IsMemoryShortage(const Error &error);

// Writes by the name's extension: .bmp/.dib (every depth kept), .png (palette depths kept),
// .jpg/.jpeg/.jpe/.jfif, .gif (palette made from the picture), .tif/.tiff. The file is encoded
// in memory and written as WriteFileReplacing writes (core/base/FileIo.h). Fails with
// NotSupported (a null image, an extension no encoder knows, a picture the format cannot
// hold), CannotWrite (the encoder failed, or the file cannot be written whole: an existing
// file is then left as it was), Damaged (an overwritten file could not be put back) or
// OutOfMemory (the encoded file does not fit in memory).
Result<void> WriteImageFile(const CDibImage &image, const QString &path);

// The open-dialog filter "Description (*.ext;*.ext)|*.ext;*.ext|...|" built from Qt's
// decoders in a stable order (well-known formats first), without icon and vector formats and
// without an all-files entry. NotSupported when there is no decoder.
Result<QString> GetImporterFilterString();
