/*
 * Keeps the calibration points of CCalibration: their default places for a picture size, the box
 * taken from the scale markers or written back to them, and the mapping from a handle id to the
 * point that handle moves. The box is a copy, so after a marker moves it keeps its old values
 * until RefreshBox runs.
 */
#include "core/calibration/CalibrationState.h"

#include <cstdint>

CalibrationBox CalibrationBoxFromMarkers(const Point (&markers)[4])
{
    return CalibrationBox{markers[0].x, markers[1].x, markers[2].y, markers[3].y};
}

void CCalibration::SetDefaultPositions(int width, int height)
{
    // Eighths of the size; a 64-bit product, so that 7 x W cannot overflow.
    const auto x = [width](int n) { return int(int64_t(n) * width / 8); };
    const auto y = [height](int n) { return int(int64_t(n) * height / 8); };
    // The corners sit at eighths 1 and 7 of each side; for an 800 x 600 picture the left-top
    // corner is (100, 75) and the right-bottom one is (700, 525).
    m_ptCorner[0] = Point(x(1), y(1));
    m_ptCorner[1] = Point(x(7), y(1));
    m_ptCorner[2] = Point(x(7), y(7));
    m_ptCorner[3] = Point(x(1), y(7));
    m_ptAffine[0] = Point(x(1), y(1));
    m_ptAffine[1] = Point(x(1), y(7));
    m_ptAffine[2] = Point(x(7), y(7));
    m_ptAffine[3] = Point(x(4), y(4));
    // Xmin and Xmax sit on the row at 7/8 and the columns at 2/8 and 6/8; Ymin and Ymax sit on the
    // column at 1/8 and the rows at 6/8 and 2/8, so Ymin lies below Ymax as the box expects.
    m_ptScaleMarker[0] = Point(x(2), y(7));
    m_ptScaleMarker[1] = Point(x(6), y(7));
    m_ptScaleMarker[2] = Point(x(1), y(6));
    m_ptScaleMarker[3] = Point(x(1), y(2));
}

void CCalibration::SetBoxAndMarkers(const CalibrationBox &box)
{
    m_box = box;
    m_ptScaleMarker[0].x = box.nXMin;
    m_ptScaleMarker[1].x = box.nXMax;
    m_ptScaleMarker[2].y = box.nYMin;
    m_ptScaleMarker[3].y = box.nYMax;
}

Point *CCalibration::HandlePoint(int handleId)
{
    // The const overload does the lookup, and the pointer it returns points into this non-const
    // object.
    return const_cast<Point *>(static_cast<const CCalibration *>(this)->HandlePoint(handleId));
}

const Point *CCalibration::HandlePoint(int handleId) const
{
    // Each array is indexed by the id's offset from its range's first id, so the ids in a range
    // must be consecutive and in the same order as the array.
    if (handleId >= HANDLE_LEFT_TOP && handleId <= HANDLE_LEFT_BOTTOM)
        return &m_ptCorner[handleId - HANDLE_LEFT_TOP];
    if (handleId >= HANDLE_Y_AXIS && handleId <= HANDLE_ROTATION_CENTER)
        return &m_ptAffine[handleId - HANDLE_Y_AXIS];
    if (handleId >= HANDLE_XMIN && handleId <= HANDLE_YMAX)
        return &m_ptScaleMarker[handleId - HANDLE_XMIN];
    return nullptr;
}
