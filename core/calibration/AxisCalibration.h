// The axis calibration: the four scale markers give a box in processing-image pixels, the
// four axis values and two log flags give the values at its edges. Pixel y grows downward,
// calibrated Y upward. Values are doubles; nothing here reports an error: a value that
// cannot be computed is infinite or NaN, and its cell text is "?".
#pragma once

#include "core/calibration/AxisSettings.h"
#include "core/calibration/CalibrationBox.h"

#include <string>

class AxisCalibration
{
  public:
    AxisCalibration(const CalibrationBox &box, const AxisSettings &axes) : m_box(box), m_axes(axes) {}

    const CalibrationBox &Box() const { return m_box; }
    const AxisSettings &Axes() const { return m_axes; }

    // Linear values, interpolated (or extrapolated) between the markers. A box of zero
    // width or height gives an infinite value or NaN.
    double LinearX(int px) const;
    double LinearY(int py) const;

    // Logarithmic values exist only for a box with all four positions positive, the X box
    // left to right and the Ymax marker above the Ymin marker.
    bool HasLogValues() const;
    // Decimal logarithms of the calibrated values, interpolated linearly in pixels between
    // the logarithms of the axis ends; NaN when the box gives no logarithmic values.
    double LogX(int px) const;
    double LogY(int py) const;

    // A fitting point lies within the axis ranges, tested on the linear values on any
    // axis; a value that is not finite is never within them.
    bool IsFittingPoint(double linearX, double linearY) const;

  private:
    CalibrationBox m_box;
    AxisSettings m_axes;
};

// The cell text of a linear value: "%f" while -1e100 < value < 1e100, else "?".
std::string LinearCellText(double value);
// The cell text of a logarithmic value given by its decimal logarithm: 10 to that power
// as "%f" while -1e100 < exponent < 1e100 and the power is finite, else "?".
std::string LogCellText(double exponent);
