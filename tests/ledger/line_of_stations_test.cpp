// A short line of stations on one server over TCP, the server stopped and
// started again while they record: every event of every station's local
// ledger reaches the server once, in the station's order. How quickly is
// line_of_stations_bench's to tell.
#include "bench/station_line.h"

#include "tests/ledger/support/throwaway_postgres.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

TEST(LineOfStations, ServerRestartedWhileStationsRecordLosesAndRepeatsNothing)
{
    START_THROWAWAY_POSTGRES(server, PostgresReach::Loopback);
    TempDir dir;
    LinePlan plan;
    plan.folder = QString::fromStdString(dir.path());
    plan.sharedConnection = server.Connection();
    plan.cfgFile = STB_SAMPLES_DIR "/family0.ini";
    plan.stations = 5;
    plan.duration = 8s;
    plan.stopAt = 3s;
    plan.downFor = 2s;
    const LineRun run = RunStationLine(plan, {[&] { return server.Stop(); }, [&] { return server.Start(); }});
    ASSERT_TRUE(run.problem.isEmpty()) << run.problem.toStdString() << "\n" << server.Problem().toStdString();
    for (const StationRun& station : run.stations) {
        EXPECT_TRUE(station.problem.isEmpty()) << station.problem.toStdString();
        EXPECT_TRUE(station.forwarded) << station.station.toStdString() << " still holds events for the server";
    }

    const LineCheck check = CheckSharedLedger(run, server.Connection());
    ASSERT_TRUE(check.problem.isEmpty()) << check.problem.toStdString();
    EXPECT_GT(check.localEvents, 0);
    EXPECT_EQ(check.missing, 0) << "of " << check.localEvents << " events";
    EXPECT_EQ(check.twice, 0);
    EXPECT_EQ(check.strangers, 0);
    EXPECT_EQ(check.stationsOutOfOrder, 0);
}

} // namespace
