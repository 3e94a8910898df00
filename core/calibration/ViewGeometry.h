// Where the zoomed picture stands in the view: client points to image pixels, the centre
// kept by a zoom change, and the part of the picture one paint composes. Client pixels are
// those of the view's window, screen pixels those of the whole zoomed picture (client plus
// scroll position). Every result stays inside the int range whatever the picture's size.
#pragma once

#include "core/base/Geometry.h"
#include "core/calibration/ZoomMapping.h"

// The image pixel under a client point, neither tested nor clamped: the point plus the
// scroll position converted by the zoom; in Fill the point's share of the client area
// times the picture's size.
Point ClientToImageUnclamped(const ZoomMapping &zoom, Point client, Point scroll, Size clientSize,
                             Size picture);

// The image pixel under the client area's centre; in Fill, and in each direction in which
// the zoomed picture is not larger than the client area, the picture's centre.
Point CenterImagePoint(const ZoomMapping &zoom, Size picture, Size client, Point scroll);

// The scroll position that puts the top-left of image pixel pt at client point at, each
// coordinate kept within 0 .. limit (limit 0 for a direction without a scroll bar).
Point KeepPointScrollPosition(const ZoomMapping &zoom, Point pt, Point at, Point limit);

// The scroll position that puts image pixel pt at the client centre.
inline Point CenterScrollPosition(const ZoomMapping &zoom, Point pt, Size client, Point limit)
{
    return KeepPointScrollPosition(zoom, pt, Point(client.cx / 2, client.cy / 2), limit);
}

// One paint of the picture outside Fill: the visible part plus up to two magnified pixels
// is stretched into a buffer whose origin is the left-top edge of the first, partly
// visible image pixel, then copied onto the view.
struct PictureLayout
{
    int bufferWidth = 0,
        bufferHeight = 0; // the buffer extent: the client in whole magnified pixels, + 2, + 1
    Size zoomed;          // the picture's size in screen pixels
    Rect clip;            // client pixels the picture covers (the rest shows the background)
    Point bufferAt;       // screen pixel of the buffer's origin
    Rect visible;         // the buffer pixels that land in the clip
    Rect source;          // image pixels stretched, whole pixels inside the picture
    Rect destination;     // where they land in the buffer; empty when nothing is to be drawn
};

PictureLayout ComputePictureLayout(const ZoomMapping &zoom, Size picture, Size client, Point scroll);
