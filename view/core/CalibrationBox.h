// The calibration box in processing-image pixels: x of the Xmin and Xmax markers, y of the
// Ymin and Ymax markers (YMin is the lower edge, the larger row).
#pragma once

struct CalibrationBox
{
    int nXMin = 0, nXMax = 0, nYMin = 0, nYMax = 0;
};
