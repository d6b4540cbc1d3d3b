// The duplicate identity guard's question to one ledger database: did an
// identity about to be sent already go out with a box whose cycle ended
// normally, that is with a disconnect or a reboot after a successful configure?
// A cycle that ended in a link failure did not advance the counters, so its
// values are free to be sent again; so are those of a failed configure.
#pragma once

#include "ledger/box_cycle_events.h"

#include <QString>
#include <QStringList>

#include <optional>

class QSqlDatabase;

struct IdentityQuestion {
    UnitIdentity unit;
    // IP addresses repeat legitimately unless the IP counter hands them out.
    bool checkIp = false;
    // The cycle asking: a box configured twice in its own cycle is no duplicate.
    QString currentCycle;
};

struct EarlierCycle {
    QString cycleId;
    QString configuredAt; // when that box was configured
    QString station;
    QString boxAddress;   // the address that station reached the box at
    UnitIdentity unit;    // what the box received
    QStringList matched;  // which values it shares: "ProductID", "MacAddr", "IpAddr"
};

struct GuardLookup {
    bool answered = false;
    std::optional<EarlierCycle> earlier; // the latest such cycle
    QString error;
};

GuardLookup FindEarlierCycle(QSqlDatabase& db, const IdentityQuestion& question);
