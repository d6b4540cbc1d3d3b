// Line mode: one scan per box runs the whole cycle through the page's own
// buttons, stops at the first failure with that step's own message, and
// leaves the file's counters and the ledger as the manual flow would.
#include "config/production_counters.h"
#include "production/line_mode.h"
#include "production/serial_number.h"
#include "resources/resource.h"
#include "tests/station/ledgered_cycle.h"

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Scanning this serial makes the page send MAC address 00:D0:D0:12:34:56 to the box, as the first
// test checks, and the stop cases' texts quote that address.
const char* const kSerial = "b400000000000010000000D0D0123456";

// Serial numbers that pass their check, one per box; a box that keeps
// another MAC address (its last digit changed) holds no other box's.
std::string SerialOfBox(int n)
{
    // Seventeen characters of address plus the terminator; the fourth octet is n in two hex
    // digits, so box 13 gets 00:D0:D0:0D:00:10 and each of the batch's twenty boxes gets its own
    // address.
    char mac[18];
    std::snprintf(mac, sizeof mac, "00:D0:D0:%02X:00:10", n);
    return MakeSerialNumber("001", mac);
}

// Adds line mode and the probes the line tests need to LedgeredCycle; the box, the window w, the
// prompter and the ledger all come from the base and last for the whole test.
class LineCycle : public LedgeredCycle {
public:
    explicit LineCycle(SimulatorOptions options) : LedgeredCycle(std::move(options))
    {
        // Line mode ending in a reboot is entered before any scan, and the prompter is then
        // cleared so that later checks of Boxes() and Texts() see only what a scan brought up.
        w.Dialog().EnterLineMode(LineEnd::Reboot);
        w.prompter.Clear();
    }

    // The scanner types the serial number and ends it with Enter.
    void Scan(const std::string& serial)
    {
        StationWindow::Type(Page(), IDC_SERIAL, serial);
        // Enter ends the scan at once, without waiting for the scan pause, and Settle then lets
        // the whole cycle run before the test looks at its results.
        QTest::keyClick(Page().GetDlgItem(IDC_SERIAL), Qt::Key_Return);
        StationWindow::Settle();
    }
    std::string Shown(const char* label)
    {
        // The label is found by object name; a missing or hidden label reads as an empty string,
        // so the tests cannot tell a hidden label from an empty one.
        auto* widget = Page().GetSafeHwnd()->findChild<QLabel*>(QString::fromLatin1(label));
        return widget != nullptr && widget->isVisible() ? widget->text().toStdString() : std::string();
    }
    // Another box at the same address, as the next box on the line.
    void NextBox(SimulatorOptions options)
    {
        // The new simulator takes the old one's address, so the page reaches it with unchanged
        // settings; the old one is destroyed first, so the two never exist at once at that
        // address.
        options.address = box->Address();
        box.reset();
        box = std::make_unique<StbSimulator>(std::move(options));
        // A failed start ends only this helper and not the calling test, because a gtest ASSERT
        // returns from the function it is in.
        ASSERT_TRUE(box->Start()) << box->Error();
    }
    std::vector<LedgerEvent> LineResults()
    {
        std::vector<LedgerEvent> results;
        // Events() commits the journal first, so the scan just made is included; the ledger keeps
        // every cycle of the test, which is why the batch expects one result per box.
        for (const LedgerEvent& event : Events())
            if (event.kind == QLatin1String(EventKind::LineResult))
                results.push_back(event);
        return results;
    }
    std::size_t Requests(uint16_t command) const
    {
        std::size_t count = 0;
        // Counts the exchanges of the current simulator only; NextBox makes a new simulator, so in
        // the batch each count belongs to one box.
        for (const SimExchange& exchange : box->Exchanges())
            count += exchange.command == command;
        return count;
    }
};

