#include "view/GraphExport.h"

#include "core/base/FileIo.h"
#include "kit/Exceptions.h"
#include "platform/ImageConvert.h"
#include "platform/ImageFile.h"

#include <QFile>
#include <QPainter>

namespace GraphExport {

const char *const kDataCaption = "Export GraphData";
const char *const kDataFilter = "GraphData(csv)|*.csv|GraphData(txt)|*.txt||";
const char *const kImageCaption = "Save GraphImage";
const char *const kImageFilter = "Bitmap image|*.bmp|JPEG image|*.jpg|GIF image|*.gif|PNG image|*.png||";

void WriteDataFile(const QString &path, const std::string &text)
{
    const FileIoResult r = WriteFileReplacing(QFile::encodeName(path).toStdString(), text);
    if (!r.ok)
        throw CFileException(CFileException::genericException, path, QString::fromLocal8Bit(r.message));
}

HRESULT PaintBitmap(int width, int height, const std::function<void(QPainter &)> &paint, CDibImage *out)
{
    out->Destroy();
    if (width < 1 || height < 1)
        return E_FAIL;
    // A zoomed export of a large picture can ask for more than the machine has.
    const uint64_t bytes = uint64_t(width) * uint64_t(height) * 4u;
    if (bytes > PictureMemoryBudget() || uint64_t(width) * 4u > uint64_t(INT32_MAX))
        return E_OUTOFMEMORY;
    CDibImage bmp;
    if (!bmp.Create(width, height, 32, true))
        return E_OUTOFMEMORY;
    QImage canvas = WrapBits(bmp);
    if (canvas.isNull())
        return E_OUTOFMEMORY;
    canvas.fill(Qt::white);
    {
        QPainter dc(&canvas);
        paint(dc);
    }
    *out = std::move(bmp);
    return S_OK;
}

} // namespace GraphExport
