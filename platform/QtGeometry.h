// Our geometry meets Qt's only at drawing time; QRect's right() is inclusive, ours is not.
#pragma once

#include "core/base/Geometry.h"

#include <QPoint>
#include <QRect>
#include <QRegion>

#include <vector>

// Conversions for drawing: Rect(l, t, r, b) <-> QRect(l, t, r - l, b - t).
QRect ToQRect(const Rect &rc);
Rect FromQRect(const QRect &rc);
// The union of the rectangles.
QRegion ToQRegion(const std::vector<Rect> &rects);
inline QPoint ToQPoint(Point pt)
{
    return QPoint(pt.x, pt.y);
}
inline Point FromQPoint(const QPoint &pt)
{
    return Point(pt.x(), pt.y());
}
