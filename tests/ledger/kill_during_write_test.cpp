// A station killed at any moment loses nothing it reported as recorded, and
// leaves a database that opens: events committed one by one, and a box
// cycle's events that wait in the journal for the cycle's next commit, which
// the station's next start commits.
#include "ledger/ledger.h"

#include "tests/ledger/support/ledger_test_support.h"
#include "tests/ledger/support/writer_process.h"
#include "tests/support/temp_dir.h"

#include <QDir>
#include <QRandomGenerator>
#include <QSqlQuery>

#include <gtest/gtest.h>

#include <set>

namespace {

class KillDuringWrite : public testing::TestWithParam<WriterEvents> {};

TEST_P(KillDuringWrite, EveryEventReportedAsRecordedSurvivesSigkill)
{
    TempDir dir;
    const QString file = QString::fromStdString(dir.File("ledger.sqlite"));
    constexpr int kRounds = 6;
    std::vector<std::set<int>> reported(kRounds);
    for (int round = 0; round < kRounds; ++round) {
        WriterProcess writer(file, QStringLiteral("round-%1").arg(round), 0, QString(), GetParam());
        // Random moments, from the start-up that creates the file to well into the loop.
        writer.KillAfter(std::chrono::milliseconds(QRandomGenerator::global()->bounded(5, 400)));
        reported[round] = writer.Recorded();
    }
    {
        // The next start.
        Ledger next(TestLedgerSettings(file, QStringLiteral("next")));
        ASSERT_TRUE(next.Record(DisconnectEvent())) << next.StateMessage().toStdString();
    }
    EXPECT_EQ(QDir(QString::fromStdString(dir.path())).entryList({QStringLiteral("*-pending-*")}), QStringList())
        << "every journal is committed and gone";

    auto db = OpenLocalForTest(file);
    ASSERT_NE(db, nullptr);
    QSqlQuery check(db->Db());
    ASSERT_TRUE(check.exec(QStringLiteral("PRAGMA integrity_check")) && check.next());
    EXPECT_EQ(check.value(0).toString(), QStringLiteral("ok"));

    std::vector<std::multiset<int>> stored(kRounds);
    for (const LedgerEvent& event : StoredEvents(db->Db())) {
        if (event.station.startsWith(QStringLiteral("round-")))
            stored[event.station.mid(6).toInt()].insert(event.details[QStringLiteral("n")].toInt());
    }
    std::size_t total = 0;
    for (int round = 0; round < kRounds; ++round) {
        for (int n : reported[round]) {
            EXPECT_TRUE(stored[round].count(n)) << "round " << round << " lost event " << n;
            EXPECT_LE(stored[round].count(n), 1u) << "round " << round << " has event " << n << " twice";
        }
        // At most the one event in flight when the kill came is there unreported.
        EXPECT_LE(stored[round].size(), reported[round].size() + 1);
        total += reported[round].size();
    }
    EXPECT_GT(total, 0u) << "the writers never got to record";
}

INSTANTIATE_TEST_SUITE_P(Writers, KillDuringWrite, testing::Values(WriterEvents::Disconnects, WriterEvents::Cycles),
                         testing::PrintToStringParamName());

} // namespace
