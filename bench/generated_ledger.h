// A year of a factory's ledger, made up to read: box cycles of twelve
// stations (every other one in line mode) spread over a year, mostly good
// boxes with the failures a line sees, each box its own identity but a few
// sent again later at another station, and a box retried after a failed
// configure or link keeping its identity.
#pragma once

#include "ledger/box_cycle_events.h"

#include <QString>

#include <optional>
#include <string>

struct GeneratedLedger {
    long long events = 0;
    long long cycles = 0;
    // A good box's identity from the middle of the year: the guard finds its cycle.
    UnitIdentity leftMidYear;
    // An identity no cycle sent: the guard finds nothing, as for most boxes.
    UnitIdentity neverSent;
};

// Writes whole cycles, about events events in all, into a new local ledger
// at file; cfgFile is the family 0 configuration file the boxes are sent.
std::optional<GeneratedLedger> GenerateLedger(const QString& file, long long events, const std::string& cfgFile,
                                              QString* error);
