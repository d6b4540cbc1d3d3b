/*
 * Runs an StbSimulator on a loopback address and drives it through an StbLink as the station does,
 * checking each reply's header, its body and what the box kept. SimulatorTest owns the
 * ConfigState, the link built on it and the box; a test starts the box with its options, connects,
 * and sends with Ask, reading any reply body itself before the next request so the stream stays in
 * step. Parameterised suites run a whole production sequence for each model family, options that
 * change one reply, fault switches the station must fail on within its reply timeout, and Stop
 * from each place the worker waits. Further tests cover dropping a silent station, queued
 * connections, requests arriving a byte at a time, the log, refused addresses and the separate
 * stbsim program.
 */
#include "sim/stb_simulator.h"

#include "config/read_back.h"
#include "link/stb_link.h"
#include "link/wire_encoding.h"
#include "tests/support/loopback.h"
#include "tests/support/run_program.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

// Passed to posix_spawn so stbsim runs with this process's environment.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// The upgrade request the tests send and then look for: byte for byte in the box's LastMtdUpgrade,
// and as text in the upgrade information reply, where the partition shows as "Partition: 5".
constexpr const char* kUpgradeUrl = "http://127.0.0.1/images/stb-main.img";
constexpr int32_t kUpgradePartition = 5;

MtdUpgradeRequest UpgradeRequest()
{
    // Zeroed first, so every byte after the URL's terminator is zero and the memcmp against the
    // box's copy compares defined bytes.
    MtdUpgradeRequest request = {};
    std::strncpy(request.Url, kUpgradeUrl, sizeof request.Url);
    request.Partition = kUpgradePartition;
    return request;
}

// Every byte set and no field symmetric, so a conversion with the wrong field
// set cannot go unnoticed.
void FillRecord(ConfigState& state, const char* productId)
{
    // Every caller sets the state's model family before this; the record filled is the one
    // RecordInUse returns for that state.
    const RecordRef record = *RecordInUse(state);
    // Byte i becomes i*7+1 modulo 256: byte 0 is 1, byte 1 is 8, byte 36 is 253 and byte 37 wraps
    // to 4 (260 mod 256).
    for (std::size_t i = 0; i < record.length; ++i)
        record.data[i] = static_cast<uint8_t>(i * 7 + 1);
    // The whole field is cleared before the copy, so the bytes after the product ID's terminator
    // are zero instead of the fill pattern.
    std::memset(record.ProductID(), 0, sizeof StbConfigCommon::ProductID);
    std::strcpy(record.ProductID(), productId);
}

std::vector<uint8_t> RecordBytes(ConfigState& state)
{
    // A copy of the record's bytes as they are now; later changes to state do not reach it.
    const RecordRef record = *RecordInUse(state);
    return {record.data, record.data + record.length};
}

// A well-formed request of the kind, as the station sends it.
int SendRequest(StbLink& link, ConfigState& state, uint16_t command)
{
    // Password, configure and upgrade requests carry their bodies; the self-test request is a
    // header whose length field holds kSelfTestRequestLength, and any other command goes with
    // length zero.
    switch (command) {
    case CmdPassword: {
        uint8_t digits[] = {'1', '2', '3', '4', '5', '6'};
        return link.SendCommand(CmdPassword, sizeof digits, digits);
    }
    case CmdConfigure: {
        std::vector<uint8_t> copy = RecordBytes(state);
        return link.SendCommand(CmdConfigure, static_cast<uint32_t>(copy.size()), copy.data());
    }
    case CmdSelfTest: return link.SendCommand(CmdSelfTest, kSelfTestRequestLength, nullptr);
    case CmdMtdUpgrade: {
        MtdUpgradeRequest request = UpgradeRequest();
        // The request struct is sent as it lies in memory, which is what the memcmp against the
        // box's copy expects.
        return link.SendCommand(CmdMtdUpgrade, sizeof request,
                                reinterpret_cast<uint8_t*>(&request));
    }
    default: return link.SendCommand(command, 0, nullptr);
    }
}

std::string ReadText(StbLink& link, uint32_t length)
{
    std::string text(length, '\0');
    // A failed read is recorded as a test failure, and the string then keeps zero bytes where
    // nothing arrived.
    EXPECT_EQ(link.ReceiveBytes(text.data(), static_cast<int32_t>(length)), 0);
    return text;
}

class SimulatorTest : public ::testing::Test {
protected:
    // Apply to every test of the fixture unless it sets its own, as the fault test does with 1000
    // and 300 ms.
    void SetUp() override { link.SetTimeouts(2000ms, 3000ms); }
    // Closes the link after every test, also one that ended at a failed assertion.
    void TearDown() override { link.Close(); }

    void StartBox(SimulatorOptions options)
    {
        // A fresh loopback address for every box, so no box is started where an earlier one
        // listened.
        options.address = UniqueLoopbackAddress();
        box = std::make_unique<StbSimulator>(std::move(options));
        ASSERT_TRUE(box->Start()) << box->Error();
    }
    // An ASSERT in a void helper ends only the helper, so a caller goes on after a failed connect.
    void Connect() { ASSERT_EQ(link.Connect(box->Address().c_str(), kStbPort), 0); }
    void Reconnect()
    {
        link.Close();
        Connect();
    }

    // Sends a request and returns the reply header; a zero header when none came.
    MessageHeader Ask(uint16_t command, uint32_t length = 0)
    {
        // A non-zero length sends only a header carrying that length, for requests whose length
        // field is the request itself, such as telnet and self-test; zero sends the usual request
        // from SendRequest.
        EXPECT_EQ(length == 0 ? SendRequest(link, state, command)
                              : link.SendCommand(command, length, nullptr),
                  0);
        const MessageHeader* reply = link.ReceiveHeader();
        EXPECT_NE(reply, nullptr) << "no reply to 0x" << std::hex << command;
        // A zeroed header lets the test go on to its next checks after the failure is recorded.
        return reply != nullptr ? *reply : MessageHeader{};
    }

