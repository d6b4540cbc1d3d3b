// How a fuzz target reports a broken promise of the code under test.
#pragma once

#include <string>

// Stops the process with a message libFuzzer shows beside the input.
[[noreturn]] void Fail(const std::string& what);
