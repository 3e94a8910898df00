// The pixel loops' thread count (SetWorkerThreadCount) set for a scope, the hardware's again
// after it.
#pragma once

#include "core/pictures/RowTeam.h"

struct ThreadCount
{
    explicit ThreadCount(int n) { SetWorkerThreadCount(n); }
    ~ThreadCount() { SetWorkerThreadCount(0); }
    ThreadCount(const ThreadCount &) = delete;
    ThreadCount &operator=(const ThreadCount &) = delete;
};
