#include "core/calibration/RepaintCover.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

// Pieces of a sloped line no longer than this along its longer side.
constexpr double kPiece = 32;

// [l, r) x [t, b) in client pixels, grown by one and cut to the client; empty when outside.
Rect Cut(double l, double t, double r, double b, Size client)
{
    const double L = std::max(std::floor(l) - 1, 0.0), T = std::max(std::floor(t) - 1, 0.0);
    const double R = std::min(std::ceil(r) + 1, double(client.cx)),
                 B = std::min(std::ceil(b) + 1, double(client.cy));
    if (L >= R || T >= B)
        return Rect();
    return Rect(int(L), int(T), int(R), int(B));
}

void Add(std::vector<Rect> &out, const Rect &rc)
{
    if (!rc.IsRectEmpty())
        out.push_back(rc);
}

} // namespace

Rect CoverRect(const Rect &rc, Point scroll, Size client)
{
    if (rc.right < rc.left || rc.bottom < rc.top)
        return Rect();
    return Cut(double(rc.left) - scroll.x, double(rc.top) - scroll.y, double(rc.right) - scroll.x,
               double(rc.bottom) - scroll.y, client);
}

std::vector<Rect> CoverFrame(const Rect &frame, Point scroll, Size client)
{
    std::vector<Rect> out;
    const int64_t l = frame.left, t = frame.top, r = frame.right, b = frame.bottom;
    const auto edge = [&](int64_t el, int64_t et, int64_t er, int64_t eb) {
        Add(out, Cut(double(el - scroll.x), double(et - scroll.y), double(er - scroll.x),
                     double(eb - scroll.y), client));
    };
    edge(l, t, r, t + 1);
    edge(l, b - 1, r, b);
    edge(l, t, l + 1, b);
    edge(r - 1, t, r, b);
    return out;
}

std::vector<Rect> CoverSegment(Point a, Point b, Point scroll, Size client)
{
    std::vector<Rect> out;
    double x0 = double(a.x) - scroll.x, y0 = double(a.y) - scroll.y;
    const double dx = double(b.x) - a.x, dy = double(b.y) - a.y;
    // Only the part within the client (and a pixel round it) is drawn: clip the parameter.
    double t0 = 0, t1 = 1;
    if (!ClipSegment(x0, y0, dx, dy, -2, -2, double(client.cx) + 2, double(client.cy) + 2, t0, t1))
        return out;
    const double along = std::max(std::abs(dx), std::abs(dy)) * (t1 - t0);
    const int pieces = std::max(1, int(std::ceil(along / kPiece)));
    for (int k = 0; k < pieces; ++k) {
        const double s0 = t0 + (t1 - t0) * k / pieces, s1 = t0 + (t1 - t0) * (k + 1) / pieces;
        const double xa = x0 + dx * s0, ya = y0 + dy * s0, xb = x0 + dx * s1, yb = y0 + dy * s1;
        Add(out, Cut(std::min(xa, xb), std::min(ya, yb), std::max(xa, xb) + 1, std::max(ya, yb) + 1, client));
    }
    return out;
}
