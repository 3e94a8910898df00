// The raw points data file: a sectioned 8-bit text with CR LF line ends that keeps the
// picked points with the transform, the axis values, the log flags and the calibration box.
// The reader finds every value by its position among the tokens (runs of bytes other than
// comma, blank, CR and LF), never by its key, so hand-edited files read as the program
// always read them.
#pragma once

#include "core/base/Geometry.h"
#include "core/base/Result.h"
#include "core/calibration/AxisSettings.h"
#include "core/calibration/CalibrationBox.h"
#include "core/calibration/PointsTable.h"

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

constexpr size_t kPointsFileMaxBytes = 16384;
constexpr int kPointsFileSlots = 100;

inline constexpr char kMsgNoRawPointsData[] = "No Raw Points Data \r\n";
inline constexpr char kMsgPointsFileTooLarge[] = "The file is too large to open.";
inline constexpr char kMsgNotPointsDataFile[] = "Not Points Data File\r\n";
inline constexpr char kMsgPointsImageSizeDiffers[] =
    "In a present image and the image of the data creation, the size is different.   \r\n";

// The calibration the points table was last computed with (the points page's copy).
struct PointsCalibration
{
    int imageWidth = 0, imageHeight = 0; // the processing image's size
    AxisSettings axes;
    CalibrationBox box;
};

// What the writer puts into a file.
struct PointsFileContent
{
    PointsCalibration calibration;
    int transformType = 0;
    Point affine[4]; // Y-axis point, origin, X-axis point, centre (source-image pixels)
    Point corner[4]; // left-top, right-top, right-bottom, left-bottom (source-image pixels)
    std::vector<PointsRow> rows;
};

// "%f" of an axis value, unless that text does not read back as the same value (magnitudes
// below 5e-7, digits beyond the sixth decimal that matter, infinities): then the shortest
// text that does.
std::string FormatAxisValue(double value);

// The whole file: nine lines of keys and values, one line per row, "[END]", each ended by
// CR LF.
std::string WritePointsFile(const PointsFileContent &content);

// What the reader found: every field is to be taken, except the box positions when
// sizeMatches is false (the caller then shows kMsgPointsImageSizeDiffers).
struct PointsFileRead
{
    bool sizeMatches = false;
    int imageWidth = 0, imageHeight = 0; // as the file gives them
    int transformType = 0;
    Point affine[4];
    Point corner[4];
    std::string axisText[4];         // X min, X max, Y min, Y max, as they stand in the file
    bool xLog = false, yLog = false; // any number but 0 checks the box
    CalibrationBox box;
    // Point slot No holds row No's pixel; (-1, -1) marks a free slot.
    std::array<Point, kPointsFileSlots> pointSlots;
    int rowCount = 0; // rows looked at, dropped ones included

    PointsFileRead() { pointSlots.fill(Point(-1, -1)); }
};

// Reads a file's bytes against the present processing image's size: rows whose pixel lies
// outside 0..presentWidth, 0..presentHeight (both ends included) or whose No lies outside
// 0..99 are dropped, and at most 100 rows are looked at. The text ends at the first zero byte.
// Fails, and nothing is to change, with TooLarge (more than kPointsFileMaxBytes) or
// CannotDecode (the first two tokens are not the file type).
Result<PointsFileRead> ReadPointsFile(std::string_view bytes, int presentWidth, int presentHeight);

// Reads the file at path (refusing one over the limit unread) and parses it; fails also as
// ReadWholeFile does when the file cannot be read.
Result<PointsFileRead> LoadPointsFile(const std::string &path, int presentWidth, int presentHeight);

// The message box's text for a failed read: kMsgPointsFileTooLarge, kMsgNotPointsDataFile, or
// the file error naming the file.
std::string PointsFileErrorText(const Error &error);
