// What the view keeps of the last successful fit besides its graph: its report (the text the
// graph data export starts with). A run that stops leaves it as it was.
#pragma once

#include <string>

struct FittedCurve
{
    std::string strReport;
};
