/*
 * Writes and reads the raw points data file. WritePointsFile puts out the sections in a fixed
 * order, with a comma before each value on a key line and CR LF after every line. ReadPointsFile
 * walks the same order with a TokenReader, skipping each key without checking it and taking the
 * values that follow by count, so a missing or extra value shifts everything after it. Axis values
 * come back as text, while integers are read with CAtoi. LoadPointsFile reads the file under the
 * same byte limit and hands the bytes on.
 */
#include "core/calibration/PointsFile.h"

#include "core/base/CFormat.h"
#include "core/base/FileIo.h"

#include <charconv>
#include <cmath>

namespace {

// Written after every line, key lines and rows alike.
constexpr const char *kEol = "\r\n";

bool IsDelimiter(char c)
{
    // Commas and blanks separate values, and CR and LF end lines, but the reader treats all four
    // alike, so line structure is never checked.
    return c == ',' || c == ' ' || c == '\r' || c == '\n';
}

// Hands out tokens in order; past the end of the text every token is empty.
class TokenReader
{
  public:
    explicit TokenReader(std::string_view text) : m_text(text) {}

    // False when the text has no further token.
    bool Next(std::string_view &token)
    {
        // A run of delimiters counts as one separator, so ",," gives no empty token.
        while (m_pos < m_text.size() && IsDelimiter(m_text[m_pos]))
            ++m_pos;
        const size_t start = m_pos;
        while (m_pos < m_text.size() && !IsDelimiter(m_text[m_pos]))
            ++m_pos;
        // At the end of the text, start equals m_pos and the token is empty; each later call
        // returns empty again.
        token = m_text.substr(start, m_pos - start);
        return !token.empty();
    }
    std::string_view Next()
    {
        std::string_view token;
        Next(token);
        return token;
    }
    int NextInt() { return ToInt(Next()); }

    // atoi of one token, never looking past its end.
    static int ToInt(std::string_view token) { return CAtoi(std::string(token).c_str()); }

  private:
    std::string_view m_text;
    size_t m_pos = 0;
};

void AppendInts(std::string &out, const int *values, int n)
{
    for (int i = 0; i < n; ++i)
        out += CFormat(",%d", values[i]);
}

void AppendPoints(std::string &out, const Point (&pts)[4])
{
    for (const Point &pt : pts)
        out += CFormat(",%d,%d", pt.x, pt.y);
}

} // namespace

std::string FormatAxisValue(double value)
{
    // The "%f" text is kept whenever it parses back to exactly the value, for example "2.500000"
    // for 2.5; NaN also keeps it, since NaN never compares equal.
    const std::string fixed = CFormat("%f", value);
    if (std::isnan(value) || CAtof(fixed.c_str()) == value)
        return fixed;
    if (std::isinf(value))
        return value > 0 ? "1e999" : "-1e999"; // reads back as the infinity it was
    // std::to_chars with no format gives the shortest text that reads back the same, for example
    // 1e-07 for 0.0000001, which "%f" writes as 0.000000.
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, res.ptr);
}

std::string WritePointsFile(const PointsFileContent &content)
{
    const PointsCalibration &c = content.calibration;
    std::string out;
    // Only a size estimate; the string still grows past it if needed.
    out.reserve(400 + content.rows.size() * 48);
    out += "[FILE_TYPE],RAW_POINTS_DATA";
    out += kEol;
    out += CFormat("[IMAGESIZE_W_H],%d,%d", c.imageWidth, c.imageHeight);
    out += kEol;
    out += CFormat("[TRANSFORM_TYPE],%d", content.transformType);
    out += kEol;
    out += "[TRANSFORM_AFFINE_Y_ORG_X_CENTER]";
    AppendPoints(out, content.affine);
    out += kEol;
    out += "[TRANSFORM_4POINT_MAPPING_LT_RT_RB_LB]";
    AppendPoints(out, content.corner);
    out += kEol;
    out += "[SCALE_XMIN_XMAX_YMIN_YMAX]";
    for (double v : {c.axes.dXMin, c.axes.dXMax, c.axes.dYMin, c.axes.dYMax})
        out += "," + FormatAxisValue(v);
    out += kEol;
    out += "[SCALE_XLOG_YLOG]";
    const int logs[] = {c.axes.bXLog ? 1 : 0, c.axes.bYLog ? 1 : 0};
    AppendInts(out, logs, 2);
    out += kEol;
    out += "[POSITION_XMIN_XMAX_YMIN_YMAX]";
    const int positions[] = {c.box.nXMin, c.box.nXMax, c.box.nYMin, c.box.nYMax};
    AppendInts(out, positions, 4);
    out += kEol;
    out += "No,X,Y,H,V";
    out += kEol;
    for (const PointsRow &row : content.rows) {
        // Row cells are joined with no leading comma, unlike the key lines.
        for (size_t i = 0; i < row.size(); ++i) {
            if (i)
                out += ',';
            out += row[i];
        }
        out += kEol;
    }
    out += "[END]";
    out += kEol;
    return out;
}

