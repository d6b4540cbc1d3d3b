// The station's window records what every box received in its ledger, and
// asks before an identity goes out a second time.
#include "ledger/ledger.h"
#include "reports/ledger_export.h"
#include "production/model_judgement.h"
#include "reports/ledger_summary.h"
#include "resources/resource.h"
#include "tests/ledger/support/ledger_test_support.h"
#include "tests/support/loopback.h"
#include "tests/station/ledgered_cycle.h"
#include "tests/support/qt/box_cycle.h"

#include <QJsonDocument>
#include <QTextStream>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

const char* const kSerial = "b400000000000010000000D0D0123456";
const char* const kOtherSerial = "b300000000000010000000D0D0123457";
const char* const kMac = "00:D0:D0:12:34:56";

std::vector<std::string> KindsOf(const std::vector<LedgerEvent>& events)
{
    std::vector<std::string> kinds;
    for (const LedgerEvent& event : events)
        kinds.push_back(event.kind.toStdString());
    return kinds;
}

TEST(BoxCycleLedgerTest, EveryEventOfABoxCycleIsRecorded)
{
    LedgeredCycle cycle(BoxOfFamily(4));
    cycle.Configure(kSerial);
    cycle.Click(IDC_SELF_TEST);
    cycle.Click(IDC_TELNET);
    cycle.Click(IDC_DISCONNECT);

    const std::vector<LedgerEvent> events = cycle.Events();
    EXPECT_EQ(KindsOf(events), (std::vector<std::string>{"login", "configure", "configure_verdict", "self_test",
                                                          "verify", "telnet", "counter_advance", "disconnect"}));
    ASSERT_EQ(events.size(), 8u);
    for (const LedgerEvent& event : events) {
        EXPECT_EQ(event.cycleId, events.front().cycleId) << "one box, one cycle";
        EXPECT_EQ(event.station.toStdString(), "line-1");
        EXPECT_EQ(event.operatorName.toStdString(), "tester");
        EXPECT_EQ(event.mode.toStdString(), "manual");
    }
    const LedgerEvent& login = events[0];
    EXPECT_EQ(login.ok, true);
    EXPECT_EQ(login.boxAddress.toStdString(), cycle.box->Address());
    EXPECT_EQ(login.details.value(QStringLiteral("model")).toString().toStdString(), "QMR426(HWDT-VX742-000)");
    const std::string loginText = QJsonDocument(login.details).toJson().toStdString();
    EXPECT_EQ(loginText.find("123456"), std::string::npos) << "never the password";

    const LedgerEvent& configure = events[1];
    EXPECT_EQ(configure.productId.toStdString(), kSerial);
    EXPECT_EQ(configure.macAddr.toStdString(), kMac);
    EXPECT_EQ(configure.ipAddr.toStdString(), "192.168.10.101");
    EXPECT_EQ(cycle.ReceivedText(offsetof(StbConfigCommon, ProductID)), kSerial) << "what the box received";
    EXPECT_EQ(events[2].ok, true);
    EXPECT_EQ(events[2].message.toStdString(), "机顶盒信息配置成功!!!");
    EXPECT_EQ(events[3].ok, true) << "the serial number passed its check";
    EXPECT_EQ(events[4].ok, true) << "the box holds what it was sent";
    EXPECT_EQ(events[5].message.toStdString(), "TELNET 成功启动!!!");
    const QJsonObject& advance = events[6].details;
    EXPECT_EQ(advance.value(QStringLiteral("key")).toString().toStdString(), "IpAddr");
    EXPECT_EQ(advance.value(QStringLiteral("old")).toString().toStdString(), "192.168.10.101");
    EXPECT_EQ(advance.value(QStringLiteral("new")).toString().toStdString(), "192.168.10.102");
    EXPECT_EQ(events[6].ok, true) << "written into the file";
}

// Every refusal the operator reads is a failure in the ledger under the
// very text shown, and the summary counts failures by those texts alone.
struct RefusalCase {
    const char* name;
    SimulatorOptions box;
    std::function<void(LedgeredCycle&)> steps;
    std::string shown;
};

SimulatorOptions With(SimulatorOptions options, const std::function<void(SimulatorOptions&)>& change)
{
    change(options);
    return options;
}