    // Declared before link, which is built from it, so it is constructed first.
    ConfigState state;
    StbLink link{state};
    std::unique_ptr<StbSimulator> box;
};

// One box of each family through a whole production sequence.
struct FamilyCase {
    const char* name;
    ModelFamily family;
    // The DRM supplier the station's state is given; the box is not told it.
    uint16_t supplier;
    const char* model; // nullptr: the family's default text
};
void PrintTo(const FamilyCase& c, std::ostream* out) { *out << c.name; }

// Two rows name their own model text; a text containing R420V5 makes the self-test reply use the
// long block, whatever the family.
const FamilyCase kFamilyCases[] = {
    {"Family0", 0, kDrmNone, nullptr},
    {"Family1", 1, kDrmNone, nullptr},
    {"Family2NoDrm", 2, kDrmNone, nullptr},
    {"Family2Irdeto", 2, kDrmIrdeto, nullptr},
    {"Family2R420V5Verimatrix", 2, kDrmVerimatrix, "QMR420V5(HWDT-VX742-000)"},
    {"Family3", 3, kDrmNone, nullptr},
    {"Family4", 4, kDrmNone, nullptr},
    {"Family5Verimatrix", 5, kDrmVerimatrix, nullptr},
    {"Family5R420V5Irdeto", 5, kDrmIrdeto, "QMR420V5(HWDS-KM8100-000)"},
};

class SimulatorFamilyTest : public SimulatorTest,
                            public ::testing::WithParamInterface<FamilyCase> {};

