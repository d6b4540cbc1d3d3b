#include "ledger/sql_session.h"

#include "ledger/raw_rows.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <map>
#include <memory>
#include <mutex>

namespace {

// Each connection's prepared statements, by their text. A connection is
// used by one thread; the lock guards the map, not the statements.
std::mutex statementsLock;
std::map<QString, std::map<QString, std::unique_ptr<QSqlQuery>>> statements;

bool Failed(const QSqlQuery& query, QString* error)
{
    *error = query.lastError().text().trimmed();
    return false;
}

} // namespace

QString Placeholders(qsizetype count)
{
    QString places;
    for (qsizetype i = 0; i < count; ++i)
        places += i == 0 ? QStringLiteral("?") : QStringLiteral(",?");
    return places;
}

bool IsSharedDatabase(const QSqlDatabase& db) { return db.driverName() == QLatin1String("QPSQL"); }

QSqlQuery* PreparedStatement(QSqlDatabase& db, const QString& sql, QString* error)
{
    std::unique_ptr<QSqlQuery>* kept = nullptr;
    {
        std::lock_guard lock(statementsLock);
        kept = &statements[db.connectionName()][sql];
    }
    if (!*kept) {
        auto query = std::make_unique<QSqlQuery>(db);
        // Rows are read once, in order: none is kept after it was read.
        query->setForwardOnly(true);
        if (!query->prepare(sql)) {
            Failed(*query, error);
            return nullptr;
        }
        *kept = std::move(query);
    }
    return kept->get();
}

void ForgetStatements(const QSqlDatabase& db)
{
    ForgetRawStatements(db);
    std::lock_guard lock(statementsLock);
    statements.erase(db.connectionName());
}

bool ExecSql(QSqlDatabase& db, const QString& sql, QString* error)
{
    // The station's own database runs a few short statements at every event:
    // prepared once, they cost a fraction of preparing them again.
    if (!IsSharedDatabase(db)) {
        QSqlQuery* query = PreparedStatement(db, sql, error);
        if (query == nullptr)
            return false;
        const bool done = query->exec() || Failed(*query, error);
        query->finish();
        return done;
    }
    QSqlQuery query(db);
    return query.exec(sql) || Failed(query, error);
}

bool InTransaction(QSqlDatabase& db, const std::function<bool(QString* error)>& work, QString* error)
{
    const QString begin = IsSharedDatabase(db) ? QStringLiteral("BEGIN") : QStringLiteral("BEGIN IMMEDIATE");
    if (!ExecSql(db, begin, error))
        return false;
    if (work(error) && ExecSql(db, QStringLiteral("COMMIT"), error))
        return true;
    QString ignored;
    ExecSql(db, QStringLiteral("ROLLBACK"), &ignored);
    return false;
}
