#include "ledger/spool_position.h"

#include "ledger/shared_connection.h"
#include "ledger/sql_session.h"

#include <QSqlQuery>
#include <QVariant>

#include <algorithm>
#include <map>

namespace {

bool Upsert(QSqlDatabase& spool, const QString& target, qint64 position)
{
    QSqlQuery query(spool);
    query.prepare(QStringLiteral("INSERT INTO forwarded (target, last_event) VALUES (?, ?)"
                                 " ON CONFLICT (target) DO UPDATE SET last_event = excluded.last_event"));
    query.addBindValue(target);
    query.addBindValue(position);
    return query.exec();
}

// Every row under its target's name, the furthest position where two meet.
void RenameOlderRows(QSqlDatabase& spool)
{
    QSqlQuery rows(spool);
    if (!rows.exec(QStringLiteral("SELECT target, last_event FROM forwarded")))
        return;
    std::map<QString, qint64> positions;
    std::vector<QString> older;
    while (rows.next()) {
        const QString text = rows.value(0).toString();
        const auto connection = SharedConnection::Parse(text, nullptr);
        const QString target = connection ? connection->Target() : QString();
        if (target != text)
            older.push_back(text);
        // No connection the station takes now names a server so, and the text
        // may hold a secret: its row goes (the server skips what it holds).
        if (!connection)
            continue;
        positions[target] = std::max(positions[target], rows.value(1).toLongLong());
    }
    if (older.empty())
        return;
    QString ignored;
    InTransaction(
        spool,
        [&](QString*) {
            for (const QString& text : older) {
                QSqlQuery remove(spool);
                remove.prepare(QStringLiteral("DELETE FROM forwarded WHERE target = ?"));
                remove.addBindValue(text);
                if (!remove.exec())
                    return false;
            }
            for (const auto& [target, position] : positions) {
                if (!Upsert(spool, target, position))
                    return false;
            }
            return true;
        },
        &ignored);
}

} // namespace

qint64 StoredPosition(QSqlDatabase& spool, const QString& target)
{
    RenameOlderRows(spool);
    QSqlQuery query(spool);
    query.prepare(QStringLiteral("SELECT last_event FROM forwarded WHERE target = ?"));
    query.addBindValue(target);
    return query.exec() && query.next() ? query.value(0).toLongLong() : 0;
}

void StorePosition(QSqlDatabase& spool, const QString& target, qint64 position)
{
    Upsert(spool, target, position);
}
