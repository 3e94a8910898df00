// Where the graph painter puts things: the frame on the screen and on the page, its handles,
// the grid lines of linear and decade axes, the axis labels and the positions of graph
// points. Values only; the painter draws them.
#pragma once

#include "core/base/Geometry.h"
#include "core/calibration/ZoomMapping.h"

#include <string>
#include <vector>

// The frame on the screen: rcGraph (processing-image pixels) at the zoom; in Fill the central
// half of the client area in each direction.
Rect GraphScreenFrame(const Rect &rcGraph, ZoomMapping zoom, Size client);

// The frame on a page of rcPrint.right x rcPrint.bottom: the screen frame's shape, as large as
// fits inside a margin of a sixth of the smaller page side. A frame without width or height
// keeps that edge at 0 length.
Rect GraphPrintFrame(const Rect &screenFrame, const Rect &rcPrint);

// 7 x 7 squares around the corners: left-top, right-top, left-bottom, right-bottom.
void GraphHandleRects(const Rect &frame, Rect handles[4]);

// One axis of the graph as the painter spans it: a linear axis from min to max, a
// logarithmic one over whole decades 10^low .. 10^high.
struct GraphAxis
{
    bool bLog = false;
    double dMin = 0, dMax = 0;
    int nLow = 0, nHigh = 0; // decades of a logarithmic axis
    bool bDecades = false;   // a logarithmic axis with both ends finite and positive
    bool bMappable = false;  // points can be placed: finite ends and a span that is not 0
};
GraphAxis MakeGraphAxis(bool bLog, double dMin, double dMax);

struct GraphGridLine
{
    int pos;
    bool bDecade; // drawn with the darker decade pen
};

// The vertical grid lines (x axis) of a frame, in drawing order; the right edge is left to the
// frame outline. Linear: ten lines from the left edge. Logarithmic: per decade the eight
// minor lines, then the decade line.
std::vector<GraphGridLine> GraphGridX(const GraphAxis &axis, const Rect &frame);
// The horizontal grid lines (y axis); logarithmic decades count upward from the bottom edge.
std::vector<GraphGridLine> GraphGridY(const GraphAxis &axis, const Rect &frame);

// Position of an axis value in the frame before truncation; NaN when the axis cannot place
// it (a logarithmic axis and a value that is not positive give NaN or an infinity).
double GraphMapX(const GraphAxis &axis, double X, const Rect &frame);
double GraphMapY(const GraphAxis &axis, double Y, const Rect &frame);

// The four axis-end labels, in the order they are drawn.
enum GraphLabel { GRAPH_LABEL_XMIN, GRAPH_LABEL_XMAX, GRAPH_LABEL_YMIN, GRAPH_LABEL_YMAX };

// Top-left corner of a label of extent (cx, cy) at its frame corner anchor: an x label centred
// under its edge, three quarters of a line below it; a y label left of the frame with a gap
// of an eighth of its width, centred on its edge. On a picture pictureWidth wide (0 or less:
// none, as on a page) a label cut at its left or right edge would show another number
// ("10.000000" as "0.000000"), so one that would start left of column 0 starts there, and one
// that would end past the right edge ends there, as far as it then still starts at column 0
// or right of it.
Point GraphLabelOrigin(GraphLabel which, Point anchor, Size extent, int pictureWidth);

// "%f" of the axis end (of 10^low or 10^high on a logarithmic axis).
std::string GraphAxisLabel(const GraphAxis &axis, bool bMax);

// 10^n formed by multiplying tens (the reciprocal for a negative n).
double PowerOfTen(int n);
