/*
 * Writes ledger events into the events table and reads them back. BindEvent and EventOfRow follow
 * the column order of kColumns, and EventOfRow reads a leading id first. InsertAll runs one
 * prepared insert per event and skips events whose event_uid is already stored. StoreEvents groups
 * several events in one transaction and, for durable commits to a local database, raises
 * synchronous around the inserts. EventsAfter pages through events by id, and SelectionOf builds a
 * date and station filtered query.
 */
#include "ledger/event_store.h"

#include "ledger/legacy_records.h"
#include "ledger/sql_session.h"

#include <QJsonDocument>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace {

// The order here must match the positions that BindEvent binds and EventOfRow reads.
const QString kColumns = QStringLiteral("event_uid, occurred_at, station, operator, version, cycle_id, kind, ok, "
                                        "message, box_address, product_id, mac_addr, ip_addr, details, mode");

// Always returns false, so callers can return it directly.
bool Failed(const QSqlQuery& query, QString* error)
{
    *error = query.lastError().text().trimmed();
    return false;
}

void BindEvent(QSqlQuery& query, const LedgerEvent& event)
{
    // NotNull makes a null QString bind as empty text rather than SQL NULL.
    for (const QString* text : {&event.eventId, &event.occurredAt, &event.station, &event.operatorName, &event.version,
                                &event.cycleId, &event.kind})
        query.addBindValue(NotNull(*text));
    // An unset ok binds a typed NULL, and a set one binds 1 or 0.
    query.addBindValue(event.ok ? QVariant(*event.ok ? 1 : 0) : QVariant(QMetaType(QMetaType::Int)));
    for (const QString* text : {&event.message, &event.boxAddress, &event.productId, &event.macAddr, &event.ipAddr})
        query.addBindValue(NotNull(*text));
    query.addBindValue(QString::fromUtf8(QJsonDocument(event.details).toJson(QJsonDocument::Compact)));
    // An event with no mode is stored as manual.
    query.addBindValue(event.mode.isEmpty() ? QString::fromLatin1(CycleMode::Manual) : event.mode);
}

// A row selected as "id, " + kColumns.
LedgerEvent EventOfRow(const QSqlQuery& query)
{
    LedgerEvent event;
    event.id = query.value(0).toLongLong();
    int column = 1;
    for (QString* text : {&event.eventId, &event.occurredAt, &event.station, &event.operatorName, &event.version,
                          &event.cycleId, &event.kind})
        *text = query.value(column++).toString();
    // A NULL column leaves ok unset, keeping its three states.
    const QVariant ok = query.value(column++);
    if (!ok.isNull())
        event.ok = ok.toInt() != 0;
    for (QString* text : {&event.message, &event.boxAddress, &event.productId, &event.macAddr, &event.ipAddr})
        *text = query.value(column++).toString();
    // Details that fail to parse give an empty object.
    event.details = QJsonDocument::fromJson(query.value(column++).toString().toUtf8()).object();
    event.mode = query.value(column).toString();
    ReadAsCurrent(event);
    return event;
}

bool InsertAll(QSqlDatabase& db, const std::vector<LedgerEvent>& events, QString* error, qint64* lastId)
{
    static const QString kInsert =
        QStringLiteral("INSERT INTO events (%1) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"
                       " ON CONFLICT (event_uid) DO NOTHING")
            .arg(kColumns);
    // The statement comes from PreparedStatement; a null result has already set error.
    QSqlQuery* insert = PreparedStatement(db, kInsert, error);
    if (insert == nullptr)
        return false;
    for (const LedgerEvent& event : events) {
        BindEvent(*insert, event);
        if (!insert->exec())
            return Failed(*insert, error);
        // After the loop, lastId holds the value reported for the last event's insert.
        if (lastId != nullptr)
            *lastId = insert->lastInsertId().toLongLong();
    }
    // Tells the driver no more results will be fetched from this statement before it is used
    // again.
    insert->finish();
    return true;
}

} // namespace

QString NotNull(const QString& text)
{
    // Static, so every null input returns the same non-null empty string.
    static const QString kEmpty = QStringLiteral("");
    return text.isNull() ? kEmpty : text;
}

bool StoreEvents(QSqlDatabase& db, const std::vector<LedgerEvent>& events, QString* error, qint64* lastId,
                 Commit commit)
{
    // The local database syncs its log at a commit only when asked to.
    const bool sync = commit == Commit::Durable && !IsSharedDatabase(db);
    if (sync && !ExecSql(db, QStringLiteral("PRAGMA synchronous = FULL"), error))
        return false;
    // One event is its own transaction; several share one, and one commit.
    const bool stored = events.size() == 1
                            ? InsertAll(db, events, error, lastId)
                            : InTransaction(
                                  db, [&](QString* failure) { return InsertAll(db, events, failure, lastId); }, error);
    QString ignored;
    if (sync)
        ExecSql(db, QStringLiteral("PRAGMA synchronous = NORMAL"), &ignored);
    return stored;
}

std::optional<std::vector<LedgerEvent>> EventsAfter(QSqlDatabase& db, qint64 after, int limit, QString* error)
{
    QSqlQuery query(db);
    query.setForwardOnly(true);
    // after is the last id already read, and limit caps the page size.
    query.prepare(QStringLiteral("SELECT id, %1 FROM events WHERE id > ? ORDER BY id LIMIT ?").arg(kColumns));
    query.addBindValue(after);
    query.addBindValue(limit);
    if (!query.exec()) {
        Failed(query, error);
        return std::nullopt;
    }
    std::vector<LedgerEvent> events;
    while (query.next())
        events.push_back(EventOfRow(query));
    return events;
}

EventSelection SelectionOf(const EventFilter& filter)
{
    EventSelection selection;
    selection.sql = QStringLiteral("SELECT id, %1 FROM events WHERE occurred_at >= ?").arg(kColumns);
    // An unset since becomes empty text, which excludes no text timestamp.
    selection.values.push_back(NotNull(filter.since));
    // An empty station selects every station.
    if (!filter.station.isEmpty()) {
        selection.sql += QStringLiteral(" AND station = ?");
        selection.values.push_back(filter.station);
    }
    selection.sql += QStringLiteral(" ORDER BY occurred_at, id");
    return selection;
}
