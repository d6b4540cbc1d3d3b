// Events reach the shared ledger in order and exactly once, whatever the
// server does in the meantime, and stations write side by side.
#include "ledger/ledger.h"

#include "tests/ledger/support/frozen_server.h"
#include "tests/ledger/support/ledger_test_support.h"
#include "tests/ledger/support/throwaway_postgres.h"
#include "tests/ledger/support/writer_process.h"
#include "tests/support/temp_dir.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>

namespace {

// Tags a disconnect event with n under the detail key "n", which NumbersByStation reads back; the
// tests judge order and duplicates by that number alone, so the kind of event does not matter.
LedgerEvent Numbered(int n)
{
    LedgerEvent event = DisconnectEvent();
    event.details[QStringLiteral("n")] = n;
    return event;
}

// Each station's numbers, in the order the database stored them.
std::map<QString, std::vector<int>> NumbersByStation(QSqlDatabase& db)
{
    // Keying by station keeps the events of two writers on one database apart, and each vector
    // keeps stored order, so a resent or reordered event shows as a repeat or a swap when compared
    // with Sequence.
    std::map<QString, std::vector<int>> numbers;
    for (const LedgerEvent& event : StoredEvents(db))
        numbers[event.station].push_back(event.details[QStringLiteral("n")].toInt());
    return numbers;
}

// Sequence(3) is {0, 1, 2}: exactly what a station that recorded events 0 to count-1 once each, in
// order, must leave stored.
std::vector<int> Sequence(int count)
{
    std::vector<int> numbers(count);
    for (int n = 0; n < count; ++n)
        numbers[n] = n;
    return numbers;
}

TEST(SharedForwarding, ServerStoppedAndStartedMidBatchGetsEveryEventOnceInOrder)
{
    START_THROWAWAY_POSTGRES(server);
    TempDir dir;
    StateLog log;
    const QString spool = QString::fromStdString(dir.File("spool.sqlite"));
    Ledger ledger(TestLedgerSettings(spool, QStringLiteral("line1-a"), server.Connection()), log.Callback());
    constexpr int kEvents = 300;
    for (int n = 0; n < kEvents; ++n) {
        // The server goes while the forwarder is sending, and comes back later.
        if (n == 60) {
            // Waiting for Online before event 60 makes sure the first connection was made, so the
            // later Offline is a change from Online and the log ends with three states rather than
            // two.
            ASSERT_TRUE(WaitUntil([&] { return ledger.State() == LedgerState::Online; }));
        }
        if (n == 120) {
            // Stopping the server with 120 events already recorded, and events pumped after each
            // one, leaves the forwarder a batch in flight or pending as the server goes.
            ASSERT_TRUE(server.Stop());
        }
        if (n == 200) {
            // Restarting only after the ledger reports Offline makes the offline transition
            // certain; events 120 to 199 go only to the spool until the server is back.
            ASSERT_TRUE(WaitUntil([&] { return ledger.State() == LedgerState::Offline; }));
            ASSERT_TRUE(server.Start()) << server.Problem().toStdString();
        }
        ASSERT_TRUE(ledger.Record(Numbered(n))) << "recording never waits for the server";
        // Pumping the event loop lets queued state callbacks reach the StateLog while recording
        // continues.
        QCoreApplication::processEvents();
    }
    ASSERT_TRUE(ledger.WaitForwarded(30s));
    // State callbacks may still be queued when WaitForwarded returns, so the test waits for the
    // second Online entry before comparing the whole log.
    ASSERT_TRUE(WaitUntil([&] { return log.Count(LedgerState::Online) == 2; }));
    EXPECT_EQ(log.states, (std::vector<LedgerState>{LedgerState::Online, LedgerState::Offline, LedgerState::Online}))
        << "offline is told once, not per event";
    // messages[1] belongs to the Offline entry, which must carry a reason.
    EXPECT_FALSE(log.messages[1].isEmpty());

    auto shared = OpenSharedForTest(server.Connection());
    ASSERT_NE(shared, nullptr);
    const auto numbers = NumbersByStation(shared->Db());
    // Exactly one station name among the stored events, so no stray writer's events are mixed in.
    ASSERT_EQ(numbers.size(), 1u);
    EXPECT_EQ(numbers.at(QStringLiteral("line1-a")), Sequence(kEvents));
}

TEST(SharedForwarding, EventsRecordedOnceTheServerIsBackGoWithoutWaitingForTheNextRetry)
{
    START_THROWAWAY_POSTGRES(server);
    TempDir dir;
    const QString spool = QString::fromStdString(dir.File("spool.sqlite"));
    LedgerSettings settings = TestLedgerSettings(spool, QStringLiteral("line1-a"), server.Connection());
    // Longer than any wait here: only the station's recording can bring the server back in time.
    settings.retryInterval = 1h;
    Ledger ledger(settings);
    ASSERT_TRUE(ledger.Record(Numbered(0)));
    ASSERT_TRUE(ledger.WaitForwarded(30s));
    ASSERT_TRUE(server.Stop());
    ASSERT_TRUE(ledger.Record(Numbered(1)));
    // Event 1 goes to the spool after the stop; Offline must be reported before the restart so
    // that the next Record happens against a server that was known unreachable.
    ASSERT_TRUE(WaitUntil([&] { return ledger.State() == LedgerState::Offline; }));
    ASSERT_TRUE(server.Start()) << server.Problem().toStdString();
    // With the hour-long retry, WaitForwarded(30s) below only passes if this Record itself makes
    // the forwarder try the server again.
    ASSERT_TRUE(ledger.Record(Numbered(2)));
    EXPECT_TRUE(ledger.WaitForwarded(30s)) << "the events waited for the hourly retry";

    auto shared = OpenSharedForTest(server.Connection());
    EXPECT_EQ(NumbersByStation(shared->Db()).at(QStringLiteral("line1-a")), Sequence(3));
}

TEST(SharedForwarding, SpoolLeftByAStoppedStationIsSentAtItsNextStartOnlyOnce)
{
    START_THROWAWAY_POSTGRES(server);
    TempDir dir;
    const QString spool = QString::fromStdString(dir.File("spool.sqlite"));
    const LedgerSettings settings = TestLedgerSettings(spool, QStringLiteral("line1-a"), server.Connection());
    // The server is down before the first ledger exists, so none of events 0 to 49 can leave the
    // spool during its lifetime.
    ASSERT_TRUE(server.Stop());
    {
        Ledger ledger(settings);
        for (int n = 0; n < 50; ++n)
            ASSERT_TRUE(ledger.Record(Numbered(n)));
        // A false result after 200ms confirms the events were still unsent when this ledger was
        // destroyed, leaving them in the spool file.
        EXPECT_FALSE(ledger.WaitForwarded(200ms));
    }
    ASSERT_TRUE(server.Start());
    {
        Ledger ledger(settings);
        ASSERT_TRUE(ledger.Record(Numbered(50)));
        // The second ledger opens the same spool file, so it must send the 50 leftover events as
        // well as event 50.
        ASSERT_TRUE(ledger.WaitForwarded(30s));
    }
    {
        // A third start finds nothing new to send.
        Ledger ledger(settings);
        // With nothing recorded, WaitForwarded succeeds only if the spool holds nothing unsent;
        // the Sequence(51) check below proves nothing was sent twice.
        ASSERT_TRUE(ledger.WaitForwarded(5s));
    }
    auto shared = OpenSharedForTest(server.Connection());
    EXPECT_EQ(NumbersByStation(shared->Db()).at(QStringLiteral("line1-a")), Sequence(51));
}

TEST(SharedForwarding, AServerFrozenMidExchangeIsToldOfflineAndGetsEveryEventOnceWhenItResumes)
{
    START_THROWAWAY_POSTGRES(server, PostgresReach::Loopback);
    TempDir dir;
    StateLog log;
    const QString spool = QString::fromStdString(dir.File("spool.sqlite"));
    Ledger ledger(TestLedgerSettings(spool, QStringLiteral("line1-a"), server.Connection()), log.Callback());
    ASSERT_TRUE(ledger.Record(Numbered(0)));
    ASSERT_TRUE(ledger.WaitForwarded(30s));
    constexpr int kEvents = 10;
    {
        // The server stays frozen until this block ends, when the destructor thaws it; 3min only
        // bounds the freeze if the block never ends.
        FrozenServer frozen(server, 3min);
        // More than one means the main process and at least one process it started were stopped.
        ASSERT_GT(frozen.Frozen(), 1u);
        for (int n = 1; n < kEvents; ++n)
            ASSERT_TRUE(ledger.Record(Numbered(n))) << "recording never waits for the server";
        // Its silence outlasts its own statement timeout; then it cannot be reached.
        EXPECT_TRUE(WaitUntil([&] { return ledger.State() == LedgerState::Offline; }, kSharedSilence + 30s))
            << "the operator is never told";
        EXPECT_TRUE(ledger.StateMessage().contains(QStringLiteral("cannot reach the shared ledger")))
            << ledger.StateMessage().toStdString();
    }
    // The freeze ended at the closing brace; the ledger must come back Online and send events 1 to
    // 9 without repeating any.
    ASSERT_TRUE(ledger.WaitForwarded(30s));
    ASSERT_TRUE(WaitUntil([&] { return log.Count(LedgerState::Online) == 2; }));
    EXPECT_EQ(log.states, (std::vector<LedgerState>{LedgerState::Online, LedgerState::Offline, LedgerState::Online}));

    auto shared = OpenSharedForTest(server.Connection());
    EXPECT_EQ(NumbersByStation(shared->Db()).at(QStringLiteral("line1-a")), Sequence(kEvents));
}

// Closing the station while the server is frozen in the middle of a batch,
// over either way a server is reached.
class FrozenServerAtClose : public testing::TestWithParam<PostgresReach> {};

TEST_P(FrozenServerAtClose, TheStationClosesWithinSecondsAndSendsItsEventsOnceAtItsNextStart)
{
    START_THROWAWAY_POSTGRES(server, GetParam());
    TempDir dir;
    const LedgerSettings settings = TestLedgerSettings(QString::fromStdString(dir.File("spool.sqlite")),
                                                       QStringLiteral("line1-a"), server.Connection());
    // Held by unique_ptr so the ledger can be destroyed mid-test and the time its destructor takes
    // can be measured.
    auto ledger = std::make_unique<Ledger>(settings);
    ASSERT_TRUE(ledger->Record(Numbered(0)));
    ASSERT_TRUE(ledger->WaitForwarded(30s));
    constexpr int kEvents = 6;
    {
        FrozenServer frozen(server, 1min);
        ASSERT_GT(frozen.Frozen(), 1u);
        for (int n = 1; n < kEvents; ++n)
            ASSERT_TRUE(ledger->Record(Numbered(n)));
        // Meanwhile the forwarder began a batch, and waits for the server.
        EXPECT_FALSE(ledger->WaitForwarded(500ms));
        const auto closing = std::chrono::steady_clock::now();
        // Destroys the ledger while its batch waits on a server frozen for up to a minute; the
        // check below requires closing to finish within 10s instead.
        ledger.reset();
        EXPECT_LT(std::chrono::steady_clock::now() - closing, 10s) << "closing waited for the frozen server";
    }
    // A new ledger on the same spool finds events 1 to 5 unsent and records event 6, so the shared
    // ledger must hold 0 to 6, which is Sequence(kEvents + 1).
    Ledger next(settings);
    ASSERT_TRUE(next.Record(Numbered(kEvents)));
    ASSERT_TRUE(next.WaitForwarded(30s));

    auto shared = OpenSharedForTest(server.Connection());
    EXPECT_EQ(NumbersByStation(shared->Db()).at(QStringLiteral("line1-a")), Sequence(kEvents + 1));
}

INSTANTIATE_TEST_SUITE_P(Reaches, FrozenServerAtClose, testing::Values(PostgresReach::Socket, PostgresReach::Loopback),
                         [](const testing::TestParamInfo<PostgresReach>& reach) {
                             // Gives each parameter a readable test name.
                             return reach.param == PostgresReach::Socket ? "UnixSocket" : "Loopback";
                         });

// Two separate writer processes, each with its own spool file, forward to one server at the same
// time.
TEST(SharedForwarding, TwoStationsWriteOneSharedLedgerConcurrently)
{
    START_THROWAWAY_POSTGRES(server);
    TempDir dir;
    constexpr int kEvents = 150;
    WriterProcess a(QString::fromStdString(dir.File("a.sqlite")), QStringLiteral("line1-a"), kEvents, server.Connection());
    WriterProcess b(QString::fromStdString(dir.File("b.sqlite")), QStringLiteral("line1-b"), kEvents, server.Connection());
    // The writer program exits 0 only after every event was recorded and, with a shared
    // connection, forwarded within 60 seconds; its error output is printed on failure.
    EXPECT_EQ(a.Finish(), 0) << a.Errors();
    EXPECT_EQ(b.Finish(), 0) << b.Errors();

    auto shared = OpenSharedForTest(server.Connection());
    const auto numbers = NumbersByStation(shared->Db());
    ASSERT_EQ(numbers.size(), 2u);
    EXPECT_EQ(numbers.at(QStringLiteral("line1-a")), Sequence(kEvents));
    EXPECT_EQ(numbers.at(QStringLiteral("line1-b")), Sequence(kEvents));
}

// Two stations on one database: neither commits the journal the other
// still holds, and each event is there once.
class LocalLedger : public testing::TestWithParam<WriterEvents> {};

TEST_P(LocalLedger, TwoWritersShareOneLocalDatabase)
{
    TempDir dir;
    const QString file = QString::fromStdString(dir.File("ledger.sqlite"));
    const bool cycles = GetParam() == WriterEvents::Cycles;
    const int count = cycles ? 25 : 150;
    // In Cycles mode each round records six numbered events, so 25 rounds give numbers 0 to 149;
    // in Disconnects mode each round records one, so count is the event total.
    const int events = cycles ? 6 * count : count;
    // An empty shared connection makes both writers use only the one local file.
    WriterProcess a(file, QStringLiteral("writer-a"), count, QString(), GetParam());
    WriterProcess b(file, QStringLiteral("writer-b"), count, QString(), GetParam());
    EXPECT_EQ(a.Finish(), 0) << a.Errors();
    EXPECT_EQ(b.Finish(), 0) << b.Errors();

    auto db = OpenLocalForTest(file);
    const auto numbers = NumbersByStation(db->Db());
    EXPECT_EQ(numbers.at(QStringLiteral("writer-a")), Sequence(events));
    EXPECT_EQ(numbers.at(QStringLiteral("writer-b")), Sequence(events));
}

INSTANTIATE_TEST_SUITE_P(Writers, LocalLedger, testing::Values(WriterEvents::Disconnects, WriterEvents::Cycles),
                         testing::PrintToStringParamName());

} // namespace
