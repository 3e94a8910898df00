// The raw points data file: the exact bytes written, reading by token position, the limits
// and refusals, and round trips. The same binary also runs under a decimal-comma locale.
#include "core/base/CFormat.h"
#include "core/calibration/PointsFile.h"

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Take the locale from the environment, as a program does at start.
const char *const kLocaleTaken = std::setlocale(LC_ALL, "");

// Reads a fixture whole in binary, so its CRLF line breaks reach the reader unchanged. A missing
// file fails the test and gives an empty string.
std::string ReadFixture(const char *name)
{
    const std::string path = std::filesystem::path(KURVEX_TEST_DATA_DIR) / name;
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in.good()) << path;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The state of a 640 x 480 picture right after intake, with two points picked.
PointsFileContent TwoPointContent()
{
    // These values match what the reference fixture holds, which the writer test compares byte for
    // byte.
    PointsFileContent c;
    c.calibration = PointsCalibration{640, 480, {0.0, 1.0, 0.0, 1.0, false, false}, {160, 480, 360, 120}};
    c.transformType = 0;
    const Point affine[4] = {{80, 60}, {80, 420}, {560, 420}, {320, 240}};
    const Point corner[4] = {{80, 60}, {560, 60}, {560, 420}, {80, 420}};
    std::copy(std::begin(affine), std::end(affine), c.affine);
    std::copy(std::begin(corner), std::end(corner), c.corner);
    c.rows = {{"0", "0.500000", "0.500000", "320", "240"}, {"1", "0.750000", "0.750000", "400", "180"}};
    return c;
}

// A file with the reference head and the given body (rows and end) after the header line.
std::string WithRows(const std::string &rows)
{
    std::string head = WritePointsFile(TwoPointContent());
    // Twelve bytes is the length of the header line with its CRLF, so the cut keeps that line and
    // drops the reference rows and the [END] key.
    head.erase(head.find("No,X,Y,H,V\r\n") + 12);
    return head + rows;
}

std::string ReplaceAll(std::string s, const std::string &from, const std::string &to)
{
    // Each search resumes after the inserted text, so a replacement that contains from, such as a
    // comma becoming a blank-padded double comma, is not replaced again and the loop ends.
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
    return s;
}

std::string TempPath(const char *name)
{
    // The process id keeps apart the files of runs made at the same time.
    return std::string(::testing::TempDir()) + "kurvex_points_" + std::to_string(getpid()) + "_" + name;
}

// What the file's bytes read as against a width x height image; a refusal fails the test.
PointsFileRead ReadOk(std::string_view bytes, int width, int height)
{
    Result<PointsFileRead> r = ReadPointsFile(bytes, width, height);
    // A refusal fails the test with its own error text, and a default-built read is returned so
    // the test can go on.
    if (!r) {
        ADD_FAILURE() << PointsFileErrorText(r.error());
        return PointsFileRead();
    }
    return std::move(r).value();
}

} // namespace

TEST(PointsFileLocale, RunsUnderTheLocaleAsked)
{
    if (!std::getenv("KURVEX_EXPECT_DECIMAL_COMMA"))
        GTEST_SUCCEED() << "plain run in the environment's locale";
    else {
        // setlocale returns null when the environment's locale cannot be set.
        ASSERT_NE(kLocaleTaken, nullptr)
            << "the decimal-comma locale is not installed (scripts/setup makes it)";
        ASSERT_STREQ(std::localeconv()->decimal_point, ",");
        char buf[16];
        // Confirms that C formatting really follows the locale, which the other tests in this
        // binary run under while still expecting dots.
        std::snprintf(buf, sizeof buf, "%.1f", 1.5);
        EXPECT_STREQ(buf, "1,5");
    }
}

TEST(PointsFileWriter, ReferenceFileByteForByte)
{
    EXPECT_EQ(WritePointsFile(TwoPointContent()), ReadFixture("points_two_rows.csv"));
}

TEST(PointsFileWriter, EmptyTableStillHasHeaderAndEnd)
{
    PointsFileContent c = TwoPointContent();
    c.rows.clear();
    const std::string text = WritePointsFile(c);
    // 19 bytes is the header line (12) plus the [END] line with its CRLF (7), so with no rows the
    // two follow each other directly.
    EXPECT_EQ(text.substr(text.size() - 19), "No,X,Y,H,V\r\n[END]\r\n");
}

