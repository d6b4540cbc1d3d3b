// The identity that left with a box cycle, in one place: what the box held
// when its cycle ended normally, that is with a disconnect or a reboot after
// a successful configure; what its self-test read back when one did, else
// what it was sent. A cycle that ended in a link failure did not
// advance the counters, so its values are free to be sent again; so are
// those of a failed configure.
//
// The duplicate identity guard asks one ledger database (local or shared)
// which cycles left with the values about to be sent.
#pragma once

#include "ledger/box_cycle_events.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <initializer_list>
#include <optional>
#include <vector>

class QSqlDatabase;

struct IdentityQuestion {
    UnitIdentity unit;
    // IP addresses repeat legitimately unless the IP counter hands them out.
    bool checkIp = false;
    // The cycle asking: a box configured twice in its own cycle is no duplicate.
    QString currentCycle;
};

// A cycle whose box left with an identity.
struct LeftCycle {
    QString cycleId;
    QString configuredAt; // when that box was configured
    QString station;
    QString boxAddress;   // the address that station reached the box at
    UnitIdentity unit;    // what left with the box: what it held when read back, else what it was sent
    UnitIdentity sent;    // what the configure sent it
    // Which of the values asked about it holds: "ProductID", "MacAddr", "IpAddr".
    QStringList matched;
    // What the guard knew when that box was configured (the configure
    // event's "guard" details, see Ledger::FindDuplicate).
    QJsonObject guard;
    // The configure's row in the database it was read from: of two boxes
    // configured in one millisecond, the later one.
    qint64 configureRow = 0;
};

// One of this station's cycles whose identity also left with another box,
// found once both reached the shared ledger.
struct DuplicateFinding {
    LeftCycle own;
    LeftCycle other; // matched: the values both boxes hold
};

struct GuardLookup {
    bool answered = false;
    std::optional<LeftCycle> earlier; // the latest such cycle
    QString error;
};

// The values held that the question asks for: "ProductID", "MacAddr"
// (in any case), "IpAddr" (when checkIp); blank ones match nothing.
QStringList SharedValues(const UnitIdentity& held, const IdentityQuestion& question);

// The cycles among cycles that left holding one of the question's values.
std::vector<LeftCycle> HoldingOf(const std::vector<LeftCycle>& cycles, const IdentityQuestion& question);
// The ids of the cycles, other than the asking one, whose rows hold one of
// the question's values; each of rowSets is "TABLE WHERE CONDITION" (the
// events' configures and read-backs, the station's copy of identities).
std::optional<QStringList> CycleIdsHolding(QSqlDatabase& db, const IdentityQuestion& question,
                                           std::initializer_list<const char*> rowSets, QString* error);

// The cycles among cycleIds that ended normally, with what left with each.
std::optional<std::vector<LeftCycle>> CyclesThatLeft(QSqlDatabase& db, const QStringList& cycleIds, QString* error);
// Every cycle but the asking one that left holding one of the question's values.
std::optional<std::vector<LeftCycle>> CyclesHolding(QSqlDatabase& db, const IdentityQuestion& question,
                                                       QString* error);
// The latest of them.
GuardLookup FindEarlierCycle(QSqlDatabase& db, const IdentityQuestion& question);
// The latest of cycles (by when they were configured); none when empty.
std::optional<LeftCycle> Latest(std::vector<LeftCycle> cycles);
