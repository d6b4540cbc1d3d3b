// A connection to a ledger database, local (SQLite) or shared (PostgreSQL),
// opened with its schema brought up to date. Qt SQL connections belong to the
// thread that opened them, so each thread opens its own.
#pragma once

#include <QSqlDatabase>
#include <QString>

#include <memory>

class SharedConnection;

class LedgerDatabase {
public:
    // Creates the file and its folder on first use. Every commit is durable
    // on disk before it returns (write-ahead log, full synchronisation).
    static std::unique_ptr<LedgerDatabase> OpenLocal(const QString& file, QString* error);
    static std::unique_ptr<LedgerDatabase> OpenShared(const SharedConnection& shared, QString* error);
    ~LedgerDatabase();
    LedgerDatabase(const LedgerDatabase&) = delete;
    LedgerDatabase& operator=(const LedgerDatabase&) = delete;

    QSqlDatabase& Db() { return db_; }

private:
    explicit LedgerDatabase(const QString& driver);

    QString name_;
    QSqlDatabase db_;
};
