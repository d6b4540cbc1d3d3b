// Every identity that left with more than one box: the serial numbers and
// MAC addresses (in any case) that the boxes of several cycles left with, at
// any station. IP addresses repeat legitimately unless the IP counter hands
// them out, which the ledger does not know afterwards: they are not counted.
#pragma once

#include "ledger/duplicate_guard.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

class QSqlDatabase;

struct RepeatedIdentity {
    QStringList matched;             // "ProductID", "MacAddr": the values all its boxes hold
    UnitIdentity unit;               // the values, as the first box held them
    std::vector<LeftCycle> cycles; // its boxes' cycles, by when they were configured
};

// since: only identities one of whose boxes was configured at or after it
// (a ledger time stamp or a prefix of one); empty: all.
std::optional<std::vector<RepeatedIdentity>> RepeatedIdentities(QSqlDatabase& db, const QString& since,
                                                                QString* error);
