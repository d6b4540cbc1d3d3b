// A line of stations on one shared ledger: 20 stations, each a Ledger set up
// from its own selfinfo.ini and on a thread of its own, each recording a box
// cycle a second as the production page records it, against one PostgreSQL
// server on 127.0.0.1 that is stopped in the middle of the run and started
// again 5 s later. Every event of every station's local ledger must be on
// the server once, in the station's order; and the delay from the
// recording (when the ledger's call returned: the event is safe here, in the
// database or in its journal until the cycle's next commit) to the server's
// commit (its commit time stamp, track_commit_timestamp=on, the same clock)
// must stay under 1 s at the 99th percentile, both for the events recorded
// before the server stopped and for those recorded after it answered again.
// The events recorded while it was down wait for it by design: their delays
// are shown, not judged.
//   STB_LINE_SECONDS=N  how long the line runs (default 120; the server stops at half of it)
#include "bench/bench_folder.h"
#include "bench/floor_report.h"
#include "bench/run_benchmarks.h"
#include "bench/station_line.h"
#include "tests/ledger/support/throwaway_postgres.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

constexpr int kStations = 20;
constexpr int kDefaultSeconds = 120;
constexpr double kMostDelayMs = 1000;

std::chrono::seconds LineDuration()
{
    const char* text = std::getenv("STB_LINE_SECONDS");
    const int seconds = text != nullptr ? std::atoi(text) : kDefaultSeconds;
    return std::chrono::seconds(seconds >= 10 ? seconds : kDefaultSeconds);
}

// The nearest-rank percentile, in milliseconds; 0 when there are none.
double PercentileMs(std::vector<double>& delays, double percent)
{
    if (delays.empty())
        return 0;
    std::sort(delays.begin(), delays.end());
    const auto rank = static_cast<std::size_t>(percent / 100.0 * static_cast<double>(delays.size()) + 0.999999);
    return delays[std::clamp<std::size_t>(rank, 1, delays.size()) - 1];
}

std::string Fixed(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.0f", value);
    return text;
}

void BM_LineOfStationsThroughARestart(benchmark::State& state)
{
    if (ThrowawayPostgres::BinaryFolder().isEmpty()) {
        state.SkipWithError("PostgreSQL server programs (initdb, pg_ctl) are not installed: install postgresql");
        return;
    }
    ThrowawayPostgres server(PostgresReach::Loopback, {QStringLiteral("track_commit_timestamp=on")});
    if (!server.Running()) {
        state.SkipWithError(qPrintable(server.Problem()));
        return;
    }
    BenchFolder folder;
    LinePlan plan;
    plan.folder = QString::fromStdString(folder.Path());
    plan.sharedConnection = server.Connection();
    plan.cfgFile = SamplePath("family0.ini");
    plan.stations = kStations;
    plan.duration = LineDuration();
    plan.stopAt = plan.duration / 2;
    plan.downFor = 5s;
    LineRun run;
    for (auto _ : state)
        run = RunStationLine(plan, {[&] { return server.Stop(); }, [&] { return server.Start(); }});
    if (!run.problem.isEmpty()) {
        state.SkipWithError(qPrintable(run.problem));
        return;
    }
    for (const StationRun& station : run.stations) {
        if (!station.problem.isEmpty()) {
            state.SkipWithError(qPrintable(station.problem));
            return;
        }
    }
    const LineCheck check = CheckSharedLedger(run, server.Connection());
    if (!check.problem.isEmpty()) {
        state.SkipWithError(qPrintable(check.problem));
        return;
    }

    std::vector<double> before, during, after;
    for (const DeliveredEvent& event : check.delivered) {
        const double delayMs = static_cast<double>(event.sharedCommitUs - event.recordedUs) / 1000.0;
        if (event.recordedUs < run.stoppedAtUs)
            before.push_back(delayMs);
        else if (event.recordedUs >= run.backAtUs)
            after.push_back(delayMs);
        else
            during.push_back(delayMs);
    }
    const long long unforwarded = std::count_if(run.stations.begin(), run.stations.end(),
                                                [](const StationRun& station) { return !station.forwarded; });
    FloorReport report(state);
    report.Bound("lost", static_cast<double>(check.missing), 0, "");
    report.Bound("twice", static_cast<double>(check.twice), 0, "");
    report.Bound("unknown", static_cast<double>(check.strangers), 0, "");
    report.Bound("stations_out_of_order", check.stationsOutOfOrder, 0, "");
    report.Bound("stations_not_forwarded", static_cast<double>(unforwarded), 0, "");
    if (before.empty() || after.empty()) {
        state.SkipWithError("no events before the stop or after the restart: run the line longer");
        return;
    }
    const std::size_t beforeCount = before.size(), duringCount = during.size(), afterCount = after.size();
    report.Bound("p99_before_stop", PercentileMs(before, 99), kMostDelayMs, "ms");
    report.Bound("p99_after_restart", PercentileMs(after, 99), kMostDelayMs, "ms");
    report.Note("events " + std::to_string(check.localEvents) + " (" + std::to_string(beforeCount) + " before, " +
                std::to_string(duringCount) + " while down, " + std::to_string(afterCount) + " after)");
    report.Note("after restart: max " + Fixed(PercentileMs(after, 100)) + "ms, p95 " + Fixed(PercentileMs(after, 95)) +
                "ms; before: max " + Fixed(PercentileMs(before, 100)) + "ms");
    if (!during.empty())
        report.Note("while down: p99 " + Fixed(PercentileMs(during, 99)) + "ms, max " +
                    Fixed(PercentileMs(during, 100)) + "ms");
    state.counters["events"] = static_cast<double>(check.localEvents);
}
BENCHMARK(BM_LineOfStationsThroughARestart)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    return RunBenchmarks(argc, argv);
}
