// Every exchange of the production page against every way a box misbehaves:
// the handler returns within its bound, tells the operator what failed (never
// success where the reply is judged), leaves the page in the state the link
// is in, and the next box on the line works.
#include "resources/resource.h"
#include "tests/support/qt/box_cycle.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Both link timeouts are set to this at 839; a click may take up to ten of them, 3000 ms.
constexpr auto kBound = 300ms;
// Slow enough that not even a header arrives within the bound, fast enough
// that a bound per byte would never expire: only a bound on the whole reply
// ends the wait.
constexpr auto kTrickleInterval = kBound / 3;

// One page exchange: its name for test names, the command whose reply misbehaves, how to reach its
// start, and the click under test.
struct PageExchange {
    const char* name;
    uint16_t command;
    // Brings the page to where the exchange starts, with the box still behaving.
    void (*prepare)(BoxCycle&);
    void (*run)(BoxCycle&);
};

// Password and model query start from the idle page, since the Connect click itself is the
// exchange.
void Nothing(BoxCycle&) {}
void ConnectFirst(BoxCycle& c) { c.Connect(); }
// The upgrade request shows a partition warning, so the prompter is cleared afterwards; the
// assertion at 841 needs an empty prompter once prepare is done.
void UpgradeFirst(BoxCycle& c)
{
    c.Connect();
    c.RequestUpgrade();
    c.w.prompter.Clear();
}

// Password and model query share one click; the fault's command picks which reply misbehaves.
const PageExchange kPassword{"password", CmdPassword, Nothing, [](BoxCycle& c) { c.Click(IDC_CONNECT); }};
const PageExchange kModelQuery{"model_query", CmdModelQuery, Nothing, [](BoxCycle& c) { c.Click(IDC_CONNECT); }};
const PageExchange kConfigure{"configure", CmdConfigure, ConnectFirst, [](BoxCycle& c) { c.Click(IDC_CONFIGURE); }};
const PageExchange kReboot{"reboot", CmdReboot, ConnectFirst, [](BoxCycle& c) { c.Click(IDC_REBOOT); }};
const PageExchange kSelfTest{"self_test", CmdSelfTest, ConnectFirst, [](BoxCycle& c) { c.Click(IDC_SELF_TEST); }};
const PageExchange kTelnet{"telnet", CmdTelnet, ConnectFirst, [](BoxCycle& c) { c.Click(IDC_TELNET); }};
const PageExchange kUpgrade{"upgrade", CmdMtdUpgrade, ConnectFirst, [](BoxCycle& c) { c.RequestUpgrade(); }};
const PageExchange kUpgradeInfo{"upgrade_information", CmdUpgradeInfo, UpgradeFirst,
                                [](BoxCycle& c) { c.Click(IDC_UPGRADE_MTD); }};

// A box as the table names it: the application's name is known only once Qt runs.
struct Box {
    // Application boxes go through AppBox; the page kinds carry a fixed caption and icon.
    enum Kind { Application, PageWarning, PageStop };
    Kind kind;
    const char* text;

    // Called during a test, so AppBox runs once Qt is up.
    ShownBox Shown() const
    {
        switch (kind) {
        case PageWarning: return {text, "信息提示", MB_ICONEXCLAMATION};
        case PageStop: return {text, "信息提示", MB_ICONSTOP};
        case Application: break;
        }
        return AppBox(text);
    }
};

const Box kReplyLost{Box::Application, "系统命令接收失败!!!"};
const Box kModelUnanswered{Box::PageWarning,
                           "      机顶盒型号信息命令接受失败,  连接的机顶盒型号未知, 系统默认为QMR410老版本(102058以前的版本)!  "
                           "对该机顶盒的配置信息写操作请慎重!   "};
const Box kModelMismatch{Box::PageStop, "导入的配置文件中机顶盒型号与实际机顶盒型号不一致!  请确认!  "};
const Box kModelTextLost{Box::PageWarning, "机顶盒型号信息接收失败, 系统默认为QMR410老版本(102058以前的版本)!  "};
const Box kPasswordRefused{Box::Application, "系统密码未通过认证!!!"};
const Box kConfigureFailed{Box::Application, "机顶盒信息配置失败!!!"};
const Box kRebooted{Box::Application, "远端STB已经重启!!!"};
const Box kSelfTestReplyLost{Box::Application, "系统命令接受失败!!!"};
const Box kSelfTestBodyLost{Box::Application, "自检信息接收失败!!!"};
const Box kTelnetResultUnknown{Box::Application, "TELNET 确认参数不识别!!!"};
const Box kPartitionOneWarning{Box::Application,
                               "分区1 用于R420V2,R420V3,R425升级boot分区或者all.jpg,或者用于R410,R420升级all.jpg !"};
