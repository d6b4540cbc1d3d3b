// Addresses of the configuration file that are not of their form: the
// operator hears of them when the file loads, and no box or connection gets
// what an address control made of them.
#include "ini/profile.h"
#include "resources/resource.h"
#include "tests/support/qt/box_cycle.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const std::string kMalformed = "配置文件中以下地址格式有误, 请修正后重新加载配置文件!!!";

struct Entry {
    const char* section;
    const char* key;
    const char* value;
};

TEST(MalformedAddressTest, LoadingWarnsOnceNamingEveryMalformedKey)
{
    const Entry malformed[] = {
        {"StbCfg", "MacAddr", "zz:zz"},          {"StbCfg", "IpAddr", "192.168.10.300"},
        {"StbCfg", "NetMask", "255.255.255.256"}, {"StbCfg", "GateWay", "192.168.10"},
        {"StbCfg", "DNS", "202.96.128.86.1"},    {"StbCfg", "ProxyHttpIP", "10.0.0.x"},
        {"VideoPhone", "regsvraddr", "10.20.0.300"}, {"Other", "InitIP", "127.0.0.999"},
    };
    for (const auto load : {StationWindow::Load::StartUp, StationWindow::Load::Browse}) {
        SCOPED_TRACE(StationWindow::NameOf(load));
        StationWindow w;
        const std::string path = w.CopySample("family4.ini");
        for (const Entry& e : malformed)
            WritePrivateProfileStringA(e.section, e.key, e.value, path.c_str());
        w.OpenWith(path, load);
        std::string expected = kMalformed + "\n" + path;
        for (const Entry& e : malformed)
            expected += std::string("\n") + e.key + "=" + e.value;
        EXPECT_EQ(w.prompter.Texts(), std::vector<std::string>{expected});
        EXPECT_TRUE(w.station.config.CfgFileLoaded) << "the file stays loaded";
        EXPECT_EQ(StationWindow::Text(w.Dialog(), IDC_CFG_FILE_NAME), path);
    }
}

// The unit's address control shows a malformed IpAddr in part; configure
// refuses to send what it shows, with the IP counter on or off, and sends an
// address the operator types instead.
TEST(MalformedAddressTest, ConfigureSendsNoAddressTheControlShowsInPart)
{
    struct Case {
        const char* ipAddr;
        const char* autoIp;
    };
    const Case cases[] = {
        {"192.168.10.300", "1"}, {"999.1.1.1", "1"}, {"192.168.10", "1"}, {"192.168.10.1.5", "1"},
        {"192.168.10.300", "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.ipAddr) + " AutoIp=" + c.autoIp);
        BoxCycle cycle("family1.ini", BoxOfFamily(1));
        WritePrivateProfileStringA("StbCfg", "IpAddr", c.ipAddr, cycle.cfgFile.c_str());
        WritePrivateProfileStringA("Other", "AutoIp", c.autoIp, cycle.cfgFile.c_str());
        cycle.w.Browse(cycle.cfgFile);
        cycle.Connect();
        const std::size_t exchanges = cycle.box->Exchanges().size();

        cycle.Click(IDC_CONFIGURE);
        EXPECT_EQ(cycle.w.prompter.Boxes(),
                  std::vector<ShownBox>{AppBox(std::string("配置文件中的IpAddr \"") + c.ipAddr +
                                               "\" 不是有效的IP地址, 请修正配置文件后重新加载!!!")});
        EXPECT_EQ(cycle.box->Exchanges().size(), exchanges) << "nothing on the wire";
        EXPECT_FALSE(cycle.w.station.config.UnitConfigured);
        EXPECT_STREQ(cycle.w.station.config.Family1Record.IpAddr, c.ipAddr) << "nothing stored";
        if (std::string(c.autoIp) == "0") {
            // An address the operator types is the operator's own.
            cycle.w.prompter.Clear();
            cycle.Page().SetDlgItemText(IDC_UNIT_IP, QStringLiteral("192.168.10.30"));
            cycle.Click(IDC_CONFIGURE);
            EXPECT_EQ(cycle.w.prompter.Texts(), std::vector<std::string>{"机顶盒信息配置成功!!!"});
            EXPECT_EQ(cycle.ReceivedText(offsetof(StbConfigCommon, IpAddr)), "192.168.10.30");
        }
        cycle.Click(IDC_DISCONNECT);
        EXPECT_EQ(cycle.FileValue("IpAddr"), c.ipAddr) << "nothing taken or advanced";
    }
}

// A malformed InitIP: the box address control shows it in part, and the
// station connects to nothing it made of it.
TEST(MalformedAddressTest, ConnectRefusesTheBoxAddressTheControlShowsInPart)
{
    BoxCycle cycle("family1.ini", BoxOfFamily(1));
    WritePrivateProfileStringA("Other", "InitIP", "127.0.0.999", cycle.cfgFile.c_str());
    cycle.w.Browse(cycle.cfgFile);
    cycle.w.prompter.Clear();
    cycle.Click(IDC_CONNECT);
    EXPECT_EQ(cycle.w.prompter.Boxes(), std::vector<ShownBox>{AppBox(
                                            "配置文件中的InitIP \"127.0.0.999\" 不是有效的IP地址, "
                                            "请修正配置文件后重新加载!!!")});
    EXPECT_TRUE(cycle.runner.forgottenNeighbours.empty());
    EXPECT_EQ(cycle.Text(IDC_STATUS), "空闲，未连接.");

    cycle.Page().SetDlgItemText(IDC_BOX_IP, QString::fromStdString(cycle.box->Address()));
    cycle.w.prompter.Clear();
    cycle.Click(IDC_CONNECT);
    EXPECT_TRUE(cycle.w.station.link.IsOpen()) << "an address the operator typed is used";
}

} // namespace
