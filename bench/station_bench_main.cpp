#include "bench/station_bench_main.h"

#include "bench/run_benchmarks.h"
#include "qtsupport/fonts.h"
#include "resources/dialog_templates.h"

#include <QApplication>

#include <cstdlib>

int RunStationWindowBenchmarks(int argc, char** argv)
{
    // The window as the benchmark needs it, with or without a desktop.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication application(argc, argv);
    InstallFontSubstitutes();
    InstallDialogTemplates(StationDialogTemplates());
    return RunBenchmarks(argc, argv);
}
