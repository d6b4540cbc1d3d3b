// A connection to a ledger database, local (SQLite) or shared (PostgreSQL),
// opened with its schema brought up to date. Qt SQL connections belong to the
// thread that opened them, so each thread opens its own.
#pragma once

#include <QSqlDatabase>
#include <QString>

#include <chrono>
#include <memory>

class ServerWatchdog;
class SharedConnection;

// The longest statement a shared ledger's server runs for a station: it
// ends a longer one itself, with an error.
inline constexpr std::chrono::milliseconds kSharedStatementTimeout{15000};
// How long a shared ledger's server may send nothing in the middle of an
// exchange before it is given up (see ServerWatchdog): longer than its
// statement timeout, so that a server that is alive always speaks first.
inline constexpr std::chrono::milliseconds kSharedSilence = kSharedStatementTimeout + std::chrono::seconds(5);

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
    // The statements that prepare the connection are watched by watchdog
    // when one is given (libpq's connect is bounded by its connect_timeout).
    static std::unique_ptr<LedgerDatabase> OpenShared(const SharedConnection& shared, QString* error,
                                                      LedgerAccess access = LedgerAccess::Write,
                                                      ServerWatchdog* watchdog = nullptr);
    ~LedgerDatabase();
    LedgerDatabase(const LedgerDatabase&) = delete;
    LedgerDatabase& operator=(const LedgerDatabase&) = delete;

    QSqlDatabase& Db() { return db_; }

private:
    explicit LedgerDatabase(const QString& driver);
    // An empty ledger in memory, for reading a database that holds no events.
    static std::unique_ptr<LedgerDatabase> OpenEmpty(QString* error);
    static std::unique_ptr<LedgerDatabase> OpenLocalForReading(const QString& file, QString* error);
    // Sets up ledger's fresh connection to a shared server, brings its
    // schema up to date to write, and gives it back, or null.
    static std::unique_ptr<LedgerDatabase> PrepareShared(std::unique_ptr<LedgerDatabase> ledger,
                                                         const SharedConnection& shared, QString* error,
                                                         LedgerAccess access);

    QString name_;
    QSqlDatabase db_;
};
