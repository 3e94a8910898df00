/*
 * Draws in device pixels for callers whose coordinates can run past the int range. The constructor
 * turns the painter's translation into m_dx and m_dy and resets the transform; every method adds
 * that offset in 64 bits, and the destructor restores the painter. Rectangles and clips are
 * clamped to the device plus kMargin. Lines go straight to Qt when every end lies within kReach of
 * the device, and otherwise are cut to the margin box first; Curve falls back to Segment as soon
 * as one point is far.
 */
#include "view/ScreenDraw.h"

#include <QFontMetrics>

#include <algorithm>
#include <cmath>

namespace {

// Coordinates within this reach of the device are handed to Qt as they are; beyond it a
// line is clipped first.
constexpr int64_t kReach = int64_t(1) << 22;
// Room kept around the device when clipping, so that clipped ends stay off the device.
constexpr int64_t kMargin = 4;

// True when v lies within kReach of the span 0..extent; an extent of 800 accepts -4194304 through
// 4195104.
bool Near(int64_t v, int extent)
{
    return v >= -kReach && v <= int64_t(extent) + kReach;
}

int64_t Clamp(int64_t v, int64_t lo, int64_t hi)
{
    return std::clamp(v, lo, hi);
}

} // namespace

CScreenDraw::CScreenDraw(QPainter &dc, Size device) : m_dc(dc), m_device(device)
{
    // Only the translation is carried over, rounded to whole pixels; save and restore give the
    // caller its own transform back.
    const QTransform t = dc.worldTransform();
    m_dx = int64_t(std::llround(t.dx()));
    m_dy = int64_t(std::llround(t.dy()));
    dc.save();
    dc.resetTransform();
}

CScreenDraw::~CScreenDraw()
{
    m_dc.restore();
}

void CScreenDraw::LineTo(int64_t x0, int64_t y0, int64_t x1, int64_t y1)
{
    // All four ends move into device space first, so every test below compares against the device
    // box.
    x0 = DX(x0), x1 = DX(x1), y0 = DY(y0), y1 = DY(y1);
    // A zero-length line draws nothing.
    if (x0 == x1 && y0 == y1)
        return;
    const int64_t loX = -kMargin, hiX = int64_t(m_device.cx) + kMargin;
    const int64_t loY = -kMargin, hiY = int64_t(m_device.cy) + kMargin;
    if (y0 == y1) {
        // The last pixel drawn is one short of the end.
        const int64_t last = x1 > x0 ? x1 - 1 : x1 + 1;
        // The row is skipped when it lies outside the band or its drawn span misses it; otherwise
        // both ends are clamped, so x0 = -10^12 and x1 = 50 on an 800-wide device draw -4..49.
        if (y0 < loY || y0 > hiY || std::max(x0, last) < loX || std::min(x0, last) > hiX)
            return;
        m_dc.drawLine(int(Clamp(x0, loX, hiX)), int(y0), int(Clamp(last, loX, hiX)), int(y0));
        return;
    }
    // The vertical case mirrors the horizontal one, with x and y swapped.
    if (x0 == x1) {
        const int64_t last = y1 > y0 ? y1 - 1 : y1 + 1;
        if (x0 < loX || x0 > hiX || std::max(y0, last) < loY || std::min(y0, last) > hiY)
            return;
        m_dc.drawLine(int(x0), int(Clamp(y0, loY, hiY)), int(x0), int(Clamp(last, loY, hiY)));
        return;
    }
    Segment(x0, y0, x1, y1);
}

void CScreenDraw::Segment(int64_t x0, int64_t y0, int64_t x1, int64_t y1)
{
    const int64_t loX = -kMargin, hiX = int64_t(m_device.cx) + kMargin;
    const int64_t loY = -kMargin, hiY = int64_t(m_device.cy) + kMargin;
    if (Near(x0, m_device.cx) && Near(x1, m_device.cx) && Near(y0, m_device.cy) && Near(y1, m_device.cy)) {
        m_dc.drawLine(int(x0), int(y0), int(x1), int(y1));
        return;
    }
    // Far ends: keep the part of the segment inside the device (Liang-Barsky).
    const double dx = double(x1 - x0), dy = double(y1 - y0);
    // t0 and t1 are the fractions of the segment kept; a false result from ClipSegment means
    // nothing lies inside, and the line is skipped.
    double t0 = 0, t1 = 1;
    if (!ClipSegment(double(x0), double(y0), dx, dy, double(loX), double(loY), double(hiX), double(hiY), t0,
                     t1))
        return;
    m_dc.drawLine(QPointF(double(x0) + t0 * dx, double(y0) + t0 * dy),
                  QPointF(double(x0) + t1 * dx, double(y0) + t1 * dy));
}

