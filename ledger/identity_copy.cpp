/*
 * Keeps a local table of the identities that left with boxes on a shared server, built from the
 * server's cycle-ending events, and answers guard questions from it. Refresh opens the copy's
 * saved state on first use, reads endings after lastEvent_ (reading a window behind it again),
 * turns their cycle ids into left cycles through CyclesThatLeft, stores them in one local
 * transaction and trims the table. Persist saves lastEvent_ and currentAt_ per target, so a
 * restart resumes where the copy stood. CopiedCyclesHolding reads the table back through
 * CycleIdsHolding and HoldingOf. seen_ keeps the ids read again from adding their cycles a second
 * time.
 */
#include "ledger/identity_copy.h"

#include "ledger/event_store.h"
#include "ledger/sql_session.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>

namespace {

// Row numbers are handed out when an event is inserted and seen when its
// transaction commits: a batch still open while later ones commit shows up
// behind them, within a few batches of rows.
constexpr qint64 kRowsReadAgain = 2000;
// Endings read per refresh, beyond those read again.
constexpr int kEndingsPerRefresh = 1000;
// Where a new copy starts: the server's latest events.
constexpr qint64 kFirstEvents = 1000000;
// The copy's state is written when it gained identities, else this often.
constexpr std::chrono::minutes kPersistEvery{5};

// Always returns false, so callers can write return Failed(...); error must not be null.
bool Failed(const QSqlQuery& query, QString* error)
{
    *error = query.lastError().text().trimmed();
    return false;
}

// A cycle id already in the table keeps its first row, so a restart that reads endings again after
// an unsaved state stores nothing twice.
bool StoreCycles(QSqlDatabase& local, const std::vector<LeftCycle>& cycles, QString* error)
{
    QSqlQuery insert(local);
    if (!insert.prepare(QStringLiteral("INSERT INTO identity_copy (cycle_id, configured_at, station, box_address, "
                                       "product_id, mac_addr, ip_addr) VALUES (?, ?, ?, ?, ?, ?, ?)"
                                       " ON CONFLICT (cycle_id) DO NOTHING")))
        return Failed(insert, error);
    for (const LeftCycle& cycle : cycles) {
        // Bound in column order; a null text goes in as ''.
        for (const QString* text : {&cycle.cycleId, &cycle.configuredAt, &cycle.station, &cycle.boxAddress,
                                    &cycle.unit.productId, &cycle.unit.macAddr, &cycle.unit.ipAddr})
            insert.addBindValue(NotNull(*text));
        if (!insert.exec())
            return Failed(insert, error);
    }
    // The oldest go beyond the bound.
    QSqlQuery trim(local);
    // Keeps the rows whose rowid lies within kMostCopiedIdentities of the highest: with a highest
    // rowid of 250000, rowids up to 50000 go.
    trim.prepare(QStringLiteral("DELETE FROM identity_copy WHERE rowid <= (SELECT MAX(rowid) FROM identity_copy) - ?"));
    trim.addBindValue(kMostCopiedIdentities);
    // True on success; otherwise the error is filled in and false comes back.
    return trim.exec() || Failed(trim, error);
}

} // namespace

std::optional<std::vector<LeftCycle>> CopiedCyclesHolding(QSqlDatabase& local, const IdentityQuestion& question,
                                                             QString* error)
{
    const std::optional<QStringList> cycleIds = CycleIdsHolding(local, question, {"identity_copy WHERE 1 = 1"}, error);
    if (!cycleIds)
        return std::nullopt;
    std::vector<LeftCycle> cycles;
    for (const QString& cycleId : *cycleIds) {
        QSqlQuery row(local);
        row.prepare(QStringLiteral("SELECT configured_at, station, box_address, product_id, mac_addr, ip_addr"
                                   " FROM identity_copy WHERE cycle_id = ?"));
        row.addBindValue(cycleId);
        if (!row.exec()) {
            Failed(row, error);
            return std::nullopt;
        }
        // A cycle id with no row is skipped.
        if (row.next()) {
            // The copy keeps what left with the box only.
            const UnitIdentity left{row.value(3).toString(), row.value(4).toString(), row.value(5).toString()};
            cycles.push_back(
                {cycleId, row.value(0).toString(), row.value(1).toString(), row.value(2).toString(), left, left, {}, {}});
        }
    }
    return HoldingOf(cycles, question);
}

