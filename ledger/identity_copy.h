// The station's copy of the identities that left with boxes at every
// station, kept from the shared ledger while it answers, so that the
// duplicate guard still sees the factory while it does not.
//
// Each refresh reads only the cycles that ended since the last one (their
// endings by row number, the last couple of thousand rows read again for
// events a slower transaction committed late). A new copy starts from the
// server's latest million events, and the copy keeps the latest
// kMostCopiedIdentities identities.
#pragma once

#include "ledger/duplicate_guard.h"

#include <QString>

#include <chrono>
#include <optional>
#include <set>
#include <vector>

class QSqlDatabase;

inline constexpr int kMostCopiedIdentities = 200000;

// The cycles of the copy that left holding one of the question's values.
std::optional<std::vector<LeftCycle>> CopiedCyclesHolding(QSqlDatabase& local, const IdentityQuestion& question,
                                                             QString* error);

// Refreshes one station's copy from one shared server (named by its target);
// used on the forwarding thread.
class IdentityCopy {
public:
    explicit IdentityCopy(QString target) : target_(std::move(target)) {}

    // Reads how far the copy in local has come (a new copy starts at the first refresh).
    bool Open(QSqlDatabase& local, QString* error);
    // Reads into local what ended on the server since the last refresh, a
    // bounded batch at a time; more tells that another batch waits. False
    // with error when either database failed.
    bool Refresh(QSqlDatabase& shared, QSqlDatabase& local, bool* more, QString* error);
    // The cycles Refresh stored last; the caller may look at them once.
    const std::vector<LeftCycle>& Stored() const { return stored_; }
    // When the copy was last known to be current (a ledger time stamp); empty: never.
    const QString& CurrentAt() const { return currentAt_; }

private:
    bool Persist(QSqlDatabase& local, QString* error);

    const QString target_;
    bool opened_ = false;
    // A new copy: the server's latest events are where it starts.
    bool started_ = false;
    qint64 lastEvent_ = 0;
    QString currentAt_;
    // Endings read lately: the rows read again are not replayed again.
    std::set<qint64> seen_;
    std::vector<LeftCycle> stored_;
    std::chrono::steady_clock::time_point persisted_;
};
