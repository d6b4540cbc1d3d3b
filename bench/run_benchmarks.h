// The body of a benchmark program's own main(), for programs that need
// something before the benchmarks run (an application object, a child mode).
#pragma once

// Runs the benchmarks the command line selects; the program's exit status.
int RunBenchmarks(int argc, char** argv);
