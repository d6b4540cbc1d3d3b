// The duplicate guard's question asked bare, the floor its lookup is measured
// against: one statement, prepared once through the engine's own C library
// (SQLite's, libpq), that finds the configure and read-back rows holding a
// serial number, MAC address or IP address through their indexes and reads
// the events of those cycles: the rows the guard needs to answer, and
// nothing around them.
#pragma once

#include "ledger/box_cycle_events.h"

#include <memory>
#include <string>

class BareGuardLookup {
public:
    virtual ~BareGuardLookup() = default;
    // The number of event rows read; -1 when the statement failed.
    virtual int Ask(const UnitIdentity& unit) = 0;
};

std::unique_ptr<BareGuardLookup> OpenBareSqliteLookup(const std::string& file, std::string* error);
// connection: libpq key=value text.
std::unique_ptr<BareGuardLookup> OpenBarePostgresLookup(const std::string& connection, std::string* error);
