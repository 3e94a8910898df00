// The calibration box in processing-image pixels: x of the Xmin and Xmax markers, y of the
// Ymin and Ymax markers (YMin is the lower edge, the larger row).
#pragma once

#include "core/base/Geometry.h"

struct CalibrationBox
{
    int nXMin = 0, nXMax = 0, nYMin = 0, nYMax = 0;

    // nXMin <= x <= nXMax and nYMax <= y <= nYMin
    constexpr bool Contains(Point pt) const
    {
        return pt.x >= nXMin && pt.x <= nXMax && pt.y >= nYMax && pt.y <= nYMin;
    }
    friend constexpr bool operator==(const CalibrationBox &a, const CalibrationBox &b)
    {
        return a.nXMin == b.nXMin && a.nXMax == b.nXMax && a.nYMin == b.nYMin && a.nYMax == b.nYMax;
    }
};
