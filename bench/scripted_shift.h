// A shift at the station: its whole window offscreen against a simulated box,
// worked box after box by a scripted operator (connect, scan a new serial
// number, configure, self-test, reboot), every box answered OK, the pause
// after configure through the sleeper seam, the counters on the IP address,
// and a ledger of its own. The shift benchmark and the suite's leak test run
// the same cycles.
#pragma once

#include <memory>
#include <string>
#include <vector>

struct ShiftOptions {
    // One scan per box, the rest done by the station.
    bool lineMode = false;
    // The pause after configure really waits its 3 seconds.
    bool realPause = false;
};

class ScriptedShift {
public:
    // Works in folder (which must exist) with a copy of sample, a family 4
    // configuration file, against a box started on address.
    ScriptedShift(const std::string& folder, const std::string& address, const std::string& sample,
                  ShiftOptions options = {});
    ~ScriptedShift();
    ScriptedShift(const ScriptedShift&) = delete;
    ScriptedShift& operator=(const ScriptedShift&) = delete;

    // Why the shift could not start; empty when it did.
    const std::string& Problem() const;
    // One box; false with Problem() set when any step did not go as a good
    // box's does (every message of the cycle is compared). Shifts in one
    // process may take turns, box by box.
    bool RunCycle();
    int Cycles() const;
    // What the operator did for the last box: clicks, scans and boxes answered.
    int LastActions() const;
    // The messages the last cycle showed, in order.
    const std::vector<std::string>& LastMessages() const;
    const std::string& LedgerFile() const;
    // How many events the shift's ledger holds; -1 when it cannot be read.
    long long RecordedEvents() const;

private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
};

// What the process holds now: resident memory, open descriptors, threads.
struct ProcessFigures {
    double residentMb = 0;
    int descriptors = 0;
    int threads = 0;
};
ProcessFigures CurrentProcessFigures();
