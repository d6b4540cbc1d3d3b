// Boxes whose model the station cannot read, or reads in odd bytes: one such
// box must not decide how the rest of the batch is judged or configured.
#include "ini/gbk.h"
#include "resources/resource.h"
#include "tests/support/loopback.h"
#include "tests/support/qt/box_cycle.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Used to show that no exchange of a given command reached the box; zero counts prove nothing was
// sent.
std::size_t CountOf(const StbSimulator& box, uint16_t command)
{
    std::size_t n = 0;
    for (const SimExchange& exchange : box.Exchanges())
        n += exchange.command == command ? 1 : 0;
    return n;
}

// Another box of the file's own family, on an address of its own.
std::unique_ptr<StbSimulator> NextBox(ModelFamily family)
{
    // Each call starts a simulator on its own loopback address, so the second box can be told
    // apart from the first by address alone. A failed Start is recorded as a test failure, but the
    // box is still returned.
    SimulatorOptions options = BoxOfFamily(family);
    options.address = UniqueLoopbackAddress();
    auto box = std::make_unique<StbSimulator>(std::move(options));
    EXPECT_TRUE(box->Start()) << box->Error();
    return box;
}

// One way of ending the unknown box's link: the faults that box is given, and the action that ends
// the link.
struct LinkEnd {
    const char* name;
    std::map<uint16_t, SimFault> faults; // of the unknown box
    std::function<void(BoxCycle&)> end;
};

TEST(UnknownModelTest, FamilyOneAssumptionLastsForThatBoxsLinkOnly)
{
    const LinkEnd ends[] = {
        {"disconnect", {}, [](BoxCycle& c) { c.Click(IDC_DISCONNECT); }},
        {"reboot", {}, [](BoxCycle& c) { c.Click(IDC_REBOOT); }},
        {"a failed exchange", {{CmdTelnet, SimFault::Close}}, [](BoxCycle& c) { c.Click(IDC_TELNET); }},
    };
    for (const LinkEnd& end : ends) {
        SCOPED_TRACE(end.name);
        // emptyModel makes the box report no model. With a family-4 file loaded, the configure
        // click is refused with a message and sends nothing, while the link stays up.
        SimulatorOptions unknown = BoxOfFamily(4);
        unknown.emptyModel = true;
        unknown.faults = end.faults;
        BoxCycle cycle("family4.ini", unknown);
        cycle.Connect();
        ASSERT_EQ(cycle.Text(IDC_STATUS), "忙碌，保持连接.");
        StationWindow::Type(cycle.Page(), IDC_SERIAL, "b400000000000010000000D0D0123456");

        cycle.Click(IDC_CONFIGURE);
        EXPECT_EQ(cycle.w.prompter.Texts(),
                  std::vector<std::string>{"连接的机顶盒型号未知(系统默认为QMR410新版本), 而导入的配置文件属于其它型号, "
                                           "不能向该机顶盒发送配置信息!!!\n请确认机顶盒型号后重新连接."});
        EXPECT_EQ(CountOf(*cycle.box, CmdConfigure), 0u) << "nothing is sent";
        EXPECT_EQ(cycle.Text(IDC_STATUS), "忙碌，保持连接.") << "the link stays";

        // Whichever way the link ends, CurrentModelFamily must be the file's 4 again. The next
        // family-4 box then gets its model confirmed and receives the 4208-byte family-4 record.
        end.end(cycle);
        EXPECT_EQ(cycle.w.station.config.CurrentModelFamily, 4) << "the file's family is back";

        const auto next = NextBox(4);
        cycle.Page().SetDlgItemText(IDC_BOX_IP, QString::fromStdString(next->Address()));
        cycle.w.prompter.Clear();
        cycle.Click(IDC_CONNECT);
        EXPECT_EQ(cycle.w.prompter.Texts(), std::vector<std::string>{"连接的机顶盒型号为: QMR426(HWDT-VX742-000)\n"});
        cycle.w.prompter.Clear();
        cycle.Click(IDC_CONFIGURE);
        EXPECT_EQ(cycle.w.prompter.Texts(), std::vector<std::string>{"机顶盒信息配置成功!!!"});
        EXPECT_EQ(next->LastConfigureRecord().size(), 4208u) << "the family 4 record went out";
    }
}

TEST(UnknownModelTest, FamilyOneFileConfiguresAnUnknownBoxAsBefore)
{
    // The same empty model under a family-1 file does not block configure: a 1456-byte record goes
    // out and success is shown.
    SimulatorOptions unknown = BoxOfFamily(1);
    unknown.emptyModel = true;
    BoxCycle cycle("family1.ini", unknown);
    cycle.Connect();
    cycle.Click(IDC_CONFIGURE);
    EXPECT_EQ(cycle.w.prompter.Texts(), std::vector<std::string>{"机顶盒信息配置成功!!!"});
    EXPECT_EQ(cycle.box->LastConfigureRecord().size(), 1456u);
}

// A code page 936 lead byte right before the model name must not hide it: the
// judgement looks at the bytes the box sent.
TEST(UnknownModelTest, ModelIsJudgedOnItsBytes)
{
    struct Case {
        const char* sample;
        ModelFamily family;
        std::string model;
        std::string confirmationFormat;
    };
    // Each model name begins with a non-ASCII byte, and the family-4 one has more such bytes after
    // a space; the expected texts keep all of them.
    const Case cases[] = {
        {"family2_drm_orvik.ini", 2, "\xC4QMR420(V4)", "连接的机顶盒型号为:  %1\n"},
        {"family4.ini", 4, "\xB2QMR426(HWDT-VX742-000) \xB2\xE2", "连接的机顶盒型号为: %1\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sample);
        BoxCycle cycle(c.sample, BoxOfFamily(c.family, c.model.c_str()));
        cycle.Click(IDC_CONNECT);
        std::string confirmation = c.confirmationFormat;
        // The expected prompt and model field are built by converting the box's bytes from GBK to
        // UTF-8, so the check compares against exactly what the box sent.
        confirmation.replace(confirmation.find("%1"), 2, GbkToUtf8(c.model));
        EXPECT_EQ(cycle.w.prompter.Texts(), std::vector<std::string>{confirmation});
        EXPECT_EQ(cycle.Text(IDC_STATUS), "忙碌，保持连接.");
        EXPECT_EQ(cycle.Text(IDC_MODEL), GbkToUtf8(c.model) + "\n");
    }
}

} // namespace
