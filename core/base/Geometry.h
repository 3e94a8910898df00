// Points, sizes and rectangles with the Windows rules the program's geometry relies on:
// right and bottom are exclusive, and integer scaling rounds like MulDiv. QRect (whose
// right() is inclusive) is met only at drawing time, through platform/QtGeometry.h.
#pragma once

struct Point
{
    int x = 0, y = 0;

    constexpr Point() = default;
    constexpr Point(int px, int py) : x(px), y(py) {}

    void Offset(int dx, int dy)
    {
        x += dx;
        y += dy;
    }
    friend constexpr bool operator==(const Point &a, const Point &b) { return a.x == b.x && a.y == b.y; }
    friend constexpr bool operator!=(const Point &a, const Point &b) { return !(a == b); }
};

struct Size
{
    int cx = 0, cy = 0;

    constexpr Size() = default;
    constexpr Size(int w, int h) : cx(w), cy(h) {}

    friend constexpr bool operator==(const Size &a, const Size &b) { return a.cx == b.cx && a.cy == b.cy; }
    friend constexpr bool operator!=(const Size &a, const Size &b) { return !(a == b); }
};

struct Rect
{
    int left = 0, top = 0, right = 0, bottom = 0;

    constexpr Rect() = default;
    constexpr Rect(int l, int t, int r, int b) : left(l), top(t), right(r), bottom(b) {}
    constexpr Rect(Point topLeft, Point bottomRight)
        : left(topLeft.x), top(topLeft.y), right(bottomRight.x), bottom(bottomRight.y)
    {
    }
    constexpr Rect(Point topLeft, Size size)
        : left(topLeft.x), top(topLeft.y), right(topLeft.x + size.cx), bottom(topLeft.y + size.cy)
    {
    }

    constexpr int Width() const { return right - left; }
    constexpr int Height() const { return bottom - top; }
    constexpr Size GetSize() const { return Size(Width(), Height()); }
    constexpr Point TopLeft() const { return Point(left, top); }
    constexpr Point BottomRight() const { return Point(right, bottom); }
    // Integer mean of the edges, truncated toward zero.
    constexpr Point CenterPoint() const { return Point((left + right) / 2, (top + bottom) / 2); }
    // Empty when it has no area: right <= left or bottom <= top.
    constexpr bool IsRectEmpty() const { return right <= left || bottom <= top; }
    constexpr bool IsRectNull() const { return left == 0 && top == 0 && right == 0 && bottom == 0; }
    // left <= x < right and top <= y < bottom.
    constexpr bool PtInRect(Point pt) const
    {
        return pt.x >= left && pt.x < right && pt.y >= top && pt.y < bottom;
    }

    void SetRect(int l, int t, int r, int b)
    {
        left = l;
        top = t;
        right = r;
        bottom = b;
    }
    void SetRectEmpty() { left = top = right = bottom = 0; }
    void OffsetRect(int dx, int dy)
    {
        left += dx;
        right += dx;
        top += dy;
        bottom += dy;
    }
    void OffsetRect(Point delta) { OffsetRect(delta.x, delta.y); }
    void InflateRect(int dx, int dy)
    {
        left -= dx;
        right += dx;
        top -= dy;
        bottom += dy;
    }
    void DeflateRect(int dx, int dy) { InflateRect(-dx, -dy); }
    // Swaps the edges where left > right or top > bottom.
    void NormalizeRect();
    void MoveToXY(int x, int y)
    {
        right += x - left;
        bottom += y - top;
        left = x;
        top = y;
    }

    friend constexpr bool operator==(const Rect &a, const Rect &b)
    {
        return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
    }
    friend constexpr bool operator!=(const Rect &a, const Rect &b) { return !(a == b); }
};

// The Windows API's free functions over the same types.
bool PtInRect(const Rect &rc, Point pt);
bool IsRectEmpty(const Rect &rc);
bool SetRect(Rect &rc, int left, int top, int right, int bottom);
bool SetRectEmpty(Rect &rc);
bool InflateRect(Rect &rc, int dx, int dy);
bool OffsetRect(Rect &rc, int dx, int dy);
void NormalizeRect(Rect &rc);
bool EqualRect(const Rect &a, const Rect &b);
// Overlap of a and b into dst; when they do not overlap dst becomes (0, 0, 0, 0) and the
// result is false.
bool IntersectRect(Rect &dst, const Rect &a, const Rect &b);
// Smallest rectangle holding both; empty operands are ignored; two empty operands give
// (0, 0, 0, 0) and false.
bool UnionRect(Rect &dst, const Rect &a, const Rect &b);

// The part of the segment from (x0, y0) to (x0 + dx, y0 + dy) inside the box [loX, hiX] x
// [loY, hiY] (Liang-Barsky): its ends as the parameters 0 <= t0 <= t1 <= 1 along the segment;
// false when no part of it is inside.
bool ClipSegment(double x0, double y0, double dx, double dy, double loX, double loY, double hiX, double hiY,
                 double &t0, double &t1);

// number * numerator / denominator with a 64-bit intermediate, rounded half away from zero;
// -1 when denominator is 0 or the result does not fit an int.
int MulDiv(int number, int numerator, int denominator);
