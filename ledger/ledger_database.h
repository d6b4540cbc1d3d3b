// A connection to a ledger database, local (SQLite) or shared (PostgreSQL),
// opened with its schema brought up to date. Qt SQL connections belong to the
// thread that opened them, so each thread opens its own.
#pragma once

#include <QSqlDatabase>
#include <QString>

#include <memory>

class SharedConnection;

// Write: the station records; its schema is brought up to date first.
// Read: reports read as they find it, changing nothing (a read-only copy
// reads too); a missing database, or one without events yet, reads as an
// empty ledger.
enum class LedgerAccess { Write, Read };

class LedgerDatabase {
public:
    // To write, creates the file and its folder on first use, private to the
    // user; every commit survives the station being killed (write-ahead log)
    // and reaches the disk before it returns when StoreEvents asks for a
    // durable commit.
    static std::unique_ptr<LedgerDatabase> OpenLocal(const QString& file, QString* error,
                                                     LedgerAccess access = LedgerAccess::Write);
    static std::unique_ptr<LedgerDatabase> OpenShared(const SharedConnection& shared, QString* error,
                                                      LedgerAccess access = LedgerAccess::Write);
    ~LedgerDatabase();
    LedgerDatabase(const LedgerDatabase&) = delete;
    LedgerDatabase& operator=(const LedgerDatabase&) = delete;

    QSqlDatabase& Db() { return db_; }

private:
    explicit LedgerDatabase(const QString& driver);
    // An empty ledger in memory, for reading a database that holds no events.
    static std::unique_ptr<LedgerDatabase> OpenEmpty(QString* error);
    static std::unique_ptr<LedgerDatabase> OpenLocalForReading(const QString& file, QString* error);

    QString name_;
    QSqlDatabase db_;
};