bool IdentityCopy::Open(QSqlDatabase& local, QString* error)
{
    QSqlQuery state(local);
    state.prepare(QStringLiteral("SELECT last_event, current_at FROM identity_copy_state WHERE target = ?"));
    state.addBindValue(target_);
    if (!state.exec())
        return Failed(state, error);
    // No row for this target means a new copy, placed at the first refresh.
    started_ = state.next();
    if (started_) {
        lastEvent_ = state.value(0).toLongLong();
        currentAt_ = state.value(1).toString();
    }
    opened_ = true;
    return true;
}

bool IdentityCopy::Refresh(QSqlDatabase& shared, QSqlDatabase& local, bool* more, QString* error)
{
    stored_.clear();
    *more = false;
    if (!opened_ && !Open(local, error))
        return false;
    if (!started_) {
        QSqlQuery last(shared);
        if (!last.exec(QStringLiteral("SELECT COALESCE(MAX(id), 0) FROM events")) || !last.next())
            return Failed(last, error);
        // With 1,500,000 as the server's highest id the copy starts after 500,000; a server with
        // fewer events starts at 0.
        lastEvent_ = std::max<qint64>(0, last.value(0).toLongLong() - kFirstEvents);
        started_ = true;
    }
    // Taken before the read, so currentAt_ never covers events committed after the query ran.
    const QString asOf = LedgerTimeNow();
    QSqlQuery endings(shared);
    endings.setForwardOnly(true);
    endings.prepare(QStringLiteral("SELECT id, cycle_id FROM events WHERE id > ?"
                                   " AND kind IN ('disconnect', 'reboot', 'link_failure') ORDER BY id LIMIT ?"));
    // With lastEvent_ at 10000 this reads ids above 8000, at most 3000 rows: up to 2000 read again
    // and 1000 beyond.
    endings.addBindValue(std::max<qint64>(0, lastEvent_ - kRowsReadAgain));
    endings.addBindValue(kRowsReadAgain + kEndingsPerRefresh);
    if (!endings.exec())
        return Failed(endings, error);
    QStringList cycleIds;
    int read = 0;
    while (endings.next()) {
        ++read;
        const qint64 id = endings.value(0).toLongLong();
        // Only ids not yet seen add their cycle; lastEvent_ still moves to the highest id read.
        if (seen_.insert(id).second)
            cycleIds << endings.value(1).toString();
        lastEvent_ = std::max(lastEvent_, id);
    }
    *more = read == kRowsReadAgain + kEndingsPerRefresh;
    // Ids at or below lastEvent_ - kRowsReadAgain cannot come back, since the next query starts
    // above them.
    seen_.erase(seen_.begin(), seen_.upper_bound(lastEvent_ - kRowsReadAgain));

    std::optional<std::vector<LeftCycle>> left = CyclesThatLeft(shared, cycleIds, error);
    if (!left)
        return false;
    if (!left->empty() &&
        !InTransaction(local, [&](QString* failure) { return StoreCycles(local, *left, failure); }, error))
        return false;
    stored_ = std::move(*left);
    // The copy counts as current only once a refresh reads less than a full batch.
    if (!*more)
        currentAt_ = asOf;
    // Saves when identities were gained, else at most once per kPersistEvery.
    if (!stored_.empty() || std::chrono::steady_clock::now() - persisted_ > kPersistEvery)
        return Persist(local, error);
    return true;
}

bool IdentityCopy::Persist(QSqlDatabase& local, QString* error)
{
    QSqlQuery state(local);
    // One row per target, replaced on each save.
    state.prepare(QStringLiteral("INSERT INTO identity_copy_state (target, last_event, current_at) VALUES (?, ?, ?)"
                                 " ON CONFLICT (target) DO UPDATE SET last_event = excluded.last_event,"
                                 " current_at = excluded.current_at"));
    state.addBindValue(target_);
    state.addBindValue(lastEvent_);
    state.addBindValue(NotNull(currentAt_));
    if (!state.exec())
        return Failed(state, error);
    persisted_ = std::chrono::steady_clock::now();
    return true;
}
