// Integer steps that stop at the ends of the int range instead of overflowing: screen
// positions of a huge picture at a high zoom do not fit an int.
#pragma once

#include <algorithm>
#include <climits>
#include <cstdint>

inline int SatInt(int64_t v)
{
    return int(std::clamp<int64_t>(v, INT_MIN, INT_MAX));
}

inline int SatAdd(int a, int b)
{
    return SatInt(int64_t(a) + b);
}

inline int SatSub(int a, int b)
{
    return SatInt(int64_t(a) - b);
}
