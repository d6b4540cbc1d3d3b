// The station's window as the command line opens it.
#pragma once

#include <QString>

#include "ledger/ledger.h"

#include <functional>
#include <memory>
#include <optional>

struct Station;

// Opens the ledger the window records box cycles in.
using LedgerOpener = std::function<std::unique_ptr<Ledger>()>;

// Runs the station window until it ends. Once it shows: records box cycles in
// the ledger openLedger gives, if any, tells the operator when the station
// cannot remove a box's neighbour entry, loads file, if any, as Browse loads a
// chosen file, and works in line mode when lineMode or the settings ask.
void RunStation(Station& station, const std::optional<QString>& file, const LedgerOpener& openLedger = {},
                bool lineMode = false);

// The graphical start around RunStation: the application object (which takes
// Qt's own options from argv), Qt's texts in Chinese, the fonts and the style,
// unless styleChosen says argv names one. Returns the exit status.
// A display that cannot be opened ends the process with status cannotRun and
// one line that says why.
int RunStationWindow(int argc, char** argv, const std::optional<QString>& file, bool styleChosen, bool lineMode,
                     int cannotRun);
