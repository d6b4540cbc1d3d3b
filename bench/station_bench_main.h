// The body of main() of a benchmark that works the station's window: Qt
// offscreen, with the station's fonts and dialog templates.
#pragma once

int RunStationWindowBenchmarks(int argc, char** argv);