std::string PointsFileErrorText(const Error &error)
{
    if (IsFileError(error))
        return FileErrorText(error);
    // Every error that is not a file error and not TooLarge is reported as not a points data file.
    return error.kind == ErrorKind::TooLarge ? kMsgPointsFileTooLarge : kMsgNotPointsDataFile;
}

Result<PointsFileRead> ReadPointsFile(std::string_view bytes, int presentWidth, int presentHeight)
{
    // The limit is applied to the raw bytes, before the cut at the zero byte.
    if (bytes.size() > kPointsFileMaxBytes)
        return Error{ErrorKind::TooLarge, kMsgPointsFileTooLarge, {}};
    // The text is a C string: a zero byte ends it.
    const size_t zero = bytes.find('\0');
    if (zero != std::string_view::npos)
        bytes = bytes.substr(0, zero);

    TokenReader tokens(bytes);
    const std::string_view type = tokens.Next();
    const std::string_view name = tokens.Next();
    if (type != "[FILE_TYPE]" || name != "RAW_POINTS_DATA")
        return Error{ErrorKind::CannotDecode, kMsgNotPointsDataFile, {}};

    PointsFileRead r;
    // Every bare Next() skips a section key, and its text is never compared; this one skips the
    // image-size key.
    tokens.Next();
    r.imageWidth = tokens.NextInt();
    r.imageHeight = tokens.NextInt();
    // Only this test depends on the present image; the box is still read below, and the caller
    // decides whether to take it.
    r.sizeMatches = r.imageWidth == presentWidth && r.imageHeight == presentHeight;

    tokens.Next();
    r.transformType = tokens.NextInt();

    // The affine points come before the corners, the same order in which WritePointsFile writes
    // them.
    for (Point(*pts)[4] : {&r.affine, &r.corner}) {
        tokens.Next();
        for (Point &pt : *pts) {
            pt.x = tokens.NextInt();
            pt.y = tokens.NextInt();
        }
    }

    tokens.Next();
    for (std::string &text : r.axisText)
        text = std::string(tokens.Next());

    tokens.Next();
    r.xLog = tokens.NextInt() != 0;
    r.yLog = tokens.NextInt() != 0;

    tokens.Next();
    for (int *p : {&r.box.nXMin, &r.box.nXMax, &r.box.nYMin, &r.box.nYMax})
        *p = tokens.NextInt();

    // Five tokens for the five header names; a header with more or fewer parts shifts every row.
    for (int i = 0; i < 5; ++i) // header "No,X,Y,H,V", whatever it says
        tokens.Next();

    while (r.rowCount < kPointsFileSlots) {
        std::string_view no;
        // A row starts with a token whose first byte is a digit, so "[END]" or the end of the text
        // stops the loop; no[0] is read only after Next reports a token that is not empty.
        if (!tokens.Next(no) || no[0] < '0' || no[0] > '9')
            break;
        tokens.Next(); // X
        tokens.Next(); // Y
        const int h = tokens.NextInt();
        const int v = tokens.NextInt();
        // The slot comes from the No column, not from the row's position, so rows may come in any
        // order and a repeated No overwrites the earlier pixel.
        const int slot = TokenReader::ToInt(no);
        // The bounds include presentWidth and presentHeight themselves.
        if (slot >= 0 && slot < kPointsFileSlots && h >= 0 && h <= presentWidth && v >= 0 &&
            v <= presentHeight)
            r.pointSlots[size_t(slot)] = Point(h, v);
        // Counted whether the row was kept or dropped, so dropped rows also use up the 100-row
        // limit.
        ++r.rowCount;
    }
    return r;
}

Result<PointsFileRead> LoadPointsFile(const std::string &path, int presentWidth, int presentHeight)
{
    const Result<std::string> bytes = ReadWholeFile(path, kPointsFileMaxBytes);
    // Read errors are passed on unchanged, for PointsFileErrorText to turn into the message text.
    if (!bytes)
        return bytes.error();
    return ReadPointsFile(*bytes, presentWidth, presentHeight);
}