TEST(LineModeTest, OneScanConfiguresVerifiesAndRebootsAGoodBox)
{
    LineCycle cycle(BoxOfFamily(4));
    // The window title must carry the line-mode text, which shows that EnterLineMode took effect.
    EXPECT_NE(cycle.w.Dialog().GetSafeHwnd()->windowTitle().toStdString().find("流水线模式"), std::string::npos);
    // This is read before the scan so that the reboot's move of the IP counter can be seen.
    const std::string ipBefore = cycle.FileValue("IpAddr");

    cycle.Scan(kSerial);

    EXPECT_TRUE(cycle.w.prompter.Boxes().empty()) << "a good box asks the operator nothing";
    EXPECT_EQ(cycle.ReceivedText(offsetof(StbConfigCommon, ProductID)), kSerial) << "the scanned serial was sent";
    EXPECT_EQ(cycle.ReceivedText(offsetof(StbConfigCommon, MacAddr)), "00:D0:D0:12:34:56");
    // Exactly one self-test and one reboot: line mode neither repeats nor skips a step for a good
    // box.
    EXPECT_EQ(cycle.Requests(CmdSelfTest), 1u);
    EXPECT_EQ(cycle.Requests(CmdReboot), 1u);
    // The sleeper records pauses instead of waiting; the single 3000 entry is the pause the manual
    // flow makes before its success message.
    EXPECT_EQ(cycle.sleeper.pauses, std::vector<unsigned>{3000}) << "the pause before success is kept";
    EXPECT_EQ(cycle.Page().State(), PageState::Idle);
    // rfind with start 0 returns 0 only when the text begins with the prefix, here the verdict,
    // the serial and the MAC address.
    EXPECT_EQ(cycle.Shown("lineResult").rfind("合格  b400000000000010000000D0D0123456  00:D0:D0:12:34:56", 0), 0u)
        << cycle.Shown("lineResult");
    // The running tally after one good box: one passed, none stopped.
    EXPECT_NE(cycle.Shown("lineResult").find("本次合格 1 台, 停止 0 台"), std::string::npos);
    EXPECT_EQ(cycle.Shown("lineNote"), "流水线模式: 远端STB已经重启!!!") << "the success texts go beside the status line";
    EXPECT_NE(cycle.FileValue("IpAddr"), ipBefore) << "the reboot advanced the IP counter";
    const std::vector<LedgerEvent> results = cycle.LineResults();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].ok, true);
    // Every event of the cycle, not only the line result, must carry mode line, and one of them
    // must carry the configure success text.
    bool configuredMessage = false;
    for (const LedgerEvent& event : cycle.Events()) {
        configuredMessage = configuredMessage || event.message.toStdString() == "机顶盒信息配置成功!!!";
        EXPECT_EQ(event.mode.toStdString(), "line") << event.kind.toStdString();
    }
    EXPECT_TRUE(configuredMessage) << "the success box's text is in the ledger";
}

TEST(LineModeTest, APauseAfterTheLastKeyEndsTheScanToo)
{
    LineCycle cycle(BoxOfFamily(4));
    // The serial is typed without Enter, as from a scanner that sends no end key.
    StationWindow::Type(cycle.Page(), IDC_SERIAL, kSerial);
    EXPECT_EQ(cycle.Requests(CmdPassword), 0u) << "nothing before the pause";
    // Advancing the test clock by kScanPause is the pause after the last key; Settle then runs the
    // cycle that the pause starts, through to the reboot.
    cycle.w.clock.Advance(kScanPause);
    StationWindow::Settle();
    EXPECT_EQ(cycle.Requests(CmdReboot), 1u);
    EXPECT_EQ(cycle.Page().LineCounts().good, 1);
}

TEST(LineModeTest, AScanThatIsNoSerialNumberStartsNothingAndSaysWhy)
{
    // One serial of 30 characters, and one of full length whose last character is changed so that
    // its check fails.
    const struct {
        const char* scanned;
        const char* note;
    } cases[] = {
        {"b400000000000010000000D0D01234", "流水线模式: 序列号不完整: 30 位, 应为 32 位, 请重新扫描"},
        {"b400000000000010000000D0D0123457", "流水线模式: 序列号校验失败, 请重新扫描"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scanned);
        // Each case gets a new cycle, so counts and events from the other case cannot leak in.
        LineCycle cycle(BoxOfFamily(4));
        cycle.Scan(c.scanned);
        // Nothing reaches the box and nothing is asked; only the note beside the status line
        // explains the refusal, and neither line counter moves.
        EXPECT_EQ(cycle.box->Exchanges().size(), 0u);
        EXPECT_TRUE(cycle.w.prompter.Boxes().empty());
        EXPECT_EQ(cycle.Shown("lineNote"), c.note);
        EXPECT_EQ(cycle.Page().LineCounts().good + cycle.Page().LineCounts().stopped, 0);
    }
}