const Box kUpgradeInfoLost{Box::Application, "机顶盒升级信息接受失败!!!"};

std::vector<ShownBox> Shown(const std::vector<Box>& boxes)
{
    std::vector<ShownBox> shown;
    for (const Box& box : boxes)
        shown.push_back(box.Shown());
    return shown;
}

// One cell of the matrix: an exchange, the fault its box shows, every box the click must show in
// order, and the page state it must leave.
struct Cell {
    const PageExchange* exchange;
    SimFault fault;
    std::vector<Box> boxes; // every box the click shows, in order
    // Compared both through the view at 849 and through the page's own State() at 850.
    PageState state;
};

// A reply without a body carries a value in Length, so a huge Length is a
// value there: a refused password, a failed configure, an unknown telnet
// result; the reboot does not look at it. The upgrade request's reply is
// judged by its code, but what its Length announces is read and dropped so
// that it cannot be taken for the next reply: announced and never sent, it
// is a lost reply. For bodiless replies the cut faults cut the header itself.
const Cell kCells[] = {
    {&kPassword, SimFault::Silent, {kReplyLost}, PageState::Idle},
    {&kPassword, SimFault::Close, {kReplyLost}, PageState::Idle},
    {&kPassword, SimFault::MidBody, {kReplyLost}, PageState::Idle},
    {&kPassword, SimFault::WrongCode, {kReplyLost}, PageState::Idle},
    {&kPassword, SimFault::ShortBody, {kReplyLost}, PageState::Idle},
    {&kPassword, SimFault::HugeLength, {kPasswordRefused}, PageState::PasswordPending},
    {&kPassword, SimFault::Trickle, {kReplyLost}, PageState::Idle},

    {&kModelQuery, SimFault::Silent, {kModelUnanswered, kModelMismatch}, PageState::Idle},
    {&kModelQuery, SimFault::Close, {kModelUnanswered, kModelMismatch}, PageState::Idle},
    {&kModelQuery, SimFault::MidBody, {kModelTextLost}, PageState::ConnectedWithoutLink},
    {&kModelQuery, SimFault::WrongCode, {kModelUnanswered, kModelMismatch}, PageState::Idle},
    {&kModelQuery, SimFault::ShortBody, {kModelTextLost}, PageState::ConnectedWithoutLink},
    {&kModelQuery, SimFault::HugeLength, {kModelTextLost}, PageState::ConnectedWithoutLink},
    {&kModelQuery, SimFault::Trickle, {kModelUnanswered, kModelMismatch}, PageState::Idle},

    {&kConfigure, SimFault::Silent, {kReplyLost}, PageState::Idle},
    {&kConfigure, SimFault::Close, {kReplyLost}, PageState::Idle},
    {&kConfigure, SimFault::MidBody, {kReplyLost}, PageState::Idle},
    {&kConfigure, SimFault::WrongCode, {kReplyLost}, PageState::Idle},
    {&kConfigure, SimFault::ShortBody, {kReplyLost}, PageState::Idle},
    {&kConfigure, SimFault::HugeLength, {kConfigureFailed}, PageState::Connected},
    {&kConfigure, SimFault::Trickle, {kReplyLost}, PageState::Idle},

    {&kReboot, SimFault::Silent, {kReplyLost, kRebooted}, PageState::Idle},
    {&kReboot, SimFault::Close, {kReplyLost, kRebooted}, PageState::Idle},
    {&kReboot, SimFault::MidBody, {kReplyLost, kRebooted}, PageState::Idle},
    {&kReboot, SimFault::WrongCode, {kReplyLost, kRebooted}, PageState::Idle},
    {&kReboot, SimFault::ShortBody, {kReplyLost, kRebooted}, PageState::Idle},
    {&kReboot, SimFault::HugeLength, {kRebooted}, PageState::Idle},
    {&kReboot, SimFault::Trickle, {kReplyLost, kRebooted}, PageState::Idle},

    {&kSelfTest, SimFault::Silent, {kSelfTestReplyLost}, PageState::Idle},
    {&kSelfTest, SimFault::Close, {kSelfTestReplyLost}, PageState::Idle},
    {&kSelfTest, SimFault::MidBody, {kSelfTestBodyLost}, PageState::Idle},
    {&kSelfTest, SimFault::WrongCode, {kSelfTestReplyLost}, PageState::Idle},
    {&kSelfTest, SimFault::ShortBody, {kSelfTestBodyLost}, PageState::Idle},
    {&kSelfTest, SimFault::HugeLength, {kSelfTestBodyLost}, PageState::Idle},
    {&kSelfTest, SimFault::Trickle, {kSelfTestReplyLost}, PageState::Idle},

    {&kTelnet, SimFault::Silent, {kReplyLost}, PageState::Idle},
    {&kTelnet, SimFault::Close, {kReplyLost}, PageState::Idle},
    {&kTelnet, SimFault::MidBody, {kReplyLost}, PageState::Idle},
    {&kTelnet, SimFault::WrongCode, {kReplyLost}, PageState::Idle},
    {&kTelnet, SimFault::ShortBody, {kReplyLost}, PageState::Idle},
    {&kTelnet, SimFault::HugeLength, {kTelnetResultUnknown}, PageState::Connected},
    {&kTelnet, SimFault::Trickle, {kReplyLost}, PageState::Idle},

    {&kUpgrade, SimFault::Silent, {kPartitionOneWarning, kReplyLost}, PageState::Idle},
    {&kUpgrade, SimFault::Close, {kPartitionOneWarning, kReplyLost}, PageState::Idle},
    {&kUpgrade, SimFault::MidBody, {kPartitionOneWarning, kReplyLost}, PageState::Idle},
    {&kUpgrade, SimFault::WrongCode, {kPartitionOneWarning, kReplyLost}, PageState::Idle},
    {&kUpgrade, SimFault::ShortBody, {kPartitionOneWarning, kReplyLost}, PageState::Idle},
    {&kUpgrade, SimFault::HugeLength, {kPartitionOneWarning, kReplyLost}, PageState::Idle},
    {&kUpgrade, SimFault::Trickle, {kPartitionOneWarning, kReplyLost}, PageState::Idle},

    {&kUpgradeInfo, SimFault::Silent, {kReplyLost}, PageState::Idle},
    {&kUpgradeInfo, SimFault::Close, {kReplyLost}, PageState::Idle},
    {&kUpgradeInfo, SimFault::MidBody, {kUpgradeInfoLost}, PageState::Idle},
    {&kUpgradeInfo, SimFault::WrongCode, {kReplyLost}, PageState::Idle},
    {&kUpgradeInfo, SimFault::ShortBody, {kUpgradeInfoLost}, PageState::Idle},
    {&kUpgradeInfo, SimFault::HugeLength, {kUpgradeInfoLost}, PageState::Idle},
    {&kUpgradeInfo, SimFault::Trickle, {kReplyLost}, PageState::Idle},
};

