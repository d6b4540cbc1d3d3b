// Loopback addresses for simulated boxes: tests run in parallel processes, so
// each process takes its own addresses inside 127.0.0.0/8.
#pragma once

#include <string>

std::string UniqueLoopbackAddress();
