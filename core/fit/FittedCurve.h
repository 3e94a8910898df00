// What the view keeps of the last successful fit: the run's values with the coefficients it
// found, and its report (the text the graph data export starts with). A run that stops
// leaves it as it was.
#pragma once

#include "core/fit/FitRunContext.h"

#include <string>

struct FittedCurve
{
    FitRunContext context;
    std::string strReport;
};
