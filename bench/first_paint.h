// For a start-up measured from outside: once the first window the process
// shows has painted, the time is written to a descriptor and the process ends.
#pragma once

#include <cstdint>

// Call before the application object exists; every application object the
// process creates watches for it.
void ReportFirstPaintTo(int descriptor, int64_t (*clock)());
