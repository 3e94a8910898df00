// The graph painter of graph mode: frame, linear or decade grids, frame outline, axis-end
// labels, the fitted curve clipped to the frame, the selection handles and, on screen, the
// outline of the image area. One routine for the screen, the printer and the image export.
#pragma once

#include "core/base/Geometry.h"
#include "core/fit/GraphData.h"

class QPainter;

// What the painter reads: the view's graph and its selection, and the device it paints.
struct GraphPaintInput
{
    // The frame in processing-image pixels, the axes, the grids and the points (at most 100;
    // none: no labels and no curve). The pixel arrays are not read.
    GraphData graph;
    bool bGraphSelected = false;

    int nZoomIndex = 2;   // ZoomIndex; Fill takes the frame from the client area
    Size client;          // the view's client area
    Size sourceImageSize; // 0 x 0 when no picture is loaded
    bool bPrinting = false;
    Rect rcPrint; // the page while printing (right and bottom are its size)
};

// What the painter leaves for the mouse: the frame as painted, in the painter's logical
// coordinates, and its four handle squares (left-top, right-top, left-bottom, right-bottom).
struct GraphPaintOutput
{
    Rect rcGraphScreen;
    Rect rcGraphHandle[4];
};

// Paints graph mode. On the screen the painter carries the scroll origin; the painter's state
// (pen, font, brush, clip) is as before on return. Draws no background of its own.
GraphPaintOutput PaintGraph(QPainter &dc, const GraphPaintInput &in);
