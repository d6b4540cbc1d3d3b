// What the operator waits for between boxes: loading a configuration file,
// writing a per-unit value back (twice per keystroke of a serial number) and
// encoding a configure body.
#include "config/config_import.h"
#include "config/production_counters.h"
#include "link/wire_encoding.h"
#include "platform/profile.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

std::string CopyOfSample(const char* name)
{
    const auto dir = std::filesystem::temp_directory_path() / "stbcfg-bench";
    std::filesystem::create_directories(dir);
    const auto target = dir / name;
    std::filesystem::copy_file(std::string(STB_SAMPLES_DIR) + "/" + name, target,
                               std::filesystem::copy_options::overwrite_existing);
    return target.string();
}

void BM_ImportVideophoneFile(benchmark::State& s)
{
    const std::string path = CopyOfSample("family4.ini");
    for (auto _ : s) {
        ConfigState state;
        benchmark::DoNotOptimize(ImportChosenFile(state, path.c_str()));
    }
}
BENCHMARK(BM_ImportVideophoneFile)->Unit(benchmark::kMicrosecond);

void BM_WriteUnitValue(benchmark::State& s)
{
    const std::string path = CopyOfSample("family2_drm_verimatrix.ini");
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
