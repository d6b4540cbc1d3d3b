/*
 * Drives the production page through a BoxCycle (a loaded sample file, a simulated box and a
 * station window) to check what Configure sends and stores, and what reboot, disconnect and a lost
 * connection do to the unit's address counter. Each test connects first, because configure and
 * reboot act on an open link. It then clicks page buttons and reads back four things: the
 * prompter's boxes, the station's config, the simulator's recorded exchanges and the sample file
 * on disk. The counter tests expect the address in the file to move on when a configured unit is
 * disconnected or rebooted, and to stay put after a lost connection or an unconfigured unit.
 */
#include "link/wire_encoding.h"
#include "resources/resource.h"
#include "tests/support/qt/box_cycle.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// One sample configuration file, the family its box belongs to, and the byte length the record in
// use must have for it. Files of one family can differ in length: the three family 2 files take
// 3992, 4080 and 4016 bytes.
struct Sample {
    const char* file;
    ModelFamily family;
    std::size_t bodyLength;
};

const Sample kSamples[] = {
    {"family0.ini", 0, 1456},
    {"family1.ini", 1, 1456},
    {"family2_drm_orvik.ini", 2, 3992},
    {"family2_drm_irdeto.ini", 2, 4080},
    {"family2_drm_verimatrix.ini", 2, 4016},
    {"family3.ini", 3, 2272},
    {"family4.ini", 4, 4208},
    {"family5_drm_none.ini", 5, 3992},
    {"family5_drm_irdeto.ini", 5, 4080},
    {"family5_drm_verimatrix.ini", 5, 4016},
};

const char* const kSerial = "b400000000000010000000D0D0123456";

TEST(ConfigureTest, BoxReceivesTheRecordInUseInWireOrder)
{
    // Each sample gets a fresh BoxCycle, so one file's record or counter cannot carry into the
    // next sample's checks.
    for (const Sample& s : kSamples) {
        SCOPED_TRACE(s.file);
        BoxCycle cycle(s.file, BoxOfFamily(s.family));
        cycle.Connect();
        cycle.Page().SetDlgItemText(IDC_SERIAL, QString::fromLatin1(kSerial));
        cycle.Click(IDC_CONFIGURE);

        EXPECT_EQ(cycle.w.prompter.Boxes(), std::vector<ShownBox>{AppBox("机顶盒信息配置成功!!!")});
        // The sleeper records pauses instead of sleeping. A successful configure asks for exactly
        // one 3000 pause, and the failure table below expects none.
        EXPECT_EQ(cycle.sleeper.pauses, std::vector<unsigned>{3000});
        EXPECT_TRUE(cycle.w.station.config.UnitConfigured);

        // RecordInUse picks the family's record out of the station config. Checking its length
        // against the sample first makes a wrong record choice fail here rather than as a long
        // byte mismatch.
        const auto record = RecordInUse(cycle.w.station.config);
        ASSERT_TRUE(record.has_value());
        ASSERT_EQ(record->length, s.bodyLength);
        EXPECT_STREQ(record->ProductID(), kSerial);
        EXPECT_STREQ(record->MacAddr(), "00:D0:D0:12:34:56");
        EXPECT_STREQ(record->IpAddr(), "192.168.10.101");

        // The expected wire bytes are a copy of the record put through ConfigToNetworkOrder with
        // the family and DRM supplier. Comparing the wire against that copy, and the stored record
        // against its untouched bytes, shows that conversion happens on a copy and never on the
        // record.
        std::vector<uint8_t> expected(record->data, record->data + record->length);
        ConfigToNetworkOrder(expected.data(), s.family, cycle.w.station.config.CurrentDrmSupplier);
        EXPECT_EQ(cycle.box->LastConfigureWire(), expected);
        EXPECT_EQ(cycle.box->LastConfigureRecord(),
                  std::vector<uint8_t>(record->data, record->data + record->length))
            << "the record itself stays in host order";
    }
}

