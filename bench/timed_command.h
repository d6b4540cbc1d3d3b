// Runs a program in a child process as an operator would from a shell, its
// output into a file (or /dev/null): how long it took and the most memory it
// held.
#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

struct CommandRun {
    double seconds = 0;
    double peakRssMb = 0;
    int status = -1; // exit status; -1 when it did not exit normally or ran too long
};

struct Command {
    std::vector<std::string> argv; // argv[0]: the program's path
    // Variables to set, or (without a value) to unset, in the child's environment.
    std::map<std::string, std::optional<std::string>> env;
    std::string folder = ".";        // where it starts
    std::string output = "/dev/null"; // its standard output, truncated first
};

// A child still running after bound is killed.
CommandRun RunTimed(const Command& command, std::chrono::seconds bound = std::chrono::minutes(30));
