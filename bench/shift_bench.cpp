// A whole shift in one process: thousands of boxes through the station's own
// window against a simulated box, with the ledger on. Nothing may grow but the
// ledger, and that only by its events: resident memory, descriptors, threads
// and the time a box takes are sampled every 500 boxes and printed as a table;
// then the aged station's boxes are timed in turns with a fresh station's.
//   STB_SHIFT_BOXES=N  boxes in the shift (default 5000)
#include "bench/bench_folder.h"
#include "bench/floor_report.h"
#include "bench/scripted_shift.h"
#include "bench/station_bench_main.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace {

// Loopback addresses of their own, so the shift never meets a running demo box.
constexpr const char* kBoxAddress = "127.0.0.79";
constexpr const char* kFreshBoxAddress = "127.0.0.78";
constexpr int kSampleEvery = 500;

int ShiftBoxes()
{
    const char* text = std::getenv("STB_SHIFT_BOXES");
    const int boxes = text != nullptr ? std::atoi(text) : 5000;
    return boxes >= 2 * kSampleEvery ? boxes : 2 * kSampleEvery;
}

struct Sample {
    int boxes = 0;
    ProcessFigures process;
    double ledgerMb = 0;
    long long events = 0;
};

double LedgerMegabytes(const std::string& file)
{
    double bytes = 0;
    for (const char* suffix : {"", "-wal"}) {
        std::error_code error;
        const auto size = std::filesystem::file_size(file + suffix, error);
        bytes += error ? 0 : static_cast<double>(size);
    }
    return bytes / (1024.0 * 1024.0);
}

void PrintTable(const std::vector<Sample>& samples, const std::vector<double>& boxMs)
{
    std::printf("\n%8s %12s %12s %8s %10s %12s %12s\n", "boxes", "resident MB", "descriptors", "threads",
                "ledger MB", "events", "median ms");
    for (const Sample& s : samples) {
        std::vector<double> window(boxMs.begin() + (s.boxes - kSampleEvery), boxMs.begin() + s.boxes);
        std::printf("%8d %12.2f %12d %8d %10.2f %12lld %12.3f\n", s.boxes, s.process.residentMb,
                    s.process.descriptors, s.process.threads, s.ledgerMb, s.events, Median(window));
    }
    std::printf("\n");
}

// One box of shift, its time appended to boxMs; false when it went wrong.
bool TimedCycle(ScriptedShift& shift, std::vector<double>& boxMs)
{
    const auto start = std::chrono::steady_clock::now();
    if (!shift.RunCycle())
        return false;
    boxMs.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    return true;
}

// The shared machine's speed drifts over the minute between the shift's early
// and late boxes, and moves their ratio with it. A fresh station beside the
// aged one, past its own first 500 boxes, takes turns with it box for box
// (which goes first alternates): the ratio of their medians is what age alone
// does to a box's time. Empty with the problem when a box went wrong.
std::string CompareWithFreshStation(ScriptedShift& aged, FloorReport& report)
{
    BenchFolder folder;
    ScriptedShift fresh(folder.Path(), kFreshBoxAddress, SamplePath("family4.ini"));
    std::vector<double> agedMs, freshMs, warmUpMs;
    for (int n = 0; n < kSampleEvery; ++n)
        if (!TimedCycle(fresh, warmUpMs))
            return fresh.Problem();
    for (int turn = 0; turn < kSampleEvery; ++turn) {
        const bool agedFirst = turn % 2 == 0;
        ScriptedShift& first = agedFirst ? aged : fresh;
        ScriptedShift& second = agedFirst ? fresh : aged;
        if (!TimedCycle(first, agedFirst ? agedMs : freshMs) || !TimedCycle(second, agedFirst ? freshMs : agedMs))
            return first.Problem().empty() ? second.Problem() : first.Problem();
    }
    report.Ratio("box_time_aged_beside_fresh", Median(agedMs), Median(freshMs), 1.05, "ms");
    return {};
}

void BM_Shift(benchmark::State& state)
{
    const int boxes = ShiftBoxes();
    BenchFolder folder;
    ScriptedShift shift(folder.Path(), kBoxAddress, SamplePath("family4.ini"));
    if (!shift.Problem().empty()) {
        state.SkipWithError(shift.Problem().c_str());
        return;
    }
    std::vector<double> boxMs;
    std::vector<Sample> samples;
    for (auto _ : state) {
        for (int n = 1; n <= boxes; ++n) {
            if (!TimedCycle(shift, boxMs)) {
                state.SkipWithError(shift.Problem().c_str());
                return;
            }
            if (n % kSampleEvery == 0) {
                // Counted first: SQLite keeps a closed connection's descriptor
                // for the next one while the station's connection holds its locks.
                Sample sample;
                sample.boxes = n;
                sample.events = shift.RecordedEvents();
                sample.process = CurrentProcessFigures();
                sample.ledgerMb = LedgerMegabytes(shift.LedgerFile());
                samples.push_back(sample);
            }
        }
    }
    PrintTable(samples, boxMs);
    const Sample& first = samples.front();
    const Sample& last = samples.back();
    std::vector<double> early(boxMs.begin() + kSampleEvery, boxMs.begin() + 2 * kSampleEvery);
    std::vector<double> late(boxMs.end() - kSampleEvery, boxMs.end());
    const double eventsPerBox = static_cast<double>(last.events - first.events) / (last.boxes - first.boxes);
    FloorReport report(state);
    report.Ratio("resident", last.process.residentMb, first.process.residentMb, 1.02, "MB");
    report.Ratio("descriptors", last.process.descriptors, first.process.descriptors, 1.0, "");
    report.Ratio("threads", last.process.threads, first.process.threads, 1.0, "");
    report.Ratio("box_time_late", Median(late), Median(early), 1.05, "ms");
    report.Ratio("events_per_box", eventsPerBox, static_cast<double>(first.events) / first.boxes, 1.0, "");
    report.Ratio("ledger_bytes_per_event", last.ledgerMb / static_cast<double>(last.events),
                 first.ledgerMb / static_cast<double>(first.events), 1.05, "MB");
    const std::string problem = CompareWithFreshStation(shift, report);
    if (!problem.empty())
        state.SkipWithError(problem.c_str());
}
BENCHMARK(BM_Shift)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv) { return RunStationWindowBenchmarks(argc, argv); }
