// The system commands the station runs: removing the neighbour (ARP) entry of
// the box's address before each connection, and opening a text file in the
// desktop's viewer. Tests install their own runner so they never touch the
// machine.
#pragma once

#include <string>

class CommandRunner {
public:
    virtual ~CommandRunner() = default;
    // Removes the neighbour entry of one IPv4 address through the privileged
    // helper, quietly, waiting a short bounded time; the result is ignored.
    virtual void ForgetNeighbour(const std::string& address);
    // Why ForgetNeighbour cannot work for this process, or an empty text.
    virtual std::string NeighbourRemovalProblem();
    // Opens the file in the default viewer without waiting.
    virtual void OpenInViewer(const std::string& path);
};

CommandRunner& CurrentCommandRunner();
// nullptr restores the system runner; the caller keeps ownership.
void SetCommandRunner(CommandRunner* runner);