TEST(PointsFileWriter, NegativeIntegersAndLogFlags)
{
    PointsFileContent c = TwoPointContent();
    c.transformType = 1;
    c.affine[0] = Point(-3, -4);
    c.calibration.axes.bXLog = true;
    c.calibration.axes.bYLog = false;
    c.calibration.box.nYMin = -1;
    const std::string text = WritePointsFile(c);
    // Negative coordinates keep their minus sign, and the first affine point leads its line.
    EXPECT_NE(text.find("\r\n[TRANSFORM_TYPE],1\r\n[TRANSFORM_AFFINE_Y_ORG_X_CENTER],-3,-4,80,420,"),
              std::string::npos);
    // The log flags are written as 1 and 0, and a negative box value as -1.
    EXPECT_NE(text.find("\r\n[SCALE_XLOG_YLOG],1,0\r\n[POSITION_XMIN_XMAX_YMIN_YMAX],160,480,-1,120\r\n"),
              std::string::npos);
}

TEST(PointsFileWriter, AxisValuesKeepTheFixedFormWhereItReadsBack)
{
    struct Case
    {
        double value;
        const char *text;
    } cases[] = {
        {0.0, "0.000000"},
        {-0.0, "-0.000000"},
        {1.0, "1.000000"},
        {-2.25, "-2.250000"},
        {0.5, "0.500000"},
        {123456.5, "123456.500000"},
        {1e20, "100000000000000000000.000000"},
        // what six decimals would lose
        {1e-7, "1e-07"},
        {-4.9e-7, "-4.9e-07"},
        {0.1234567, "0.1234567"},
        {1.0 / 3.0, "0.3333333333333333"},
        {0.1, "0.100000"}, // reads back as the same nearest double
        {2.0000005, "2.0000005"},
        {HUGE_VAL, "1e999"},
        {-HUGE_VAL, "-1e999"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FormatAxisValue(c.value), c.text);
    const std::string big = FormatAxisValue(1e300);
    // "%f" of 1e300 has 301 integer digits, then the point and six decimals, making 308
    // characters.
    EXPECT_EQ(big.size(), 301u + 7u);
    EXPECT_EQ(big.substr(big.size() - 7), ".000000");
}

TEST(PointsFileWriter, EveryAxisValueReadsBackExactly)
{
    // A spread of magnitudes and mantissas, including ones "%f" rounds away.
    uint64_t state = 88172645463325252ull;
    for (int i = 0; i < 20000; ++i) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        // The top 53 bits over 2^53 give a mantissa in [0, 1). The exponent runs from -30 to 30,
        // and the low bit picks the sign.
        const double mantissa = double(state >> 11) / double(1ull << 53);
        const int exponent = int(state % 61) - 30;
        const double v = (state & 1 ? -1 : 1) * mantissa * std::pow(10.0, exponent);
        const std::string text = FormatAxisValue(v);
        // The text must read back to exactly the same double.
        ASSERT_EQ(CAtof(text.c_str()), v) << text;
        // Whenever "%f" already reads back exactly, the output must be that same "%f" text.
        if (CAtof(CFormat("%f", v).c_str()) == v) {
            ASSERT_EQ(text, CFormat("%f", v));
        }
        // Commas, blanks and line breaks delimit tokens in the file, so none may appear inside a
        // value.
        ASSERT_EQ(text.find_first_of(", \r\n"), std::string::npos) << text;
    }
}

TEST(PointsFileReader, ReferenceFile)
{
    const PointsFileRead r = ReadOk(ReadFixture("points_two_rows.csv"), 640, 480);
    EXPECT_TRUE(r.sizeMatches);
    EXPECT_EQ(r.imageWidth, 640);
    EXPECT_EQ(r.imageHeight, 480);
    EXPECT_EQ(r.transformType, 0);
    const Point affine[4] = {{80, 60}, {80, 420}, {560, 420}, {320, 240}};
    const Point corner[4] = {{80, 60}, {560, 60}, {560, 420}, {80, 420}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(r.affine[i], affine[i]) << i;
        EXPECT_EQ(r.corner[i], corner[i]) << i;
    }
    EXPECT_EQ(r.axisText[0], "0.000000");
    EXPECT_EQ(r.axisText[1], "1.000000");
    EXPECT_EQ(r.axisText[2], "0.000000");
    EXPECT_EQ(r.axisText[3], "1.000000");
    EXPECT_FALSE(r.xLog);
    EXPECT_FALSE(r.yLog);
    EXPECT_EQ(r.box, (CalibrationBox{160, 480, 360, 120}));
    EXPECT_EQ(r.pointSlots[0], Point(320, 240));
    EXPECT_EQ(r.pointSlots[1], Point(400, 180));
    // The slots after the two rows stay free.
    for (int i = 2; i < kPointsFileSlots; ++i)
        EXPECT_EQ(r.pointSlots[size_t(i)], Point(-1, -1)) << i;
    EXPECT_EQ(r.rowCount, 2);
}