TEST_P(SimulatorFamilyTest, AnswersAWholeProductionSequence)
{
    const FamilyCase& c = GetParam();
    const std::string model = c.model != nullptr ? c.model : DefaultModelText(c.family);
    const bool longBlock = model.find("R420V5") != std::string::npos;
    SimulatorOptions options;
    options.family = c.family;
    options.model = model;
    // Values chosen to be told apart: verdicts 0, 1, 0, a USB count of -1, 7 bad blocks and a
    // status text, checked below in whichever block layout the family uses.
    options.selfTest.verdicts = {0, 1, 0};
    options.selfTest.usbCount = -1;
    options.selfTest.badBlocks = 7;
    options.selfTest.blockStatus = "3 blocks remapped";
    StartBox(options);
    // The station's state gets the same family and the case's supplier, so the record it fills and
    // sends has this family's layout.
    state.CurrentModelFamily = c.family;
    state.CurrentDrmSupplier = c.supplier;
    FillRecord(state, "KV2024-000117");
    const std::vector<uint8_t> sent = RecordBytes(state);
    Connect();

    MessageHeader reply = Ask(CmdPassword);
    EXPECT_EQ(reply.Command, RspPassword);
    // An empty reply body means the password was accepted; the option test shows a refused one
    // answered with length 1.
    EXPECT_EQ(reply.Length, 0u) << "the default password is the samples' SysPwd";

    // The commands the box should log, in order; family 0's model query is logged though never
    // answered.
    std::vector<uint16_t> expected = {CmdPassword, CmdModelQuery};
    if (c.family == 0) {
        // Old boxes drop the connection on a command they do not know.
        ASSERT_EQ(link.SendCommand(CmdModelQuery, 0, nullptr), 0);
        // The clock starts after sending, so the check measures how fast the close is seen; 2 s is
        // below the 3000 ms timeout set in SetUp.
        const auto asked = Clock::now();
        EXPECT_EQ(link.ReceiveHeader(), nullptr);
        EXPECT_LT(Clock::now() - asked, 2s) << "the close shows at once, not at the reply timeout";
        // The rest of the sequence needs a new connection, which is why family 0 ends with two
        // accepted connections.
        Reconnect();
    } else {
        reply = Ask(CmdModelQuery);
        EXPECT_EQ(reply.Command, RspModelQuery);
        // The body is the model text exactly, with no terminator.
        ASSERT_EQ(reply.Length, model.size());
        EXPECT_EQ(ReadText(link, reply.Length), model);
    }

    reply = Ask(CmdConfigure);
    EXPECT_EQ(reply.Command, RspConfigure);
    EXPECT_EQ(reply.Length, 0u);
    // LastConfigureRecord is the record the box decoded, LastConfigureWire the bytes as they
    // arrived; both have the record's size.
    EXPECT_EQ(box->LastConfigureRecord(), sent)
        << "the box decodes the body back to the record sent";
    const std::vector<uint8_t> wire = box->LastConfigureWire();
    ASSERT_EQ(wire.size(), sent.size());

    reply = Ask(CmdSelfTest, kSelfTestRequestLength);
    EXPECT_EQ(reply.Command, RspSelfTest);
    const std::size_t imageLength = SelfTestImageLength(c.family);
    const std::size_t blockLength = SelfTestBlockLength(c.family, longBlock);
    // The reply body is the stored image followed by the self-test block, both sized by family,
    // the block also by longBlock.
    ASSERT_EQ(reply.Length, imageLength + blockLength);
    std::vector<uint8_t> image(imageLength);
    ASSERT_EQ(link.ReceiveBytes(image.data(), static_cast<int32_t>(imageLength)), 0);
    // The image comes back in network order, as the configure body went, so it equals the wire
    // bytes unconverted; only after ConfigFromNetworkOrder does it read as the station's record.
    EXPECT_TRUE(std::equal(image.begin(), image.end(), wire.begin()))
        << "the image is the record as it travelled";
    ConfigFromNetworkOrder(image.data(), c.family);
    const auto* shown = reinterpret_cast<const StbConfigCommon*>(image.data());
    const auto* original = reinterpret_cast<const StbConfigCommon*>(sent.data());
    EXPECT_STREQ(shown->ProductID, "KV2024-000117");
    EXPECT_EQ(shown->ConTimeout, original->ConTimeout);
    EXPECT_EQ(shown->TimeZone, original->TimeZone);

    std::vector<uint8_t> block(blockLength);
    ASSERT_EQ(link.ReceiveBytes(block.data(), static_cast<int32_t>(blockLength)), 0);
    // Converted in place, then read through the structure matching the family and block length.
    SelfTestBlockFromNetworkOrder(block.data(), c.family, longBlock);
    if (c.family == 0) {
        const auto* verdicts = reinterpret_cast<const SelfTestVerdicts*>(block.data());
        EXPECT_EQ(verdicts->Usb1, 0);
        EXPECT_EQ(verdicts->Usb2, 1);
        // Family 0 has the short verdict layout, where the configured count of -1 is expected to
        // read 0.
        EXPECT_EQ(verdicts->UsbCount, 0);
    } else if (longBlock) {
        const auto* report = reinterpret_cast<const SelfTestReportExt*>(block.data());
        // usb1 and smartcard keep their option defaults, so the expected text is taken from the
        // options object.
        EXPECT_STREQ(report->Usb1, options.selfTest.usb1.c_str());
        EXPECT_STREQ(report->Smartcard, options.selfTest.smartcard.c_str());
        EXPECT_STREQ(report->FlashBlockStatus, "3 blocks remapped");
        EXPECT_EQ(report->UsbCount, -1);
        EXPECT_EQ(report->BadBlocks, 7);
    } else {
        const auto* report = reinterpret_cast<const SelfTestReport*>(block.data());
        EXPECT_STREQ(report->Usb2, options.selfTest.usb2.c_str());
        EXPECT_EQ(report->UsbCount, -1);
    }

    const struct {
        uint32_t request;
        uint32_t result;
    } telnet[] = {{kTelnetStart, kTelnetStarted},
                  {kTelnetStart, kTelnetAlreadyRunning},
                  {kTelnetStop, kTelnetStopped},
                  {kTelnetStop, kTelnetAlreadyStopped}};
    // In a telnet request and its reply the value travels in the header's Length field; the four
    // steps check start, start again, stop and stop again against their results.
    for (const auto& step : telnet) {
        ASSERT_EQ(link.SendCommand(CmdTelnet, step.request, nullptr), 0);
        const MessageHeader* h = link.ReceiveHeader();
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(h->Command, RspTelnet);
        EXPECT_EQ(h->Length, step.result) << "request " << step.request;
    }

    EXPECT_EQ(Ask(CmdMtdUpgrade).Command, RspMtdUpgrade);
    const std::optional<MtdUpgradeRequest> mtd = box->LastMtdUpgrade();
    ASSERT_TRUE(mtd.has_value());
    const MtdUpgradeRequest request = UpgradeRequest();
    // The box's copy must equal the request sent byte for byte, zero padding included.
    EXPECT_EQ(std::memcmp(&*mtd, &request, sizeof request), 0);

    reply = Ask(CmdUpgradeInfo);
    EXPECT_EQ(reply.Command, RspUpgradeInfo);
    const std::string info = ReadText(link, reply.Length);
    EXPECT_NE(info.find(kUpgradeUrl), std::string::npos) << info;
    EXPECT_NE(info.find("Partition: 5"), std::string::npos) << info;

    EXPECT_EQ(Ask(CmdReboot).Command, RspReboot);
    // After the reboot reply the box closes, so a further header read gives null.
    EXPECT_EQ(link.ReceiveHeader(), nullptr) << "a rebooting box closes the connection";

    // Nine more after the two already listed: 11 exchanges in all.
    expected.insert(expected.end(), {CmdConfigure, CmdSelfTest, CmdTelnet, CmdTelnet, CmdTelnet,
                                     CmdTelnet, CmdMtdUpgrade, CmdUpgradeInfo, CmdReboot});
    const std::vector<SimExchange> exchanges = box->Exchanges();
    ASSERT_EQ(exchanges.size(), expected.size());
    for (std::size_t i = 0; i < exchanges.size(); ++i) {
        EXPECT_EQ(exchanges[i].command, expected[i]) << "exchange " << i;
        const bool answered = !(c.family == 0 && expected[i] == CmdModelQuery);
        ASSERT_EQ(exchanges[i].replyCode.has_value(), answered) << "exchange " << i;
        if (answered) {
            // Each reply code is the request code shifted left one bit; family 0's model query is
            // the only exchange with no reply code.
            EXPECT_EQ(*exchanges[i].replyCode, expected[i] << 1) << "exchange " << i;
        }
    }
    // Family 0's dropped connection and the reconnect make two.
    EXPECT_EQ(box->ConnectionsAccepted(), c.family == 0 ? 2 : 1);
}

