// The watchdog gives up on a server that stops sending, not on a reader that
// stops reading: rows the server sent and the reader has not taken yet show
// that the server answers.
#include "ledger/raw_rows.h"
#include "ledger/server_watchdog.h"

#include "tests/ledger/support/ledger_test_support.h"
#include "tests/ledger/support/throwaway_postgres.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace std::chrono_literals;

namespace {

class ReaderThatPauses : public testing::TestWithParam<PostgresReach> {};

// An export into a pipe whose reader looks elsewhere (a pager) stops taking
// rows for far longer than the watchdog's bound, and then goes on.
TEST_P(ReaderThatPauses, IsNotCutOff)
{
    START_THROWAWAY_POSTGRES(server, GetParam());
    auto shared = OpenSharedForTest(server.Connection());
    ASSERT_NE(shared, nullptr);
    constexpr int kRows = 100000; // far more than the sockets hold
    ServerWatchdog watchdog(300ms);
    QString error;
    const int read = watchdog.Watch(shared->Db(), [&] {
        RawRows rows(shared->Db(), QStringLiteral("SELECT repeat('x', 200) FROM generate_series(1, %1)").arg(kRows), {});
        int count = 0;
        while (rows.Next()) {
            if (count++ == 0)
                std::this_thread::sleep_for(1500ms);
        }
        error = rows.Error();
        return count;
    });
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_EQ(read, kRows);
}

INSTANTIATE_TEST_SUITE_P(Reaches, ReaderThatPauses, testing::Values(PostgresReach::Socket, PostgresReach::Loopback),
                         [](const auto& reach) { return reach.param == PostgresReach::Socket ? "Socket" : "Loopback"; });

} // namespace
