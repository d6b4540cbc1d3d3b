// The ledger's tables on both engines, and a database of the first version
// brought up to the current one with its events intact.
#include "ledger/ledger_schema.h"

#include "ledger/duplicate_guard.h"
#include "ledger/event_store.h"
#include "ledger/ledger_database.h"
#include "ledger/shared_connection.h"
#include "ledger/sql_session.h"

#include "tests/ledger/support/ledger_test_support.h"
#include "tests/ledger/support/throwaway_postgres.h"
#include "tests/support/temp_dir.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

LedgerEvent ConfiguredIn(const QString& cycle, const char* kind, std::optional<bool> ok)
{
    LedgerEvent event;
    event.eventId = NewLedgerId();
    event.occurredAt = LedgerTimeNow();
    event.station = QStringLiteral("old-station");
    event.operatorName = QStringLiteral("op");
    event.version = QStringLiteral("0.9");
    event.cycleId = cycle;
    event.kind = QString::fromLatin1(kind);
    event.ok = ok;
    event.macAddr = QStringLiteral("00:d0:d0:00:00:01");
    return event;
}

// Events as a station of the first version wrote them, in the columns it knew.
bool StoreAsFirstVersion(QSqlDatabase& db, const std::vector<LedgerEvent>& events, QString* error)
{
    for (const LedgerEvent& event : events) {
        QSqlQuery insert(db);
        insert.prepare(QStringLiteral("INSERT INTO events (event_uid, occurred_at, station, operator, version, "
                                      "cycle_id, kind, ok, mac_addr) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"));
        for (const QString* text : {&event.eventId, &event.occurredAt, &event.station, &event.operatorName,
                                    &event.version, &event.cycleId, &event.kind})
            insert.addBindValue(*text);
        insert.addBindValue(event.ok ? QVariant(*event.ok ? 1 : 0) : QVariant(QMetaType(QMetaType::Int)));
        insert.addBindValue(event.macAddr);
        if (!insert.exec()) {
            *error = insert.lastError().text();
            return false;
        }
    }
    return true;
}

// An empty database (an engine's own connection, schema not yet made)
// migrated to version 1, given events, then migrated to the current version.
void MigrateFromFirstVersion(QSqlDatabase& db)
{
    QString error;
    ASSERT_TRUE(ExecSql(db, QStringLiteral("DROP TABLE IF EXISTS events"), &error)) << error.toStdString();
    ASSERT_TRUE(ExecSql(db, QStringLiteral("DROP TABLE IF EXISTS forwarded"), &error));
    ASSERT_TRUE(ExecSql(db, QStringLiteral("DROP TABLE IF EXISTS identity_copy"), &error));
    ASSERT_TRUE(ExecSql(db, QStringLiteral("DROP TABLE IF EXISTS identity_copy_state"), &error));
    ASSERT_TRUE(ExecSql(db, QStringLiteral("DROP TABLE IF EXISTS schema_version"), &error));
    EXPECT_EQ(LedgerSchemaVersion(db), 0);

    ASSERT_TRUE(MigrateLedgerSchema(db, &error, 1)) << error.toStdString();
    EXPECT_EQ(LedgerSchemaVersion(db), 1);
    EXPECT_FALSE(db.tables().contains(QStringLiteral("forwarded")));
    const QString cycle = NewLedgerId();
    ASSERT_TRUE(StoreAsFirstVersion(db,
                                    {ConfiguredIn(cycle, EventKind::Configure, std::nullopt),
                                     ConfiguredIn(cycle, EventKind::ConfigureVerdict, true),
                                     ConfiguredIn(cycle, EventKind::Disconnect, std::nullopt)},
                                    &error))
        << error.toStdString();

    ASSERT_TRUE(MigrateLedgerSchema(db, &error)) << error.toStdString();
    EXPECT_EQ(LedgerSchemaVersion(db), kLedgerSchemaVersion);
    EXPECT_TRUE(db.tables().contains(QStringLiteral("forwarded")));
    // A second run finds nothing to do.
    ASSERT_TRUE(MigrateLedgerSchema(db, &error)) << error.toStdString();
    EXPECT_EQ(LedgerSchemaVersion(db), kLedgerSchemaVersion);

    const std::vector<LedgerEvent> events = StoredEvents(db);
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[1].ok, true);
    EXPECT_EQ(events[0].macAddr, QStringLiteral("00:d0:d0:00:00:01"));
    EXPECT_EQ(events[0].mode, QStringLiteral("manual")) << "cycles of older stations were worked by hand";
    // The old cycle is found through the new identity lookups.
    const GuardLookup lookup =
        FindEarlierCycle(db, {{QString(), QStringLiteral("00:D0:D0:00:00:01"), QString()}, false, NewLedgerId()});
    ASSERT_TRUE(lookup.answered) << lookup.error.toStdString();
    ASSERT_TRUE(lookup.earlier.has_value());
    EXPECT_EQ(lookup.earlier->cycleId, cycle);
    EXPECT_EQ(lookup.earlier->station, QStringLiteral("old-station"));
}

TEST(LedgerSchema, SqliteDatabaseOfTheFirstVersionMigrates)
{
    TempDir dir;
    auto ledger = OpenLocalForTest(QString::fromStdString(dir.File("ledger.sqlite")));
    ASSERT_NE(ledger, nullptr);
    MigrateFromFirstVersion(ledger->Db());
}

TEST(LedgerSchema, PostgresDatabaseOfTheFirstVersionMigrates)
{
    START_THROWAWAY_POSTGRES(server);
    auto ledger = OpenSharedForTest(server.Connection());
    ASSERT_NE(ledger, nullptr);
    MigrateFromFirstVersion(ledger->Db());
}

// Every commit goes to the write-ahead log, which survives the station being
// killed; the log reaches the disk when a commit asks for it (DiskFlushTest).
TEST(LedgerSchema, LocalDatabaseKeepsAWriteAheadLogSyncedWhenAsked)
{
    TempDir dir;
    auto ledger = OpenLocalForTest(QString::fromStdString(dir.File("ledger.sqlite")));
    ASSERT_NE(ledger, nullptr);
    QSqlQuery query(ledger->Db());
    ASSERT_TRUE(query.exec(QStringLiteral("PRAGMA journal_mode")) && query.next());
    EXPECT_EQ(query.value(0).toString(), QStringLiteral("wal"));
    ASSERT_TRUE(query.exec(QStringLiteral("PRAGMA synchronous")) && query.next());
    EXPECT_EQ(query.value(0).toInt(), 1) << "NORMAL";
}

TEST(LedgerSchema, StationsOpeningOneNewSharedLedgerAtOnceMigrateItOnce)
{
    START_THROWAWAY_POSTGRES(server);
    std::vector<std::thread> stations;
    std::atomic<int> opened{0};
    for (int i = 0; i < 4; ++i) {
        stations.emplace_back([&] {
            QString error;
            const auto shared = SharedConnection::Parse(server.Connection(), &error);
            if (shared && LedgerDatabase::OpenShared(*shared, &error))
                ++opened;
            else
                ADD_FAILURE() << error.toStdString();
        });
    }
    for (std::thread& station : stations)
        station.join();
    EXPECT_EQ(opened, 4);
    auto ledger = OpenSharedForTest(server.Connection());
    QSqlQuery query(ledger->Db());
    ASSERT_TRUE(query.exec(QStringLiteral("SELECT COUNT(*) FROM schema_version")) && query.next());
    EXPECT_EQ(query.value(0).toInt(), kLedgerSchemaVersion);
}

} // namespace