// Each instance is named after its case's name field.
INSTANTIATE_TEST_SUITE_P(Families, SimulatorFamilyTest, ::testing::ValuesIn(kFamilyCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A box with a store fault keeps another record than it received, and its
// self-test returns what it keeps, so every read-back verdict can be rehearsed.
TEST_F(SimulatorTest, StoreFaultsChangeWhatTheSelfTestReturns)
{
    // Each fault names the one field the read-back comparison must find different; no fault means
    // none.
    const struct {
        SimStoreFault fault;
        std::vector<std::string> differing;
    } cases[] = {
        {SimStoreFault::None, {}},
        {SimStoreFault::OtherMac, {"MacAddr"}},
        {SimStoreFault::CutSerial, {"ProductID"}},
        {SimStoreFault::OtherField, {"Volume"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.fault));
        SimulatorOptions options;
        options.family = 4;
        options.storeFault = c.fault;
        StartBox(options);
        state.CurrentModelFamily = 4;
        FillRecord(state, "b400000000000010000000D0D0123456");
        const std::vector<uint8_t> sent = RecordBytes(state);
        Connect();
        EXPECT_EQ(Ask(CmdConfigure).Length, 0u);
        // The box records what it received even when it keeps something else.
        EXPECT_EQ(box->LastConfigureRecord(), sent) << "what it received stays on record";
        const MessageHeader reply = Ask(CmdSelfTest, kSelfTestRequestLength);
        std::vector<uint8_t> image(SelfTestImageLength(4));
        ASSERT_EQ(link.ReceiveBytes(image.data(), static_cast<int32_t>(image.size())), 0);
        // Only the image is compared; the rest of the reply, the self-test block, is read and
        // dropped so the link stays in step.
        ASSERT_EQ(link.DiscardBytes(reply.Length - static_cast<uint32_t>(image.size())), 0);
        ConfigFromNetworkOrder(image.data(), 4);
        std::vector<std::string> differing;
        for (const FieldDifference& difference : CompareReadBack(4, sent, image).differences)
            differing.push_back(difference.name);
        EXPECT_EQ(differing, c.differing);
        // Closed each round, as the next case starts a new box and connects again.
        link.Close();
    }
}

TEST_F(SimulatorTest, SelfTestBeforeAnyConfigureShowsABlankRecord)
{
    StartBox({});
    Connect();
    const MessageHeader reply = Ask(CmdSelfTest, kSelfTestRequestLength);
    // With default options the reply is kWlanLength image bytes followed by a kSelfTestReportSize
    // block.
    ASSERT_EQ(reply.Length, kWlanLength + kSelfTestReportSize);
    std::vector<uint8_t> image(kWlanLength);
    ASSERT_EQ(link.ReceiveBytes(image.data(), static_cast<int32_t>(image.size())), 0);
    const auto* shown = reinterpret_cast<const StbConfigCommon*>(image.data());
    EXPECT_STREQ(shown->ProductID, "");
    EXPECT_STREQ(shown->MacAddr, "00:00:00:00:00:00");
    // No conversion from network order is needed here: a zero timeout reads the same in either
    // byte order.
    EXPECT_EQ(shown->ConTimeout, 0u);
}

// Options that change one reply.
struct OptionCase {
    const char* name;
    void (*set)(SimulatorOptions&);
    uint16_t command;
    uint32_t requestLength; // bodiless requests only; 0 sends the usual request
    // The length field expected in the reply header.
    uint32_t replyLength;
    const char* replyBody; // nullptr: no body expected
};
void PrintTo(const OptionCase& c, std::ostream* out) { *out << c.name; }

// Refusals show in the length field: a refused password gives 1, a failed configure its result, 3,
// and a forced telnet result its value; the bodies count their characters, 12 for the model text
// and 15 for the upgrade text.
const OptionCase kOptionCases[] = {
    {"RejectEveryPassword", [](SimulatorOptions& o) { o.rejectPassword = true; }, CmdPassword, 0, 1,
     nullptr},
    {"OtherPassword", [](SimulatorOptions& o) { o.password = "4711"; }, CmdPassword, 0, 1, nullptr},
    {"UnreadableModel", [](SimulatorOptions& o) { o.emptyModel = true; }, CmdModelQuery, 0, 0,
     nullptr},
    {"VerbatimModel", [](SimulatorOptions& o) { o.model = "QMR999(TEST)"; }, CmdModelQuery, 0, 12,
     "QMR999(TEST)"},
    {"ConfigureFails", [](SimulatorOptions& o) { o.configureResult = 3; }, CmdConfigure, 0, 3,
     nullptr},
    {"ConfigureOfAnotherFamily", [](SimulatorOptions& o) { o.family = 3; }, CmdConfigure, 0, 1,
     nullptr},
    {"ForcedTelnetStart", [](SimulatorOptions& o) { o.telnetResult = 1; }, CmdTelnet, kTelnetStart,
     1, nullptr},
    {"ForcedTelnetStop", [](SimulatorOptions& o) { o.telnetResult = 9; }, CmdTelnet, kTelnetStop, 9,
     nullptr},
    {"FixedUpgradeInfo", [](SimulatorOptions& o) { o.upgradeInfo = "flash write 40%"; },
     CmdUpgradeInfo, 0, 15, "flash write 40%"},
    {"NoUpgradeInfo", [](SimulatorOptions& o) { o.noUpgradeInfo = true; }, CmdUpgradeInfo, 0, 0,
     nullptr},
};

class SimulatorOptionTest : public SimulatorTest,
                            public ::testing::WithParamInterface<OptionCase> {};

TEST_P(SimulatorOptionTest, ChangesTheReply)
{
    const OptionCase& c = GetParam();
    SimulatorOptions options;
    c.set(options);
    StartBox(options);
    state.CurrentModelFamily = 1; // the station's record is a family 1 one in every case
    FillRecord(state, "KV-OPTION");
    Connect();

    const MessageHeader reply = Ask(c.command, c.requestLength);
    // The reply code is the command shifted left one bit in every row, refusals included.
    EXPECT_EQ(reply.Command, c.command << 1);
    EXPECT_EQ(reply.Length, c.replyLength);
    if (c.replyBody != nullptr) {
        EXPECT_EQ(ReadText(link, reply.Length), c.replyBody);
    }
    // Only ConfigureOfAnotherFamily meets this: a family 3 box receiving the station's family 1
    // record.
    if (c.command == CmdConfigure && c.replyLength == 1) {
        EXPECT_TRUE(box->LastConfigureWire().empty()) << "a body of the wrong length is not kept";
    }
    // The box is still in step with the station.
    EXPECT_EQ(Ask(CmdTelnet, kTelnetStop).Command, RspTelnet);
}

INSTANTIATE_TEST_SUITE_P(Options, SimulatorOptionTest, ::testing::ValuesIn(kOptionCases),
                         [](const auto& info) { return std::string(info.param.name); });

// What the station sees when a fault switch fires.
enum class Seen {
    NoHeader,   // ReceiveHeader fails
    BodyCut,    // the header announces the full reply, the body cannot be read
    OtherCode,  // a well-formed reply with the code of another command
    HugeLength, // Length 0x7fffffff
    ExtraBody,  // the whole reply and kSimExtraBodyBytes more, all counted in Length
};

struct FaultCase {
    const char* name;
    uint16_t command;
    SimFault fault;
    Seen seen;
};
void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.name; }

// Where a reply has no body, MidBody and ShortBody are expected to show as no header at all, as
// are trickled replies.
const FaultCase kFaultCases[] = {
    {"SilentSelfTest", CmdSelfTest, SimFault::Silent, Seen::NoHeader},
    {"SilentConfigure", CmdConfigure, SimFault::Silent, Seen::NoHeader},
    {"ClosePassword", CmdPassword, SimFault::Close, Seen::NoHeader},
    {"MidBodyModel", CmdModelQuery, SimFault::MidBody, Seen::BodyCut},
    {"MidBodySelfTest", CmdSelfTest, SimFault::MidBody, Seen::BodyCut},
    {"MidBodyBodilessReply", CmdConfigure, SimFault::MidBody, Seen::NoHeader},
    {"WrongCodeConfigure", CmdConfigure, SimFault::WrongCode, Seen::OtherCode},
    {"WrongCodeUpgradeInfo", CmdUpgradeInfo, SimFault::WrongCode, Seen::OtherCode},
    {"ShortBodySelfTest", CmdSelfTest, SimFault::ShortBody, Seen::BodyCut},
    {"ShortBodyBodilessReply", CmdTelnet, SimFault::ShortBody, Seen::NoHeader},
    {"HugeLengthSelfTest", CmdSelfTest, SimFault::HugeLength, Seen::HugeLength},
    {"HugeLengthUpgradeInfo", CmdUpgradeInfo, SimFault::HugeLength, Seen::HugeLength},
    {"TrickleTelnet", CmdTelnet, SimFault::Trickle, Seen::NoHeader},
    {"TrickleSelfTest", CmdSelfTest, SimFault::Trickle, Seen::NoHeader},
    {"ExtraBodyModel", CmdModelQuery, SimFault::ExtraBody, Seen::ExtraBody},
    {"ExtraBodyUpgrade", CmdMtdUpgrade, SimFault::ExtraBody, Seen::ExtraBody},
};

class SimulatorFaultTest : public SimulatorTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(SimulatorFaultTest, StationFailsWithinTheReplyTimeout)
{
    const FaultCase& c = GetParam();
    SimulatorOptions options;
    options.family = 2;
    // The fault is set for the case's command only; other commands are answered normally, which
    // the upgrade on the new connection below relies on.
    options.faults[c.command] = c.fault;
    options.trickleInterval = 100ms; // a header takes longer than the bound below
    StartBox(options);
    state.CurrentModelFamily = 2;
    FillRecord(state, "KV-FAULT");
    // A 300 ms reply timeout keeps every case well within the 3 s check below, even when the
    // station waits it out.
    link.SetTimeouts(1000ms, 300ms);
    Connect();

    ASSERT_EQ(SendRequest(link, state, c.command), 0);
    const auto sent = Clock::now();
    const MessageHeader* reply = link.ReceiveHeader();
    switch (c.seen) {
    case Seen::NoHeader: EXPECT_EQ(reply, nullptr); break;
    case Seen::BodyCut: {
        ASSERT_NE(reply, nullptr);
        EXPECT_EQ(reply->Command, c.command << 1);
        ASSERT_GT(reply->Length, 1u);
        std::vector<uint8_t> body(reply->Length);
        // -1: ReceiveBytes fails rather than returning part of the body.
        EXPECT_EQ(link.ReceiveBytes(body.data(), static_cast<int32_t>(body.size())), -1);
        break;
    }
    case Seen::OtherCode:
        ASSERT_NE(reply, nullptr);
        EXPECT_NE(reply->Command, c.command << 1);
        EXPECT_NE(reply->Command, c.command) << "a reply code, not the request's";
        // A reply code is a request code shifted left one bit, so it sets none of the even bits in
        // 0x5555; CmdPassword, 0x0001 on the wire, gives 0x0002, and 0x0002 & 0x5555 is 0.
        EXPECT_EQ(reply->Command & 0x5555, 0)
            << "0x" << std::hex << reply->Command << " is a reply code";
        break;
    case Seen::HugeLength:
        ASSERT_NE(reply, nullptr);
        EXPECT_EQ(reply->Command, c.command << 1);
        EXPECT_EQ(reply->Length, 0x7fffffffu);
        break;
    case Seen::ExtraBody: {
        ASSERT_NE(reply, nullptr);
        EXPECT_EQ(reply->Command, c.command << 1);
        ASSERT_GE(reply->Length, kSimExtraBodyBytes);
        std::vector<uint8_t> body(reply->Length);
        ASSERT_EQ(link.ReceiveBytes(body.data(), static_cast<int32_t>(body.size())), 0);
        // The last kSimExtraBodyBytes of the body are the extra ones, each 0xEE.
        EXPECT_EQ(std::vector<uint8_t>(body.end() - kSimExtraBodyBytes, body.end()),
                  std::vector<uint8_t>(kSimExtraBodyBytes, 0xEE));
        break;
    }
    }
    EXPECT_LT(Clock::now() - sent, 3s);

    // The box's worker logs the exchange, possibly after the station gave up, so the test waits
    // for it.
    ASSERT_TRUE(box->WaitForExchanges(1, 2s));
    EXPECT_EQ(box->Exchanges().front().command, c.command);
    // Silent and Close send nothing, so those exchanges have no reply code; every other fault is
    // logged with one, even where the station saw no header.
    EXPECT_EQ(box->Exchanges().front().replyCode.has_value(),
              c.fault != SimFault::Silent && c.fault != SimFault::Close);

    // Whatever the fault left behind, the box serves the next connection.
    Reconnect();
    EXPECT_EQ(Ask(CmdMtdUpgrade).Command, RspMtdUpgrade);
    // The first connection and the reconnect.
    EXPECT_EQ(box->ConnectionsAccepted(), 2);
}

INSTANTIATE_TEST_SUITE_P(Faults, SimulatorFaultTest, ::testing::ValuesIn(kFaultCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A box serving a line for days keeps only the latest exchanges.
TEST_F(SimulatorTest, KeepsOnlyTheLatestExchanges)
{
    SimulatorOptions options;
    options.exchangesKept = 3;
    StartBox(options);
    Connect();
    for (uint32_t i = 0; i < 10; ++i)
        Ask(CmdTelnet, i % 2);
    // Counts every exchange served, not only those kept.
    ASSERT_TRUE(box->WaitForExchanges(10, 2s)) << "counts every exchange served";
    const std::vector<SimExchange> kept = box->Exchanges();
    ASSERT_EQ(kept.size(), 3u);
    EXPECT_EQ(kept.back().length, 1u);
    EXPECT_EQ(kept.front().length, 1u) << "the 8th, 9th and 10th";
}

// Stations of a line that connect at the same moment are queued by the
// kernel, not turned away into retransmission delays.
TEST_F(SimulatorTest, ManyStationsConnectingAtOnceAreAllAccepted)
{
    StartBox({});
    Connect(); // keeps the box busy with this connection
    sockaddr_in peer = {};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(kStbPort);
    inet_pton(AF_INET, box->Address().c_str(), &peer.sin_addr);
    std::vector<pollfd> waiting;
    // All 32 connects start before any is checked; a non-blocking connect returns at once, usually
    // with EINPROGRESS, and its outcome is read later.
    for (int i = 0; i < 32; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        ASSERT_GE(fd, 0);
        ::connect(fd, reinterpret_cast<sockaddr*>(&peer), sizeof peer);
        waiting.push_back({fd, POLLOUT, 0});
    }
    const auto until = Clock::now() + 500ms;
    std::size_t connected = 0;
    for (pollfd& p : waiting) {
        // One 500 ms budget is shared by every socket: each poll waits only for what is left,
        // clamped at zero, and a socket counts only if it became writable and SO_ERROR reports no
        // error.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
        int error = -1;
        socklen_t size = sizeof error;
        if (::poll(&p, 1, static_cast<int>(std::max<long>(left.count(), 0))) == 1 &&
            getsockopt(p.fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0)
            ++connected;
        ::close(p.fd);
    }
    // All 32 must connect while the box is still busy with the first connection.
    EXPECT_EQ(connected, waiting.size());
}

TEST_F(SimulatorTest, ServesConnectionAfterConnection)
{
    StartBox({});
    for (int i = 0; i < 3; ++i) {
        Connect();
        EXPECT_EQ(Ask(CmdPassword).Length, 0u) << "connection " << i;
        // Closed before the next connect, so the box counts each as its own connection.
        link.Close();
    }
    EXPECT_EQ(box->ConnectionsAccepted(), 3);
}

TEST_F(SimulatorTest, UnknownCommandClosesTheConnection)
{
    StartBox({});
    Connect();
    // A code the box does not answer: it closes without a reply and logs the exchange without a
    // reply code.
    ASSERT_EQ(link.SendCommand(0x0003, 0, nullptr), 0);
    EXPECT_EQ(link.ReceiveHeader(), nullptr);
    ASSERT_EQ(box->Exchanges().size(), 1u);
    EXPECT_FALSE(box->Exchanges().front().replyCode.has_value());
    Reconnect();
    EXPECT_EQ(Ask(CmdPassword).Command, RspPassword);
}

TEST_F(SimulatorTest, ReadsRequestsWhateverTheirSegments)
{
    StartBox({});
    Connect();
    // A password request in wire order: the command 0x0001 in two bytes, two zero bytes, the
    // length 6 as four big-endian bytes, then the six digits; 14 bytes sent one at a time, 2 ms
    // apart.
    const uint8_t request[] = {0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00,
                               0x06, '1',  '2',  '3',  '4',  '5',  '6'};
    for (uint8_t byte : request) {
        ASSERT_EQ(link.SendBytes(&byte, 1), 0);
        std::this_thread::sleep_for(2ms);
    }
    const MessageHeader* reply = link.ReceiveHeader();
    ASSERT_NE(reply, nullptr);
    EXPECT_EQ(reply->Command, RspPassword);
    EXPECT_EQ(reply->Length, 0u);
}

// A raw client: connected to the box, sending what a test says and nothing more.
class RawClient {
public:
    // A blocking connect in the constructor; Connected reports whether it worked, and Send refuses
    // to send without a connection.
    explicit RawClient(const std::string& address) : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        sockaddr_in box = {};
        box.sin_family = AF_INET;
        box.sin_port = htons(kStbPort);
        inet_pton(AF_INET, address.c_str(), &box.sin_addr);
        connected_ = fd_ >= 0 && ::connect(fd_, reinterpret_cast<sockaddr*>(&box), sizeof box) == 0;
    }
    ~RawClient()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    bool Connected() const { return connected_; }
    bool Send(const std::vector<uint8_t>& bytes) const
    {
        // MSG_NOSIGNAL turns a send on a connection the box closed into an error instead of
        // SIGPIPE; a short send counts as failure.
        return connected_ && ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
    }
    // Whether the box closed the connection within bound (whatever it sent first is read and dropped).
    bool ClosedWithin(std::chrono::milliseconds bound) const
    {
        const auto until = Clock::now() + bound;
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
            pollfd p = {fd_, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) != 1)
                return false;
            uint8_t scratch[256];
            // recv giving 0 or an error, such as a reset, both count as closed; data makes the
            // loop go on until the one deadline passes.
            if (::recv(fd_, scratch, sizeof scratch, 0) <= 0)
                return true;
        }
    }

private:
    int fd_;
    bool connected_ = false;
};

// The header as the wire carries it: both fields in network order, copied with the struct's
// layout.
std::vector<uint8_t> HeaderBytes(uint16_t command, uint32_t length)
{
    MessageHeader header = {};
    header.Command = htons(command);
    header.Length = htonl(length);
    std::vector<uint8_t> bytes(sizeof header);
    std::memcpy(bytes.data(), &header, sizeof header);
    return bytes;
}

// One client that connects and goes quiet, wherever in an exchange, must not
// keep every other station waiting: past the idle bound the box drops it and
// serves the next.
TEST_F(SimulatorTest, DropsASilentStationAndServesTheNext)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> sent;
        SimFault selfTestFault = SimFault::None;
    };
    // A password header announcing 6 body bytes, followed by only 2 of them.
    std::vector<uint8_t> partBody = HeaderBytes(CmdPassword, 6);
    partBody.insert(partBody.end(), {'1', '2'});
    const std::vector<uint8_t> header = HeaderBytes(CmdPassword, 6);
    // Each case leaves the box waiting at a different point: before a header, inside a header,
    // inside a body, and on a self-test it never answers.
    const Case cases[] = {
        {"nothing at all", {}},
        {"three bytes of a header", {header.begin(), header.begin() + 3}},
        {"part of a request body", partBody},
        {"waits for a reply the box holds back", HeaderBytes(CmdSelfTest, kSelfTestRequestLength), SimFault::Silent},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::ostringstream log;
        SimulatorOptions options;
        // The log line checked below quotes this bound in milliseconds.
        options.idleBound = 300ms;
        options.faults[CmdSelfTest] = c.selfTestFault;
        options.log = &log;
        StartBox(options);
        const RawClient silent(box->Address());
        // In the first case nothing is sent: a zero-byte send returns 0, which equals the size, so
        // it still passes.
        ASSERT_TRUE(silent.Send(c.sent));
        Connect();
        EXPECT_EQ(Ask(CmdPassword).Command, RspPassword) << "the next station is served";
        EXPECT_TRUE(silent.ClosedWithin(1s));
        EXPECT_EQ(box->ConnectionsAccepted(), 2);
        box->Stop();
        EXPECT_NE(log.str().find("the station stayed silent for 300 ms: dropping the connection"), std::string::npos)
            << log.str();
        // The station's link is closed each round, as the next case starts a new box.
        link.Close();
    }
}