TEST(BoxCycleLedgerTest, EveryRefusalIsAFailureWithTheTextShown)
{
    const auto connect = [](LedgeredCycle& c) { c.Click(IDC_CONNECT); };
    const RefusalCase cases[] = {
        {"password refused", With(BoxOfFamily(4), [](SimulatorOptions& o) { o.rejectPassword = true; }), connect,
         "系统密码未通过认证!!!"},
        {"box of another family", BoxOfFamily(1), connect, kModelMismatchText},
        {"model of no known group", BoxOfFamily(4, "ACME-9"), connect,
         "导入的配置文件中机顶盒型号与实际机顶盒型号不一致!  请确认!连接的机顶盒型号为: ACME-9\n"},
        {"old box on another family", BoxOfFamily(0), connect, kModelMismatchText},
        {"unknown model on another family's file", With(BoxOfFamily(4), [](SimulatorOptions& o) { o.emptyModel = true; }),
         [](LedgeredCycle& c) { c.Configure(kSerial); },
         "连接的机顶盒型号未知(系统默认为QMR410新版本), 而导入的配置文件属于其它型号, 不能向该机顶盒发送配置信息!!!\n"
         "请确认机顶盒型号后重新连接."},
        {"telnet not started", With(BoxOfFamily(4), [](SimulatorOptions& o) { o.telnetResult = kTelnetStartFailed; }),
         [](LedgeredCycle& c) {
             c.Click(IDC_CONNECT);
             c.Click(IDC_TELNET);
         },
         "TELNET 启动失败!!!"},
        {"no upgrade information", With(BoxOfFamily(4), [](SimulatorOptions& o) { o.noUpgradeInfo = true; }),
         [](LedgeredCycle& c) {
             c.Connect();
             c.RequestUpgrade();
             c.Click(IDC_UPGRADE_MTD);
         },
         "机顶盒升级信息接受失败!!!"},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        LedgeredCycle cycle(c.box);
        c.steps(cycle);
        const std::vector<std::string> texts = cycle.w.prompter.Texts();
        EXPECT_NE(std::find(texts.begin(), texts.end(), c.shown), texts.end()) << "shown";
        const std::vector<LedgerEvent> events = cycle.Events();
        EXPECT_TRUE(std::any_of(events.begin(), events.end(), [&](const LedgerEvent& e) {
            return e.ok == false && e.message.toStdString() == c.shown;
        })) << "recorded as a failure with the text shown";

        const auto db = cycle.Database();
        QString error;
        const std::optional<LedgerSummary> summary = SummarizeLedger(db->Db(), QString(), &error);
        ASSERT_TRUE(summary.has_value()) << error.toStdString();
        ASSERT_EQ(summary->failuresByMessage.size(), 1u);
        EXPECT_EQ(summary->failuresByMessage[0].first.toStdString(), c.shown);
        EXPECT_EQ(summary->failuresByMessage[0].second, 1);
    }
}

// How a box fails the self-test, and what the ledger calls it: a dead box
// and a slow one read differently.
struct LinkFailureCase {
    SimFault fault;
    const char* failure;
};
const LinkFailureCase kLinkFailureCases[] = {
    {SimFault::Close, "closed"},
    {SimFault::Silent, "timed_out"},
    {SimFault::WrongCode, "malformed"},
};

TEST(BoxCycleLedgerTest, LinkFailuresAreRecordedWithTheirMessageAndKind)
{
    for (const LinkFailureCase& c : kLinkFailureCases) {
        SimulatorOptions options = BoxOfFamily(4);
        options.faults = {{CmdSelfTest, c.fault}};
        LedgeredCycle cycle(options);
        cycle.w.station.link.SetTimeouts(std::chrono::milliseconds(300), std::chrono::milliseconds(300));
        cycle.Configure(kSerial);
        cycle.Click(IDC_SELF_TEST);
        const std::vector<LedgerEvent> events = cycle.Events();
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.back().kind.toStdString(), "link_failure");
        EXPECT_EQ(events.back().message.toStdString(), "系统命令接受失败!!!");
        EXPECT_EQ(events.back().details.value(QStringLiteral("failure")).toString().toStdString(), c.failure);
        EXPECT_EQ(events.back().details.value(QStringLiteral("pageState")).toString().toStdString(), "connected");

        // And the export says so.
        const auto db = cycle.Database();
        QString csv;
        QTextStream out(&csv);
        QString error;
        ASSERT_TRUE(ExportEvents(db->Db(), {}, ExportFormat::Csv, out, &error)) << error.toStdString();
        out.flush();
        EXPECT_TRUE(csv.contains(QStringLiteral("\"\"failure\"\":\"\"%1\"\"").arg(QLatin1String(c.failure))))
            << csv.toStdString();
    }
}