TEST(PointsFileReader, RefusedFiles)
{
    const std::string good = ReadFixture("points_two_rows.csv");
    struct Case
    {
        const char *name;
        std::string bytes;
        // The file type key and its value must match exactly as the first two tokens. Letter case,
        // a one-byte change, a tail, a missing comma, a leading tab and a byte-order mark all make
        // them differ.
        ErrorKind kind;
    } cases[] = {
        {"empty", "", ErrorKind::CannotDecode},
        {"only delimiters", " ,\r\n,, ", ErrorKind::CannotDecode},
        {"key in lower case", ReplaceAll(good, "[FILE_TYPE]", "[file_type]"), ErrorKind::CannotDecode},
        {"type differs in one byte", ReplaceAll(good, "RAW_POINTS_DATA", "RAW_POINTS_DATa"),
         ErrorKind::CannotDecode},
        {"type with a tail", ReplaceAll(good, "RAW_POINTS_DATA", "RAW_POINTS_DATA2"),
         ErrorKind::CannotDecode},
        {"key and type joined", ReplaceAll(good, "[FILE_TYPE],", "[FILE_TYPE]"), ErrorKind::CannotDecode},
        {"a tab is no delimiter", ReplaceAll(good, "[FILE_TYPE],", "[FILE_TYPE],\t"),
         ErrorKind::CannotDecode},
        {"byte-order mark", "\xEF\xBB\xBF" + good, ErrorKind::CannotDecode},
        {"16385 bytes", good + std::string(kPointsFileMaxBytes + 1 - good.size(), ' '), ErrorKind::TooLarge},
    };
    for (const Case &c : cases) {
        const Result<PointsFileRead> r = ReadPointsFile(c.bytes, 640, 480);
        ASSERT_FALSE(r) << c.name;
        EXPECT_EQ(r.error().kind, c.kind) << c.name;
        // Every undecodable file shows the same text; only a file over the limit shows the size
        // message.
        EXPECT_EQ(PointsFileErrorText(r.error()), c.kind == ErrorKind::TooLarge
                                                      ? "The file is too large to open."
                                                      : "Not Points Data File\r\n")
            << c.name;
    }
}

TEST(PointsFileReader, FileOfExactlyTheLimitIsRead)
{
    std::string bytes = ReadFixture("points_two_rows.csv");
    // Padding with line breaks, which read as delimiters, brings the file to exactly the
    // 16384-byte limit.
    bytes += std::string(kPointsFileMaxBytes - bytes.size(), '\n');
    ASSERT_EQ(bytes.size(), 16384u);
    const PointsFileRead r = ReadOk(bytes, 640, 480);
    EXPECT_EQ(r.pointSlots[1], Point(400, 180));
}

TEST(PointsFileReader, BlanksAndRunsOfDelimitersReadAsSingleCommas)
{
    const std::string good = ReadFixture("points_two_rows.csv");
    // Every comma becomes a blank-padded double comma, and every line break gets an empty line and
    // a blank line after it. None of this may change what is read.
    std::string odd = ReplaceAll(good, ",", " ,, ");
    odd = ReplaceAll(odd, "\r\n", "\r\n\r\n  \n");
    odd = ReplaceAll(odd, "\r\n[IMAGESIZE_W_H]", "   [IMAGESIZE_W_H]"); // a line break is like a comma
    const PointsFileRead a = ReadOk(good, 640, 480), b = ReadOk(odd, 640, 480);
    EXPECT_EQ(b.box, a.box);
    EXPECT_EQ(b.axisText[1], a.axisText[1]);
    EXPECT_EQ(b.corner[3], a.corner[3]);
    EXPECT_EQ(b.pointSlots, a.pointSlots);
}

