/*
 * Drives the self-test button against a simulated box and checks what the page shows afterwards.
 * ConfigureAndTest connects, enters a serial number, configures and then tests, clearing the
 * prompter in between so only the self-test's boxes remain. TestABoxConfiguredElsewhere instead
 * uses a second Station to store a serial number that the page would refuse to send. The cases
 * cover the reply body size per family and model, family 0's verdict texts, USB count and serial
 * verdicts, link faults that drop back to idle, and the emptying of the fields at the next login.
 */
#include "link/station.h"
#include "resources/resource.h"
#include "tests/support/qt/box_cycle.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Passes CheckSerialNumber with 0, so it is used wherever a case expects no serial-number box.
const char* const kGoodSerial = "b400000000000010000000D0D0123456";

// Connects, configures with a serial number and runs the self-test.
void ConfigureAndTest(BoxCycle& cycle, const char* serial)
{
    cycle.Connect();
    // Sets the text directly instead of typing it key by key.
    cycle.Page().SetDlgItemText(IDC_SERIAL, QString::fromLatin1(serial));
    cycle.Click(IDC_CONFIGURE);
    cycle.w.prompter.Clear();
    cycle.Click(IDC_SELF_TEST);
}

// A box configured elsewhere (the station refuses to send a serial number
// whose check byte is wrong) holds serial; then the station tests it.
void TestABoxConfiguredElsewhere(BoxCycle& cycle, const char* serial)
{
    // A second, separate station with its own config and link, so its configure command reaches
    // the box without the page's check.
    Station other;
    other.config.CurrentModelFamily = cycle.w.station.config.CurrentModelFamily;
    StbConfigWlan& record = other.config.Family1Record;
    std::strcpy(record.ProductID, serial);
    // Sent as the login's payload; the length 6 below covers the six characters without the
    // terminator.
    char password[] = "123456";
    ASSERT_EQ(other.link.Connect(cycle.box->Address().c_str(), kStbPort), 0);
    ASSERT_EQ(other.link.SendCommand(CmdPassword, 6, reinterpret_cast<uint8_t*>(password)), 0);
    // Each command must be answered with a header before the next one is sent; a null header fails
    // the case here.
    ASSERT_NE(other.link.ReceiveHeader(), nullptr);
    ASSERT_EQ(other.link.SendCommand(CmdConfigure, sizeof record, reinterpret_cast<uint8_t*>(&record)), 0);
    ASSERT_NE(other.link.ReceiveHeader(), nullptr);
    // Closes its link before the station under test connects.
    other.link.Close();
    cycle.Connect();
    cycle.Click(IDC_SELF_TEST);
}

TEST(SelfTestTest, ReplyBodySizeFollowsTheFamilyAndTheModel)
{
    struct Case {
        const char* sample;
        ModelFamily family;
        const char* model;
        // The reply length the simulator records for the self-test, which differs per family; in
        // family 2 the block fields are also shown.
        std::size_t body;
        bool blockFields;
    };
    const Case cases[] = {
        {"family0.ini", 0, "", 1468, false},
        {"family1.ini", 1, "", 1844, false},
        {"family2_drm_verimatrix.ini", 2, "QMR420(V5) R420V5", 4416, true},
        {"family2_drm_irdeto.ini", 2, "R420V5", 4416, true},
        {"family5_drm_irdeto.ini", 5, "", 4380, false},
        {"family3.ini", 3, "", 2660, false},
        {"family4.ini", 4, "", 4596, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sample << " '" << c.model << "'");
        SimulatorOptions options = BoxOfFamily(c.family, c.model);
        // Block values other than the default, so the cases that show block fields can be told
        // apart from those that leave them empty.
        options.selfTest.badBlocks = 3;
        options.selfTest.blockStatus = "2 blocks remapped";
        BoxCycle cycle(c.sample, options);
        ConfigureAndTest(cycle, kGoodSerial);
        const auto exchanges = cycle.box->Exchanges();
        ASSERT_FALSE(exchanges.empty());
        EXPECT_EQ(exchanges.back().command, CmdSelfTest);
        // The request carries a two-byte body in every family.
        EXPECT_EQ(exchanges.back().length, 2u);
        EXPECT_EQ(exchanges.back().replyLength, c.body);
        EXPECT_TRUE(cycle.w.prompter.Boxes().empty()) << "the reply was read whole and the serial passes";
        EXPECT_TRUE(cycle.w.station.link.IsOpen());
        EXPECT_EQ(cycle.Text(IDC_ST_MAC), "00:D0:D0:12:34:56");
        EXPECT_EQ(cycle.Text(IDC_ST_IP), "192.168.10.101");
        EXPECT_EQ(cycle.Text(IDC_ST_HOME_PAGE), "http://iptv.example.cn/epg/index.jsp");
        EXPECT_EQ(cycle.Text(IDC_ST_NET_TYPE), "LAN");
        EXPECT_EQ(cycle.Text(IDC_ST_BLOCK_STATUS), c.blockFields ? "2 blocks remapped" : "");
        EXPECT_EQ(cycle.Text(IDC_ST_BAD_BLOCKS), c.blockFields ? "3" : "");
        // The serial field stays blank in family 0, and the smartcard text appears only from
        // family 2 upward.
        EXPECT_EQ(cycle.Text(IDC_ST_SERIAL), c.family == 0 ? "" : kGoodSerial);
        EXPECT_EQ(cycle.Text(IDC_ST_SMARTCARD), c.family >= 2 ? "Smartcard: inserted, ATR OK" : "");
    }
}

