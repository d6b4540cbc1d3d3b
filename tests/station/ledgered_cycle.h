// The station's window against a simulated box, with a ledger of its own.
#pragma once

#include "ledger/ledger.h"
#include "resources/resource.h"
#include "tests/ledger/support/ledger_test_support.h"
#include "tests/support/qt/box_cycle.h"

#include <string>
#include <vector>

// A station window with a ledger of its own in the test's folder.
class LedgeredCycle : public BoxCycle {
public:
    explicit LedgeredCycle(SimulatorOptions options, const char* sample = "family4.ini")
        : BoxCycle(sample, std::move(options)),
          ledger(TestLedgerSettings(QString::fromStdString(w.dir.File("ledger.sqlite")), QStringLiteral("line-1")))
    {
        Page().SetLedger(&ledger);
    }
    ~LedgeredCycle() { Page().SetLedger(nullptr); }

    // The ledger's database as a reader finds it once the events waiting in
    // the journal went in (within a second of the first).
    std::unique_ptr<LedgerDatabase> Database()
    {
        ledger.CommitPending();
        return OpenLocalForTest(QString::fromStdString(w.dir.File("ledger.sqlite")));
    }
    std::vector<LedgerEvent> Events()
    {
        const auto db = Database();
        return db ? StoredEvents(db->Db()) : std::vector<LedgerEvent>{};
    }
    // Connects, scans serial and configures.
    void Configure(const char* serial)
    {
        Click(IDC_CONNECT);
        StationWindow::Type(Page(), IDC_SERIAL, serial);
        Click(IDC_CONFIGURE);
    }

    Ledger ledger;
};