TEST(PointsFileReader, TabsStayInsideTheirTokens)
{
    // atoi skips the leading tab of a number, but a row whose first byte is a tab ends the rows.
    const std::string text =
        ReplaceAll(WithRows("0,a,b,\t10,20\r\n\t1,a,b,30,40\r\n2,a,b,50,60\r\n[END]\r\n"),
                   "[SCALE_XMIN_XMAX_YMIN_YMAX],0.000000", "[SCALE_XMIN_XMAX_YMIN_YMAX],0.0\t5");
    const PointsFileRead r = ReadOk(text, 640, 480);
    EXPECT_EQ(r.axisText[0], "0.0\t5");
    EXPECT_EQ(r.axisText[1], "1.000000");
    EXPECT_EQ(r.pointSlots[0], Point(10, 20));
    EXPECT_EQ(r.pointSlots[1], Point(-1, -1));
    EXPECT_EQ(r.pointSlots[2], Point(-1, -1));
    EXPECT_EQ(r.rowCount, 1);
}

TEST(PointsFileReader, OtherImageSizeKeepsEverythingButTheBox)
{
    // The file was made on an 800 x 480 image; the present one is 640 x 480.
    std::string text = WithRows("0,?,?,640,10\r\n1,?,?,700,10\r\n2,?,?,0,480\r\n3,?,?,5,481\r\n[END]\r\n");
    text = ReplaceAll(text, "[IMAGESIZE_W_H],640,480", "[IMAGESIZE_W_H],800,480");
    const PointsFileRead r = ReadOk(text, 640, 480);
    EXPECT_FALSE(r.sizeMatches);
    EXPECT_EQ(r.imageWidth, 800);
    EXPECT_EQ(r.box.nXMax, 480); // read, but the caller leaves the box alone
    EXPECT_EQ(r.corner[1], Point(560, 60));
    EXPECT_EQ(r.pointSlots[0], Point(640, 10)); // both ends of the image are accepted
    EXPECT_EQ(r.pointSlots[1], Point(-1, -1));
    EXPECT_EQ(r.pointSlots[2], Point(0, 480));
    EXPECT_EQ(r.pointSlots[3], Point(-1, -1));
    EXPECT_EQ(r.rowCount, 4);
}

TEST(PointsFileReader, RowsBySlotNumber)
{
    using namespace std::string_literals;
    // Rows are read until one whose first token does not start with a digit. Slot 100 and negative
    // pixels are dropped but counted, and a later duplicate overwrites the earlier one. A lone "0"
    // takes "[END]" as its X text, so the end key is never seen and H and V read as 0.
    struct Case
    {
        const char *name;
        std::string rows;
        std::vector<std::pair<int, Point>> want; // other slots free
        int rowCount;
    } cases[] = {
        {"No 100 is dropped",
         "0,x,y,1,2\r\n100,x,y,3,4\r\n1,x,y,5,6\r\n[END]\r\n",
         {{0, {1, 2}}, {1, {5, 6}}},
         3},
        {"No -1 ends the rows", "0,x,y,1,2\r\n-1,x,y,3,4\r\n1,x,y,5,6\r\n[END]\r\n", {{0, {1, 2}}}, 1},
        {"a letter ends the rows", "0,x,y,1,2\r\nA,x,y,3,4\r\n1,x,y,5,6\r\n", {{0, {1, 2}}}, 1},
        {"a question mark ends the rows", "?,x,y,3,4\r\n", {}, 0},
        {"a later duplicate wins", "4,x,y,1,2\r\n4,x,y,7,8\r\n[END]\r\n", {{4, {7, 8}}}, 2},
        {"gaps are kept by number", "3,x,y,1,2\r\n7,x,y,3,4\r\n[END]\r\n", {{3, {1, 2}}, {7, {3, 4}}}, 2},
        {"negative pixel dropped", "0,x,y,-1,2\r\n1,x,y,1,-2\r\n[END]\r\n", {}, 2},
        {"number alone takes [END] as X", "0\r\n[END]\r\n", {{0, {0, 0}}}, 1},
        {"no end key", "5,x,y,9,9", {{5, {9, 9}}}, 1},
        {"missing H and V read as 0", "6,x,y\r\n", {{6, {0, 0}}}, 1},
        {"a zero byte ends the text",
         "0,x,y,1,2\r\n\0"
         "1,x,y,3,4\r\n"s,
         {{0, {1, 2}}},
         1},
        {"digits then letters", "2abc,x,y,1,2\r\n[END]\r\n", {{2, {1, 2}}}, 1},
    };
    for (const Case &c : cases) {
        const PointsFileRead r = ReadOk(WithRows(c.rows), 640, 480);
        // The expected slots: all free except the listed ones.
        std::array<Point, kPointsFileSlots> want;
        want.fill(Point(-1, -1));
        for (const auto &[slot, pt] : c.want)
            want[size_t(slot)] = pt;
        EXPECT_EQ(r.pointSlots, want) << c.name;
        EXPECT_EQ(r.rowCount, c.rowCount) << c.name;
    }
}

