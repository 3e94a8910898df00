// Lets a test make one allocation on its own thread fail with bad_alloc: the first of a size
// in a range after letting some of them through. Linked into a test by tests/CMakeLists.txt:
// it replaces the program's operator new.
#pragma once

#include <cstddef>

// The allocation of least to most bytes after `after` of them fails.
void FailAllocation(size_t least, size_t most, int after);
inline void FailAllocation(size_t size, int after)
{
    FailAllocation(size, size, after);
}
// Whether the failure asked for has not happened yet.
bool AllocationFailurePending();
