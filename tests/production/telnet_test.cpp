// The telnet button against a simulated box: what it sends, what the operator
// reads afterwards and when the connection ends.
#include "resources/resource.h"
#include "tests/support/qt/box_cycle.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

// kStart and kStop are the two captions the telnet button can show; the click is expected to send
// kTelnetStart under kStart and kTelnetStop under any other caption.
const std::string kStart = "启动INETD";
const std::string kStop = "关闭INETD";
// kIdle is the status text expected once the link has dropped, kConnected the one expected while
// it stays open.
const std::string kIdle = "空闲，未连接.";
const std::string kConnected = "忙碌，保持连接.";

// The Length of every telnet request the box received, in order.
std::vector<uint32_t> TelnetRequests(const StbSimulator& box)
{
    // Keeps the simulator's log order and drops every non-telnet exchange, so one comparison
    // checks both which request went out and that each click sent exactly one.
    std::vector<uint32_t> lengths;
    for (const SimExchange& exchange : box.Exchanges())
        if (exchange.command == CmdTelnet)
            lengths.push_back(exchange.length);
    return lengths;
}

// Any telnet answer, success or failure, is expected to leave the link open and the connect,
// telnet and browse controls as they were after Connect.
void ExpectStillConnected(BoxCycle& cycle)
{
    EXPECT_TRUE(cycle.w.station.link.IsOpen());
    EXPECT_EQ(cycle.Text(IDC_STATUS), kConnected);
    EXPECT_TRUE(cycle.Page().IsDlgItemEnabled(IDC_TELNET));
    EXPECT_FALSE(cycle.Page().IsDlgItemEnabled(IDC_CONNECT));
    EXPECT_FALSE(cycle.w.Dialog().IsDlgItemEnabled(IDC_BROWSE));
}

TEST(TelnetTest, EveryResultUnderEitherCaption)
{
    // The captions are references to the namespace-scope constants above, which outlive every
    // table built from them.
    struct Case {
        const std::string& captionBefore;
        uint32_t result;
        const char* message;
        const std::string& captionAfter;
    };
    // Under kStart the caption flips to kStop for every result except 1; under kStop it flips back
    // to kStart for every result except 4. For example, kStop answered with 4 keeps kStop.
    const Case cases[] = {
        {kStart, 0, "TELNET 成功启动!!!", kStop},
        {kStart, 1, "TELNET 启动失败!!!", kStart},
        {kStart, 2, "TELNET 早已启动!!!", kStop},
        {kStart, 3, "TELNET 成功关闭!!!", kStop},
        {kStart, 4, "TELNET 关闭失败!!!", kStop},
        {kStart, 5, "TELNET 早已关闭!!!", kStop},
        {kStart, 9, "TELNET 确认参数不识别!!!", kStop},
        {kStop, 0, "TELNET 成功启动!!!", kStart},
        {kStop, 1, "TELNET 启动失败!!!", kStart},
        {kStop, 2, "TELNET 早已启动!!!", kStart},
        {kStop, 3, "TELNET 成功关闭!!!", kStart},
        {kStop, 4, "TELNET 关闭失败!!!", kStop},
        {kStop, 5, "TELNET 早已关闭!!!", kStart},
        {kStop, 9, "TELNET 确认参数不识别!!!", kStart},
    };
    // Each case starts a fresh simulator and window, so neither the box's service state nor the
    // page's caption carries over from the previous case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.captionBefore + " answered with " + std::to_string(c.result));
        SimulatorOptions options;
        options.telnetResult = c.result;
        BoxCycle cycle("family1.ini", options);
        cycle.Connect();
        // The request is expected to follow this caption alone, so the kStop cases need no earlier
        // start exchange.
        cycle.Page().SetDlgItemText(IDC_TELNET, QString::fromStdString(c.captionBefore));
        cycle.Click(IDC_TELNET);

        const uint32_t expectedRequest = c.captionBefore == kStart ? kTelnetStart : kTelnetStop;
        EXPECT_EQ(TelnetRequests(*cycle.box), std::vector<uint32_t>{expectedRequest});
        EXPECT_EQ(cycle.w.prompter.Boxes(), std::vector<ShownBox>{AppBox(c.message)});
        EXPECT_EQ(cycle.Text(IDC_TELNET), c.captionAfter);
        // The upgrade caption is checked to show that a telnet answer leaves the upgrade row at
        // its connected text.
        EXPECT_EQ(cycle.Text(IDC_UPGRADE_MTD), "升级MTD");
        ExpectStillConnected(cycle);
    }
}

