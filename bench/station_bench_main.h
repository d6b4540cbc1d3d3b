// The body of main() of a benchmark that works the station's window: Qt
// offscreen, with the station's fonts and dialog templates; Application is
// QApplication or a benchmark's own kind of it.
#pragma once

#include "bench/run_benchmarks.h"

#include <QApplication>

#include <cstdlib>

// The station's fonts and dialog templates, once the application exists.
void InstallStationLook();

template <typename Application = QApplication>
int RunStationWindowBenchmarks(int argc, char** argv)
{
    // The window as the benchmark needs it, with or without a desktop.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    Application application(argc, argv);
    InstallStationLook();
    return RunBenchmarks(argc, argv);
}
