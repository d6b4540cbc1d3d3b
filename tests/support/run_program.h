// Runs a program of the build as a child process, with its output captured
// and a bound on how long it may take.
#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

struct ProgramRun {
    int status = -1; // exit status; -1 when it did not exit normally
    std::string out;
    std::string err;
    bool timedOut = false;
};

// env: variables to set (or, without a value, to unset) in the child's copy
// of this process's environment. The child reads nothing on its input.
ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args,
                      const std::map<std::string, std::optional<std::string>>& env = {},
                      std::chrono::milliseconds bound = std::chrono::seconds(30));