// The box keeps its own service state across connections; the page forgets
// its belief at every disconnect.
TEST(TelnetTest, TogglingFollowsTheBoxsOwnServiceState)
{
    // reconnectFirst disconnects and reconnects before the click. The simulator keeps running, so
    // its service state survives while the page's caption returns to kStart.
    struct Step {
        bool reconnectFirst;
        uint32_t request;
        const char* message;
        const std::string& captionAfter;
    };
    // Step four traces the mismatch: the service is still running, but the fresh page sends
    // kTelnetStart anyway, the box answers that it had already started, and the caption still
    // becomes kStop.
    const Step steps[] = {
        {false, kTelnetStart, "TELNET 成功启动!!!", kStop},
        {false, kTelnetStop, "TELNET 成功关闭!!!", kStart},
        {false, kTelnetStart, "TELNET 成功启动!!!", kStop},
        // The page starts again from "start" while the service still runs.
        {true, kTelnetStart, "TELNET 早已启动!!!", kStop},
        {false, kTelnetStop, "TELNET 成功关闭!!!", kStart},
    };
    BoxCycle cycle("family1.ini", {});
    cycle.Connect();
    EXPECT_EQ(cycle.Text(IDC_TELNET), kStart);
    // One box logs every exchange across reconnects, so sent grows by one request per step; after
    // step four it holds start, stop, start, start.
    std::vector<uint32_t> sent;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.message);
        if (step.reconnectFirst) {
            cycle.Click(IDC_DISCONNECT);
            EXPECT_EQ(cycle.Text(IDC_TELNET), kStart) << "a disconnect forgets the service state";
            cycle.Connect();
        }
        // Cleared before each click so only this step's message box is compared.
        cycle.w.prompter.Clear();
        cycle.Click(IDC_TELNET);
        sent.push_back(step.request);
        EXPECT_EQ(TelnetRequests(*cycle.box), sent);
        EXPECT_EQ(cycle.w.prompter.Boxes(), std::vector<ShownBox>{AppBox(step.message)});
        EXPECT_EQ(cycle.Text(IDC_TELNET), step.captionAfter);
        ExpectStillConnected(cycle);
    }
}

// A link failure ends the connection; the page is idle again, offers "start"
// and leaves the upgrade row as it was.
TEST(TelnetTest, LinkFailuresReturnToIdle)
{
    // BoxGone stops the simulator before the click. ConnectionReset also sends one query to the
    // stopped box first, so the telnet send itself meets the reset.
    enum class Break { None, BoxGone, ConnectionReset };
    struct Case {
        const char* name;
        std::optional<SimFault> fault;
        Break brk;
        const char* message;
    };
    // The first four cases fault only the telnet exchange in a running simulator; the two nullopt
    // cases leave the exchanges unfaulted and stop the box instead. Only the reset case fails on
    // the send, so it expects a different message.
    const Case cases[] = {
        {"reply with another code", SimFault::WrongCode, Break::None, "系统命令接收失败!!!"},
        {"box closes before answering", SimFault::Close, Break::None, "系统命令接收失败!!!"},
        {"box never answers", SimFault::Silent, Break::None, "系统命令接收失败!!!"},
        {"reply header cut short", SimFault::MidBody, Break::None, "系统命令接收失败!!!"},
        // The request still leaves the station; the answer never comes.
        {"box gone since the login", std::nullopt, Break::BoxGone, "系统命令接收失败!!!"},
        {"box has reset the connection", std::nullopt, Break::ConnectionReset, "TELNET命令发送失败!!!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimulatorOptions options;
        if (c.fault)
            options.faults[CmdTelnet] = *c.fault;
        BoxCycle cycle("family1.ini", options);
        cycle.Connect();
        // The page is put in the "service running" state with a non-default upgrade caption, so
        // the checks can see the telnet caption reset to kStart while the upgrade caption keeps
        // its text.
        cycle.Page().SetDlgItemText(IDC_TELNET, QString::fromStdString(kStop));
        cycle.Page().SetDlgItemText(IDC_UPGRADE_MTD, QStringLiteral("获取升级信息"));
        // Shown on the basic page only when the page is told to reload it.
        ASSERT_TRUE(cycle.w.Sheet().SetActivePage(1));
        ASSERT_TRUE(cycle.w.Sheet().SetActivePage(0));
        const std::string homePageShown = StationWindow::Text(cycle.w.Sheet().InformPage(), IDC_BASIC_HOME_PAGE);
        // The record changes only after it has been shown, so any reload of the basic page during
        // the failure would show a different value and fail the last check.
        std::strcpy(cycle.w.station.config.Family1Record.HomePage, "http://changed.example/");
        if (c.brk != Break::None)
            cycle.box->Stop();
        if (c.brk == Break::ConnectionReset) {
            // Data sent to the closed box is answered with a reset.
            ASSERT_EQ(cycle.w.station.link.SendCommand(CmdModelQuery, 0, nullptr), 0);
        }
        cycle.Click(IDC_TELNET);

        EXPECT_EQ(cycle.w.prompter.Boxes(), std::vector<ShownBox>{AppBox(c.message)});
        // Every failure kind is expected to end in the same idle state: link closed, caption
        // kStart, unit fields emptied and the browse button enabled again.
        EXPECT_FALSE(cycle.w.station.link.IsOpen());
        EXPECT_EQ(cycle.Text(IDC_TELNET), kStart);
        EXPECT_EQ(cycle.Text(IDC_UPGRADE_MTD), "获取升级信息") << "the upgrade row is left alone";
        EXPECT_EQ(cycle.Text(IDC_STATUS), kIdle);
        EXPECT_TRUE(cycle.Page().IsDlgItemEnabled(IDC_CONNECT));
        EXPECT_FALSE(cycle.Page().IsDlgItemEnabled(IDC_TELNET));
        EXPECT_EQ(cycle.Text(IDC_UNIT_IP), "0.0.0.0") << "the unit fields are emptied";
        EXPECT_TRUE(cycle.w.Dialog().IsDlgItemEnabled(IDC_BROWSE));
        EXPECT_EQ(StationWindow::Text(cycle.w.Sheet().InformPage(), IDC_BASIC_HOME_PAGE), homePageShown)
            << "the basic page is not reloaded";
    }
}

} // namespace
