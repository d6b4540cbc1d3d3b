/*
 * Runs the Google Benchmark sequence, exiting with status 1 when the command line holds arguments
 * the library does not recognise.
 */
#include "bench/run_benchmarks.h"

#include <benchmark/benchmark.h>

int RunBenchmarks(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
