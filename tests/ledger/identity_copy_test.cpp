// The station's copy of the identities that left other stations: each
// refresh reads what ended since the last one, and a cycle another station
// committed after later ones still reaches it.
#include "ledger/identity_copy.h"

#include "ledger/event_store.h"
#include "ledger/shared_connection.h"
#include "ledger/sql_session.h"

#include "tests/ledger/support/ledger_test_support.h"
#include "tests/ledger/support/throwaway_postgres.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

namespace {

// One box's cycle, stamped as a station would: configured and disconnected.
std::vector<LedgerEvent> LeftCycleEvents(const QString& cycle, const char* serial)
{
    TestRecord record({QString::fromLatin1(serial), QStringLiteral("00:d0:d0:00:00:01"), QStringLiteral("10.0.0.1")});
    return {Stamped(ConfigureEvent(record.Ref(), "family0.ini"), cycle),
            Stamped(ConfigureVerdictEvent(true, "机顶盒信息配置成功!!!"), cycle), Stamped(DisconnectEvent(), cycle)};
}

QStringList StoredCycles(const IdentityCopy& copy)
{
    QStringList cycles;
    for (const LeftCycle& cycle : copy.Stored())
        cycles << cycle.cycleId;
    return cycles;
}

TEST(IdentityCopyTest, EachRefreshReadsWhatEndedSinceAndLateCommitsToo)
{
    START_THROWAWAY_POSTGRES(server);
    TempDir dir;
    auto slow = OpenSharedForTest(server.Connection());
    auto quick = OpenSharedForTest(server.Connection());
    auto reader = OpenSharedForTest(server.Connection());
    auto local = OpenLocalForTest(QString::fromStdString(dir.File("copy.sqlite")));
    ASSERT_TRUE(slow && quick && reader && local);
    const QString target = SharedConnection::Parse(server.Connection(), nullptr)->Target();
    IdentityCopy copy(target);
    bool more = true;
    QString error;
    ASSERT_TRUE(copy.Refresh(reader->Db(), local->Db(), &more, &error)) << error.toStdString();
    EXPECT_FALSE(more);
    EXPECT_FALSE(copy.CurrentAt().isEmpty());

    // The slow station's cycle takes its row numbers first and commits last.
    ASSERT_TRUE(ExecSql(slow->Db(), QStringLiteral("BEGIN"), &error)) << error.toStdString();
    for (const LedgerEvent& event : LeftCycleEvents(QStringLiteral("slow"), "SN-SLOW"))
        ASSERT_TRUE(StoreEvents(slow->Db(), {event}, &error)) << error.toStdString();
    ASSERT_TRUE(StoreEvents(quick->Db(), LeftCycleEvents(QStringLiteral("quick"), "SN-QUICK"), &error));
    ASSERT_TRUE(copy.Refresh(reader->Db(), local->Db(), &more, &error)) << error.toStdString();
    EXPECT_EQ(StoredCycles(copy), QStringList{QStringLiteral("quick")});

    ASSERT_TRUE(ExecSql(slow->Db(), QStringLiteral("COMMIT"), &error)) << error.toStdString();
    ASSERT_TRUE(copy.Refresh(reader->Db(), local->Db(), &more, &error)) << error.toStdString();
    EXPECT_EQ(StoredCycles(copy), QStringList{QStringLiteral("slow")});
    ASSERT_TRUE(copy.Refresh(reader->Db(), local->Db(), &more, &error)) << error.toStdString();
    EXPECT_TRUE(copy.Stored().empty()) << "nothing read twice";

    // The guard finds both in the copy.
    const IdentityQuestion question{{QStringLiteral("SN-SLOW"), QString(), QString()}, false, QStringLiteral("now")};
    const auto holding = CopiedCyclesHolding(local->Db(), question, &error);
    ASSERT_TRUE(holding.has_value()) << error.toStdString();
    ASSERT_EQ(holding->size(), 1u);
    EXPECT_EQ((*holding)[0].cycleId, QStringLiteral("slow"));
    EXPECT_EQ((*holding)[0].matched, QStringList{QStringLiteral("ProductID")});
}

} // namespace
