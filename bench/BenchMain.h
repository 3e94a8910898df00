// main() of the benchmarks that run beside the application object, as the program's own code
// runs: offscreen unless a platform is named, registered rows run, everything made by
// registerAll gone before the application object.
#pragma once

#include <QApplication>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <functional>

inline int RunBenchmarksWithApplication(int argc, char **argv, const std::function<void()> &registerAll = {},
                                        const std::function<void()> &cleanUp = {})
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    if (registerAll)
        registerAll();
    benchmark::Initialize(&argc, argv);
    int code = 0;
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        code = 1;
    else
        benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (cleanUp)
        cleanUp();
    return code;
}
