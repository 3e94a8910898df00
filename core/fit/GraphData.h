// The graph of a fit: N points of the fitted curve spread over the axis range, as axis
// values and as processing-image pixels inside the calibration box, and their rows on the
// "Data" page.
#pragma once

#include "core/base/Geometry.h"
#include "core/calibration/AxisSettings.h"
#include "core/calibration/CalibrationBox.h"
#include "core/fit/FitRunContext.h"

#include <array>
#include <string>
#include <vector>

// Before any fit: no points, an empty frame, axis ends of 0, no grid and linear axes.
struct GraphData
{
    int nGraphCount = 0; // 0: no graph
    Rect rcGraph;        // left XMin, top YMax, right XMax, bottom YMin of the box; the mouse moves it
    AxisSettings axes;   // the axis ends as typed, also on a logarithmic axis, and the log flags
    bool bGridX = false, bGridY = false;
    double dX[kFitMaxPoints] = {};
    double dY[kFitMaxPoints] = {};
    int nPixelX[kFitMaxPoints] = {};
    int nPixelY[kFitMaxPoints] = {};
};

// A pixel position computed in double precision, truncated toward zero; a value that is not
// a number or lies outside the int range gives INT_MIN (-2147483648).
int GraphPixel(double v);

// The fitted model at the fit variable u (before scaling back to axis values).
double GraphModelValue(const FitRunContext &ctx, double u);

// Evaluates the fitted curve at ctx.nGraphPoints points (at most 100).
GraphData BuildGraphData(const FitRunContext &ctx, const CalibrationBox &box);

// One row of the "Data" page: "%d", "%f", "%f".
std::array<std::string, 3> GraphDataRow(int i, double x, double y);
std::vector<std::array<std::string, 3>> GraphDataRows(const GraphData &graph);
