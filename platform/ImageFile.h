// Picture files: reading any format Qt (or giflib) decodes, writing by the name's extension,
// the open dialog's filter, and the memory a picture may take.
#pragma once

#include "core/pictures/DibImage.h"

#include <QString>

#include <cstdint>

// Reads the picture at path into *out, top-down, at the depth the file suggests: 1-bit stays 1,
// palette stays 8 (4 or 1 where the file says so) with its table, grey 8 with a grey table,
// opaque colour 24 (32 for a 32-bit BMP), colour with alpha 32, 16 bits per channel or per pixel
// 24. Only regular files are opened (a pipe or a device would never answer). E_FAIL when the
// path is no regular file or cannot be read or decoded; E_OUTOFMEMORY when the picture would
// take more than PictureMemoryBudget() (judged from the file's header before decoding where the
// format tells its size) or its memory cannot be had. *out is null after any failure.
HRESULT ReadImageFile(const QString &path, CDibImage *out);

// What ReadImageFile refuses before it decodes anything: E_FAIL for a path that is no regular
// file or cannot be opened, E_OUTOFMEMORY for a picture too large for the budget; S_OK otherwise
// (the picture may still fail to decode). Reads no more than the file's header.
HRESULT CheckImageFile(const QString &path);

// Writes by the name's extension: .bmp/.dib (every depth kept), .png (palette depths kept),
// .jpg/.jpeg/.jpe/.jfif, .gif (palette made from the picture), .tif/.tiff. The file is encoded
// in memory and written as WriteFileReplacing writes (platform/core/FileIo.h). E_FAIL for a null
// image, an extension no encoder knows, or a file that cannot be written whole (an existing file
// is then left as it was); E_OUTOFMEMORY when the encoded file does not fit in memory.
HRESULT WriteImageFile(const CDibImage &image, const QString &path);

// The open-dialog filter "Description (*.ext;*.ext)|*.ext;*.ext|...|" built from Qt's
// decoders in a stable order (well-known formats first), without icon and vector formats and
// without an all-files entry. E_FAIL when there is no decoder; E_INVALIDARG for a null filter.
HRESULT GetImporterFilterString(QString *filter);

// Bytes a picture of width x height takes once it is in: two copies at the depth it is kept in
// (the source and the processing image) and one picture's worth of work (the decoder's own
// picture, or a copy made to paint or print it) at the larger of that depth and decodeBpp.
uint64_t PictureIntakeBytes(int width, int height, int keptBpp, int decodeBpp);

// The memory a picture's intake may take: a quarter of the machine's memory, unless set.
uint64_t PictureMemoryBudget();
// Sets the budget; 0 goes back to the machine's share.
void SetPictureMemoryBudget(uint64_t bytes);

// Lets Qt's decoders allocate what the budget allows (Qt's own guard is far lower). Called once
// at start-up, before any picture is read.
void InitImageDecoding();
