// A simulated family 4 box on a loopback address of its own, and the
// station's link to it with the family 4 sample loaded: what the link
// benchmarks and the line mode's floor exchange with.
#pragma once

#include "link/station.h"
#include "sim/stb_simulator.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

inline constexpr ModelFamily kBenchFamily = 4;
inline constexpr char kBenchPassword[] = "123456";

class LinkedBox {
public:
    LinkedBox(benchmark::State& state, const char* address);
    ~LinkedBox() { station_.link.Close(); }

    const char* Address() const { return address_; }
    StbLink& Link() { return station_.link; }
    ConfigState& Config() { return station_.config; }
    RecordRef Record() { return *RecordInUse(station_.config); }

private:
    const char* address_;
    Station station_;
    std::unique_ptr<StbSimulator> box_;
};

// The reply's header when it answers command; nullptr otherwise.
const MessageHeader* Ask(StbLink& link, uint16_t command, uint32_t length, uint8_t* body);

// What the production page asks of the link for one box, without the pause
// after configure: connect, password, model query with its text, configure
// with the family's record, self-test with its body, the reboot when asked,
// close.
bool LinkCycle(LinkedBox& box, std::vector<uint8_t>& scratch, bool reboot = false);