TEST(ConfigureTest, ConfiguringTwiceSendsTheSameBody)
{
    // The first configure must change nothing in the record that the second would send, since the
    // address counter only moves at disconnect or reboot.
    BoxCycle cycle("family4.ini", BoxOfFamily(4));
    cycle.Connect();
    cycle.Click(IDC_CONFIGURE);
    const std::vector<uint8_t> first = cycle.box->LastConfigureWire();
    cycle.Click(IDC_CONFIGURE);
    EXPECT_EQ(cycle.box->LastConfigureWire(), first);
    EXPECT_EQ(cycle.w.prompter.Texts(), (std::vector<std::string>{"机顶盒信息配置成功!!!", "机顶盒信息配置成功!!!"}));
}

TEST(ConfigureTest, EmptyAddressIsRefusedBeforeAnythingIsStored)
{
    BoxCycle cycle("family1.ini", BoxOfFamily(1));
    cycle.Connect();
    // Taken before the click so the refusal can be shown to leave the MAC as it was, as well as
    // the address.
    const std::string macBefore = cycle.w.station.config.Family1Record.MacAddr;
    cycle.Page().SetDlgItemText(IDC_UNIT_IP, QString());
    // Exchanges counted before the click: an empty address must be refused before any request goes
    // out.
    const std::size_t exchanges = cycle.box->Exchanges().size();
    cycle.Click(IDC_CONFIGURE);
    EXPECT_EQ(cycle.w.prompter.Boxes(), std::vector<ShownBox>{AppBox("IP地址不能为空！")});
    EXPECT_EQ(cycle.box->Exchanges().size(), exchanges) << "nothing on the wire";
    EXPECT_STREQ(cycle.w.station.config.Family1Record.IpAddr, "192.168.10.101");
    EXPECT_EQ(std::string(cycle.w.station.config.Family1Record.MacAddr), macBefore);
    // The refusal is a page-side check, so the link to the box stays open.
    EXPECT_TRUE(cycle.w.station.link.IsOpen());
}

// A serial number whose check byte is wrong names a wrong MAC address: as
// the self-test judges it, configure sends nothing, stores and takes nothing.
TEST(ConfigureTest, SerialWithAWrongCheckByteIsNotSent)
{
    // One serial against one sample. sent says whether the self-test's check lets it through to
    // the box.
    struct Case {
        const char* sample;
        ModelFamily family;
        const char* serial;
        bool sent;
    };
    // Rows: a changed last digit on family 4, a changed leading character on family 1, a serial
    // one character short (sent, since length is not judged here) and a wrong digit on family 0,
    // which is not checked.
    const Case cases[] = {
        {"family4.ini", 4, "b400000000000010000000D0D0123457", false},
        {"family1.ini", 1, "b500000000000010000000D0D0123456", false},
        {"family4.ini", 4, "b400000000000010000000D0D012345", true}, // its length is the self-test's to tell
        {"family0.ini", 0, "b400000000000010000000D0D0123457", true}, // the self-test checks no family 0 serial
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.serial);
        BoxCycle cycle(c.sample, BoxOfFamily(c.family));
        cycle.Connect();
        StationWindow::Type(cycle.Page(), IDC_SERIAL, c.serial);
        // The pause lets the serial entry finish before the file is read, so whatever the entry
        // itself writes is in the snapshot and only the configure click is compared.
        cycle.PauseAfterEntry();
        const std::string fileBefore = cycle.w.dir.Read("cfg.ini");
        const std::string ipBefore = RecordInUse(cycle.w.station.config)->IpAddr();

        cycle.Click(IDC_CONFIGURE);
        EXPECT_EQ(cycle.w.prompter.Boxes(),
                  std::vector<ShownBox>{AppBox(c.sent ? "机顶盒信息配置成功!!!" : "序列号校验失败!!!")});
        // ReceivedText reads the ProductID field of what the box received; it is empty when
        // configure sent nothing.
        EXPECT_EQ(cycle.ReceivedText(offsetof(StbConfigCommon, ProductID)), c.sent ? c.serial : "");
        EXPECT_EQ(cycle.w.station.config.UnitConfigured, c.sent);
        if (!c.sent) {
            EXPECT_EQ(cycle.w.dir.Read("cfg.ini"), fileBefore) << "no address taken";
            EXPECT_EQ(RecordInUse(cycle.w.station.config)->IpAddr(), ipBefore);
            // A refused configure leaves the unit unconfigured, so disconnecting must not advance
            // the address in the file.
            cycle.Click(IDC_DISCONNECT);
            EXPECT_EQ(cycle.FileValue("IpAddr"), "192.168.10.101") << "nothing advanced";
        }
    }
}

