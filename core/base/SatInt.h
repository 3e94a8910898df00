// Integer steps that stop at the ends of the int range instead of overflowing: screen
// positions of a huge picture at a high zoom do not fit an int.
#pragma once

#include <climits>
#include <cstdint>

inline int SatInt(int64_t v)
{
    return v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : int(v);
}

inline int SatAdd(int a, int b)
{
    return SatInt(int64_t(a) + b);
}

inline int SatSub(int a, int b)
{
    return SatInt(int64_t(a) - b);
}
