// The fitted curve is drawn as runs of consecutive graph points that have a place; a point
// without one (a logarithm of 0 or less, an overflow) breaks the curve there instead of
// drawing a line toward a made-up position.
#pragma once

#include <functional>
#include <vector>

struct CurveRun
{
    int nFirst = 0; // index of the run's first point
    int nCount = 0; // 1 or more; a run of one point draws nothing
};

// Splits points 0 .. n-1 into the maximal runs of consecutive points for which placed(i)
// holds, in order.
std::vector<CurveRun> SplitCurveRuns(int n, const std::function<bool(int)> &placed);

// A graph point in processing-image pixels has a place unless either pixel is INT_MIN, the
// value the graph data gives a position that is not a number or lies beyond the int range.
bool GraphPixelPlaced(int x, int y);
