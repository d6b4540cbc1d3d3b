// What one box costs on the wire: a configure and a self-test exchange, and a
// whole box cycle through the link against a raw blocking client doing the
// same round trips, each with a simulated box on a loopback address.
#include "bench/floor_report.h"
#include "bench/linked_box.h"
#include "link/held_record.h"
#include "link/station.h"
#include "link/wire_encoding.h"
#include "sim/stb_simulator.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// A loopback address of its own, so the benchmark never meets a running demo box.
constexpr const char* kBoxAddress = "127.0.0.77";
constexpr ModelFamily kFamily = kBenchFamily;
constexpr uint32_t kPasswordLength = sizeof kBenchPassword - 1;

void BM_ConfigureExchange(benchmark::State& state)
{
    LinkedBox box(state, kBoxAddress);
    if (box.Link().Connect(kBoxAddress, kStbPort) != 0)
        state.SkipWithError("no connection");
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
    LinkedBox box(state, kBoxAddress);
    if (box.Link().Connect(kBoxAddress, kStbPort) != 0)
        state.SkipWithError("no connection");
    std::vector<uint8_t> reply(SelfTestImageLength(kFamily) + SelfTestBlockLength(kFamily, false));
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

// How long run took, or -1 when it failed.
double MicrosecondsOf(const auto& run)
{
    const auto start = std::chrono::steady_clock::now();
    if (!run())
        return -1;
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
}

// What the read-back adds to a self-test after a configure: decoding the held
// record and comparing it field by field with the record sent, against the
// self-test exchange itself, taking turns.
constexpr int kComparisonsPerTurn = 64;

void BM_ReadBackAgainstSelfTestExchange(benchmark::State& state)
{
    LinkedBox box(state, kBoxAddress);
    StbLink& link = box.Link();
    const RecordRef record = box.Record();
    const SentRecord sent = SentRecord::Of(record, kFamily, 0);
    std::vector<uint8_t> body(record.data, record.data + record.length);
    if (link.Connect(kBoxAddress, kStbPort) != 0 ||
        link.SendCommand(CmdConfigure, static_cast<uint32_t>(body.size()), body.data()) != 0 ||
        link.ReceiveHeader() == nullptr)
        state.SkipWithError("no configured box");
    std::vector<uint8_t> reply(SelfTestImageLength(kFamily) + SelfTestBlockLength(kFamily, false));
    std::vector<double> exchange, comparison;
    std::size_t verified = 0;
    for (auto _ : state) {
        const double asked = MicrosecondsOf([&] {
            return link.SendCommand(CmdSelfTest, kSelfTestRequestLength, nullptr) == 0 &&
                   link.ReceiveHeader() != nullptr &&
                   link.ReceiveBytes(reply.data(), static_cast<int32_t>(reply.size())) == 0;
        });
        // A batch: one comparison is too short for the clock to see.
        const double compared = MicrosecondsOf([&] {
            const std::span<const uint8_t> held(reply.data(), SelfTestImageLength(kFamily));
            for (int i = 0; i < kComparisonsPerTurn; ++i)
                verified += CompareHeldRecord(kFamily, sent, held).Verdict() == ReadBackVerdict::Verified;
            return true;
        }) / kComparisonsPerTurn;
        if (asked < 0) {
            state.SkipWithError("self-test failed");
            return;
        }
        exchange.push_back(asked);
        comparison.push_back(compared);
    }
    if (verified != exchange.size() * kComparisonsPerTurn)
        state.SkipWithError("the box did not hold what it was sent");
    FloorReport report(state);
    report.Ratio("read-back", Median(comparison), Median(exchange), 0.01, "us");
}
BENCHMARK(BM_ReadBackAgainstSelfTestExchange)->UseRealTime()->MinTime(1.0)->Unit(benchmark::kMicrosecond);

// The floor: the same round trips with the same byte counts from a plain
// blocking socket, each request's header and body in one send, each reply
// part in one waiting receive, the requests built beforehand.
class RawClient {
public:
    explicit RawClient(RecordRef record)
    {
        wireRecord_.assign(record.data, record.data + record.length);
        ConfigToNetworkOrder(wireRecord_.data(), kFamily, 0);
        password_ = Request(CmdPassword, kPasswordLength, kBenchPassword);
        model_ = Request(CmdModelQuery, 0, nullptr);
        configure_ = Request(CmdConfigure, static_cast<uint32_t>(wireRecord_.size()), wireRecord_.data());
        selfTest_ = Request(CmdSelfTest, kSelfTestRequestLength, nullptr);
        reply_.resize(std::max(kModelTextSize, SelfTestImageLength(kFamily) + SelfTestBlockLength(kFamily, false)));
        peer_.sin_family = AF_INET;
        peer_.sin_port = htons(kStbPort);
        inet_pton(AF_INET, kBoxAddress, &peer_.sin_addr);
    }

    bool Cycle()
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return false;
        const int on = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        const bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&peer_), sizeof peer_) == 0 &&
                        Exchange(fd, password_) && Exchange(fd, model_) && Exchange(fd, configure_) &&
                        Exchange(fd, selfTest_);
        ::close(fd);
        return ok;
    }

