// What one box costs on the wire: a configure exchange and a self-test
// exchange with a simulated box on a loopback address.
#include "link/station.h"
#include "link/wire_encoding.h"
#include "sim/stb_simulator.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

// A loopback address of its own, so the benchmark never meets a running demo box.
constexpr const char* kBoxAddress = "127.0.0.77";

class LinkedBox {
public:
    explicit LinkedBox(benchmark::State& state)
    {
        SimulatorOptions options;
        options.address = kBoxAddress;
        options.family = 4;
        box_ = std::make_unique<StbSimulator>(options);
        station_.config.CurrentModelFamily = 4;
        if (!box_->Start() || station_.link.Connect(kBoxAddress, kStbPort) != 0)
            state.SkipWithError("no simulated box");
    }
    ~LinkedBox() { station_.link.Close(); }

    StbLink& Link() { return station_.link; }
    ConfigState& Config() { return station_.config; }

private:
    Station station_;
    std::unique_ptr<StbSimulator> box_;
};

void BM_ConfigureExchange(benchmark::State& state)
{
    LinkedBox box(state);
    std::vector<uint8_t> body(kPhoneLength);
    for (auto _ : state) {
        std::memcpy(body.data(), &box.Config().Family4Record, kPhoneLength);
        if (box.Link().SendCommand(CmdConfigure, kPhoneLength, body.data()) != 0 ||
            box.Link().ReceiveHeader() == nullptr) {
            state.SkipWithError("exchange failed");
            break;
        }
    }
}
BENCHMARK(BM_ConfigureExchange)->Unit(benchmark::kMicrosecond);

void BM_SelfTestExchange(benchmark::State& state)
{
    LinkedBox box(state);
    std::vector<uint8_t> reply(SelfTestImageLength(4) + SelfTestBlockLength(4, false));
    for (auto _ : state) {
        if (box.Link().SendCommand(CmdSelfTest, kSelfTestRequestLength, nullptr) != 0 ||
            box.Link().ReceiveHeader() == nullptr ||
            box.Link().ReceiveBytes(reply.data(), static_cast<int32_t>(reply.size())) != 0) {
            state.SkipWithError("exchange failed");
            break;
        }
    }
}
BENCHMARK(BM_SelfTestExchange)->Unit(benchmark::kMicrosecond);

} // namespace
