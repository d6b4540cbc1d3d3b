/*
 * Opens the ledger's Qt SQL connection in one of three forms: an in-memory SQLite database
 * migrated to the current schema, a local SQLite file, or a PostgreSQL server reached through
 * SharedConnection. Each LedgerDatabase registers its own Qt connection under a counter-made name
 * and removes it in the destructor. Write access runs MigrateLedgerSchema before the connection is
 * handed out; read access changes nothing and falls back to OpenEmpty when the source holds no
 * ledger yet. A failure returns null with the reason in error.
 */
#include "ledger/ledger_database.h"

#include "ledger/ledger_schema.h"
#include "ledger/private_files.h"
#include "ledger/server_watchdog.h"
#include "ledger/shared_connection.h"
#include "ledger/sql_session.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QUrl>
#include <QThread>
#include <QSqlError>

#include <atomic>

namespace {

// A writer holding the local database longer than this is a fault, not a wait.
constexpr int kLocalBusyTimeoutMs = 2000;
// Bounded statements, and no server notices on the station's console.
const QString kSharedSession[] = {QStringLiteral("SET statement_timeout = %1").arg(kSharedStatementTimeout.count()),
                                  QStringLiteral("SET client_min_messages = warning")};

// Qt keys connections by name, and addDatabase replaces one of the same name, so each
// LedgerDatabase takes the next number (stbledger-0, stbledger-1, and so on); the atomic counter
// lets several threads open ledgers at once.
QString NextConnectionName()
{
    static std::atomic<unsigned> next{0};
    return QStringLiteral("stbledger-%1").arg(next++);
}

} // namespace

LedgerDatabase::LedgerDatabase(const QString& driver)
    : name_(NextConnectionName()), db_(QSqlDatabase::addDatabase(driver, name_))
{
}

LedgerDatabase::~LedgerDatabase()
{
    // The connection is closed and the member emptied before removeDatabase, which Qt expects to
    // run with no QSqlDatabase still holding the name.
    ForgetStatements(db_);
    db_.close();
    db_ = QSqlDatabase();
    QSqlDatabase::removeDatabase(name_);
}

std::unique_ptr<LedgerDatabase> LedgerDatabase::OpenEmpty(QString* error)
{
    std::unique_ptr<LedgerDatabase> ledger(new LedgerDatabase(QStringLiteral("QSQLITE")));
    // Each :memory: connection is a database of its own, so this empty ledger is seen only through
    // this object.
    ledger->db_.setDatabaseName(QStringLiteral(":memory:"));
    if (!ledger->db_.open() || !MigrateLedgerSchema(ledger->db_, error))
        return nullptr;
    return ledger;
}