private:
    static std::vector<uint8_t> Request(uint16_t command, uint32_t length, const void* body)
    {
        MessageHeader header = {};
        header.Command = htons(command);
        header.Length = htonl(length);
        std::vector<uint8_t> bytes(sizeof header);
        std::memcpy(bytes.data(), &header, sizeof header);
        if (body != nullptr)
            bytes.insert(bytes.end(), static_cast<const uint8_t*>(body), static_cast<const uint8_t*>(body) + length);
        return bytes;
    }

    // Replies with a body announce its length, which a bodiless reply uses for its value.
    bool Exchange(int fd, const std::vector<uint8_t>& request)
    {
        if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size()))
            return false;
        MessageHeader header = {};
        if (::recv(fd, &header, sizeof header, MSG_WAITALL) != static_cast<ssize_t>(sizeof header))
            return false;
        const uint16_t command = ntohs(header.Command);
        if (command != RspModelQuery && command != RspSelfTest)
            return true;
        const std::size_t length = ntohl(header.Length);
        return length <= reply_.size() &&
               ::recv(fd, reply_.data(), length, MSG_WAITALL) == static_cast<ssize_t>(length);
    }

    std::vector<uint8_t> wireRecord_;
    std::vector<uint8_t> password_, model_, configure_, selfTest_;
    std::vector<uint8_t> reply_;
    sockaddr_in peer_ = {};
};

// Link and floor take turns, in alternating order, so machine noise hits both.
void BM_BoxCycleAgainstRawClient(benchmark::State& state)
{
    LinkedBox box(state, kBoxAddress);
    RawClient raw(box.Record());
    std::vector<uint8_t> scratch;
    std::vector<double> link, floor;
    bool linkFirst = true;
    for (auto _ : state) {
        const auto linkCycle = [&] { return LinkCycle(box, scratch); };
        const auto rawCycle = [&] { return raw.Cycle(); };
        const double first = linkFirst ? MicrosecondsOf(linkCycle) : MicrosecondsOf(rawCycle);
        const double second = linkFirst ? MicrosecondsOf(rawCycle) : MicrosecondsOf(linkCycle);
        if (first < 0 || second < 0) {
            state.SkipWithError("a box cycle failed");
            return;
        }
        link.push_back(linkFirst ? first : second);
        floor.push_back(linkFirst ? second : first);
        linkFirst = !linkFirst;
    }
    FloorReport report(state);
    report.Ratio("cycle", Median(link), Median(floor), 1.25, "us");
}
BENCHMARK(BM_BoxCycleAgainstRawClient)->UseRealTime()->MinTime(2.0)->Unit(benchmark::kMicrosecond);

} // namespace