TEST(ConfigureTest, FailuresAndTheirEffectsOnThePage)
{
    // result is the code the simulator answers configure with, fault is injected on the configure
    // request, and linkKept says whether the page stays connected afterwards.
    struct Case {
        const char* name;
        uint32_t result;
        SimFault fault;
        const char* message;
        bool linkKept;
    };
    // Only an answered refusal, code 7, keeps the link; every lost or wrong reply drops the
    // connection and returns the page to idle.
    const Case cases[] = {
        {"box refuses", 7, SimFault::None, "机顶盒信息配置失败!!!", true},
        {"box closes before answering", 0, SimFault::Close, "系统命令接收失败!!!", false},
        {"box answers with another code", 0, SimFault::WrongCode, "系统命令接收失败!!!", false},
        {"box never answers", 0, SimFault::Silent, "系统命令接收失败!!!", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimulatorOptions options = BoxOfFamily(3);
        options.configureResult = c.result;
        // With no fault entry the box answers normally, carrying configureResult as its code.
        if (c.fault != SimFault::None)
            options.faults[CmdConfigure] = c.fault;
        BoxCycle cycle("family3.ini", options);
        cycle.Connect();
        cycle.Click(IDC_CONFIGURE);
        EXPECT_EQ(cycle.w.prompter.Boxes(), std::vector<ShownBox>{AppBox(c.message)});
        EXPECT_FALSE(cycle.w.station.config.UnitConfigured);
        EXPECT_TRUE(cycle.sleeper.pauses.empty());
        EXPECT_EQ(cycle.w.station.link.IsOpen(), c.linkKept);
        EXPECT_EQ(cycle.Page().IsDlgItemEnabled(IDC_CONFIGURE), c.linkKept);
        // Browse is enabled exactly when the link is closed, the opposite of Configure.
        EXPECT_EQ(cycle.w.Dialog().IsDlgItemEnabled(IDC_BROWSE), !c.linkKept);
        EXPECT_EQ(cycle.Text(IDC_STATUS), c.linkKept ? "忙碌，保持连接." : "空闲，未连接.");
        if (!c.linkKept) {
            EXPECT_EQ(cycle.Text(IDC_MODEL), "QMR420G(HWDT-VX742-000)\n") << "the model field stays";
        }
    }
}

TEST(RebootTest, RebootEndsTheConnectionWhateverTheReply)
{
    struct Case {
        SimFault fault;
        std::vector<std::string> messages;
    };
    // Every fault row expects the lost-reply box followed by the rebooted box: the page tells the
    // operator the box is rebooting either way.
    const Case cases[] = {
        {SimFault::None, {"远端STB已经重启!!!"}},
        {SimFault::Close, {"系统命令接收失败!!!", "远端STB已经重启!!!"}},
        {SimFault::WrongCode, {"系统命令接收失败!!!", "远端STB已经重启!!!"}},
    };
    for (const Case& c : cases) {
        SimulatorOptions options = BoxOfFamily(1);
        if (c.fault != SimFault::None)
            options.faults[CmdReboot] = c.fault;
        BoxCycle cycle("family1.ini", options);
        cycle.Connect();
        cycle.Click(IDC_REBOOT);
        EXPECT_EQ(cycle.w.prompter.Texts(), c.messages);
        EXPECT_FALSE(cycle.w.station.link.IsOpen());
        EXPECT_EQ(cycle.Text(IDC_STATUS), "空闲，未连接.");
        EXPECT_TRUE(cycle.w.Dialog().IsDlgItemEnabled(IDC_BROWSE));
        EXPECT_EQ(cycle.Text(IDC_MODEL), "QMR410(HWDA-QSP-001)\n") << "a reboot keeps the model field";
    }
}

// The samples switch the IP counter on (AutoIp 1) and the MAC counter on.
TEST(CounterMomentsTest, ConfiguredBoxAdvancesTheAddressOnceAtDisconnect)
{
    // Two configures and one disconnect advance the address once, from 101 to 102, and clear
    // UnitConfigured so a later disconnect cannot advance it again.
    BoxCycle cycle("family1.ini", BoxOfFamily(1));
    cycle.Connect();
    cycle.Click(IDC_CONFIGURE);
    cycle.Click(IDC_CONFIGURE);
    cycle.Click(IDC_DISCONNECT);
    EXPECT_EQ(cycle.FileValue("IpAddr"), "192.168.10.102");
    EXPECT_FALSE(cycle.w.station.config.UnitConfigured);

    // The next box is offered the next address; leaving it unconfigured writes nothing.
    cycle.Connect();
    // The reconnect offers the address written at the last disconnect.
    EXPECT_EQ(cycle.Text(IDC_UNIT_IP), "192.168.10.102");
    // Snapshot taken so the unconfigured box's disconnect can be shown to leave cfg.ini byte for
    // byte as it was.
    const std::string before = cycle.w.dir.Read("cfg.ini");
    cycle.Click(IDC_DISCONNECT);
    EXPECT_EQ(cycle.w.dir.Read("cfg.ini"), before);
}

TEST(CounterMomentsTest, RebootAdvancesBeforeSendingEvenWhenSendingFails)
{
    BoxCycle cycle("family2_drm_irdeto.ini", BoxOfFamily(2));
    cycle.Connect();
    cycle.Click(IDC_CONFIGURE);
    cycle.w.prompter.Clear();
    // With the link closed the reboot request cannot be sent. The file still reads 102, so the
    // counter advanced before the send was tried.
    cycle.w.station.link.Close(); // the box is gone before the reboot goes out
    cycle.Click(IDC_REBOOT);
    EXPECT_EQ(cycle.w.prompter.Texts(), std::vector<std::string>{"重启命令发送失败!!!"});
    EXPECT_EQ(cycle.FileValue("IpAddr"), "192.168.10.102");
    EXPECT_FALSE(cycle.w.station.config.UnitConfigured);
}

TEST(CounterMomentsTest, LostConnectionLeavesTheUnitUnadvanced)
{
    SimulatorOptions options = BoxOfFamily(4);
    // The self-test's connection closes. UnitConfigured stays true through the loss, but the next
    // Connect clears it without writing a new address.
    options.faults[CmdSelfTest] = SimFault::Close;
    BoxCycle cycle("family4.ini", options);
    cycle.Connect();
    cycle.Click(IDC_CONFIGURE);
    cycle.Click(IDC_SELF_TEST);
    EXPECT_TRUE(cycle.w.station.config.UnitConfigured);
    cycle.box->Stop();
    // A healthy box on the same address, so the reconnect at 295 reaches a working box.
    SimulatorOptions healthy = BoxOfFamily(4);
    healthy.address = cycle.box->Address();
    cycle.box = std::make_unique<StbSimulator>(healthy);
    ASSERT_TRUE(cycle.box->Start()) << cycle.box->Error();
    cycle.Connect();
    EXPECT_FALSE(cycle.w.station.config.UnitConfigured);
    EXPECT_EQ(cycle.FileValue("IpAddr"), "192.168.10.101");
}

TEST(CounterMomentsTest, UnwritableFileIsReportedAtDisconnect)
{
    BoxCycle cycle("family1.ini", BoxOfFamily(1));
    cycle.Connect();
    cycle.Click(IDC_CONFIGURE);
    cycle.w.prompter.Clear();
    // The file's folder is replaced under the station.
    std::strcpy(cycle.w.station.config.CurrentCfgFile, cycle.w.dir.File("gone/cfg.ini").c_str());
    cycle.Click(IDC_DISCONNECT);
    ASSERT_GE(cycle.w.prompter.Boxes().size(), 1u);
    EXPECT_NE(cycle.w.prompter.Boxes()[0].text.find("配置文件写入失败"), std::string::npos);
    // The write failure is shown once, even though disconnecting also empties the serial edit.
    EXPECT_EQ(cycle.w.prompter.Boxes().size(), 1u) << "told once, also when the serial edit empties";
}

} // namespace
