#include "view/ImageFiles.h"

#include "core/pictures/PackedDib.h"
#include "platform/ImageFile.h"

#include <QMimeData>
#include <QUrl>

#include <algorithm>

namespace ImageFiles {

QString SaveFilter()
{
    return QStringLiteral("Bitmap image|*.bmp|JPEG image|*.jpg|GIF image|*.gif|PNG image|*.png||");
}

QString HexCode(HRESULT hr)
{
    return QString::number(static_cast<uint32_t>(hr), 16);
}

QString FileNameAndExtension(const QString &path)
{
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return path.mid(cut + 1);
}

HRESULT LoadPicturePair(const QString &path, CDibImage &source, CDibImage &process)
{
    // Both new pictures are made while the old ones are still there, so that running out of
    // memory half-way costs the user nothing.
    CDibImage first;
    HRESULT hr = ReadImageFile(path, &first);
    CDibImage second;
    if (SUCCEEDED(hr)) {
        second = first.Clone();
        if (second.IsNull())
            hr = E_OUTOFMEMORY;
    }
    if (SUCCEEDED(hr)) {
        source = std::move(first);
        process = std::move(second);
    } else if (hr != E_OUTOFMEMORY) {
        source.Destroy();
        process.Destroy();
    }
    return hr;
}

void PicturePairFromPackedDib(const uint8_t *block, size_t length, CDibImage &source, CDibImage &process)
{
    // Everything is checked before the pictures on show are let go.
    if (!block || length < 40)
        throw CNotSupportedException();
    CDibImage first;
    if (!PackedDibToImage(block, length, &first) || first.IsNull())
        throw CNotSupportedException();
    CDibImage second = first.Clone();
    if (second.IsNull())
        throw CNotSupportedException();
    source = std::move(first);
    process = std::move(second);
}

QStringList LocalFiles(const QMimeData *mime)
{
    QStringList files;
    if (!mime || !mime->hasUrls())
        return files;
    for (const QUrl &url : mime->urls())
        if (url.isLocalFile())
            files << url.toLocalFile();
    return files;
}

} // namespace ImageFiles
