// The events a station records for one box, built as the production page
// builds them, for each way a box's cycle goes on a factory line: a good box,
// a self-test that fails, a configure the box refuses, a link that fails, a
// box of the wrong model. Benchmarks fill ledgers with them.
#pragma once

#include "config/stb_config.h"
#include "ledger/box_cycle_events.h"

#include <string>
#include <vector>

enum class CycleOutcome { Good, SelfTestFailed, ConfigureFailed, LinkFailed, ModelRefused };

struct BoxCycleShape {
    UnitIdentity unit; // what configure sends
    UnitIdentity next; // what the counters advance to (the serial number comes from the operator)
    CycleOutcome outcome = CycleOutcome::Good;
    bool lineMode = false; // the cycle ends with its line result
    bool reboot = true;    // ended by a reboot, else by a disconnect
};

// The n-th box's identity: its serial number, the MAC address made from it,
// and an IP address from the counter. Distinct for every n below 2^24.
UnitIdentity FactoryUnit(long long n);

class FactoryCycles {
public:
    // The record each configure sends is cfgFile's (a family 0 file), with
    // each box's own identity.
    explicit FactoryCycles(std::string cfgFile);

    // The cycle's events in the order the page records them, unstamped.
    std::vector<LedgerEvent> Events(const BoxCycleShape& shape);

private:
    const std::string cfgFile_;
    StbConfigBasic record_ = {};
};
