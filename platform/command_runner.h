// The system commands the station runs: flushing the ARP cache before each
// connection, and opening a text file in the desktop's viewer. Tests install
// their own runner so they never touch the machine.
#pragma once

#include <string>

class CommandRunner {
public:
    virtual ~CommandRunner() = default;
    // Flushes the IPv4 neighbour cache quietly and waits for it; the result is ignored.
    virtual void FlushArpCache();
    // Opens the file in the default viewer without waiting.
    virtual void OpenInViewer(const std::string& path);
};

CommandRunner& CurrentCommandRunner();
// nullptr restores the system runner; the caller keeps ownership.
void SetCommandRunner(CommandRunner* runner);
