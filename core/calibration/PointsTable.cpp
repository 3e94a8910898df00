/*
 * Turns the slot array of picked points into the points table, and turns a pixel back into the
 * grid row that shows it. BuildPointsTable walks the slots once, skipping free ones. Each used
 * slot gives one row of texts, and it also gives a pair of fit values when the calibration accepts
 * it as a fitting point. FindPointRow reads the grid's "H" and "V" texts through PointRowPixel, so
 * it matches what the grid shows rather than the slots.
 */
#include "core/calibration/PointsTable.h"

#include "core/base/CFormat.h"

int CountUsedSlots(std::span<const Point> slots)
{
    int n = 0;
    for (const Point &pt : slots)
        n += IsSlotUsed(pt) ? 1 : 0;
    return n;
}

PointsTable BuildPointsTable(std::span<const Point> slots, const CalibrationBox &box,
                             const AxisSettings &axes)
{
    const AxisCalibration cal(box, axes);
    PointsTable table;
    table.rows.reserve(slots.size());
    // Counts used slots only, so free slots between picked ones leave no gap in the "No" column.
    int row = 0;
    for (const Point &pt : slots) {
        if (!IsSlotUsed(pt))
            continue;
        const double x = cal.LinearX(pt.x), y = cal.LinearY(pt.y);
        // Both logarithms are taken whatever the flags say; they are NaN without an
        // ordered box.
        const double xl = cal.LogX(pt.x), yl = cal.LogY(pt.y);
        // The fitting test takes the linear values; the value stored is then the logarithm on a
        // logarithmic axis.
        if (cal.IsFittingPoint(x, y)) {
            table.fitX.push_back(axes.bXLog ? xl : x);
            table.fitY.push_back(axes.bYLog ? yl : y);
        }
        // The raw slot pixel goes into "H" and "V", which is what FindPointRow later reads back.
        table.rows.push_back({CFormat("%d", row), axes.bXLog ? LogCellText(xl) : LinearCellText(x),
                              axes.bYLog ? LogCellText(yl) : LinearCellText(y), CFormat("%d", pt.x),
                              CFormat("%d", pt.y)});
        ++row;
    }
    return table;
}

int FindPointRow(int rowCount, int x, int y, const std::function<std::string(int row, int column)> &cellText)
{
    for (int i = 0; i < rowCount; ++i) {
        const Point p = PointRowPixel(cellText(i, POINTS_COL_H), cellText(i, POINTS_COL_V));
        if (p.x == x && p.y == y)
            return i;
    }
    return -1;
}

Point PointRowPixel(const std::string &h, const std::string &v)
{
    return Point(CAtoi(h.c_str()), CAtoi(v.c_str()));
}
