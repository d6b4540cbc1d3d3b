// Misbehaving but live boxes: a reply trickled byte by byte must arrive whole
// within the exchange's bound, and a reply that announces more than the
// exchange reads must not leave bytes on the link for the next exchange.
#include "resources/resource.h"
#include "tests/support/qt/box_cycle.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

const char* const kSerial = "b400000000000010000000D0D0123456";
// kIdle and kConnected are the two status texts the cases expect after a run, depending on whether
// the exchange leaves the box connected.
const std::string kIdle = "空闲，未连接.";
const std::string kConnected = "忙碌，保持连接.";
// Both link timeouts in the trickle test; a run may take up to ten times this, 6 s, before the
// test fails.
constexpr auto kBound = 600ms;

// Pairs a label for SCOPED_TRACE, the command the simulator is told to fault, and the operator
// action that makes the page send that command.
struct Exchange {
    const char* name;
    uint16_t command;
    std::function<void(BoxCycle&)> run;
};

const Exchange kModelQuery{"model query", CmdModelQuery, [](BoxCycle& c) { c.Click(IDC_CONNECT); }};
const Exchange kSelfTest{"self-test", CmdSelfTest, [](BoxCycle& c) { c.Click(IDC_SELF_TEST); }};
const Exchange kTelnet{"telnet", CmdTelnet, [](BoxCycle& c) { c.Click(IDC_TELNET); }};
const Exchange kConfigure{"configure", CmdConfigure, [](BoxCycle& c) { c.Click(IDC_CONFIGURE); }};
const Exchange kUpgrade{"upgrade", CmdMtdUpgrade, [](BoxCycle& c) { c.RequestUpgrade(); }};
const Exchange kUpgradeInfo{"upgrade information", CmdUpgradeInfo, [](BoxCycle& c) {
                                // Sets the caption the upgrade button shows before the click, so
                                // that the click runs the upgrade-information exchange this
                                // entry's command names.
                                c.Page().SetDlgItemText(IDC_UPGRADE_MTD, QString::fromUtf8("获取升级信息"));
                                c.Click(IDC_UPGRADE_MTD);
                            }};

// Connects (unless the exchange is the login's own) and configures the unit,
// so a self-test finds a valid serial number in the box.
void Prepare(BoxCycle& cycle, const Exchange& exchange)
{
    // The model query is sent by the connect click itself, so connecting here would send one
    // before the run under test.
    if (exchange.command == CmdModelQuery)
        return;
    cycle.Connect();
    StationWindow::Type(cycle.Page(), IDC_SERIAL, kSerial);
    // When configure is the exchange under test, the run itself configures; clicking here too
    // would send the faulted command early.
    if (exchange.command != CmdConfigure)
        cycle.Click(IDC_CONFIGURE);
    // Drops the boxes shown while connecting and configuring, so the expected messages hold only
    // what the run shows.
    cycle.w.prompter.Clear();
}

struct TrickleCase {
    const Exchange& exchange;
    std::vector<std::string> messages;
    std::string status;
};

TEST(ReplyBoundsTest, TrickledReplyMustArriveWholeWithinTheBound)
{
    const TrickleCase cases[] = {
        {kModelQuery, {"机顶盒型号信息接收失败, 系统默认为QMR410老版本(102058以前的版本)!  "}, kConnected},
        {kSelfTest, {"自检信息接收失败!!!"}, kIdle},
        {kUpgradeInfo, {"机顶盒升级信息接受失败!!!"}, kIdle},
        {kTelnet, {"TELNET 成功启动!!!"}, kConnected},
        {kConfigure, {"机顶盒信息配置成功!!!"}, kConnected},
    };
    for (const TrickleCase& c : cases) {
        SCOPED_TRACE(c.exchange.name);
        SimulatorOptions options = BoxOfFamily(4);
        options.faults = {{c.exchange.command, SimFault::Trickle}};
        options.trickleInterval = 30ms; // a header in time, a body of 30 bytes or more never
        BoxCycle cycle("family4.ini", options);
        cycle.w.station.link.SetTimeouts(kBound, kBound);
        Prepare(cycle, c.exchange);

        // The timer covers only the run, not the setup above, so the limit measures the faulted
        // handler alone.
        const auto start = std::chrono::steady_clock::now();
        c.exchange.run(cycle);
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_LT(took, 10 * kBound) << "the handler returns within its bound";
        EXPECT_EQ(cycle.w.prompter.Texts(), c.messages);
        EXPECT_EQ(cycle.Text(IDC_STATUS), c.status);
        // Every case except the model query expects the link open exactly when the status reads
        // connected; the model query case expects a closed link although its status text reads
        // connected.
        EXPECT_EQ(cycle.w.station.link.IsOpen(), c.status == kConnected && c.exchange.command != CmdModelQuery)
            << "the page matches the link";
        cycle.ExpectNextBoxWorks();
    }
}

struct AnnouncedCase {
    const Exchange& exchange;
    SimFault fault;
    std::vector<std::string> messages; // empty: the exchange succeeds
    std::string status;
    // The upgrade button's caption after the run; only the successful upgrade case expects it to
    // change.
    std::string upgradeCaption;
};

TEST(ReplyBoundsTest, WhatAReplyAnnouncesBeyondItsUseIsReadAndDropped)
{
    const AnnouncedCase cases[] = {
        {kSelfTest, SimFault::ExtraBody, {}, kConnected, "升级MTD"},
        {kUpgrade, SimFault::ExtraBody, {}, "机顶盒正在升级！", "获取升级信息"},
        {kSelfTest, SimFault::HugeLength, {"自检信息接收失败!!!"}, kIdle, "升级MTD"},
        {kUpgrade, SimFault::HugeLength, {"系统命令接收失败!!!"}, kIdle, "升级MTD"},
    };
    for (const AnnouncedCase& c : cases) {
        SCOPED_TRACE(std::string(c.exchange.name) + (c.fault == SimFault::ExtraBody ? ", extra body" : ", huge"));
        SimulatorOptions options = BoxOfFamily(4);
        options.faults = {{c.exchange.command, c.fault}};
        BoxCycle cycle("family4.ini", options);
        Prepare(cycle, c.exchange);

        c.exchange.run(cycle);
        std::vector<std::string> texts = cycle.w.prompter.Texts();
        // For the upgrade, the first text is removed before comparing, so the comparison sees only
        // the boxes that come after it.
        if (c.exchange.command == CmdMtdUpgrade && !texts.empty())
            texts.erase(texts.begin()); // the partition's warning
        EXPECT_EQ(texts, c.messages);
        EXPECT_EQ(cycle.Text(IDC_STATUS), c.status);
        EXPECT_EQ(cycle.Text(IDC_UPGRADE_MTD), c.upgradeCaption);
        // Only successful cases go on: a telnet run must read just its own success text, and bytes
        // left on the link by the previous reply would be read in its place.
        if (c.messages.empty()) {
            cycle.w.prompter.Clear();
            cycle.Click(IDC_TELNET);
            EXPECT_EQ(cycle.w.prompter.Texts(), std::vector<std::string>{"TELNET 成功启动!!!"})
                << "the next exchange reads its own reply";
        }
        cycle.ExpectNextBoxWorks();
    }
}

} // namespace
