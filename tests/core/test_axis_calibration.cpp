// Calibrated values and the points table. ctest runs this binary a second time under a
// decimal-comma locale: every text must come out the same.
#include "core/calibration/AxisCalibration.h"
#include "core/calibration/PointsTable.h"

#include <climits>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <vector>

namespace {

// The process takes its locale from the environment, as a program that honours the user's
// settings does.
const bool g_bLocaleFromEnvironment = std::setlocale(LC_ALL, "") != nullptr;

// The markers a 640 x 480 picture starts with: Xmin at column 160, Xmax at 480, Ymin on
// row 360, Ymax on row 120.
constexpr CalibrationBox kDefaultBox{160, 480, 360, 120};

AxisSettings Axes(double xmin, double xmax, double ymin, double ymax, bool xlog = false, bool ylog = false)
{
    return AxisSettings{xmin, xmax, ymin, ymax, xlog, ylog};
}

std::vector<Point> FreeSlots()
{
    return std::vector<Point>(100, Point(-1, -1));
}

TEST(CalibrationLocale, RunsUnderTheLocaleAskedFor)
{
    if (!std::getenv("KURVEX_EXPECT_DECIMAL_COMMA"))
        return; // the ordinary run takes whatever locale the environment gives
    ASSERT_TRUE(g_bLocaleFromEnvironment)
        << "the locale " << (std::getenv("LC_ALL") ? std::getenv("LC_ALL") : "")
        << " is missing; scripts/setup generates it";
    EXPECT_STREQ(std::localeconv()->decimal_point, ",");
}

TEST(Calibration, CellsOfOnePoint)
{
    struct Case
    {
        const char *what;
        CalibrationBox box;
        AxisSettings axes;
        Point px;
        const char *x, *y;
        bool fitting;
        double fitX, fitY; // checked for fitting points only; NaN expects NaN
    };
    const double nan = std::nan("");
    const Case cases[] = {
        {"halfway between the markers",
         kDefaultBox,
         Axes(0, 1, 0, 1),
         {320, 240},
         "0.500000",
         "0.500000",
         true,
         0.5,
         0.5},
        {"left of Xmin and below Ymin: extrapolated",
         kDefaultBox,
         Axes(0, 1, 0, 1),
         {100, 400},
         "-0.187500",
         "-0.166667",
         false,
         0,
         0},
        {"on the Xmax and Ymax markers",
         kDefaultBox,
         Axes(0, 1, 0, 1),
         {480, 120},
         "1.000000",
         "1.000000",
         true,
         1,
         1},
        {"three quarters",
         kDefaultBox,
         Axes(0, 1, 0, 1),
         {400, 180},
         "0.750000",
         "0.750000",
         true,
         0.75,
         0.75},
        {"log X 1..100 halfway: stored as its logarithm",
         kDefaultBox,
         Axes(1, 100, 0, 1, 1),
         {320, 240},
         "10.000000",
         "0.500000",
         true,
         1,
         0.5},
        {"log Y 1..1000 on the Ymax row",
         kDefaultBox,
         Axes(0, 1, 1, 1000, 0, 1),
         {160, 120},
         "0.000000",
         "1000.000000",
         true,
         0,
         3},
        {"linear Y of 1e100 shows ?",
         kDefaultBox,
         Axes(0, 1, 0, 1e100),
         {320, 120},
         "0.500000",
         "?",
         true,
         0.5,
         1e100},
        {"axis values typed in reverse",
         kDefaultBox,
         Axes(1, 0, 0, 1),
         {320, 240},
         "0.500000",
         "0.500000",
         false,
         0,
         0},
        {"crossed X markers still give linear values",
         {480, 160, 360, 120},
         Axes(0, 1, 0, 1),
         {400, 240},
         "0.250000",
         "0.500000",
         true,
         0.25,
         0.5},
        {"X markers on one column",
         {300, 300, 360, 120},
         Axes(0, 1, 0, 1),
         {320, 240},
         "?",
         "0.500000",
         false,
         0,
         0},
        {"the point on the one column of the box",
         {300, 300, 360, 120},
         Axes(0, 1, 0, 1),
         {300, 240},
         "?",
         "0.500000",
         false,
         0,
         0},
        // A log axis ending at 0 has no logarithm; the linear test still takes the point, and
        // the fit's check of the axis values refuses it.
        {"log X from 0", kDefaultBox, Axes(0, 100, 0, 1, 1), {320, 240}, "?", "0.500000", true, nan, 0.5},
        // The power of an exponent beyond the double range is no number to show.
        {"log X power out of range",
         kDefaultBox,
         Axes(1, 1e300, 0, 1, 1),
         {800, 240},
         "?",
         "0.500000",
         false,
         0,
         0},
        // Markers not ordered as a logarithmic axis needs: no logarithmic values at all.
        {"log X with the Xmin marker on column 0",
         {0, 480, 360, 120},
         Axes(1, 100, 0, 1, 1),
         {240, 240},
         "?",
         "0.500000",
         true,
         nan,
         0.5},
        {"log Y with crossed Y markers",
         {160, 480, 120, 360},
         Axes(0, 1, 1, 100, 0, 1),
         {320, 240},
         "0.500000",
         "?",
         true,
         0.5,
         nan},
        {"linear X beside a crossed log Y box keeps its value",
         {160, 480, 120, 360},
         Axes(0, 1, 0, 1),
         {320, 240},
         "0.500000",
         "0.500000",
         true,
         0.5,
         0.5},
        // An infinite axis end makes an infinite value, which is no fitting point.
        {"infinite X max", kDefaultBox, Axes(0, HUGE_VAL, 0, 1), {320, 240}, "?", "0.500000", false, 0, 0},
        // A points file can put the markers at the ends of the int range: the pixel
        // differences outgrow an int.
        {"markers at the ends of the int range",
         {INT_MIN, INT_MAX, INT_MAX, INT_MIN},
         Axes(0, 1, 0, 1),
         {0, 0},
         "0.500000",
         "0.500000",
         true,
         2147483648.0 / 4294967295.0,
         2147483647.0 / 4294967295.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Point> slots = FreeSlots();
        slots[0] = c.px;
        const PointsTable t = BuildPointsTable(slots, c.box, c.axes);
        ASSERT_EQ(t.rows.size(), 1u);
        EXPECT_EQ(t.rows[0][POINTS_COL_X], c.x);
        EXPECT_EQ(t.rows[0][POINTS_COL_Y], c.y);
        ASSERT_EQ(t.FitCount(), c.fitting ? 1 : 0);
        ASSERT_EQ(t.fitY.size(), t.fitX.size());
        if (!c.fitting)
            continue;
        for (auto [got, want] : {std::pair{t.fitX[0], c.fitX}, std::pair{t.fitY[0], c.fitY}}) {
            if (std::isnan(want))
                EXPECT_TRUE(std::isnan(got)) << got;
            else
                EXPECT_DOUBLE_EQ(got, want);
        }
    }
}

TEST(Calibration, LogValuesOnlyForAnOrderedBox)
{
    const struct
    {
        CalibrationBox box;
        bool ordered;
    } cases[] = {
        {{160, 480, 360, 120}, true},  {{1, 2, 2, 1}, true},          {{0, 480, 360, 120}, false},
        {{160, 160, 360, 120}, false}, {{480, 160, 360, 120}, false}, {{160, 480, 360, 0}, false},
        {{160, 480, 120, 360}, false}, {{160, 480, 120, 120}, false}, {{-5, 480, 360, 120}, false},
    };
    for (const auto &c : cases) {
        const AxisCalibration cal(c.box, Axes(1, 10, 1, 10, 1, 1));
        EXPECT_EQ(cal.HasLogValues(), c.ordered)
            << c.box.nXMin << "," << c.box.nXMax << "," << c.box.nYMin << "," << c.box.nYMax;
        EXPECT_EQ(std::isnan(cal.LogX(200)), !c.ordered);
        EXPECT_EQ(std::isnan(cal.LogY(200)), !c.ordered);
    }
}

TEST(Calibration, CellTexts)
{
    const struct
    {
        double v;
        const char *linear, *log;
    } cases[] = {
        {0, "0.000000", "1.000000"},
        {-0.5, "-0.500000", "0.316228"},
        {2, "2.000000", "100.000000"},
        {6, "6.000000", "1000000.000000"},
        {1e99,
         "999999999999999967336168804116691273849533185806555472917961779471295845921727862608739868455469056"
         ".000000",
         "?"},
        {1e100, "?", "?"},
        {-1e100, "?", "?"},
        {-400, "-400.000000", "0.000000"},
        {308.5, "308.500000", "?"},
        {HUGE_VAL, "?", "?"},
        {std::nan(""), "?", "?"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(LinearCellText(c.v), c.linear) << c.v;
        EXPECT_EQ(LogCellText(c.v), c.log) << c.v;
    }
}

TEST(PointsTable, RowsArePackedInSlotOrder)
{
    std::vector<Point> slots = FreeSlots();
    slots[0] = Point(320, 240);
    slots[5] = Point(100, 400); // no fitting point, but listed
    slots[9] = Point(400, 180);
    slots[7] = Point(-1, 50); // a slot with x < 0 is free, whatever its y
    const PointsTable t = BuildPointsTable(slots, kDefaultBox, Axes(0, 1, 0, 1));
    const std::vector<PointsRow> want = {
        {"0", "0.500000", "0.500000", "320", "240"},
        {"1", "-0.187500", "-0.166667", "100", "400"},
        {"2", "0.750000", "0.750000", "400", "180"},
    };
    EXPECT_EQ(t.rows, want);
    EXPECT_EQ(t.fitX, (std::vector<double>{0.5, 0.75}));
    EXPECT_EQ(t.fitY, (std::vector<double>{0.5, 0.75}));
    EXPECT_EQ(CountUsedSlots(slots), 3);

    EXPECT_TRUE(BuildPointsTable(FreeSlots(), kDefaultBox, Axes(0, 1, 0, 1)).rows.empty());
}

TEST(PointsTable, AllHundredSlotsAndPixelsOnTheEdges)
{
    std::vector<Point> slots(100);
    for (int k = 0; k < 100; ++k)
        slots[k] = Point(k * 7, 200 + k);
    const PointsTable t = BuildPointsTable(slots, kDefaultBox, Axes(0, 1, 0, 1));
    ASSERT_EQ(t.rows.size(), 100u);
    EXPECT_EQ(t.rows[99][POINTS_COL_NO], "99");
    EXPECT_EQ(t.rows[99][POINTS_COL_H], "693");
    EXPECT_EQ(t.rows[99][POINTS_COL_V], "299");
    // columns 160..480 are k = 23..68; rows 120..360 hold every k
    EXPECT_EQ(t.FitCount(), 68 - 23 + 1);
}

// The grid's view of a table: the texts of a cell, empty outside.
std::function<std::string(int, int)> CellsOf(const PointsTable &t)
{
    return [&t](int row, int column) {
        if (row < 0 || row >= static_cast<int>(t.rows.size()) || column < 0 || column >= POINTS_COL_COUNT)
            return std::string();
        return t.rows[row][column];
    };
}

TEST(PointsTable, SelectionBothWays)
{
    std::vector<Point> slots = FreeSlots();
    slots[0] = Point(320, 240);
    slots[5] = Point(200, 300);
    slots[9] = Point(400, 180);
    slots[12] = Point(200, 300); // the same pixel twice: the first row wins
    const PointsTable t = BuildPointsTable(slots, kDefaultBox, Axes(0, 1, 0, 1));
    const int rows = CountUsedSlots(slots);

    // view to grid: the row of a pixel
    const struct
    {
        Point px;
        int row;
    } find[] = {{{320, 240}, 0}, {{200, 300}, 1}, {{400, 180}, 2}, {{400, 181}, -1}, {{0, 0}, -1}};
    for (const auto &c : find)
        EXPECT_EQ(FindPointRow(rows, c.px.x, c.px.y, CellsOf(t)), c.row) << c.px.x << "," << c.px.y;

    // grid to view: the pixel of a row; a row that does not exist reads as (0, 0)
    const struct
    {
        int row;
        Point px;
    } pixel[] = {{0, {320, 240}}, {2, {400, 180}}, {3, {200, 300}}, {4, {0, 0}}, {-1, {0, 0}}};
    for (const auto &c : pixel) {
        const auto cell = CellsOf(t);
        EXPECT_EQ(PointRowPixel(cell(c.row, POINTS_COL_H), cell(c.row, POINTS_COL_V)), c.px) << c.row;
    }
}

TEST(AxisSettings, ReadTheCWay)
{
    const struct
    {
        const char *text;
        double value;
    } cases[] = {
        {"0.0", 0.0},     {"1.0", 1.0}, {"1.5", 1.5}, {"0,5", 0.0},
        {" 2.5e1", 25.0}, {"abc", 0.0}, {"", 0.0},    {"-3.", -3.0},
    };
    for (const auto &c : cases) {
        const AxisSettings a = ReadAxisSettings(c.text, "1", "2", "3", true, false);
        EXPECT_EQ(a.dXMin, c.value) << c.text;
        EXPECT_EQ(a.dXMax, 1.0);
        EXPECT_EQ(a.dYMin, 2.0);
        EXPECT_EQ(a.dYMax, 3.0);
        EXPECT_TRUE(a.bXLog);
        EXPECT_FALSE(a.bYLog);
    }
}

} // namespace
