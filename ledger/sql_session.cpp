#include "ledger/sql_session.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

bool IsSharedDatabase(const QSqlDatabase& db)
{
    return db.driverName() == QLatin1String("QPSQL");
}

bool ExecSql(QSqlDatabase& db, const QString& sql, QString* error)
{
    QSqlQuery query(db);
    if (query.exec(sql))
        return true;
    *error = query.lastError().text().trimmed();
    return false;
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
