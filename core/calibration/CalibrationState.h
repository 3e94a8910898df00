// The calibration of the pictures in one place: the four corners of the four-point mapping
// and the four affine points (source-image pixels), the four scale markers and the
// calibration box taken from them (processing-image pixels).
#pragma once

#include "core/base/Geometry.h"
#include "core/calibration/CalibrationBox.h"
#include "core/calibration/ViewTypes.h"

// x of the Xmin and Xmax markers, y of the Ymin and Ymax markers (order Xmin, Xmax, Ymin, Ymax).
CalibrationBox CalibrationBoxFromMarkers(const Point (&markers)[4]);

class CCalibration
{
  public:
    Point m_ptCorner[4];      // left-top, right-top, right-bottom, left-bottom
    Point m_ptAffine[4];      // Y-Axis, Origin, X-Axis, Rotation-Center
    Point m_ptScaleMarker[4]; // Xmin, Xmax, Ymin, Ymax
    CalibrationBox m_box;     // as last taken from the markers (or read from a points file)

    // The twelve points at their fixed fractions of a W x H picture (products before the
    // division, exact for every picture size).
    void SetDefaultPositions(int width, int height);

    const CalibrationBox &Box() const { return m_box; }
    // The box taken from the markers as they stand now.
    void RefreshBox() { m_box = CalibrationBoxFromMarkers(m_ptScaleMarker); }
    // A box read from a points file: it and the coordinate of each marker that sets it; the
    // markers' other coordinates stay.
    void SetBoxAndMarkers(const CalibrationBox &box);

    // The point a handle moves; nullptr for HANDLE_NONE or any other value.
    Point *HandlePoint(int handleId);
    const Point *HandlePoint(int handleId) const;
};
