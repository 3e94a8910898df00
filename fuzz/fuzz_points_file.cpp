// Reads arbitrary bytes as a raw points data file, then checks what was read: slots only
// inside the present image, at most 100 rows, and a file written from the result reads back
// to the same values.
#include "core/base/CFormat.h"
#include "core/calibration/PointsFile.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

void Check(bool ok)
{
    if (!ok)
        std::abort();
}

void CheckSlots(const PointsFileRead &r, int width, int height)
{
    Check(r.rowCount >= 0 && r.rowCount <= kPointsFileSlots);
    for (const Point &pt : r.pointSlots) {
        if (pt == Point(-1, -1))
            continue;
        Check(pt.x >= 0 && pt.x <= width && pt.y >= 0 && pt.y <= height);
    }
}

void CheckRoundTrip(const PointsFileRead &r, int width, int height)
{
    PointsFileContent c;
    double axis[4];
    for (int i = 0; i < 4; ++i)
        axis[i] = CAtof(r.axisText[i].c_str());
    c.calibration = PointsCalibration{
        r.imageWidth, r.imageHeight, {axis[0], axis[1], axis[2], axis[3], r.xLog, r.yLog}, r.box};
    c.transformType = r.transformType;
    for (int i = 0; i < 4; ++i) {
        c.affine[i] = r.affine[i];
        c.corner[i] = r.corner[i];
    }
    for (int slot = 0; slot < kPointsFileSlots; ++slot) {
        const Point pt = r.pointSlots[size_t(slot)];
        if (pt != Point(-1, -1))
            c.rows.push_back({CFormat("%d", slot), "?", "?", CFormat("%d", pt.x), CFormat("%d", pt.y)});
    }
    const std::string bytes = WritePointsFile(c);
    if (bytes.size() > kPointsFileMaxBytes) {
        // Only axis texts of hundreds of digits make a file this long; it must be refused.
        const Result<PointsFileRead> refused = ReadPointsFile(bytes, width, height);
        Check(!refused && refused.error().kind == ErrorKind::TooLarge);
        return;
    }
    const Result<PointsFileRead> read = ReadPointsFile(bytes, width, height);
    Check(bool(read));
    const PointsFileRead &again = *read;
    Check(again.sizeMatches == r.sizeMatches);
    Check(again.imageWidth == r.imageWidth && again.imageHeight == r.imageHeight);
    Check(again.transformType == r.transformType);
    for (int i = 0; i < 4; ++i) {
        Check(again.affine[i] == r.affine[i] && again.corner[i] == r.corner[i]);
        Check(CAtof(again.axisText[i].c_str()) == axis[i]);
    }
    Check(again.box == r.box);
    Check(again.xLog == r.xLog && again.yLog == r.yLog);
    Check(again.pointSlots == r.pointSlots);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char *>(data), size);
    const Result<PointsFileRead> read = ReadPointsFile(bytes, 640, 480);
    if (size > kPointsFileMaxBytes) {
        Check(!read && read.error().kind == ErrorKind::TooLarge);
        return 0;
    }
    if (!read)
        return 0;
    const PointsFileRead &r = *read;
    CheckSlots(r, 640, 480);
    CheckRoundTrip(r, 640, 480);

    // Against an image of the size the file names, its box is to be taken.
    const int width = r.imageWidth, height = r.imageHeight;
    const Result<PointsFileRead> again = ReadPointsFile(bytes, width, height);
    Check(again && again->sizeMatches);
    const PointsFileRead &same = *again;
    CheckSlots(same, width, height);
    CheckRoundTrip(same, width, height);
    return 0;
}
