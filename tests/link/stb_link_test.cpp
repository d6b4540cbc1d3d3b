#include "link/stb_link.h"

#include "sim/stb_simulator.h"
#include "tests/support/loopback.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

// A scripted box for byte streams the simulator never produces: takes one
// connection, sends `reply` at once, then closes or records everything the
// station sends until the station closes. Every wait is bounded.
class RawPeer {
public:
    enum class Then { Close, RecordUntilClosed };

    RawPeer(Bytes reply, Then then) : reply_(std::move(reply)), then_(then)
    {
        listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in local = {};
        local.sin_family = AF_INET;
        local.sin_port = htons(kStbPort);
        inet_pton(AF_INET, address_.c_str(), &local.sin_addr);
        if (::bind(listen_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
            ::listen(listen_, 1) != 0)
            ADD_FAILURE() << "cannot listen on " << address_;
        else
            thread_ = std::thread(&RawPeer::Serve, this);
    }
    ~RawPeer()
    {
        if (thread_.joinable())
            thread_.join();
        ::close(listen_);
    }

    const std::string& Address() const { return address_; }
    // What the station sent; waits until the peer is done.
    Bytes Received()
    {
        if (thread_.joinable())
            thread_.join();
        return received_;
    }

private:
    static bool Readable(int fd)
    {
        pollfd p = {fd, POLLIN, 0};
        return ::poll(&p, 1, 5000) == 1;
    }

    void Serve()
    {
        if (!Readable(listen_))
            return;
        const int connection = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0)
            return;
        if (!reply_.empty())
            ::send(connection, reply_.data(), reply_.size(), MSG_NOSIGNAL);
        uint8_t buffer[256];
        while (then_ == Then::RecordUntilClosed && Readable(connection)) {
            const ssize_t n = ::recv(connection, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            received_.insert(received_.end(), buffer, buffer + n);
        }
        ::close(connection);
    }

    const std::string address_ = UniqueLoopbackAddress();
    const Bytes reply_;
    const Then then_;
    int listen_ = -1;
    std::thread thread_;
    Bytes received_;
};

Bytes Header(uint16_t command, uint8_t r0, uint8_t r1, uint32_t length)
{
    const auto byte = [](uint32_t value, int shift) {
        return static_cast<uint8_t>(value >> shift);
    };
    return {byte(command, 8), byte(command, 0), r0, r1,
            byte(length, 24), byte(length, 16), byte(length, 8), byte(length, 0)};
}

Bytes Concat(Bytes head, const std::string& tail)
{
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

class StbLinkTest : public ::testing::Test {
protected:
    void SetUp() override { link.SetTimeouts(2000ms, 3000ms); }
    void TearDown() override { link.Close(); }

    StbSimulator& StartBox(SimulatorOptions options = {})
    {
        options.address = UniqueLoopbackAddress();
        box = std::make_unique<StbSimulator>(std::move(options));
        EXPECT_TRUE(box->Start()) << box->Error();
        return *box;
    }
    void Connect(const std::string& address)
    {
        ASSERT_EQ(link.Connect(address.c_str(), kStbPort), 0);
    }

    ConfigState state;
    StbLink link{state};
    std::unique_ptr<StbSimulator> box;
};

// The exact bytes a request puts on the wire of a fresh link: nothing before,
// nothing after, Reserved 00 00.
struct WireCase {
    const char* name;
    uint16_t command;
    uint32_t length;
    const char* body; // nullptr: none
    Bytes wire;
};
void PrintTo(const WireCase& c, std::ostream* out) { *out << c.name; }

const WireCase kWireCases[] = {
    {"SelfTestLengthWithoutBody", CmdSelfTest, 2, nullptr, {0x00, 0x40, 0, 0, 0, 0, 0, 0x02}},
    {"TelnetStopInTheLength", CmdTelnet, 1, nullptr, {0x01, 0x00, 0, 0, 0, 0, 0, 0x01}},
    {"ModelQuery", CmdModelQuery, 0, nullptr, {0x04, 0x00, 0, 0, 0, 0, 0, 0}},
    {"FourDigitPassword", CmdPassword, 4, "1234",
     {0x00, 0x01, 0, 0, 0, 0, 0, 0x04, '1', '2', '3', '4'}},
    {"LengthAboveSixteenBits", CmdUpgradeInfo, 0x01020304, nullptr,
     {0x40, 0x00, 0, 0, 0x01, 0x02, 0x03, 0x04}},
};

class LinkWireBytesTest : public StbLinkTest, public ::testing::WithParamInterface<WireCase> {};

TEST_P(LinkWireBytesTest, PutsExactlyTheHeaderAndBody)
{
    const WireCase& c = GetParam();
    RawPeer peer({}, RawPeer::Then::RecordUntilClosed);
    Connect(peer.Address());
    std::string body = c.body != nullptr ? c.body : "";
    ASSERT_EQ(
        link.SendCommand(c.command, c.length,
                         c.body != nullptr ? reinterpret_cast<uint8_t*>(body.data()) : nullptr),
        0);
    link.Close();
    EXPECT_EQ(peer.Received(), c.wire);
}

INSTANTIATE_TEST_SUITE_P(Requests, LinkWireBytesTest, ::testing::ValuesIn(kWireCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(StbLinkTest, ReservedEchoesTheLastReplyHeader)
{
    SimulatorOptions options;
    options.replyReserved = {0x5a, 0xc3};
    StbSimulator& sim = StartBox(options);
    Connect(sim.Address());

    ASSERT_EQ(link.SendCommand(CmdTelnet, kTelnetStart, nullptr), 0);
    const MessageHeader* reply = link.ReceiveHeader();
    ASSERT_NE(reply, nullptr);
    EXPECT_EQ(reply->Reserved[0], 0x5a);
    EXPECT_EQ(reply->Reserved[1], 0xc3);
    ASSERT_EQ(link.SendCommand(CmdTelnet, kTelnetStop, nullptr), 0);
    ASSERT_NE(link.ReceiveHeader(), nullptr);

    const std::vector<SimExchange> exchanges = sim.Exchanges();
    ASSERT_EQ(exchanges.size(), 2u);
    EXPECT_EQ(Bytes(exchanges[0].requestHeader.begin(), exchanges[0].requestHeader.end()),
              Header(CmdTelnet, 0x00, 0x00, kTelnetStart));
    EXPECT_EQ(Bytes(exchanges[1].requestHeader.begin(), exchanges[1].requestHeader.end()),
              Header(CmdTelnet, 0x5a, 0xc3, kTelnetStop));
}

TEST_F(StbLinkTest, ConvertsAConfigureBodyInTheCallersBuffer)
{
    SimulatorOptions options;
    options.family = 4;
    options.replyReserved = {0x12, 0x34};
    StbSimulator& sim = StartBox(options);
    state.CurrentModelFamily = 4;
    StbConfigPhone& record = state.Family4Record;
    record.ConTimeout = 0x01020304;
    record.brightness = 0x0a0b0c0d;
    record.regsvrport = 0x1122;
    std::strcpy(record.ProductID, "KV-LINK-1");
    Bytes body(reinterpret_cast<uint8_t*>(&record),
               reinterpret_cast<uint8_t*>(&record) + kPhoneLength);
    const Bytes original = body;
    Connect(sim.Address());

    ASSERT_EQ(link.SendCommand(CmdConfigure, kPhoneLength, body.data()), 0);
    const MessageHeader* reply = link.ReceiveHeader();
    ASSERT_NE(reply, nullptr);
    EXPECT_EQ(reply->Command, 0x0008) << "00 08 12 34 00 00 00 00 in host order";
    EXPECT_EQ(reply->Length, 0u);

    EXPECT_EQ(body, sim.LastConfigureWire()) << "the caller's copy is left in wire order";
    EXPECT_EQ(body[offsetof(StbConfigPhone, ConTimeout)], 0x01);
    EXPECT_EQ(body[offsetof(StbConfigPhone, regsvrport)], 0x11);
    EXPECT_EQ(sim.LastConfigureRecord(), original);
}

// Other bodies travel as given. The buffer has room for a record so that a
// wrongly applied conversion shows as changed bytes, not as an overflow.
struct PlainBodyCase {
    const char* name;
    uint16_t command;
    std::size_t length;
};
void PrintTo(const PlainBodyCase& c, std::ostream* out) { *out << c.name; }

const PlainBodyCase kPlainBodyCases[] = {
    {"Password", CmdPassword, 6},
    {"MtdUpgrade", CmdMtdUpgrade, kMtdUpgradeRequestSize},
};

class LinkPlainBodyTest : public StbLinkTest,
                          public ::testing::WithParamInterface<PlainBodyCase> {};

TEST_P(LinkPlainBodyTest, LeavesTheBodyUnchanged)
{
    const PlainBodyCase& c = GetParam();
    StbSimulator& sim = StartBox();
    state.CurrentModelFamily = 4;
    Bytes buffer(kPhoneLength);
    for (std::size_t i = 0; i < buffer.size(); ++i)
        buffer[i] = static_cast<uint8_t>('1' + i % 9);
    const Bytes before = buffer;
    Connect(sim.Address());

    ASSERT_EQ(link.SendCommand(c.command, static_cast<uint32_t>(c.length), buffer.data()), 0);
    ASSERT_NE(link.ReceiveHeader(), nullptr);
    EXPECT_EQ(buffer, before);
    ASSERT_EQ(sim.Exchanges().size(), 1u);
    EXPECT_EQ(sim.Exchanges().front().body, Bytes(before.begin(), before.begin() + c.length));
}

INSTANTIATE_TEST_SUITE_P(Commands, LinkPlainBodyTest, ::testing::ValuesIn(kPlainBodyCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(StbLinkTest, BoxClosingWithoutAnswerFailsTheHeader)
{
    SimulatorOptions options;
    options.faults[CmdModelQuery] = SimFault::Close;
    StbSimulator& sim = StartBox(options);
    Connect(sim.Address());
    ASSERT_EQ(link.SendCommand(CmdModelQuery, 0, nullptr), 0);
    EXPECT_EQ(link.ReceiveHeader(), nullptr);
    EXPECT_EQ(link.LastFailure(), LinkFailure::Closed);
}

TEST_F(StbLinkTest, BodyCutShortByACloseFails)
{
    RawPeer peer(Concat(Header(RspModelQuery, 0, 0, 10), "QMR"), RawPeer::Then::Close);
    Connect(peer.Address());
    const MessageHeader* reply = link.ReceiveHeader();
    ASSERT_NE(reply, nullptr);
    EXPECT_EQ(reply->Command, RspModelQuery);
    ASSERT_EQ(reply->Length, 10u);
    char text[10];
    EXPECT_EQ(link.ReceiveBytes(text, sizeof text), -1);
    EXPECT_EQ(link.LastFailure(), LinkFailure::Closed);
}

TEST_F(StbLinkTest, SilentBoxFailsWithinTheShortenedTimeout)
{
    SimulatorOptions options;
    options.faults[CmdSelfTest] = SimFault::Silent;
    StbSimulator& sim = StartBox(options);
    link.SetTimeouts(1000ms, 200ms);
    Connect(sim.Address());
    ASSERT_EQ(link.SendCommand(CmdSelfTest, kSelfTestRequestLength, nullptr), 0);
    const auto asked = Clock::now();
    EXPECT_EQ(link.ReceiveHeader(), nullptr);
    const auto waited = Clock::now() - asked;
    EXPECT_EQ(link.LastFailure(), LinkFailure::TimedOut);
    EXPECT_GE(waited, 150ms) << "it waited for the box";
    EXPECT_LT(waited, 3s) << "and gave up at the shortened bound, not at " << kReplyTimeout.count()
                          << " ms";
}

// A live box that trickles its reply gets the same bound as a silent one:
// the whole reply, header and body, within one exchange's time.
TEST_F(StbLinkTest, TrickledReplyMustArriveWholeWithinTheBound)
{
    SimulatorOptions options;
    options.family = 4;
    options.faults[CmdSelfTest] = SimFault::Trickle;
    options.trickleInterval = 20ms;
    StbSimulator& sim = StartBox(options);
    link.SetTimeouts(1000ms, 400ms);
    Connect(sim.Address());
    const auto asked = Clock::now();
    ASSERT_EQ(link.SendCommand(CmdSelfTest, kSelfTestRequestLength, nullptr), 0);
    const MessageHeader* reply = link.ReceiveHeader();
    ASSERT_NE(reply, nullptr) << "8 bytes arrive in time";
    std::vector<uint8_t> body(reply->Length);
    EXPECT_EQ(link.ReceiveBytes(body.data(), static_cast<int32_t>(body.size())), -1);
    const auto waited = Clock::now() - asked;
    EXPECT_EQ(link.LastFailure(), LinkFailure::TimedOut);
    EXPECT_GE(waited, 350ms);
    EXPECT_LT(waited, 3s) << "every byte restarting the wait would take " << body.size() * 20 << " ms";
}

TEST_F(StbLinkTest, DiscardedBytesAreGoneAndTheNextReplyIsRead)
{
    SimulatorOptions options;
    options.family = 4;
    options.faults[CmdSelfTest] = SimFault::ExtraBody;
    StbSimulator& sim = StartBox(options);
    Connect(sim.Address());
    ASSERT_EQ(link.SendCommand(CmdSelfTest, kSelfTestRequestLength, nullptr), 0);
    const MessageHeader* reply = link.ReceiveHeader();
    ASSERT_NE(reply, nullptr);
    EXPECT_EQ(link.DiscardBytes(reply->Length), 0);
    ASSERT_EQ(link.SendCommand(CmdTelnet, kTelnetStart, nullptr), 0);
    reply = link.ReceiveHeader();
    ASSERT_NE(reply, nullptr);
    EXPECT_EQ(reply->Command, RspTelnet);
    EXPECT_EQ(reply->Length, kTelnetStarted);
    EXPECT_EQ(link.LastFailure(), LinkFailure::None);
}

// Bytes a box sent that no request asked for (beyond what its last reply
// announced, or before any request) are no reply to the next request: a
// configure the box never answered must not pass for one it did.
TEST_F(StbLinkTest, BytesNoRequestAskedForAreNoReplyToTheNext)
{
    RawPeer box(Header(RspConfigure, 0, 0, 0), RawPeer::Then::RecordUntilClosed);
    link.SetTimeouts(1000ms, 300ms);
    Connect(box.Address());
    std::this_thread::sleep_for(100ms); // the stray bytes arrive
    state.CurrentModelFamily = 4;
    Bytes record(reinterpret_cast<uint8_t*>(&state.Family4Record),
                 reinterpret_cast<uint8_t*>(&state.Family4Record) + kPhoneLength);
    ASSERT_EQ(link.SendCommand(CmdConfigure, static_cast<uint32_t>(record.size()), record.data()), 0);
    EXPECT_EQ(link.ReceiveHeader(), nullptr) << "the box never answered the configure";
    EXPECT_EQ(link.LastFailure(), LinkFailure::TimedOut);
    link.Close();
    EXPECT_EQ(box.Received().size(), sizeof(MessageHeader) + record.size()) << "the request went out whole";
}

TEST_F(StbLinkTest, DiscardingWhatNeverComesFailsWithinTheBound)
{
    SimulatorOptions options;
    options.family = 4;
    options.faults[CmdMtdUpgrade] = SimFault::HugeLength;
    StbSimulator& sim = StartBox(options);
    link.SetTimeouts(1000ms, 200ms);
    Connect(sim.Address());
    MtdUpgradeRequest request = {};
    ASSERT_EQ(link.SendCommand(CmdMtdUpgrade, kMtdUpgradeRequestSize, reinterpret_cast<uint8_t*>(&request)), 0);
    const MessageHeader* reply = link.ReceiveHeader();
    ASSERT_NE(reply, nullptr);
    ASSERT_EQ(reply->Length, kSimHugeLength);
    const auto asked = Clock::now();
    EXPECT_EQ(link.DiscardBytes(reply->Length), -1);
    EXPECT_LT(Clock::now() - asked, 3s);
    EXPECT_EQ(link.LastFailure(), LinkFailure::TimedOut);
}

TEST_F(StbLinkTest, ReceivingNothingLeavesTheSocketAlone)
{
    EXPECT_EQ(link.ReceiveBytes(nullptr, 0), 0) << "even on a closed link";

    StbSimulator& sim = StartBox();
    Connect(sim.Address());
    ASSERT_EQ(link.SendCommand(CmdTelnet, kTelnetStart, nullptr), 0);
    ASSERT_TRUE(sim.WaitForExchanges(1, 2s));
    EXPECT_EQ(link.ReceiveBytes(nullptr, 0), 0);
    const MessageHeader* reply = link.ReceiveHeader();
    ASSERT_NE(reply, nullptr) << "the pending reply is still there";
    EXPECT_EQ(reply->Command, RspTelnet);
    EXPECT_EQ(reply->Length, kTelnetStarted);
}

TEST_F(StbLinkTest, ConnectFailsWithNobodyListening)
{
    EXPECT_EQ(link.Connect(UniqueLoopbackAddress().c_str(), kStbPort), -1);
    EXPECT_EQ(link.LastFailure(), LinkFailure::Refused);
}

TEST_F(StbLinkTest, ConnectFailsOnAnUnusableHostText)
{
    // Empty labels are refused by the resolver itself, so no query leaves the machine.
    const auto started = Clock::now();
    EXPECT_EQ(link.Connect("no..such..host", kStbPort), -1);
    EXPECT_LT(Clock::now() - started, 3s);
    EXPECT_EQ(link.LastFailure(), LinkFailure::Local);
    EXPECT_TRUE(link.IsOpen()) << "the socket stays until Close";
    link.Close();
    EXPECT_FALSE(link.IsOpen());
}

TEST_F(StbLinkTest, ConnectWithoutHostCreatesNoSocket)
{
    EXPECT_EQ(link.Connect(nullptr, kStbPort), -1);
    EXPECT_FALSE(link.IsOpen());
    EXPECT_EQ(link.LastFailure(), LinkFailure::Local);
}

TEST_F(StbLinkTest, ClosingTwiceIsHarmless)
{
    StbSimulator& sim = StartBox();
    Connect(sim.Address());
    link.Close();
    link.Close();
    EXPECT_FALSE(link.IsOpen());
    EXPECT_EQ(link.SendCommand(CmdModelQuery, 0, nullptr), -1);
    EXPECT_EQ(link.LastFailure(), LinkFailure::Local) << "no link is open";
    Connect(sim.Address());
    ASSERT_EQ(link.SendCommand(CmdModelQuery, 0, nullptr), 0);
    EXPECT_NE(link.ReceiveHeader(), nullptr);
}

TEST_F(StbLinkTest, SendingToAClosedBoxRaisesNoSigpipe)
{
    // The default action would end this process.
    const auto previous = std::signal(SIGPIPE, SIG_DFL);
    StbSimulator& sim = StartBox();
    Connect(sim.Address());
    ASSERT_EQ(link.SendCommand(CmdReboot, 0, nullptr), 0);
    ASSERT_NE(link.ReceiveHeader(), nullptr);
    ASSERT_EQ(link.ReceiveHeader(), nullptr) << "the rebooting box has closed";

    bool failed = false;
    for (int i = 0; i < 100 && !failed; ++i) {
        failed = link.SendCommand(CmdModelQuery, 0, nullptr) != 0;
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_TRUE(failed) << "the reset must show as a failed send";
    EXPECT_EQ(link.LastFailure(), LinkFailure::Closed);
    std::signal(SIGPIPE, previous);
}

} // namespace
