// A station killed at any moment loses nothing it reported as recorded, and
// leaves a database that opens.
#include "ledger/ledger.h"

#include "tests/ledger/support/ledger_test_support.h"
#include "tests/ledger/support/writer_process.h"
#include "tests/support/temp_dir.h"

#include <QRandomGenerator>
#include <QSqlQuery>

#include <gtest/gtest.h>

#include <set>

namespace {

TEST(KillDuringWrite, EveryEventReportedAsRecordedSurvivesSigkill)
{
    TempDir dir;
    const QString file = QString::fromStdString(dir.File("ledger.sqlite"));
    constexpr int kRounds = 6;
    std::vector<std::set<int>> reported(kRounds);
    for (int round = 0; round < kRounds; ++round) {
        WriterProcess writer(file, QStringLiteral("round-%1").arg(round), 0);
        // Random moments, from the start-up that creates the file to well into the loop.
        writer.KillAfter(std::chrono::milliseconds(QRandomGenerator::global()->bounded(5, 400)));
        reported[round] = writer.Recorded();
    }

    auto db = OpenLocalForTest(file);
    ASSERT_NE(db, nullptr);
    QSqlQuery check(db->Db());
    ASSERT_TRUE(check.exec(QStringLiteral("PRAGMA integrity_check")) && check.next());
    EXPECT_EQ(check.value(0).toString(), QStringLiteral("ok"));

    std::vector<std::set<int>> stored(kRounds);
    for (const LedgerEvent& event : StoredEvents(db->Db()))
        stored[event.station.mid(6).toInt()].insert(event.details[QStringLiteral("n")].toInt());
    std::size_t total = 0;
    for (int round = 0; round < kRounds; ++round) {
        for (int n : reported[round])
            EXPECT_TRUE(stored[round].count(n)) << "round " << round << " lost event " << n;
        // At most the one event in flight when the kill came is there unreported.
        EXPECT_LE(stored[round].size(), reported[round].size() + 1);
        total += reported[round].size();
    }
    EXPECT_GT(total, 0u) << "the writers never got to record";
}

} // namespace
