// Helpers the ledger tests share: settings for a test station, a record to
// configure, a box cycle told in events, waits that let queued state
// callbacks arrive, and reading a ledger back.
#pragma once

#include "config/stb_config.h"
#include "ledger/ledger.h"
#include "ledger/ledger_database.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

using namespace std::chrono_literals;

// A test station: quick retries, its own name, a fixed operator and version.
LedgerSettings TestLedgerSettings(const QString& localFile, const QString& station,
                                  const QString& sharedConnection = QString());

// Processes queued events until done() holds or timeout passes.
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = 10s);

// Every state change a ledger reported, in order.
struct StateLog {
    std::vector<LedgerState> states;
    std::vector<QString> messages;
    LedgerStateCallback Callback();
    int Count(LedgerState state) const;
};

// A family-0 record holding a unit's values, as the page fills it before sending.
class TestRecord {
public:
    explicit TestRecord(const UnitIdentity& unit);
    RecordRef Ref() { return {reinterpret_cast<uint8_t*>(&record_), sizeof record_}; }

private:
    StbConfigBasic record_ = {};
};

enum class Verdict { Configured, Refused };
enum class CycleEnd { Disconnect, Reboot, LinkFailure, RebootThenLinkFailure, StillConnected };
// One box's cycle: a new cycle, login, configure with unit, the verdict and the end.
void RecordBoxCycle(Ledger& ledger, const UnitIdentity& unit, Verdict verdict, CycleEnd end);

// event stamped as a station stamps it, in cycle: a new id, now, the test
// station's operator and version.
LedgerEvent Stamped(LedgerEvent event, const QString& cycle, const QString& station = QStringLiteral("line1-a"));

// Every event of a database in the order it was stored.
std::vector<LedgerEvent> StoredEvents(QSqlDatabase& db);
std::unique_ptr<LedgerDatabase> OpenSharedForTest(const QString& connection);
std::unique_ptr<LedgerDatabase> OpenLocalForTest(const QString& file);
// The cycles a station's local database holds in its copy of the identities
// that left other stations.
QStringList CopiedCycles(const QString& localFile);

