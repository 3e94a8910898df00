// The axis settings the user types on the "Points" page: the values at the calibration box's
// edges and whether each axis is logarithmic. One value carried whole to the points table,
// the fit, the graph and the points file.
#pragma once

struct AxisSettings
{
    double dXMin = 0, dXMax = 0, dYMin = 0, dYMax = 0;
    bool bXLog = false, bYLog = false;

    friend constexpr bool operator==(const AxisSettings &, const AxisSettings &) = default;
};

// Axis settings from the four edit texts, read with CAtof (a text that is no number reads
// as 0), and the two check states.
AxisSettings ReadAxisSettings(const char *xMin, const char *xMax, const char *yMin, const char *yMax,
                              bool xLog, bool yLog);
