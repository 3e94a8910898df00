// The picked points as one value: the slots the user fills with the mouse or a points file,
// and what the last refresh of the points table computed from them under the calibration
// (the table's rows and the fitting points the fit reads).
#pragma once

#include "core/base/Geometry.h"
#include "core/calibration/AxisSettings.h"
#include "core/calibration/CalibrationBox.h"
#include "core/calibration/PointsTable.h"

#include <span>
#include <vector>

struct PickedPoints
{
    static constexpr int kSlots = 100;

    // Processing-image pixels; (-1, -1) marks a free slot (IsSlotUsed).
    Point ptRaw[kSlots];
    // The fitting points in slot order, decimal logarithms on a logarithmic axis.
    int nFitCount = 0;
    double dFitX[kSlots] = {};
    double dFitY[kSlots] = {};
    // One row per used slot, as the "Points" page lists them.
    std::vector<PointsRow> rows;

    // Every slot free, no table.
    PickedPoints();
};

// The points of these slots (at most kSlots are taken) with their table computed under this
// calibration.
PickedPoints TabulatePickedPoints(std::span<const Point> slots, const CalibrationBox &box,
                                  const AxisSettings &axes);