TEST(SelfTestTest, FamilyZeroShowsVerdictTexts)
{
    SimulatorOptions options = BoxOfFamily(0);
    // Verdict codes 0, 1 and 7 are expected to show as the three texts checked below, in the same
    // order.
    options.selfTest.verdicts = {0, 1, 7};
    BoxCycle cycle("family0.ini", options);
    // A five-character serial would fail the length check in other families, yet family 0 shows no
    // box for it.
    ConfigureAndTest(cycle, "12345");
    EXPECT_EQ(cycle.Text(IDC_ST_USB1), "Succeed");
    EXPECT_EQ(cycle.Text(IDC_ST_USB2), "Failed");
    EXPECT_EQ(cycle.Text(IDC_ST_USB_COUNT), "Incomprehension");
    EXPECT_TRUE(cycle.w.prompter.Boxes().empty()) << "family 0 does not check the serial number";
}

TEST(SelfTestTest, UsbCountAndSerialNumberVerdicts)
{
    struct Case {
        int32_t usbCount;
        const char* serial;
        const char* usbText;
        std::vector<std::string> boxes;
        // True only for the case whose serial has a wrong check byte, which the page would not
        // send itself.
        bool configuredElsewhere = false;
    };
    const Case cases[] = {
        {-1, kGoodSerial, "检测USB设备错误!", {}},
        {2, kGoodSerial, "2", {}},
        {2, "b400000000000010000000D0D012345", "2", {"序列号长度有误!!!"}},
        {0, "b500000000000010000000D0D0123456", "0", {"序列号校验失败!!!"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.serial);
        SimulatorOptions options = BoxOfFamily(1);
        options.selfTest.usbCount = c.usbCount;
        BoxCycle cycle("family1.ini", options);
        if (c.configuredElsewhere)
            TestABoxConfiguredElsewhere(cycle, c.serial);
        else
            ConfigureAndTest(cycle, c.serial);
        EXPECT_EQ(cycle.Text(IDC_ST_USB_COUNT), c.usbText);
        EXPECT_EQ(cycle.w.prompter.Texts(), c.boxes);
        EXPECT_TRUE(cycle.w.station.link.IsOpen()) << "a bad serial number keeps the box connected";
    }
}

TEST(SelfTestTest, LinkFailuresReturnToIdle)
{
    struct Case {
        SimFault fault;
        const char* message;
    };
    const Case cases[] = {
        {SimFault::Close, "系统命令接受失败!!!"},
        {SimFault::WrongCode, "系统命令接受失败!!!"},
        {SimFault::MidBody, "自检信息接收失败!!!"},
        {SimFault::ShortBody, "自检信息接收失败!!!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        SimulatorOptions options = BoxOfFamily(4);
        // Only the self-test is faulted, so connecting stays healthy.
        options.faults[CmdSelfTest] = c.fault;
        BoxCycle cycle("family4.ini", options);
        cycle.Connect();
        // Puts the telnet button in its other caption so the test can see it reset after the
        // failure.
        cycle.Page().SetDlgItemText(IDC_TELNET, QString::fromUtf8("关闭INETD"));
        cycle.Click(IDC_SELF_TEST);
        EXPECT_EQ(cycle.w.prompter.Boxes(), std::vector<ShownBox>{AppBox(c.message)});
        EXPECT_FALSE(cycle.w.station.link.IsOpen());
        EXPECT_EQ(cycle.Text(IDC_STATUS), "空闲，未连接.");
        EXPECT_EQ(cycle.Text(IDC_TELNET), "启动INETD");
        EXPECT_EQ(cycle.Text(IDC_MAC), ":::::") << "the emptied serial edit ran the serial entry";
        EXPECT_TRUE(cycle.w.Dialog().IsDlgItemEnabled(IDC_BROWSE));
    }
}

TEST(SelfTestTest, FieldsAreEmptiedAtTheNextLogin)
{
    BoxCycle cycle("family3.ini", BoxOfFamily(3));
    ConfigureAndTest(cycle, kGoodSerial);
    ASSERT_EQ(cycle.Text(IDC_ST_USB1), "USB1: mass storage detected, read/write OK");
    // The fields are checked right after disconnecting: texts empty, and the IP field reset to
    // 0.0.0.0.
    cycle.Click(IDC_DISCONNECT);
    EXPECT_EQ(cycle.Text(IDC_ST_USB1), "");
    EXPECT_EQ(cycle.Text(IDC_ST_IP), "0.0.0.0");
}

} // namespace