TEST(PointsFileReader, AtMostOneHundredRows)
{
    std::string rows;
    // Row i holds number 99 - i and pixel (i, i), so slot 0 gets (99, 99) and slot 99 gets (0, 0).
    for (int i = 0; i < 100; ++i)
        rows += CFormat("%d,x,y,%d,%d\r\n", 99 - i, i, i);
    rows += "0,x,y,600,400\r\n[END]\r\n"; // row 101 is not read
    const PointsFileRead r = ReadOk(WithRows(rows), 640, 480);
    EXPECT_EQ(r.rowCount, 100);
    // Had row 101 been read, slot 0 would hold (600, 400).
    EXPECT_EQ(r.pointSlots[0], Point(99, 99));
    EXPECT_EQ(r.pointSlots[99], Point(0, 0));
}

TEST(PointsFileReader, FileOfOneLine)
{
    // Only the type line is present, so every other value keeps its default. The size read is 0 x
    // 0, which differs from 640 x 480.
    const PointsFileRead r = ReadOk("[FILE_TYPE],RAW_POINTS_DATA\r\n", 640, 480);
    EXPECT_FALSE(r.sizeMatches);
    EXPECT_EQ(r.transformType, 0);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(r.affine[i], Point(0, 0));
        EXPECT_EQ(r.corner[i], Point(0, 0));
        EXPECT_EQ(r.axisText[i], "");
    }
    EXPECT_EQ(r.box, CalibrationBox{});
    EXPECT_FALSE(r.xLog);
    EXPECT_FALSE(r.yLog);
    EXPECT_EQ(r.rowCount, 0);
    for (const Point &pt : r.pointSlots)
        EXPECT_EQ(pt, Point(-1, -1));
    // Without even its line break, and on a 0 x 0 image, the sizes agree.
    EXPECT_TRUE(ReadOk("[FILE_TYPE],RAW_POINTS_DATA", 0, 0).sizeMatches);
}

TEST(PointsFileReader, ValuesAreTakenAsWritten)
{
    // Transform type 5, non-numeric axis texts and a log flag of "x" are read without checks, and
    // "x" gives false.
    std::string text = ReplaceAll(WithRows("[END]\r\n"), "[TRANSFORM_TYPE],0", "[TRANSFORM_TYPE],5");
    text = ReplaceAll(text, "0.000000,1.000000,0.000000,1.000000", "abc,1e3,-0,99999999999999999999999");
    text = ReplaceAll(text, "[SCALE_XLOG_YLOG],0,0", "[SCALE_XLOG_YLOG],1,x");
    const PointsFileRead r = ReadOk(text, 640, 480);
    EXPECT_EQ(r.transformType, 5);
    EXPECT_EQ(r.axisText[0], "abc");
    EXPECT_EQ(r.axisText[1], "1e3");
    EXPECT_EQ(r.axisText[2], "-0");
    EXPECT_EQ(r.axisText[3], "99999999999999999999999");
    EXPECT_TRUE(r.xLog);
    EXPECT_FALSE(r.yLog);
}

TEST(PointsFileReader, LongTokensReadWhole)
{
    // Cells as wide as a log axis can make them, and an axis value of hundreds of digits.
    const std::string huge = CFormat("%f", 1e300);
    std::string text = WithRows("0," + huge + "," + huge + ",12,34\r\n1,?,?,56,78\r\n[END]\r\n");
    text = ReplaceAll(text, "[SCALE_XMIN_XMAX_YMIN_YMAX],0.000000", "[SCALE_XMIN_XMAX_YMIN_YMAX]," + huge);
    const PointsFileRead r = ReadOk(text, 640, 480);
    EXPECT_EQ(r.axisText[0], huge);
    EXPECT_EQ(CAtof(r.axisText[0].c_str()), 1e300);
    EXPECT_EQ(r.axisText[1], "1.000000");
    EXPECT_EQ(r.pointSlots[0], Point(12, 34));
    EXPECT_EQ(r.pointSlots[1], Point(56, 78));
}

