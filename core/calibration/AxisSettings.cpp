/*
 * Builds an AxisSettings from the four axis edit texts, each read on its own with CAtof, and the
 * two log check states.
 */
#include "core/calibration/AxisSettings.h"

#include "core/base/CFormat.h"

AxisSettings ReadAxisSettings(const char *xMin, const char *xMax, const char *yMin, const char *yMax,
                              bool xLog, bool yLog)
{
    AxisSettings a;
    a.bXLog = xLog;
    a.bYLog = yLog;
    a.dXMin = CAtof(xMin);
    a.dXMax = CAtof(xMax);
    a.dYMin = CAtof(yMin);
    a.dYMax = CAtof(yMax);
    return a;
}
