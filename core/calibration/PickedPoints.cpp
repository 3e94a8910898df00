#include "core/calibration/PickedPoints.h"

#include <algorithm>

PickedPoints::PickedPoints()
{
    std::fill(std::begin(ptRaw), std::end(ptRaw), Point(-1, -1));
}

PickedPoints TabulatePickedPoints(std::span<const Point> slots, const CalibrationBox &box,
                                  const AxisSettings &axes)
{
    PickedPoints points;
    const size_t n = std::min(slots.size(), size_t(PickedPoints::kSlots));
    std::copy_n(slots.begin(), n, points.ptRaw);
    PointsTable table = BuildPointsTable(std::span<const Point>(points.ptRaw), box, axes);
    // A value that is not finite (a log axis without an ordered box or with an end at 0) is
    // kept as it is: the fit refuses it with its message.
    points.nFitCount = std::min(table.FitCount(), PickedPoints::kSlots);
    std::copy_n(table.fitX.begin(), points.nFitCount, points.dFitX);
    std::copy_n(table.fitY.begin(), points.nFitCount, points.dFitY);
    points.rows = std::move(table.rows);
    return points;
}
