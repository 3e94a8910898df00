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
    int m_nBoxXMin = 0, m_nBoxXMax = 0, m_nBoxYMin = 0, m_nBoxYMax = 0;

    // The twelve points at their fixed fractions of a W x H picture (products before the
    // division, exact for every picture size).
    void SetDefaultPositions(int width, int height);

    CalibrationBox Box() const { return CalibrationBox{m_nBoxXMin, m_nBoxXMax, m_nBoxYMin, m_nBoxYMax}; }
    void SetBox(const CalibrationBox &box);
    // The box taken from the markers as they stand now.
    void RefreshBox() { SetBox(CalibrationBoxFromMarkers(m_ptScaleMarker)); }

    // The point a handle moves; nullptr for HANDLE_NONE or any other value.
    Point *HandlePoint(int handleId);
    const Point *HandlePoint(int handleId) const;
};
