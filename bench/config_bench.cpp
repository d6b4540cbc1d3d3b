// What the operator waits for between boxes: loading a configuration file,
// against a bare read of the same bytes and at a hundred times the size,
// writing a per-unit value back and encoding a configure body.
#include "bench/bench_folder.h"
#include "bench/floor_report.h"
#include "config/config_import.h"
#include "config/production_counters.h"
#include "ini/profile.h"
#include "link/wire_encoding.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr const char* kSamples[] = {
    "family0.ini",           "family1.ini",           "family2_drm_irdeto.ini", "family2_drm_orvik.ini",
    "family2_drm_verimatrix.ini", "family3.ini",      "family4.ini",            "family5_drm_irdeto.ini",
    "family5_drm_none.ini",  "family5_drm_verimatrix.ini",
};
constexpr int kGrowth = 100;

// The floor of an import: the file's bytes read into memory, nothing parsed.
bool ReadWhole(const std::string& path, std::vector<char>& buffer)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    std::size_t used = 0;
    for (;;) {
        if (used == buffer.size())
            buffer.resize(buffer.size() * 2 + 4096);
        const ssize_t n = ::read(fd, buffer.data() + used, buffer.size() - used);
        if (n <= 0) {
            ::close(fd);
            return n == 0;
        }
        used += static_cast<std::size_t>(n);
    }
}

template <class Work>
double NanosecondsOf(Work&& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
}

struct ImportTimes {
    double import = 0; // median, ns
    double read = 0;   // median, ns
};

// Import and bare read take turns, so machine noise hits both.
ImportTimes TimeImport(benchmark::State& state, const std::string& path, int rounds)
{
    ConfigState config;
    std::vector<char> buffer;
    std::vector<double> imports, reads;
    bool accepted = true;
    for (int round = 0; round < rounds; ++round) {
        imports.push_back(NanosecondsOf(
            [&] { accepted = ImportChosenFile(config, path.c_str()).status == ImportStatus::Accepted && accepted; }));
        reads.push_back(NanosecondsOf([&] { accepted = ReadWhole(path, buffer) && accepted; }));
    }
    if (!accepted)
        state.SkipWithError("the file did not import");
    return {Median(imports), Median(reads)};
}

// The sample, then the sample again and again: later sections of the same
// name change nothing that is read, so the import's result stays the same
// while every byte still has to be parsed.
std::string Hundredfold(const BenchFolder& folder, const std::string& sample)
{
    std::ifstream in(SamplePath(sample), std::ios::binary);
    const std::string once{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const std::string path = folder.File("hundredfold.ini");
    std::ofstream out(path, std::ios::binary);
    for (int copy = 0; copy < kGrowth; ++copy)
        out << once;
    return path;
}

double FileSize(const std::string& path) { return static_cast<double>(std::filesystem::file_size(path)); }

void BM_ImportAgainstBareRead(benchmark::State& state, const std::string& sample)
{
    BenchFolder folder;
    const std::string path = folder.CopySample(sample, "cfg.ini");
    ImportTimes times;
    for (auto _ : state)
        times = TimeImport(state, path, 50);
    FloorReport report(state);
    report.Ratio("import", times.import / 1000, times.read / 1000, "us");
    report.Note(sample + "; floor: a bare read of the file");
}

// Time per byte at the sample's size and at a hundred times it: a parse that
// grows faster than the file shows here long before an operator notices.
void BM_ImportHundredfold(benchmark::State& state, const std::string& sample)
{
    BenchFolder folder;
    const std::string once = folder.CopySample(sample, "cfg.ini");
    const std::string large = Hundredfold(folder, sample);
    double perByteOnce = 0, perByteLarge = 0;
    ImportTimes times;
    for (auto _ : state) {
        perByteOnce = TimeImport(state, once, 20).import / FileSize(once);
        times = TimeImport(state, large, 5);
        perByteLarge = times.import / FileSize(large);
    }
    FloorReport report(state);
    report.Ratio("import_x100", times.import / 1000, times.read / 1000, "us");
    report.Growth("ns_per_byte", perByteOnce, perByteLarge, 1.5, "ns");
    report.Note(sample + " a hundred times over; floor: a bare read of the file");
}

[[maybe_unused]] const bool kRegistered = [] {
    for (const char* sample : kSamples) {
        benchmark::RegisterBenchmark(("BM_ImportAgainstBareRead/" + std::string(sample)).c_str(),
                                     BM_ImportAgainstBareRead, std::string(sample))
            ->Unit(benchmark::kMicrosecond)
            ->Iterations(20);
        benchmark::RegisterBenchmark(("BM_ImportHundredfold/" + std::string(sample)).c_str(), BM_ImportHundredfold,
                                     std::string(sample))
            ->Unit(benchmark::kMillisecond)
            ->Iterations(3);
    }
    return true;
}();

void BM_WriteUnitValue(benchmark::State& s)
{
    BenchFolder folder;
    const std::string path = folder.CopySample("family2_drm_verimatrix.ini", "cfg.ini");
    char ip[20] = "10.0.0.1";
    for (auto _ : s) {
        // A new value each time, so every iteration really replaces the file.
        if (AdvanceIpAddr(path.c_str(), ip) != 0)
            s.SkipWithError("write failed");
    }
}
BENCHMARK(BM_WriteUnitValue)->Unit(benchmark::kMicrosecond);

void BM_EncodeConfigureBody(benchmark::State& s)
{
    StbConfigPhone record = {};
    std::vector<uint8_t> body(kPhoneLength);
    for (auto _ : s) {
        std::memcpy(body.data(), &record, kPhoneLength);
        ConfigToNetworkOrder(body.data(), 4, 0);
        benchmark::DoNotOptimize(body.data());
    }
}
BENCHMARK(BM_EncodeConfigureBody);

} // namespace
