// Line mode against the manual flow, with a scripted operator and simulated
// boxes on loopback: what the operator does per good box in each mode, and
// how long a good box takes in line mode against its floor, the mandated
// pause after configure plus the box's own exchanges (measured in the same
// run, taking turns).
#include "bench/bench_folder.h"
#include "bench/floor_report.h"
#include "bench/linked_box.h"
#include "bench/scripted_shift.h"
#include "bench/station_bench_main.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

// Loopback addresses of their own, so the benchmark never meets a running demo box.
constexpr const char* kManualBox = "127.0.0.80";
constexpr const char* kLineBox = "127.0.0.81";
constexpr const char* kFloorBox = "127.0.0.82";
constexpr double kPauseAfterConfigureMs = 3000;

using Clock = std::chrono::steady_clock;

double MillisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Every good box's actions in a mode, the pause passing at once.
std::vector<double> ActionsPerGoodBox(benchmark::State& state, const char* address, bool lineMode, int boxes)
{
    BenchFolder folder;
    ScriptedShift shift(folder.Path(), address, SamplePath("family4.ini"), {.lineMode = lineMode});
    std::vector<double> actions;
    for (int n = 0; n < boxes; ++n) {
        if (!shift.RunCycle()) {
            state.SkipWithError(shift.Problem().c_str());
            break;
        }
        actions.push_back(shift.LastActions());
    }
    return actions;
}

void BM_OperatorActionsPerGoodBox(benchmark::State& state)
{
    std::vector<double> manual, line;
    for (auto _ : state) {
        manual = ActionsPerGoodBox(state, kManualBox, false, 20);
        line = ActionsPerGoodBox(state, kLineBox, true, 20);
    }
    FloorReport report(state);
    report.Note("manual " + std::to_string(static_cast<int>(Median(manual))) + " actions per good box");
    report.Bound("line_actions", Median(line), 1.0, "");
}
BENCHMARK(BM_OperatorActionsPerGoodBox)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

// A good box in line mode, its pause really waited, against the pause plus
// the same exchanges made straight through the link.
void BM_LineModeBoxAgainstFloor(benchmark::State& state)
{
    BenchFolder folder;
    ScriptedShift shift(folder.Path(), kLineBox, SamplePath("family4.ini"), {.lineMode = true, .realPause = true});
    LinkedBox floorBox(state, kFloorBox);
    std::vector<uint8_t> scratch;
    std::vector<double> line, floor;
    for (auto _ : state) {
        const Clock::time_point scanned = Clock::now();
        if (!shift.RunCycle()) {
            state.SkipWithError(shift.Problem().c_str());
            return;
        }
        line.push_back(MillisecondsSince(scanned));
        const Clock::time_point asked = Clock::now();
        if (!LinkCycle(floorBox, scratch, true)) {
            state.SkipWithError("the floor's exchanges failed");
            return;
        }
        floor.push_back(kPauseAfterConfigureMs + MillisecondsSince(asked));
    }
    FloorReport report(state);
    report.Ratio("line_box", Median(line), Median(floor), 1.05, "ms");
}
BENCHMARK(BM_LineModeBoxAgainstFloor)->Iterations(8)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) { return RunStationWindowBenchmarks(argc, argv); }