std::unique_ptr<LedgerDatabase> LedgerDatabase::OpenLocalForReading(const QString& file, QString* error)
{
    if (!QFileInfo::exists(file))
        return OpenEmpty(error);
    // A copy on a medium no one may write keeps a write-ahead log's index
    // nowhere: then the file is read as it stands.
    const QString immutable = QStringLiteral("file:%1?immutable=1")
                                  .arg(QString::fromLatin1(QUrl::toPercentEncoding(file, "/")));
    // Two tries: the file as a plain read-only database, then the same path as a URI with
    // immutable=1. A try that cannot open or read moves on with its reason left in error, so when
    // both fail the second try's reason is the one reported.
    for (const auto& [name, options] : {std::pair{file, QStringLiteral("QSQLITE_OPEN_READONLY")},
                                        std::pair{immutable, QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_OPEN_URI")}}) {
        std::unique_ptr<LedgerDatabase> ledger(new LedgerDatabase(QStringLiteral("QSQLITE")));
        QSqlDatabase& db = ledger->db_;
        db.setDatabaseName(name);
        db.setConnectOptions(QStringLiteral("%1;QSQLITE_BUSY_TIMEOUT=%2").arg(options).arg(kLocalBusyTimeoutMs));
        QString failure;
        // Opening reads nothing yet: the first statement tells a database from a damaged file.
        if (!db.open() || !ExecSql(db, QStringLiteral("SELECT COUNT(*) FROM sqlite_master"), &failure)) {
            *error = QStringLiteral("cannot read the ledger %1: %2")
                         .arg(file, failure.isEmpty() ? db.lastError().text().trimmed() : failure);
            continue;
        }
        // A readable file ends the loop here whatever its version: 0 gives an empty ledger, and -1
        // fails at once without the immutable try.
        const int version = LedgerSchemaVersion(db);
        if (version > 0)
            return ledger;
        if (version == 0)
            return OpenEmpty(error);
        *error = QStringLiteral("cannot read the ledger %1: its schema version is unreadable").arg(file);
        return nullptr;
    }
    return nullptr;
}

std::unique_ptr<LedgerDatabase> LedgerDatabase::OpenLocal(const QString& file, QString* error, LedgerAccess access)
{
    if (access == LedgerAccess::Read)
        return OpenLocalForReading(file, error);
    if (!PrepareLedgerFile(file, error))
        return nullptr;
    std::unique_ptr<LedgerDatabase> ledger(new LedgerDatabase(QStringLiteral("QSQLITE")));
    QSqlDatabase& db = ledger->db_;
    db.setDatabaseName(file);
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(kLocalBusyTimeoutMs));
    if (!db.open()) {
        *error = QStringLiteral("cannot open the ledger %1: %2").arg(file, db.lastError().text());
        return nullptr;
    }
    for (const char* pragma : {"PRAGMA journal_mode = WAL", "PRAGMA synchronous = NORMAL"}) {
        // Switching a new file to WAL takes it whole for a moment: two stations
        // opening it at once may be told "locked" without waiting, so wait here.
        QElapsedTimer waited;
        waited.start();
        bool done = false;
        // ExecSql rewrites error on every try. Only a reply containing "locked" is retried, every
        // 20 ms, until 2000 ms have passed, which is about a hundred tries at most; any other
        // failure ends the loop at once.
        while (!(done = ExecSql(db, QString::fromLatin1(pragma), error)) && waited.elapsed() < kLocalBusyTimeoutMs &&
               error->contains(QStringLiteral("locked")))
            QThread::msleep(20);
        if (!done) {
            *error = QStringLiteral("cannot prepare the ledger %1: %2").arg(file, *error);
            return nullptr;
        }
    }
    if (!MigrateLedgerSchema(db, error)) {
        *error = QStringLiteral("ledger %1: %2").arg(file, *error);
        return nullptr;
    }
    return ledger;
}

std::unique_ptr<LedgerDatabase> LedgerDatabase::OpenShared(const SharedConnection& shared, QString* error,
                                                           LedgerAccess access, ServerWatchdog* watchdog)
{
    std::unique_ptr<LedgerDatabase> ledger(new LedgerDatabase(QStringLiteral("QPSQL")));
    shared.Configure(ledger->db_);
    if (!ledger->db_.open()) {
        *error = shared.Scrubbed(QStringLiteral("cannot reach the shared ledger (%1): %2")
                                     .arg(shared.Description(), ledger->db_.lastError().text().trimmed()));
        return nullptr;
    }
    QSqlDatabase& db = ledger->db_;
    // The lambda moves ledger into PrepareShared. db refers to the object on the heap, not to the
    // pointer, so the watchdog can still watch it after the move.
    const auto prepare = [&] { return PrepareShared(std::move(ledger), shared, error, access); };
    return watchdog != nullptr ? watchdog->Watch(db, prepare) : prepare();
}

std::unique_ptr<LedgerDatabase> LedgerDatabase::PrepareShared(std::unique_ptr<LedgerDatabase> ledger,
                                                              const SharedConnection& shared, QString* error,
                                                              LedgerAccess access)
{
    bool ready = true;
    // The short-circuit stops at the first failing statement, so error holds that statement's
    // reason.
    for (const QString& statement : kSharedSession)
        ready = ready && ExecSql(ledger->db_, statement, error);
    if (ready && access == LedgerAccess::Read) {
        ready = ExecSql(ledger->db_, QStringLiteral("SET default_transaction_read_only = on"), error);
        // A read-only server without an events table yet gives an in-memory empty ledger, and this
        // shared connection is dropped along with ledger.
        if (ready && !ledger->db_.tables().contains(QStringLiteral("events")))
            return OpenEmpty(error);
        if (ready)
            return ledger;
    }
    // Write access, and any failure on either path, ends here. A failure is wrapped with the
    // server's description and passed through Scrubbed before it reaches the caller.
    if (!ready || !MigrateLedgerSchema(ledger->db_, error)) {
        *error = shared.Scrubbed(QStringLiteral("shared ledger (%1): %2").arg(shared.Description(), *error));
        return nullptr;
    }
    return ledger;
}