void CScreenDraw::Polyline(const Point *pts, int n)
{
    // Each pair goes through LineTo, so horizontal and vertical pieces drop their end pixel; an n
    // below 2 draws nothing.
    for (int i = 0; i + 1 < n; ++i)
        LineTo(pts[i].x, pts[i].y, pts[i + 1].x, pts[i + 1].y);
}

void CScreenDraw::Curve(const Point *pts, int n)
{
    if (n < 2)
        return;
    // The test uses device coordinates; a single far point sends the whole curve piece by piece
    // through Segment, where each joint is drawn by both of its neighbours.
    bool near = true;
    for (int i = 0; i < n && near; ++i)
        near = Near(DX(pts[i].x), m_device.cx) && Near(DY(pts[i].y), m_device.cy);
    if (near) {
        QPolygon poly;
        poly.reserve(n);
        for (int i = 0; i < n; ++i)
            poly << QPoint(int(DX(pts[i].x)), int(DY(pts[i].y)));
        m_dc.drawPolyline(poly);
        return;
    }
    for (int i = 0; i + 1 < n; ++i)
        Segment(DX(pts[i].x), DY(pts[i].y), DX(pts[i + 1].x), DY(pts[i + 1].y));
}

void CScreenDraw::FillRect(const Rect &rc, const QColor &color)
{
    if (rc.IsRectEmpty())
        return;
    // Clamping before the int cast turns an edge at 2^40 into one at cx + 4.
    const int64_t l = Clamp(DX(rc.left), -kMargin, int64_t(m_device.cx) + kMargin);
    const int64_t r = Clamp(DX(rc.right), -kMargin, int64_t(m_device.cx) + kMargin);
    const int64_t t = Clamp(DY(rc.top), -kMargin, int64_t(m_device.cy) + kMargin);
    const int64_t b = Clamp(DY(rc.bottom), -kMargin, int64_t(m_device.cy) + kMargin);
    // A rectangle wholly off one side collapses to zero width or height here and draws nothing.
    if (r <= l || b <= t)
        return;
    m_dc.fillRect(QRect(int(l), int(t), int(r - l), int(b - t)), color);
}

void CScreenDraw::FrameRect(const Rect &rc, const QColor &color)
{
    if (rc.IsRectEmpty())
        return;
    // The top and bottom strips span the full width and the sides the full height, so each corner
    // pixel is filled twice.
    FillRect(Rect(rc.left, rc.top, rc.right, rc.top + 1), color);
    FillRect(Rect(rc.left, rc.bottom - 1, rc.right, rc.bottom), color);
    FillRect(Rect(rc.left, rc.top, rc.left + 1, rc.bottom), color);
    FillRect(Rect(rc.right - 1, rc.top, rc.right, rc.bottom), color);
}

void CScreenDraw::Text(int64_t x, int64_t y, const QString &text, bool rightAligned)
{
    const QFontMetrics fm(m_dc.font());
    x = DX(x);
    y = DY(y);
    // A far anchor drops the whole text; the test uses the anchor before right alignment shifts
    // it.
    if (!Near(x, m_device.cx) || !Near(y, m_device.cy))
        return;
    if (rightAligned)
        x -= fm.horizontalAdvance(text);
    // drawText takes a baseline, so adding the ascent puts the text's top at y.
    m_dc.drawText(int(x), int(y) + fm.ascent(), text);
}

void CScreenDraw::IntersectClip(int64_t left, int64_t top, int64_t right, int64_t bottom)
{
    const int64_t l = Clamp(DX(left), -kMargin, int64_t(m_device.cx) + kMargin);
    const int64_t r = Clamp(DX(right), -kMargin, int64_t(m_device.cx) + kMargin);
    const int64_t t = Clamp(DY(top), -kMargin, int64_t(m_device.cy) + kMargin);
    const int64_t b = Clamp(DY(bottom), -kMargin, int64_t(m_device.cy) + kMargin);
    // Negative extents become 0, so an inverted rectangle leaves an empty clip.
    m_dc.setClipRect(
        QRect(int(l), int(t), int(std::max<int64_t>(0, r - l)), int(std::max<int64_t>(0, b - t))),
        Qt::IntersectClip);
}
