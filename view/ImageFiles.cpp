#include "view/ImageFiles.h"

#include "core/base/FileIo.h"
#include "core/pictures/PackedDib.h"
#include "platform/ImageFile.h"

#include <QFile>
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

HRESULT ErrorCode(const Error &error)
{
    return IsMemoryShortage(error) ? E_OUTOFMEMORY : E_FAIL;
}

QString LoadFailedText(const Error &error)
{
    return QStringLiteral("Load image failed:\n") + HexCode(ErrorCode(error));
}

QString SaveFailedText(const Error &error)
{
    QString text = QStringLiteral("Save image failed:\n") + HexCode(ErrorCode(error));
    // The code alone would hide that the old file is lost.
    if (error.kind == ErrorKind::Damaged)
        text += QStringLiteral("\n\n") + QString::fromLocal8Bit(FileErrorText(error));
    return text;
}

QString FilterFailedText(const Error &error)
{
    return QStringLiteral("GetExporterFilter failed:\n") + HexCode(ErrorCode(error));
}

QString FileNameAndExtension(const QString &path)
{
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return path.mid(cut + 1);
}

namespace {

// Both new pictures are made while the old ones are still there, so that a picture that
// cannot come in costs the user nothing. `file` names the picture's file, where there is one.
Result<void> TakePair(Result<CDibImage> first, const std::string &file, CDibImage &source, CDibImage &process)
{
    if (!first)
        return first.error();
    CDibImage second = first->Share();
    if (second.IsNull())
        return Error{ErrorKind::OutOfMemory, "The second picture could not be had.", file};
    source = std::move(*first);
    process = std::move(second);
    return {};
}

} // namespace

Result<void> LoadPicturePair(const QString &path, CDibImage &source, CDibImage &process)
{
    return TakePair(ReadImageFile(path), QFile::encodeName(path).toStdString(), source, process);
}

Result<void> PicturePairFromPackedDib(const uint8_t *block, size_t length, CDibImage &source,
                                      CDibImage &process)
{
    return TakePair(PackedDibToImage(block, length), {}, source, process);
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