// One row per way a box can stop: the simulator fault, the step it stops at, and what the page and
// the ledger show afterwards.
struct StopCase {
    const char* name;
    std::function<void(SimulatorOptions&)> box;
    const char* step;                 // the ledger's name of the step it stopped at
    const char* label;                // the operator's
    std::vector<std::string> boxes;   // what the operator was shown
    PageState state;                  // as that step leaves the page
};

// The states follow what each failure leaves: a refused password waits in PasswordPending,
// configure and self-test failures stay Connected, and the rest end Idle.
const StopCase kStopCases[] = {
    {"WrongModel", [](SimulatorOptions& o) { o.model = "QMR420V3(HWDHA-KM6200-000)"; }, "connect", "连接",
     {"导入的配置文件中机顶盒型号与实际机顶盒型号不一致!  请确认!  "}, PageState::Idle},
    {"RefusedPassword", [](SimulatorOptions& o) { o.rejectPassword = true; }, "connect", "连接",
     {"系统密码未通过认证!!!"}, PageState::PasswordPending},
    {"SilentBox", [](SimulatorOptions& o) { o.faults[CmdPassword] = SimFault::Silent; }, "connect", "连接",
     {"系统命令接收失败!!!"}, PageState::Idle},
    {"ConfigureRefused", [](SimulatorOptions& o) { o.configureResult = 1; }, "configure", "配置",
     {"机顶盒信息配置失败!!!"}, PageState::Connected},
    {"StoresAnotherMac", [](SimulatorOptions& o) { o.storeFault = SimStoreFault::OtherMac; }, "self_test", "自检",
     {"机顶盒回读的身份信息与发送的不一致!!!\n    MAC地址: 发送 00:D0:D0:12:34:56, 机顶盒中为 00:D0:D0:12:34:5F\n"
      "该机顶盒不能就此下线, 请重新配置并自检!!!"},
     PageState::Connected},
    {"RebootUnanswered", [](SimulatorOptions& o) { o.faults[CmdReboot] = SimFault::Close; }, "reboot", "重启",
     {"系统命令接收失败!!!"}, PageState::Idle},
};

class LineStopTest : public testing::TestWithParam<StopCase> {};

TEST_P(LineStopTest, StopsAtTheFirstFailureWithThatStepsMessage)
{
    const StopCase& c = GetParam();
    SimulatorOptions options = BoxOfFamily(4);
    // The row's lambda alters the family-4 options before the cycle is built, so the first box
    // already carries the fault.
    c.box(options);
    LineCycle cycle(options);
    cycle.Scan(kSerial);
    EXPECT_EQ(cycle.w.prompter.Texts(), c.boxes);
    EXPECT_EQ(cycle.Page().State(), c.state);
    // The result line must begin with the stop prefix, the step's operator label and a colon.
    EXPECT_EQ(cycle.Shown("lineResult").rfind(std::string("停止于") + c.label + ": ", 0), 0u)
        << cycle.Shown("lineResult");
    EXPECT_EQ(cycle.Page().LineCounts().stopped, 1);
    const std::vector<LedgerEvent> results = cycle.LineResults();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].ok, false);
    // The ledger names the step by its own name in details.stoppedAt, and its message is the last
    // text the operator was shown.
    EXPECT_EQ(results[0].details.value(QStringLiteral("stoppedAt")).toString().toStdString(), c.step);
    EXPECT_EQ(results[0].message.toStdString(), c.boxes.back());
    // A reboot that fails was still requested, so the no-reboot check applies only to the steps
    // before it.
    if (c.step != std::string("reboot")) {
        EXPECT_EQ(cycle.Requests(CmdReboot), 0u) << "a stopped box is not rebooted";
    }
}

