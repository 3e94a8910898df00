/*
 * Holds the captions and filters of the graph-data and graph-image dialogs, writes the data file
 * through WriteFileReplacing, and builds a white 32-bit bitmap that a caller's function paints
 * through a QPainter.
 */
#include "view/GraphExport.h"

#include "core/base/FileIo.h"
#include "platform/ImageConvert.h"
#include "platform/PictureBudget.h"

#include <QFile>
#include <QPainter>

namespace GraphExport {

const char *const kDataCaption = "Export GraphData";
const char *const kDataFilter = "GraphData(csv)|*.csv|GraphData(txt)|*.txt||";
const char *const kImageCaption = "Save GraphImage";
const char *const kImageFilter = "Bitmap image|*.bmp|JPEG image|*.jpg|GIF image|*.gif|PNG image|*.png||";

Result<void> WriteDataFile(const QString &path, const std::string &text)
{
    return WriteFileReplacing(QFile::encodeName(path).toStdString(), text);
}

Result<CDibImage> PaintBitmap(int width, int height, const std::function<void(QPainter &)> &paint)
{
    if (width < 1 || height < 1)
        return Error{ErrorKind::Invalid, "The graph has no size.", {}};
    // A zoomed export of a large picture can ask for more than the machine has.
    const uint64_t bytes = uint64_t(width) * uint64_t(height) * 4u;
    // The size is reckoned in 64 bits. For example, 20000 x 15000 asks for 1.2e9 bytes. The second
    // test keeps one row of 4 * width bytes within INT32_MAX.
    if (bytes > PictureMemoryBudget() || uint64_t(width) * 4u > uint64_t(INT32_MAX))
        return Error{ErrorKind::TooLarge, "The graph's bitmap would take more memory than it may.", {}};
    const Error noMemory{ErrorKind::OutOfMemory, "The graph's bitmap could not be had.", {}};
    CDibImage bmp;
    if (!bmp.Create(width, height, 32, true))
        return noMemory;
    // The painter draws on canvas, which WrapBits builds over bmp. A null image is reported as
    // OutOfMemory.
    QImage canvas = WrapBits(bmp);
    if (canvas.isNull())
        return noMemory;
    canvas.fill(Qt::white);
    {
        // The painter ends at the closing brace, so all painting is done before bmp is returned.
        QPainter dc(&canvas);
        paint(dc);
    }
    return bmp;
}

} // namespace GraphExport
