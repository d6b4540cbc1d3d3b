// Events the station's own database cannot take are not lost without a
// word: they go straight to the shared ledger, in their place among the
// spool's, or the ledger says they cannot be recorded.
#include "ledger/ledger.h"

#include "ledger/event_store.h"
#include "ledger/shared_forwarder.h"

#include "tests/ledger/support/ledger_test_support.h"
#include "tests/ledger/support/throwaway_postgres.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

namespace {

LedgerEvent Numbered(int n)
{
    LedgerEvent event = Stamped(DisconnectEvent(), QStringLiteral("c"));
    event.details[QStringLiteral("n")] = n;
    return event;
}

std::vector<int> NumbersOn(QSqlDatabase& db)
{
    std::vector<int> numbers;
    for (const LedgerEvent& event : StoredEvents(db))
        numbers.push_back(event.details[QStringLiteral("n")].toInt());
    return numbers;
}

// A file where the ledger's folder should be: nothing can be created there, not even by root.
QString BlockedLedger(const TempDir& dir)
{
    dir.Write("blocked", "");
    return QString::fromStdString(dir.File("blocked/ledger.sqlite"));
}

TEST(UnrecordedEvents, WithTheLocalFileUnwritableEveryEventReachesTheSharedLedger)
{
    START_THROWAWAY_POSTGRES(server);
    TempDir dir;
    StateLog log;
    Ledger ledger(TestLedgerSettings(BlockedLedger(dir), QStringLiteral("line1-a"), server.Connection()), log.Callback());
    ledger.BeginCycle();
    TestRecord record({QStringLiteral("P1"), QStringLiteral("00:d0:d0:00:00:01"), QStringLiteral("10.0.0.1")});
    for (LedgerEvent event : {LoginEvent("127.0.0.2", true), ConfigureEvent(record.Ref(), "family0.ini"),
                              ConfigureVerdictEvent(true, "机顶盒信息配置成功!!!"), DisconnectEvent()})
        EXPECT_FALSE(ledger.Record(std::move(event))) << "not recorded here";
    ASSERT_TRUE(ledger.WaitForwarded(20s));
    ASSERT_TRUE(WaitUntil([&] { return ledger.State() == LedgerState::SharedOnly; }));
    EXPECT_TRUE(ledger.StateMessage().contains(QStringLiteral("blocked"))) << ledger.StateMessage().toStdString();
    EXPECT_EQ(log.Count(LedgerState::Failed), 0) << "nothing was lost";
    EXPECT_TRUE(ledger.RecordDurably(SelfTestEvent(true, SerialCheck::Passed, {})));

    auto shared = OpenSharedForTest(server.Connection());
    const std::vector<LedgerEvent> events = StoredEvents(shared->Db());
    std::vector<QString> kinds;
    for (const LedgerEvent& event : events)
        kinds.push_back(event.kind);
    EXPECT_EQ(kinds, (std::vector<QString>{"login", "configure", "configure_verdict", "disconnect", "self_test"}));

    // The server goes too: now the events are lost, and the ledger says so.
    ASSERT_TRUE(server.Stop());
    EXPECT_FALSE(ledger.Record(DisconnectEvent()));
    ASSERT_TRUE(WaitUntil([&] { return ledger.State() == LedgerState::Failed; }));
    const auto asked = std::chrono::steady_clock::now();
    EXPECT_FALSE(ledger.RecordDurably(DisconnectEvent()));
    EXPECT_LT(std::chrono::steady_clock::now() - asked, ledger.Settings().guardWait + 1s);
}

TEST(UnrecordedEvents, WithoutASharedLedgerTheyAreReportedAsFailed)
{
    TempDir dir;
    Ledger ledger(TestLedgerSettings(BlockedLedger(dir), QStringLiteral("line1-a")));
    EXPECT_FALSE(ledger.RecordDurably(DisconnectEvent()));
    EXPECT_EQ(ledger.State(), LedgerState::Failed);
}

// Events sent straight on follow the spool's events recorded before them,
// and precede those recorded after.
TEST(UnrecordedEvents, DirectEventsTakeTheirPlaceAmongTheSpools)
{
    START_THROWAWAY_POSTGRES(server);
    TempDir dir;
    const QString spool = QString::fromStdString(dir.File("spool.sqlite"));
    {
        auto local = OpenLocalForTest(spool);
        QString error;
        ASSERT_TRUE(StoreEvents(local->Db(), {Numbered(1), Numbered(2), Numbered(4)}, &error)) << error.toStdString();
    }
    QString error;
    const auto connection = SharedConnection::Parse(server.Connection(), &error);
    ASSERT_TRUE(connection.has_value());
    SharedForwarder forwarder(spool, *connection, 100ms, [](bool, const QString&) {});
    const qint64 ticket = forwarder.SendDirect({Numbered(3)}, 2);
    ASSERT_TRUE(forwarder.WaitForwarded(3, ticket, 20s));
    auto shared = OpenSharedForTest(server.Connection());
    EXPECT_EQ(NumbersOn(shared->Db()), (std::vector<int>{1, 2, 3, 4}));
}

} // namespace