// Each instance is named after its row, e.g.
// Failures/LineStopTest.StopsAtTheFirstFailureWithThatStepsMessage/WrongModel.
INSTANTIATE_TEST_SUITE_P(Failures, LineStopTest, testing::ValuesIn(kStopCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Twenty boxes down the line, faults among them: each good box configured,
// verified and rebooted once, each faulty one stopped and recovered by the
// operator as the manual flow would, the IP counter moved once per box that
// left configured, and one result per box in the ledger.
TEST(LineModeTest, ABatchWithFaultsSprinkledLeavesTheCountersAsTheManualFlowWould)
{
    // DuplicateNo is a good box scanned with box 0's serial, whose guard question is answered No.
    enum Fault { None, WrongModel, RefusedPassword, AnotherMac, Silent, DuplicateNo };
    // Fifteen good boxes, and five faulty ones at positions 2, 5, 8, 10 and 13.
    const Fault batch[20] = {None,    None, WrongModel, None, None,        RefusedPassword, None,
                             None,    AnotherMac, None, Silent, None,       None,            DuplicateNo,
                             None,    None, None,       None, None,        None};
    LineCycle cycle(BoxOfFamily(4));
    // The IP counter before any box is scanned; the expected final value is derived from it.
    const std::string firstIp = cycle.FileValue("IpAddr");
    int good = 0, leftConfigured = 0;
    for (int n = 0; n < 20; ++n) {
        SCOPED_TRACE(n);
        SimulatorOptions options = BoxOfFamily(4);
        std::string serial = SerialOfBox(n);
        switch (batch[n]) {
        case WrongModel: options.model = "QMR420V3(HWDHA-KM6200-000)"; break;
        case RefusedPassword: options.rejectPassword = true; break;
        case AnotherMac: options.storeFault = SimStoreFault::OtherMac; break;
        case Silent: options.faults[CmdPassword] = SimFault::Silent; break;
        case DuplicateNo: serial = SerialOfBox(0); break; // the first box's identity again
        case None: break;
        }
        // Every box, good or faulty, is a new simulator at the same address, so the request counts
        // below are per box.
        cycle.NextBox(options);
        // The answer is queued for the guard's question when box 0's identity comes again;
        // answering No stops that box, which then counts among the stopped ones.
        if (batch[n] == DuplicateNo)
            cycle.w.prompter.AnswerNext(IDNO);
        cycle.w.prompter.Clear();
        cycle.Scan(serial);
        if (batch[n] == None) {
            EXPECT_TRUE(cycle.w.prompter.Boxes().empty());
            EXPECT_EQ(cycle.Requests(CmdConfigure), 1u);
            EXPECT_EQ(cycle.Requests(CmdSelfTest), 1u);
            EXPECT_EQ(cycle.Requests(CmdReboot), 1u);
            ++good;
            ++leftConfigured;
            continue;
        }
        // A faulty box must end without a reboot, whichever step it stopped at.
        EXPECT_EQ(cycle.Requests(CmdReboot), 0u);
        // The operator takes a stopped box off the line as the manual flow does.
        if (cycle.Page().State() == PageState::Connected) {
            // A box stopped after its configure, as with AnotherMac, counts toward the IP counter
            // only when the station marks the unit configured.
            leftConfigured += cycle.w.station.config.UnitConfigured ? 1 : 0;
            cycle.Click(IDC_DISCONNECT);
        } else if (cycle.Page().State() == PageState::PasswordPending) {
            // The password wait is ended by swapping in a new simulator and clicking connect; the
            // Idle check below requires that this ends the wait.
            cycle.NextBox(BoxOfFamily(4)); // unplugged: the retry fails and ends the wait
            cycle.Click(IDC_CONNECT);
        }
        // Every box must leave the page Idle before the next one is scanned.
        ASSERT_EQ(cycle.Page().State(), PageState::Idle);
    }
    EXPECT_EQ(cycle.Page().LineCounts().good, good);
    EXPECT_EQ(cycle.Page().LineCounts().stopped, 20 - good);
    // One line result per box, failures included, twenty in all.
    EXPECT_EQ(cycle.LineResults().size(), 20u);
    char expected[16];
    // NextIpAddr advances the copied address in place, once per box that left configured; with the
    // fifteen good boxes alone it is applied fifteen times.
    std::snprintf(expected, sizeof expected, "%s", firstIp.c_str());
    for (int k = 0; k < leftConfigured; ++k)
        NextIpAddr(expected);
    EXPECT_EQ(cycle.FileValue("IpAddr"), expected);
}

} // namespace
