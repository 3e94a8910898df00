// Drawing in screen pixels the way the window's device context draws (MoveTo/LineTo leaves
// the end point out, FrameRect is a one-pixel outline), safe for the huge positions of a
// huge picture at a high zoom: what lies far outside the device is clipped in 64 bits before
// Qt sees it. The painter's translation (the scroll origin) is taken over on construction
// and given back on destruction; the clip and the pen stay the caller's.
#pragma once

#include "core/base/Geometry.h"

#include <QColor>
#include <QPainter>
#include <QString>
#include <cstdint>

class QFontMetrics;

class CScreenDraw
{
  public:
    // device: the size of the area drawn on (the client area, the page, the bitmap).
    CScreenDraw(QPainter &dc, Size device);
    ~CScreenDraw();
    CScreenDraw(const CScreenDraw &) = delete;
    CScreenDraw &operator=(const CScreenDraw &) = delete;

    QPainter &Painter() { return m_dc; }

    // A line from (x0, y0) to (x1, y1) with the current pen; a horizontal or vertical one
    // leaves its end point out.
    void LineTo(int64_t x0, int64_t y0, int64_t x1, int64_t y1);
    void Polyline(const Point *pts, int n);
    // One connected curve through n points with the current pen, both ends drawn; fewer than
    // two points draw nothing.
    void Curve(const Point *pts, int n);
    void FillRect(const Rect &rc, const QColor &color);
    void FrameRect(const Rect &rc, const QColor &color);
    // Text with its top-left corner at (x, y) in the painter's font; right-aligned text ends
    // at x.
    void Text(int64_t x, int64_t y, const QString &text, bool rightAligned = false);
    // Narrows the clip to a rectangle (right and bottom exclusive).
    void IntersectClip(int64_t left, int64_t top, int64_t right, int64_t bottom);

  private:
    // A segment of any slope in device pixels, both ends drawn, clipped in 64 bits when it
    // reaches far.
    void Segment(int64_t x0, int64_t y0, int64_t x1, int64_t y1);
    int64_t DX(int64_t x) const { return x + m_dx; }
    int64_t DY(int64_t y) const { return y + m_dy; }

    QPainter &m_dc;
    Size m_device;
    int64_t m_dx = 0, m_dy = 0;
};
