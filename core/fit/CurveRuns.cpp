/*
 * Splits point indices into runs of consecutive placed points for drawing the curve. A placed
 * point extends the last run only when it directly follows it.
 */
#include "core/fit/CurveRuns.h"

#include <climits>

std::vector<CurveRun> SplitCurveRuns(int n, const std::function<bool(int)> &placed)
{
    std::vector<CurveRun> runs;
    for (int i = 0; i < n; ++i) {
        if (!placed(i))
            continue;
        // Example: placed 0, 1, 3, 4, 5 gives runs {0, 2} and {3, 3}.
        if (!runs.empty() && runs.back().nFirst + runs.back().nCount == i)
            ++runs.back().nCount;
        else
            runs.push_back({i, 1});
    }
    return runs;
}

bool GraphPixelPlaced(int x, int y)
{
    return x != INT_MIN && y != INT_MIN;
}