// The box needs its home page and upgrade URLs with their logins, exactly as
// the file and the operator give them; the ledger keeps them without the password.
TEST(BoxCycleLedgerTest, UrlPasswordsReachTheBoxButNotTheLedger)
{
    const std::string homePage = "http://portal:H0meS3cret@127.0.0.1/epg/index.jsp";
    const std::string upgradeUrl = "http://factory:Upgr4deS3cret@127.0.0.1/allmtd.jpg";
    LedgeredCycle cycle(BoxOfFamily(4));
    std::strcpy(cycle.w.station.config.Family4Record.HomePage, homePage.c_str());
    cycle.Configure(kSerial);
    cycle.Click(IDC_SELF_TEST);
    cycle.Page().SetDlgItemText(IDC_UPGRADE_URL, QString::fromStdString(upgradeUrl));
    cycle.RequestUpgrade();
    cycle.Click(IDC_DISCONNECT);

    EXPECT_EQ(cycle.ReceivedText(offsetof(StbConfigCommon, HomePage)), homePage);
    const std::optional<MtdUpgradeRequest> upgrade = cycle.box->LastMtdUpgrade();
    ASSERT_TRUE(upgrade.has_value());
    EXPECT_EQ(std::string(upgrade->Url, strnlen(upgrade->Url, sizeof upgrade->Url)), upgradeUrl);

    std::map<std::string, std::string> kept;
    for (const LedgerEvent& event : cycle.Events()) {
        const std::string text = QJsonDocument(event.details).toJson().toStdString() + event.message.toStdString();
        EXPECT_EQ(text.find("S3cret"), std::string::npos) << event.kind.toStdString() << ": " << text;
        if (event.kind == QLatin1String(EventKind::SelfTest))
            kept["home page"] =
                event.details.value(QStringLiteral("shown"))[QStringLiteral("HomePage")].toString().toStdString();
        if (event.kind == QLatin1String(EventKind::FlashUpgrade))
            kept["upgrade"] = event.details.value(QStringLiteral("url")).toString().toStdString();
    }
    EXPECT_EQ(kept, (std::map<std::string, std::string>{{"home page", "http://portal:***@127.0.0.1/epg/index.jsp"},
                                                        {"upgrade", "http://factory:***@127.0.0.1/allmtd.jpg"}}));
}

// How the earlier box's cycle went, and what the guard then does for a box
// about to receive an identity that box received.
struct GuardCase {
    const char* name;
    std::function<void(LedgeredCycle&)> earlier;
    const char* serial; // of the box now
    bool asks;
};

std::unique_ptr<StbSimulator> NextBox(LedgeredCycle& cycle, SimulatorOptions options = BoxOfFamily(4))
{
    options.address = UniqueLoopbackAddress();
    auto box = std::make_unique<StbSimulator>(std::move(options));
    EXPECT_TRUE(box->Start()) << box->Error();
    cycle.Page().SetDlgItemText(IDC_BOX_IP, QString::fromStdString(box->Address()));
    return box;
}

