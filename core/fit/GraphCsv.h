// The text of the graph data export: the report with a line break after every ":" and a
// comma after every "=", the line "No,x,y", then one line per graph point; CR LF throughout.
#pragma once

#include <string>

// The point lines are written from the graph's own arrays ("%d,%f,%f"), the same texts the
// "Data" page shows after the fit, so they stay right when a later run stopped and emptied
// the page.
std::string GraphCsvText(const std::string &report, int count, const double *x, const double *y);
