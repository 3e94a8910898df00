/*
 * Converts Rect's exclusive right and bottom to and from QRect's origin and size: Rect(2, 3, 10,
 * 7) is QRect(2, 3, 8, 4).
 */
#include "platform/QtGeometry.h"

QRect ToQRect(const Rect &rc)
{
    return QRect(rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top);
}

Rect FromQRect(const QRect &rc)
{
    return Rect(rc.x(), rc.y(), rc.x() + rc.width(), rc.y() + rc.height());
}

QRegion ToQRegion(const std::vector<Rect> &rects)
{
    QRegion region;
    for (const Rect &rc : rects)
        region += ToQRect(rc);
    return region;
}
