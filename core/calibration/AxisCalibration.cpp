#include "core/calibration/AxisCalibration.h"

#include "core/base/CFormat.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace {

// A pixel difference as a double, exact for any two ints: a box read from a points file can
// lie anywhere in the int range.
double Diff(int a, int b)
{
    return static_cast<double>(static_cast<int64_t>(a) - b);
}

} // namespace

// The operations keep the order of the written formulas, so that the last bits, and with
// them the six-decimal texts, come out the same wherever the values are computed.
double AxisCalibration::LinearX(int px) const
{
    const double num = Diff(px, m_box.nXMin);
    const double den = Diff(m_box.nXMax, m_box.nXMin);
    return m_axes.dXMin + num / den * (m_axes.dXMax - m_axes.dXMin);
}

double AxisCalibration::LinearY(int py) const
{
    const double num = Diff(m_box.nYMin, py);
    const double den = Diff(m_box.nYMin, m_box.nYMax);
    return m_axes.dYMin + num / den * (m_axes.dYMax - m_axes.dYMin);
}

bool AxisCalibration::HasLogValues() const
{
    return 0 < m_box.nXMin && m_box.nXMin < m_box.nXMax && 0 < m_box.nYMax && m_box.nYMax < m_box.nYMin;
}

double AxisCalibration::LogX(int px) const
{
    if (!HasLogValues())
        return std::numeric_limits<double>::quiet_NaN();
    const double lo = std::log10(m_axes.dXMin), hi = std::log10(m_axes.dXMax);
    return lo + (hi - lo) * Diff(px, m_box.nXMin) / Diff(m_box.nXMax, m_box.nXMin);
}

double AxisCalibration::LogY(int py) const
{
    if (!HasLogValues())
        return std::numeric_limits<double>::quiet_NaN();
    const double lo = std::log10(m_axes.dYMin), hi = std::log10(m_axes.dYMax);
    return lo + (hi - lo) * Diff(m_box.nYMin, py) / Diff(m_box.nYMin, m_box.nYMax);
}

bool AxisCalibration::IsFittingPoint(double linearX, double linearY) const
{
    // An infinite value can only pass the range test against an infinite axis value, and is
    // no point of the curve then either.
    if (!std::isfinite(linearX) || !std::isfinite(linearY))
        return false;
    return m_axes.dXMin <= linearX && linearX <= m_axes.dXMax && m_axes.dYMin <= linearY &&
           linearY <= m_axes.dYMax;
}

std::string LinearCellText(double value)
{
    if (-1e100 < value && value < 1e100)
        return CFormat("%f", value);
    return "?";
}

std::string LogCellText(double exponent)
{
    if (!(-1e100 < exponent && exponent < 1e100))
        return "?";
    // Exponents beyond about 308 leave the double range.
    const double power = std::pow(10.0, exponent);
    if (!std::isfinite(power))
        return "?";
    return CFormat("%f", power);
}
