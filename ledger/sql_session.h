// Statements and transactions on a ledger database, the same on SQLite and
// PostgreSQL.
#pragma once

#include <QString>

#include <functional>

class QSqlDatabase;
class QSqlQuery;

// Values bound to one statement at most: well within every engine's limit.
inline constexpr qsizetype kValuesPerStatement = 500;
// count places for bound values, "?,?,...", for an IN list.
QString Placeholders(qsizetype count);

// True for a PostgreSQL connection.
bool IsSharedDatabase(const QSqlDatabase& db);
// A statement prepared once per connection and kept until ForgetStatements:
// preparing costs more than running a short statement. Null with the
// database's message in error when it cannot be prepared.
QSqlQuery* PreparedStatement(QSqlDatabase& db, const QString& sql, QString* error);
// Drops the statements kept for db; before its connection is removed.
void ForgetStatements(const QSqlDatabase& db);
// Runs one statement without results; false with the database's message in error.
bool ExecSql(QSqlDatabase& db, const QString& sql, QString* error);
// Runs work in one transaction: committed when work returns true, rolled back
// otherwise (error then holds work's or the commit's message). On SQLite the
// transaction takes the write lock at its start, so writers queue there.
bool InTransaction(QSqlDatabase& db, const std::function<bool(QString* error)>& work, QString* error);
