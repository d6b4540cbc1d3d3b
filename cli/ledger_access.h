// The station's production ledger as the command line and the window reach
// it: through the station's own settings file, wherever that lives.
#pragma once

#include "ledger/ledger.h"

#include <QStringList>

#include <memory>

// stbcfg ledger ...: args are the words after "ledger".
int RunStationLedgerCommand(const QStringList& args);

// The ledger the station window records in.
std::unique_ptr<Ledger> OpenStationLedger();
