// The fit report: the basis as it reads on the run's axes, the degree or the six formulas,
// and one line per coefficient of the fitted model in the values the user typed.
#pragma once

#include "core/fit/FitRunContext.h"

#include <string>

// Coefficient i of the fitted model as the report prints it.
double ReportCoefficient(const FitRunContext &ctx, int i);

// "\r\nBasis Function :  " caption "\r\n\r\n", then "        n = %-2d \r\n\r\n" or the six
// "        fk = " formula lines, then "        A%-2d = %E \r\n" per coefficient.
std::string BuildFitReportText(const FitRunContext &ctx);