// Names become part of the test names at 869, so they use only letters and underscores. Any value
// outside the enum gives "?".
const char* FaultName(SimFault fault)
{
    switch (fault) {
    case SimFault::None: return "none";
    case SimFault::Silent: return "silent";
    case SimFault::Close: return "close_before_reply";
    case SimFault::MidBody: return "close_mid_body";
    case SimFault::WrongCode: return "wrong_reply_code";
    case SimFault::ShortBody: return "short_body_then_silence";
    case SimFault::HugeLength: return "huge_length";
    case SimFault::Trickle: return "trickle";
    case SimFault::ExtraBody: return "extra_body";
    }
    return "?";
}

// gtest finds these PrintTo overloads by argument-dependent lookup and prints a cell as e.g.
// "password / huge_length" in failures.
void PrintTo(const Cell& cell, std::ostream* os) { *os << cell.exchange->name << " / " << FaultName(cell.fault); }

// What the operator sees of the page, and whether the link is open.
struct PageView {
    std::string status;
    bool linkOpen = false;
    bool connectEnabled = false;
    bool disconnectEnabled = false;
    bool browseEnabled = false;
    std::string connectCaption;

    bool operator==(const PageView&) const = default;
};

void PrintTo(const PageView& v, std::ostream* os)
{
    *os << "{status \"" << v.status << "\", link " << (v.linkOpen ? "open" : "closed") << ", connect "
        << (v.connectEnabled ? "on" : "off") << " \"" << v.connectCaption << "\", disconnect "
        << (v.disconnectEnabled ? "on" : "off") << ", browse " << (v.browseEnabled ? "on" : "off") << "}";
}

