// Writing and reading event rows, with the same statements on both engines.
#pragma once

#include "ledger/ledger_event.h"

#include <QString>

#include <optional>
#include <vector>

class QSqlDatabase;

// A null QString binds as SQL NULL: text columns and comparisons take '' instead.
QString NotNull(const QString& text);

// How far a commit to the station's own database reaches before it returns
// (a shared server's commits are always on its disk).
enum class Commit {
    // In the write-ahead log: survives the station being killed; on the disk
    // with the next durable commit, a checkpoint or the ledger's close.
    CrashSafe,
    // On the disk: survives a power loss too.
    Durable,
};

// Stores events in one transaction, in order; an event whose id is already
// there is skipped, so sending a batch twice stores it once. lastId, when
// given, receives the row number of the last event stored.
bool StoreEvents(QSqlDatabase& db, const std::vector<LedgerEvent>& events, QString* error, qint64* lastId = nullptr,
                 Commit commit = Commit::Durable);

// Up to limit events numbered after 'after', in the order they were stored.
std::optional<std::vector<LedgerEvent>> EventsAfter(QSqlDatabase& db, qint64 after, int limit, QString* error);

struct EventFilter {
    QString since;   // a ledger time stamp or a prefix of one; empty: from the start
    QString station; // empty: every station
};
// The columns of a row of an EventSelection, by position.
enum class EventColumn {
    Id,
    EventId,
    OccurredAt,
    Station,
    Operator,
    Version,
    CycleId,
    Kind,
    Ok,
    Message,
    BoxAddress,
    ProductId,
    MacAddr,
    IpAddr,
    Details,
    Mode,
};
// The query of every event the filter lets through, oldest first, its rows
// as stored (an older station's details not yet read as today's), with the
// values of its places in order.
struct EventSelection {
    QString sql;
    std::vector<QString> values;
};
EventSelection SelectionOf(const EventFilter& filter);

