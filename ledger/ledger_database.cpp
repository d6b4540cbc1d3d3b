#include "ledger/ledger_database.h"

#include "ledger/ledger_schema.h"
#include "ledger/private_files.h"
#include "ledger/shared_connection.h"
#include "ledger/sql_session.h"

#include <QElapsedTimer>
#include <QThread>
#include <QSqlError>

#include <atomic>

namespace {

// A writer holding the local database longer than this is a fault, not a wait.
constexpr int kLocalBusyTimeoutMs = 2000;
// Bounded statements, and no server notices on the station's console.
constexpr const char* kSharedSession[] = {"SET statement_timeout = 15000", "SET client_min_messages = warning"};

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
    db_.close();
    db_ = QSqlDatabase();
    QSqlDatabase::removeDatabase(name_);
}

std::unique_ptr<LedgerDatabase> LedgerDatabase::OpenLocal(const QString& file, QString* error)
{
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
    for (const char* pragma : {"PRAGMA journal_mode = WAL", "PRAGMA synchronous = FULL"}) {
        // Switching a new file to WAL takes it whole for a moment: two stations
        // opening it at once may be told "locked" without waiting, so wait here.
        QElapsedTimer waited;
        waited.start();
        bool done = false;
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

std::unique_ptr<LedgerDatabase> LedgerDatabase::OpenShared(const SharedConnection& shared, QString* error)
{
    std::unique_ptr<LedgerDatabase> ledger(new LedgerDatabase(QStringLiteral("QPSQL")));
    shared.Configure(ledger->db_);
    if (!ledger->db_.open()) {
        *error = shared.Scrubbed(QStringLiteral("cannot reach the shared ledger (%1): %2")
                                     .arg(shared.Description(), ledger->db_.lastError().text().trimmed()));
        return nullptr;
    }
    bool ready = true;
    for (const char* statement : kSharedSession)
        ready = ready && ExecSql(ledger->db_, QString::fromLatin1(statement), error);
    if (!ready || !MigrateLedgerSchema(ledger->db_, error)) {
        *error = shared.Scrubbed(QStringLiteral("shared ledger (%1): %2").arg(shared.Description(), *error));
        return nullptr;
    }
    return ledger;
}
