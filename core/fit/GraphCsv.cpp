/*
 * Builds the graph export text: the report and the "No,x,y" header, reshaped by both replacements,
 * then one comma-separated row per graph point.
 */
#include "core/fit/GraphCsv.h"

#include "core/fit/GraphData.h"
#include "core/fit/LogNotation.h"

std::string GraphCsvText(const std::string &report, int count, const double *x, const double *y)
{
    std::string text = report + "\r\n" + "No,x,y\r\n";
    text = ReplaceAll(text, ":", ":\r\n");
    text = ReplaceAll(text, "=", "=,");
    for (int i = 0; i < count; ++i) {
        const auto row = GraphDataRow(i, x[i], y[i]);
        text += row[0] + "," + row[1] + "," + row[2] + "\r\n";
    }
    return text;
}