TEST(PointsFileRoundTrip, SaveClearOpenGivesTheSameState)
{
    // Points in slots 3 and 7 are written as rows 0 and 1 and come back in slots 0 and 1.
    PointsFileContent c;
    c.calibration =
        PointsCalibration{1024, 768, {1e-9, 1.0 / 3.0, -0.5, 1e300, true, false}, {100, 900, 700, 50}};
    c.transformType = 1;
    const Point affine[4] = {{1, 2}, {3, 4}, {5, 6}, {7, 8}};
    const Point corner[4] = {{10, 20}, {1000, 25}, {990, 760}, {15, 750}};
    std::copy(std::begin(affine), std::end(affine), c.affine);
    std::copy(std::begin(corner), std::end(corner), c.corner);
    // Row cells are written as given; "?" and the pixels at both ends of the image pass through.
    c.rows = {{"0", "1.000000", "?", "1024", "768"}, {"1", "0.000001", "0.500000", "0", "0"}};
    const std::string bytes = WritePointsFile(c);

    const PointsFileRead r = ReadOk(bytes, 1024, 768);
    EXPECT_TRUE(r.sizeMatches);
    EXPECT_EQ(r.transformType, 1);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(r.affine[i], affine[i]);
        EXPECT_EQ(r.corner[i], corner[i]);
    }
    const double axis[4] = {1e-9, 1.0 / 3.0, -0.5, 1e300};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(CAtof(r.axisText[i].c_str()), axis[i]) << r.axisText[i];
    EXPECT_TRUE(r.xLog);
    EXPECT_FALSE(r.yLog);
    EXPECT_EQ(r.box, (CalibrationBox{100, 900, 700, 50}));
    // Pixel (1024, 768) is kept, since both ends of the image are accepted.
    EXPECT_EQ(r.pointSlots[0], Point(1024, 768));
    EXPECT_EQ(r.pointSlots[1], Point(0, 0));
    EXPECT_EQ(r.pointSlots[2], Point(-1, -1));

    // Written again from what was read, the file is the same.
    PointsFileContent again;
    // Each axis text reads back to the exact double that was written, so the content rebuilt from
    // what was read must write the same bytes.
    again.calibration =
        PointsCalibration{r.imageWidth,
                          r.imageHeight,
                          {CAtof(r.axisText[0].c_str()), CAtof(r.axisText[1].c_str()),
                           CAtof(r.axisText[2].c_str()), CAtof(r.axisText[3].c_str()), r.xLog, r.yLog},
                          r.box};
    again.transformType = r.transformType;
    std::copy(std::begin(r.affine), std::end(r.affine), again.affine);
    std::copy(std::begin(r.corner), std::end(r.corner), again.corner);
    again.rows = c.rows;
    EXPECT_EQ(WritePointsFile(again), bytes);
}

TEST(PointsFileDisk, LoadChecksTheSizeBeforeReading)
{
    const std::string good = ReadFixture("points_two_rows.csv");
    const std::string path = TempPath("limit.csv");
    for (size_t size : {kPointsFileMaxBytes, kPointsFileMaxBytes + 1}) {
        // The fixture padded with blanks to the limit and to one byte past it.
        std::ofstream(path, std::ios::binary) << good + std::string(size - good.size(), ' ');
        const Result<PointsFileRead> r = LoadPointsFile(path, 640, 480);
        if (size <= kPointsFileMaxBytes)
            EXPECT_TRUE(r) << size;
        else
            EXPECT_EQ(r ? ErrorKind::Invalid : r.error().kind, ErrorKind::TooLarge) << size;
    }
    // A 2 GB file is refused without being read (sparse: it takes no disk).
    ASSERT_EQ(truncate(path.c_str(), 2147483648LL), 0);
    const Result<PointsFileRead> huge = LoadPointsFile(path, 640, 480);
    ASSERT_FALSE(huge);
    EXPECT_EQ(PointsFileErrorText(huge.error()), "The file is too large to open.");
    std::remove(path.c_str());

    // After removal the same path cannot be opened, and the error text quotes the path.
    const Result<PointsFileRead> missing = LoadPointsFile(path, 640, 480);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind, ErrorKind::CannotOpen);
    EXPECT_EQ(PointsFileErrorText(missing.error()),
              "Cannot open \"" + path + "\".\nThe folder or the file was not found.");
}
