// The duplicate identity guard: which earlier cycles hold an identity, at
// this station and at the other stations of a shared ledger.
#include "ledger/ledger.h"

#include "tests/ledger/support/ledger_test_support.h"
#include "tests/ledger/support/throwaway_postgres.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

namespace {

// Arguments are in UnitIdentity's field order: productId, macAddr, ipAddr.
UnitIdentity Unit(const char* productId, const char* macAddr, const char* ipAddr)
{
    return {QString::fromUtf8(productId), QString::fromUtf8(macAddr), QString::fromUtf8(ipAddr)};
}

// The box whose earlier cycle each parameterized case records before asking the guard.
const UnitIdentity kBoxA = Unit("b400000000000010000000D0D0000001", "00:D0:D0:00:00:01", "192.168.1.20");

// verdict and end decide how RecordBoxCycle closes the earlier cycle, asked and checkIp are passed
// to FindDuplicate, and matched lists the expected field names in order.
struct GuardCase {
    const char* name;
    Verdict verdict;
    CycleEnd end;
    UnitIdentity asked;
    bool checkIp;
    QStringList matched; // empty: no earlier cycle found
};

// Test names, not bytes, in the listing.
void PrintTo(const GuardCase& c, std::ostream* out)
{
    *out << c.name;
}

class DuplicateGuard : public testing::TestWithParam<GuardCase> {};

TEST_P(DuplicateGuard, FindsOnlyCyclesThatEndedNormally)
{
    const GuardCase& c = GetParam();
    TempDir dir;
    // No shared connection is given, so the answer must never be marked localOnly or unanswered.
    Ledger ledger(TestLedgerSettings(QString::fromStdString(dir.File("ledger.sqlite")), QStringLiteral("line1-a")));
    RecordBoxCycle(ledger, kBoxA, c.verdict, c.end);
    // Read before BeginCycle, while it still names the cycle just recorded.
    const QString earlierCycle = ledger.CycleId();
    ledger.BeginCycle();

    const DuplicateAnswer answer = ledger.FindDuplicate(c.asked, c.checkIp);
    EXPECT_FALSE(answer.localOnly);
    EXPECT_FALSE(answer.unanswered);
    if (c.matched.isEmpty()) {
        // The message is only built when the expectation fails, which is when earlier holds a
        // value, so the dereference is only reached then.
        EXPECT_FALSE(answer.earlier.has_value()) << answer.earlier->matched.join(u',').toStdString();
        return;
    }
    ASSERT_TRUE(answer.earlier.has_value());
    EXPECT_EQ(answer.earlier->matched, c.matched);
    EXPECT_EQ(answer.earlier->cycleId, earlierCycle);
    EXPECT_EQ(answer.earlier->station, QStringLiteral("line1-a"));
    // The box address RecordBoxCycle records for the earlier cycle.
    EXPECT_EQ(answer.earlier->boxAddress, QStringLiteral("127.0.0.2"));
    EXPECT_EQ(answer.earlier->unit.ipAddr, kBoxA.ipAddr);
    EXPECT_FALSE(answer.earlier->configuredAt.isEmpty());
}

// The match list is compared as an ordered QStringList, so ProductID must come before MacAddr.
const QStringList kBoth = {QStringLiteral("ProductID"), QStringLiteral("MacAddr")};

// MacInOtherCase matches a lower-case MAC, so MACs are compared regardless of case. A refused
// configure, a link failure or an unfinished cycle yields no match, while RebootThenLinkFailure
// still matches. IpAddr is only matched when checkIp is true; in IpAsked the blank MAC and the
// unmatched product id leave IpAddr alone.
INSTANTIATE_TEST_SUITE_P(
    Cases, DuplicateGuard,
    testing::Values(
        GuardCase{"DisconnectAfterConfigure", Verdict::Configured, CycleEnd::Disconnect, kBoxA, false, kBoth},
        GuardCase{"RebootAfterConfigure", Verdict::Configured, CycleEnd::Reboot, kBoxA, false, kBoth},
        GuardCase{"MacInOtherCase", Verdict::Configured, CycleEnd::Disconnect,
                  Unit("other", "00:d0:d0:00:00:01", "192.168.1.99"), false, {QStringLiteral("MacAddr")}},
        GuardCase{"SerialOnly", Verdict::Configured, CycleEnd::Reboot,
                  Unit("b400000000000010000000D0D0000001", "00:D0:D0:00:00:02", "192.168.1.20"), false,
                  {QStringLiteral("ProductID")}},
        GuardCase{"RefusedConfigure", Verdict::Refused, CycleEnd::Disconnect, kBoxA, false, {}},
        GuardCase{"EndedInLinkFailure", Verdict::Configured, CycleEnd::LinkFailure, kBoxA, false, {}},
        GuardCase{"RebootCommandLostAfterTheCountersRan", Verdict::Configured, CycleEnd::RebootThenLinkFailure, kBoxA,
                  false, kBoth},
        GuardCase{"NotEndedYet", Verdict::Configured, CycleEnd::StillConnected, kBoxA, false, {}},
        GuardCase{"IpNotAsked", Verdict::Configured, CycleEnd::Disconnect, Unit("x", "", "192.168.1.20"), false, {}},
        GuardCase{"IpAsked", Verdict::Configured, CycleEnd::Disconnect, Unit("x", "", "192.168.1.20"), true,
                  {QStringLiteral("IpAddr")}},
        GuardCase{"OtherValues", Verdict::Configured, CycleEnd::Disconnect,
                  Unit("b400000000000010000000D0D0000002", "00:D0:D0:00:00:02", "192.168.1.21"), true, {}}),
    [](const testing::TestParamInfo<GuardCase>& info) { return std::string(info.param.name); });

// The cycle still open is excluded, even with the IP checked.
TEST(DuplicateGuardCycles, ABoxConfiguredTwiceInItsOwnCycleIsNoDuplicate)
{
    TempDir dir;
    Ledger ledger(TestLedgerSettings(QString::fromStdString(dir.File("ledger.sqlite")), QStringLiteral("a")));
    RecordBoxCycle(ledger, kBoxA, Verdict::Configured, CycleEnd::StillConnected);
    EXPECT_FALSE(ledger.FindDuplicate(kBoxA, true).earlier.has_value());
}

// Within one cycle the later refused configure does not replace the earlier accepted one: only
// kBoxA counts as configured.
TEST(DuplicateGuardCycles, WhatTheBoxHoldsIsItsLastAcceptedConfigure)
{
    TempDir dir;
    Ledger ledger(TestLedgerSettings(QString::fromStdString(dir.File("ledger.sqlite")), QStringLiteral("a")));
    const UnitIdentity kRefused = Unit("b400000000000010000000D0D0000009", "00:D0:D0:00:00:09", "192.168.1.29");
    ledger.BeginCycle();
    TestRecord accepted(kBoxA);
    TestRecord refused(kRefused);
    ASSERT_TRUE(ledger.Record(ConfigureEvent(accepted.Ref(), "a.ini")));
    ASSERT_TRUE(ledger.Record(ConfigureVerdictEvent(true, "机顶盒信息配置成功!!!")));
    ASSERT_TRUE(ledger.Record(ConfigureEvent(refused.Ref(), "a.ini")));
    ASSERT_TRUE(ledger.Record(ConfigureVerdictEvent(false, "机顶盒信息配置失败!!!")));
    ASSERT_TRUE(ledger.Record(DisconnectEvent()));
    ledger.BeginCycle();
    EXPECT_TRUE(ledger.FindDuplicate(kBoxA, false).earlier.has_value());
    EXPECT_FALSE(ledger.FindDuplicate(kRefused, false).earlier.has_value());
}

TEST(DuplicateGuardCycles, TheLatestEarlierCycleIsNamedAndBlankValuesMatchNothing)
{
    TempDir dir;
    Ledger ledger(TestLedgerSettings(QString::fromStdString(dir.File("ledger.sqlite")), QStringLiteral("a")));
    // Blank values, including a MAC of only separators, match nothing even with the IP checked.
    const UnitIdentity kBlank = Unit("", ":::::", "");
    RecordBoxCycle(ledger, kBlank, Verdict::Configured, CycleEnd::Disconnect);
    RecordBoxCycle(ledger, kBoxA, Verdict::Configured, CycleEnd::Disconnect);
    RecordBoxCycle(ledger, kBoxA, Verdict::Configured, CycleEnd::Reboot);
    const QString latest = ledger.CycleId();
    ledger.BeginCycle();
    // Two earlier cycles hold kBoxA; the answer names the later one, the cycle that ended in a
    // reboot.
    const DuplicateAnswer answer = ledger.FindDuplicate(kBoxA, false);
    ASSERT_TRUE(answer.earlier.has_value());
    EXPECT_EQ(answer.earlier->cycleId, latest);
    EXPECT_FALSE(ledger.FindDuplicate(kBlank, true).earlier.has_value());
}

TEST(DuplicateGuardShared, FindsTheCycleOfAnotherStationAndAnswersLocallyWhileTheServerIsDown)
{
    START_THROWAWAY_POSTGRES(server);
    TempDir dir;
    QString cycleA;
    {
        // Station A is closed at the block's end, after its cycle was forwarded, so B can only
        // learn of it through the server.
        Ledger stationA(TestLedgerSettings(QString::fromStdString(dir.File("a.sqlite")), QStringLiteral("line1-a"),
                                           server.Connection()));
        RecordBoxCycle(stationA, kBoxA, Verdict::Configured, CycleEnd::Disconnect);
        cycleA = stationA.CycleId();
        ASSERT_TRUE(stationA.WaitForwarded(20s));
    }
    StateLog log;
    const QString fileB = QString::fromStdString(dir.File("b.sqlite"));
    Ledger stationB(TestLedgerSettings(fileB, QStringLiteral("line1-b"), server.Connection()), log.Callback());
    stationB.BeginCycle();
    DuplicateAnswer answer = stationB.FindDuplicate(kBoxA, false);
    EXPECT_FALSE(answer.localOnly);
    ASSERT_TRUE(answer.earlier.has_value());
    EXPECT_EQ(answer.earlier->station, QStringLiteral("line1-a"));
    // B keeps a local copy of the other stations' cycles, and that copy is what answers later
    // during the outage.
    ASSERT_TRUE(WaitUntil([&] { return CopiedCycles(fileB).contains(cycleA); })) << "station B keeps a copy";

    // Station B's own cycle, not yet forwarded when the server goes.
    const UnitIdentity kBoxB = Unit("b400000000000010000000D0D0000002", "00:D0:D0:00:00:02", "192.168.1.21");
    // Taken before the server stops, so it bounds how recent B's copy of the others can be.
    const QString beforeOutage = LedgerTimeNow();
    ASSERT_TRUE(server.Stop());
    RecordBoxCycle(stationB, kBoxB, Verdict::Configured, CycleEnd::Disconnect);
    stationB.BeginCycle();
    const auto asked = std::chrono::steady_clock::now();
    answer = stationB.FindDuplicate(kBoxA, false);
    // With the server down, the guard waits at most guardWait (plus a second of slack) before
    // falling back to the local answer.
    EXPECT_LT(std::chrono::steady_clock::now() - asked, stationB.Settings().guardWait + 1s);
    EXPECT_TRUE(answer.localOnly);
    EXPECT_FALSE(answer.unanswered);
    ASSERT_TRUE(answer.earlier.has_value()) << "station A's cycle, from station B's copy";
    EXPECT_EQ(answer.earlier->cycleId, cycleA);
    EXPECT_EQ(answer.earlier->matched, kBoth);
    EXPECT_FALSE(answer.othersKnownUntil.isEmpty());
    EXPECT_LE(answer.othersKnownUntil, beforeOutage) << "the copy is as old as the outage";
    // B's own cycle, recorded during the outage, is still found from its local ledger.
    answer = stationB.FindDuplicate(kBoxB, false);
    EXPECT_TRUE(answer.localOnly);
    ASSERT_TRUE(answer.earlier.has_value());
    EXPECT_EQ(answer.earlier->station, QStringLiteral("line1-b"));

    // A station that never reached the server knows nothing of the others, and says so.
    Ledger stationC(TestLedgerSettings(QString::fromStdString(dir.File("c.sqlite")), QStringLiteral("line1-c"),
                                       server.Connection()));
    // C's ledger is fresh and the server is down, so C has neither a copy nor a time up to which
    // the others are known.
    stationC.BeginCycle();
    answer = stationC.FindDuplicate(kBoxA, false);
    EXPECT_TRUE(answer.localOnly);
    EXPECT_FALSE(answer.earlier.has_value()) << "station A's cycle is only on the server";
    EXPECT_TRUE(answer.othersKnownUntil.isEmpty());
}

} // namespace