// Fields are read in declaration order to fill the aggregate.
PageView ViewOf(BoxCycle& cycle)
{
    return {cycle.Text(IDC_STATUS),
            cycle.w.station.link.IsOpen(),
            cycle.Page().IsDlgItemEnabled(IDC_CONNECT),
            cycle.Page().IsDlgItemEnabled(IDC_DISCONNECT),
            cycle.w.Dialog().IsDlgItemEnabled(IDC_BROWSE),
            cycle.Text(IDC_CONNECT)};
}

// ConnectedWithoutLink shows the connected status and Disconnect while the link is closed. The
// model query rows reach it on a cut or oversized reply.
PageView Expected(PageState state)
{
    const std::string connected = "忙碌，保持连接.";
    switch (state) {
    case PageState::Idle: return {"空闲，未连接.", false, true, false, true, "连接"};
    case PageState::Connected: return {connected, true, false, true, false, "连接"};
    case PageState::ConnectedWithoutLink: return {connected, false, false, true, false, "连接"};
    case PageState::PasswordPending: return {"忙碌，等待认证中……", true, true, false, false, "发送"};
    }
    // Reached only for a value outside the four states; the empty view matches no real page.
    return {};
}

class FaultMatrixTest : public testing::TestWithParam<Cell> {};

TEST_P(FaultMatrixTest, PageReportsTheFailureAndTheNextBoxWorks)
{
    const Cell& cell = GetParam();
    SimulatorOptions options = BoxOfFamily(4);
    // Only the exchange under test misbehaves; prepare's exchanges are answered normally.
    options.faults = {{cell.exchange->command, cell.fault}};
    options.trickleInterval = kTrickleInterval;
    BoxCycle cycle("family4.ini", options);
    // Both link timeouts are shortened to kBound so every fault ends within a few bounds.
    cycle.w.station.link.SetTimeouts(kBound, kBound);
    cell.exchange->prepare(cycle);
    ASSERT_TRUE(cycle.w.prompter.Boxes().empty()) << "the box behaved until the exchange under test";

    // steady_clock is used so a clock change cannot shift the measured duration.
    const auto start = std::chrono::steady_clock::now();
    cell.exchange->run(cycle);
    const auto took = std::chrono::steady_clock::now() - start;

    // The Trickle fault would keep a wait per byte going far past this, so passing shows one bound
    // covers the whole reply.
    EXPECT_LT(took, 10 * kBound) << "the handler returns within its bound";
    EXPECT_EQ(cycle.w.prompter.Boxes(), Shown(cell.boxes));
    EXPECT_EQ(ViewOf(cycle), Expected(cell.state)) << "the page is " << PageStateName(cell.state);
    EXPECT_EQ(cycle.Page().State(), cell.state) << "and says so itself";
    // Any recorded exchange with the command counts, wherever it falls among the click's
    // exchanges.
    bool requested = false;
    for (const SimExchange& exchange : cycle.box->Exchanges())
        requested = requested || exchange.command == cell.exchange->command;
    EXPECT_TRUE(requested) << "the box received the request it misbehaves on";

    if (cell.state == PageState::PasswordPending) {
        // The operator's only way on is another try, which this box leaves unanswered.
        cycle.w.prompter.Clear();
        // The same fault applies to the retry, so it ends with a lost reply and an idle page.
        cycle.Click(IDC_CONNECT);
        EXPECT_EQ(cycle.w.prompter.Boxes(), Shown({kReplyLost}));
        EXPECT_EQ(ViewOf(cycle), Expected(PageState::Idle));
        EXPECT_EQ(cycle.Page().State(), PageState::Idle);
    }
    // A box on the same line afterwards must connect and work, so no fault leaves the station
    // stuck.
    cycle.ExpectNextBoxWorks();
}

// One test per cell, named exchange then fault, e.g. password_huge_length.
INSTANTIATE_TEST_SUITE_P(EveryExchangeAndFault, FaultMatrixTest, testing::ValuesIn(kCells),
                         [](const testing::TestParamInfo<Cell>& info) {
                             return std::string(info.param.exchange->name) + "_" + FaultName(info.param.fault);
                         });

} // namespace
