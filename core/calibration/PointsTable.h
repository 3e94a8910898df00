// The points table as a value: every picked point's calibrated texts in grid order, and the
// fitting points the fit reads. The grid of the "Points" page shows the rows; the view keeps
// the fitting arrays.
#pragma once

#include "core/base/Geometry.h"
#include "core/calibration/AxisCalibration.h"

#include <array>
#include <functional>
#include <span>
#include <string>
#include <vector>

// Columns of the points grid: "No", "X", "Y", "H", "V".
enum PointsColumn {
    POINTS_COL_NO = 0,
    POINTS_COL_X,
    POINTS_COL_Y,
    POINTS_COL_H,
    POINTS_COL_V,
    POINTS_COL_COUNT
};

// One row as its cells show it, and as the points file keeps it.
using PointsRow = std::array<std::string, POINTS_COL_COUNT>;

struct PointsTable
{
    // One row per slot in use, in slot order, numbered from 0 without gaps.
    std::vector<PointsRow> rows;
    // The fitting points in slot order: calibrated values, decimal logarithms on a
    // logarithmic axis (NaN there when the box gives no logarithmic values).
    std::vector<double> fitX, fitY;

    int FitCount() const { return static_cast<int>(fitX.size()); }
};

// A slot is in use when its x is 0 or more; (-1, -1) marks a free one.
constexpr bool IsSlotUsed(const Point &pt)
{
    return pt.x >= 0;
}
int CountUsedSlots(std::span<const Point> slots);

// The table of the picked points in slots (processing-image pixels) under this calibration.
PointsTable BuildPointsTable(std::span<const Point> slots, const CalibrationBox &box,
                             const AxisSettings &axes);

// The row showing pixel (x, y): the first of the first rowCount rows whose "H" and "V" texts
// read (CAtoi) as x and y, or -1. The grid's texts are asked, not the slots.
int FindPointRow(int rowCount, int x, int y, const std::function<std::string(int row, int column)> &cellText);
// The pixel a row names: CAtoi of its "H" and "V" texts; the empty texts of a missing row
// give (0, 0).
Point PointRowPixel(const std::string &h, const std::string &v);
