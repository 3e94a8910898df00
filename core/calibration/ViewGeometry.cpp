/*
 * Maps client points to image pixels and image pixels to scroll positions, and plans how one paint
 * stretches the picture into a buffer. Every function takes the zoom, client size and scroll
 * position as arguments and keeps no state. Fill is handled apart because it scales by the client
 * size, not by the zoom. Sums of client and scroll positions saturate, and differences run in 64
 * bits before clamping.
 */
#include "core/calibration/ViewGeometry.h"

#include "core/base/SatInt.h"

#include <algorithm>
#include <cstdint>

Point ClientToImageUnclamped(const ZoomMapping &zoom, Point client, Point scroll, Size clientSize,
                             Size picture)
{
    if (zoom.Index() == ZOOM_FILL)
        return Point(FillClientToImage(client.x, clientSize.cx, picture.cx),
                     FillClientToImage(client.y, clientSize.cy, picture.cy));
    // Outside Fill the screen pixel is the client point plus the scroll position, then divided by
    // Mag or multiplied by Reduction.
    return zoom.ScreenToImage(Point(SatAdd(client.x, scroll.x), SatAdd(client.y, scroll.y)));
}

Point CenterImagePoint(const ZoomMapping &zoom, Size picture, Size client, Point scroll)
{
    const Point middle(picture.cx / 2, picture.cy / 2);
    if (zoom.Index() == ZOOM_FILL)
        return middle;
    Point c = zoom.ScreenToImage(Point(SatAdd(scroll.x, client.cx / 2), SatAdd(scroll.y, client.cy / 2)));
    const Point extent = zoom.ImageToScreen(Point(picture.cx, picture.cy));
    // In a direction where the zoomed picture fits within the client, the picture's centre stands
    // for the view's centre whatever the scroll position.
    if (extent.x <= client.cx)
        c.x = middle.x;
    if (extent.y <= client.cy)
        c.y = middle.y;
    return c;
}

Point KeepPointScrollPosition(const ZoomMapping &zoom, Point pt, Point at, Point limit)
{
    const Point s = zoom.ImageToScreen(pt);
    const auto keep = [](int screen, int client, int max) {
        // Example: screen pixel 500 kept at client 120 gives scroll 380, then clamped to 0 .. max,
        // with a negative max counted as 0.
        return int(std::clamp<int64_t>(int64_t(screen) - client, 0, std::max(0, max)));
    };
    return Point(keep(s.x, at.x, limit.x), keep(s.y, at.y, limit.y));
}

namespace {

// One direction of the stretch: image pixels [start, start + srcN) onto buffer [0, dstN).
void Span(int start, int bufferExtent, int pictureExtent, const ZoomMapping &zoom, int &srcN, int &dstN)
{
    // The image pixels from start to the picture's edge; negative when start lies past the edge,
    // which the clamps below turn into 0.
    const int64_t left = int64_t(pictureExtent) - start;
    if (const int f = zoom.Reduction(); f > 1) {
        // Reduced zoom: the source is kept a whole multiple of f. Example: f 2, left 1001, buffer
        // 300 gives dstN 300 and srcN 600; left 401 gives dstN 200 and srcN 400, dropping the odd
        // last pixel.
        dstN = int(std::clamp<int64_t>(left / f, 0, bufferExtent));
        srcN = dstN * f;
    } else {
        const int mag = zoom.Mag();
        // Magnified zoom: whole image pixels that fit the buffer. Example: mag 4 and buffer 1209
        // give srcN 302 and dstN 1208.
        srcN = int(std::clamp<int64_t>(left, 0, bufferExtent / mag));
        dstN = srcN * mag;
    }
}

} // namespace

PictureLayout ComputePictureLayout(const ZoomMapping &zoom, Size picture, Size client, Point scroll)
{
    PictureLayout out;
    const int cw = std::max(0, client.cx), ch = std::max(0, client.cy);
    const int m = zoom.Mag();
    // Example: client 1000 at mag 4 gives 4 * (250 + 2) + 1 = 1009; at mag 1 it gives 1003.
    out.bufferWidth = m * (cw / m + 2) + 1;
    out.bufferHeight = m * (ch / m + 2) + 1;
    out.zoomed = Size(zoom.ImageToScreen(picture.cx), zoom.ImageToScreen(picture.cy));
    if (zoom.Index() == ZOOM_FILL) {
        out.clip = Rect(0, 0, cw, ch);
        out.visible = out.clip;
        out.source = Rect(0, 0, picture.cx, picture.cy);
        out.destination = Rect(0, 0, out.bufferWidth, out.bufferHeight);
        // In Fill the whole picture is stretched into the whole buffer, which stands at the scroll
        // position unchanged.
        out.bufferAt = scroll;
        return out;
    }
    const int clipW = out.zoomed.cx < cw ? std::max(0, out.zoomed.cx) : cw;
    const int clipH = out.zoomed.cy < ch ? std::max(0, out.zoomed.cy) : ch;
    out.clip = Rect(0, 0, clipW, clipH);
    // The origin is moved back to a multiple of m so the buffer starts on an image pixel's edge.
    // Example: scroll 1030 at m 8 gives bufferAt 1024 and a visible offset of 6.
    out.bufferAt = Point(scroll.x - scroll.x % m, scroll.y - scroll.y % m);
    const int vx = scroll.x - out.bufferAt.x, vy = scroll.y - out.bufferAt.y;
    out.visible = Rect(vx, vy, vx + clipW, vy + clipH);
    const Point start = zoom.ScreenToImage(scroll);
    int srcW = 0, dstW = 0, srcH = 0, dstH = 0;
    Span(start.x, out.bufferWidth, picture.cx, zoom, srcW, dstW);
    Span(start.y, out.bufferHeight, picture.cy, zoom, srcH, dstH);
    out.source = Rect(start.x, start.y, start.x + srcW, start.y + srcH);
    out.destination = Rect(0, 0, dstW, dstH);
    return out;
}