// The stbsim program running beside the test, its log discarded, until Stop()
// or the end of the object.
class StbsimProcess {
public:
    explicit StbsimProcess(std::vector<std::string> args)
    {
        // The program's path is both the file spawned and argv[0]; argv points into args, which
        // lives past the spawn.
        args.insert(args.begin(), STB_STBSIM);
        std::vector<char*> argv;
        for (std::string& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Only stdout goes to /dev/null; stderr stays the test's.
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        // After a failed spawn pid_ is -1, so Started reports false and Stop sends nothing.
        if (posix_spawn(&pid_, STB_STBSIM, &actions, nullptr, argv.data(), environ) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~StbsimProcess() { Stop(); }
    StbsimProcess(const StbsimProcess&) = delete;
    StbsimProcess& operator=(const StbsimProcess&) = delete;

    bool Started() const { return pid_ > 0; }
    // Ends it as SIGTERM does; its exit status, or -1.
    int Stop()
    {
        if (pid_ <= 0)
            return -1;
        // SIGTERM, then a blocking waitpid; an exit status comes back only for a normal exit, so a
        // process ended by the signal itself gives -1.
        kill(pid_, SIGTERM);
        int status = 0;
        const bool reaped = waitpid(pid_, &status, 0) == pid_;
        // Cleared first, so the destructor's later Stop returns -1 without signalling again.
        pid_ = -1;
        return reaped && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t pid_ = -1;
};

// The stbsim program takes the bound from --idle-timeout, in seconds.
TEST(StbsimProgramTest, IdleTimeoutOptionBoundsASilentStation)
{
    // A zero, a non-number and a negative value are each refused with status 2 and a message
    // naming the option.
    for (const char* wrong : {"0", "x", "-1"}) {
        const ProgramRun run = RunProgram(STB_STBSIM, {"--idle-timeout", wrong});
        EXPECT_EQ(run.status, 2) << wrong;
        EXPECT_TRUE(run.err.starts_with("stbsim: --idle-timeout: ")) << run.err;
    }
    // Eight digits is refused, where the station's own password has six.
    const ProgramRun longPassword = RunProgram(STB_STBSIM, {"--password", "12345678"});
    EXPECT_EQ(longPassword.status, 2);
    EXPECT_TRUE(longPassword.err.starts_with("stbsim: --password: ")) << longPassword.err;
    EXPECT_EQ(longPassword.err.find("12345678"), std::string::npos) << "a refused password is not echoed";

    const std::string address = UniqueLoopbackAddress();
    StbsimProcess stbsim({"--listen", address, "--idle-timeout", "1"});
    ASSERT_TRUE(stbsim.Started());

    // The first connection that gets through is the silent station.
    std::unique_ptr<RawClient> silent;
    // Retries every 10 ms for up to 5 s until stbsim listens; the last attempt's client is kept
    // either way.
    for (const auto until = Clock::now() + 5s;; std::this_thread::sleep_for(10ms)) {
        silent = std::make_unique<RawClient>(address);
        if (silent->Connected() || Clock::now() >= until)
            break;
    }
    ASSERT_TRUE(silent->Connected()) << "stbsim did not start listening";
    // Three bytes, less than a header: the start of a password request, leaving stbsim waiting
    // inside a header.
    ASSERT_TRUE(silent->Send({0x00, 0x01, 0x00}));
    ConfigState state;
    StbLink link{state};
    link.SetTimeouts(2000ms, 3000ms);
    ASSERT_EQ(link.Connect(address.c_str(), kStbPort), 0);
    uint8_t digits[] = {'1', '2', '3', '4', '5', '6'};
    ASSERT_EQ(link.SendCommand(CmdPassword, sizeof digits, digits), 0);
    const MessageHeader* reply = link.ReceiveHeader();
    // The 1 s idle bound must drop the silent station before the 3000 ms reply timeout set above
    // runs out.
    EXPECT_NE(reply, nullptr) << "the next station was served within the reply timeout";
    EXPECT_TRUE(silent->ClosedWithin(1s));
    link.Close();
    // 0 means stbsim exited normally after SIGTERM.
    EXPECT_EQ(stbsim.Stop(), 0);
}

// Stop() must end the worker wherever it waits.
struct StopCase {
    const char* name;
    bool connect;
    SimFault selfTestFault;
};
void PrintTo(const StopCase& c, std::ostream* out) { *out << c.name; }

class SimulatorStopTest : public SimulatorTest, public ::testing::WithParamInterface<StopCase> {};

TEST_P(SimulatorStopTest, ReturnsPromptly)
{
    const StopCase& c = GetParam();
    SimulatorOptions options;
    options.faults[CmdSelfTest] = c.selfTestFault;
    StartBox(options);
    if (c.connect) {
        Connect();
        ASSERT_EQ(SendRequest(link, state, CmdSelfTest), 0);
        if (c.selfTestFault == SimFault::None) {
            // Taking the whole reply leaves the box waiting for the next request.
            const MessageHeader* reply = link.ReceiveHeader();
            ASSERT_NE(reply, nullptr);
            std::vector<uint8_t> body(reply->Length);
            ASSERT_EQ(link.ReceiveBytes(body.data(), static_cast<int32_t>(body.size())), 0);
        } else {
            // With the fault no reply comes; waiting for the logged exchange makes sure the box
            // has read the request before Stop.
            ASSERT_TRUE(box->WaitForExchanges(1, 2s));
        }
    }
    const auto stopping = Clock::now();
    box->Stop();
    EXPECT_LT(Clock::now() - stopping, 2s);
    if (c.connect) {
        // After Stop the link's header read gives null, as the box has closed the connection.
        EXPECT_EQ(link.ReceiveHeader(), nullptr) << "the box closed the connection";
    }
}

// The worker waits on a connection, on the next request, or while holding a connection it never
// answers.
const StopCase kStopCases[] = {
    {"WaitingForAConnection", false, SimFault::None},
    {"WaitingForARequest", true, SimFault::None},
    {"HoldingASilentConnection", true, SimFault::Silent},
};

INSTANTIATE_TEST_SUITE_P(Waits, SimulatorStopTest, ::testing::ValuesIn(kStopCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SimulatorStartTest, RefusesAnAddressItCannotServe)
{
    SimulatorOptions first;
    first.address = UniqueLoopbackAddress();
    StbSimulator running(first);
    ASSERT_TRUE(running.Start()) << running.Error();

    StbSimulator twin(first);
    EXPECT_FALSE(twin.Start());
    // A second simulator on the same address cannot listen; its error must name the address with
    // :10042 and say it is in use.
    EXPECT_NE(twin.Error().find(first.address + ":10042"), std::string::npos) << twin.Error();
    EXPECT_NE(twin.Error().find("in use"), std::string::npos) << twin.Error();

    // An address not on this host, a host name and an incomplete dotted address are each refused,
    // with the address named in the error.
    for (const char* address : {"192.168.1.20", "localhost", "127.0.0"}) {
        SimulatorOptions options;
        options.address = address;
        StbSimulator box(options);
        EXPECT_FALSE(box.Start()) << address;
        EXPECT_NE(box.Error().find(address), std::string::npos) << box.Error();
    }
}

TEST_F(SimulatorTest, LogsOneLineForEachExchangeUnderItsAddress)
{
    std::ostringstream log;
    SimulatorOptions options;
    options.log = &log;
    // Close on the self-test gives a second exchange line carrying the fault marker.
    options.faults[CmdSelfTest] = SimFault::Close;
    StartBox(options);
    Connect();
    Ask(CmdPassword);
    ASSERT_EQ(SendRequest(link, state, CmdSelfTest), 0);
    EXPECT_EQ(link.ReceiveHeader(), nullptr);
    box->Stop();

    std::istringstream lines(log.str());
    std::vector<std::string> exchangeLines;
    for (std::string line; std::getline(lines, line);) {
        // rfind from position 0 tests for a prefix: every line, not only exchange lines, starts
        // with the box's address and a colon.
        EXPECT_EQ(line.rfind(box->Address() + ": ", 0), 0u) << line;
        // Exchange lines are the ones naming a command.
        if (line.find("Cmd") != std::string::npos)
            exchangeLines.push_back(line);
    }
    ASSERT_EQ(exchangeLines.size(), 2u) << log.str();
    EXPECT_NE(exchangeLines[0].find("CmdPassword len=6 -> RspPassword len=0"), std::string::npos);
    EXPECT_NE(exchangeLines[1].find("[fault close]"), std::string::npos);
    // The default password must appear nowhere, though the password exchange itself was logged.
    EXPECT_EQ(log.str().find(options.password), std::string::npos) << "the password stays out of the log";
}

} // namespace