TEST(BoxCycleLedgerTest, GuardAsksOnlyForAnIdentityThatLeftWithABox)
{
    const GuardCase cases[] = {
        {"earlier box configured and disconnected",
         [](LedgeredCycle& c) {
             c.Configure(kSerial);
             c.Click(IDC_DISCONNECT);
         },
         kSerial, true},
        {"earlier box configured and rebooted",
         [](LedgeredCycle& c) {
             c.Configure(kSerial);
             c.Click(IDC_REBOOT);
         },
         kSerial, true},
        {"earlier box with another identity",
         [](LedgeredCycle& c) {
             c.Configure(kOtherSerial);
             c.Click(IDC_DISCONNECT);
         },
         kSerial, false},
        {"earlier box's cycle ended in a link failure",
         [](LedgeredCycle& c) {
             c.Configure(kSerial);
             c.Click(IDC_SELF_TEST); // the box closes the link: the counters never ran
         },
         kSerial, false},
    };
    for (const GuardCase& c : cases) {
        SCOPED_TRACE(c.name);
        SimulatorOptions options = BoxOfFamily(4);
        if (std::string(c.name).find("link failure") != std::string::npos)
            options.faults = {{CmdSelfTest, SimFault::Close}};
        LedgeredCycle cycle(options);
        c.earlier(cycle);
        const auto next = NextBox(cycle);
        cycle.Click(IDC_CONNECT);
        cycle.w.prompter.Clear();
        StationWindow::Type(cycle.Page(), IDC_SERIAL, c.serial);
        cycle.Click(IDC_CONFIGURE); // unanswered: the default, No
        const std::vector<ShownBox> boxes = cycle.w.prompter.Boxes();
        ASSERT_FALSE(boxes.empty());
        const bool asked = boxes.front().style == (MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
        EXPECT_EQ(asked, c.asks) << boxes.front().text;
        EXPECT_EQ(next->LastConfigureRecord().empty(), c.asks) << "No sends nothing";
        if (asked) {
            EXPECT_NE(boxes.front().text.find(kMac), std::string::npos) << "names the value";
            EXPECT_NE(boxes.front().text.find("line-1"), std::string::npos) << "names the station";
            cycle.w.prompter.AnswerNext(IDYES);
            cycle.Click(IDC_CONFIGURE);
            EXPECT_FALSE(next->LastConfigureRecord().empty()) << "Yes configures anyway";
        }
    }
}

TEST(BoxCycleLedgerTest, ConfiguringAgainInTheSameCycleDoesNotAsk)
{
    LedgeredCycle cycle(BoxOfFamily(4));
    cycle.Configure(kSerial);
    cycle.Click(IDC_CONFIGURE);
    EXPECT_EQ(cycle.w.prompter.Texts(), (std::vector<std::string>{"连接的机顶盒型号为: QMR426(HWDT-VX742-000)\n",
                                                                    "机顶盒信息配置成功!!!", "机顶盒信息配置成功!!!"}));
}

// A failed configure gave the box nothing: its values are free.
TEST(BoxCycleLedgerTest, ValuesOfAFailedConfigureAreFree)
{
    SimulatorOptions refusing = BoxOfFamily(4);
    refusing.configureResult = 1;
    LedgeredCycle cycle(refusing);
    cycle.Configure(kSerial);
    cycle.Click(IDC_DISCONNECT);
    const auto next = NextBox(cycle);
    cycle.w.prompter.Clear();
    cycle.Configure(kSerial);
    EXPECT_EQ(cycle.w.prompter.Texts(),
              (std::vector<std::string>{"连接的机顶盒型号为: QMR426(HWDT-VX742-000)\n", "机顶盒信息配置成功!!!"}));
}

// A repeated IP address is only a duplicate when the IP counter hands them out.
TEST(BoxCycleLedgerTest, RepeatedAddressAsksOnlyWithTheIpCounterOn)
{
    for (const bool counterOn : {true, false}) {
        SCOPED_TRACE(counterOn ? "IP counter on" : "IP counter off");
        LedgeredCycle cycle(BoxOfFamily(4));
        cycle.Configure(kSerial);
        cycle.Click(IDC_DISCONNECT);
        // Someone set the counter back: the next box is offered the same address.
        WritePrivateProfileStringA("StbCfg", "IpAddr", "192.168.10.101", cycle.cfgFile.c_str());
        cycle.w.Browse(cycle.cfgFile);
        const auto next = NextBox(cycle);
        cycle.Click(IDC_CONNECT);
        if (!counterOn)
            cycle.Click(IDC_AUTO_IP);
        cycle.w.prompter.Clear();
        StationWindow::Type(cycle.Page(), IDC_SERIAL, kOtherSerial);
        cycle.Click(IDC_CONFIGURE);
        ASSERT_FALSE(cycle.w.prompter.Boxes().empty());
        const ShownBox& first = cycle.w.prompter.Boxes().front();
        EXPECT_EQ(first.style == (MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2), counterOn) << first.text;
        if (counterOn) {
            EXPECT_NE(first.text.find("192.168.10.101"), std::string::npos);
        }
    }
}

} // namespace
