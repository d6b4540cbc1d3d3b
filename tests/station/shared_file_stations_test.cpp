// Two stations work from one configuration file on a shared folder, each with
// its own box and no shared ledger, the IP counter on: whatever the order of
// their logins, configures and disconnects, no address goes to two boxes, the
// file ends at the address after the last one sent, and a station whose
// offered address another station took says so and offers the next.
#include "ini/profile.h"
#include "resources/resource.h"
#include "tests/support/qt/box_cycle.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

enum class Step { LoginA, LoginB, ConfigureA, ConfigureB, DisconnectA, DisconnectB };

const std::string kOtherStation = "另一个工位也正在使用此配置文件:";
const std::string kConfigured = "机顶盒信息配置成功!!!";

std::string TakenElsewhere(const std::string& offered, const std::string& next)
{
    return "IP地址 " + offered + " 已被另一个工位取用, 现改为配置文件中的下一个地址 " + next + ".\n请再次点击\"配置\".";
}

// Station A and station B, B with A's file loaded; each connects to its own box.
class TwoStations {
public:
    TwoStations()
    {
        b->w.Browse(a->cfgFile);
        const std::vector<std::string> told = Prompter().Texts();
        EXPECT_EQ(told.size(), 1u);
        EXPECT_TRUE(!told.empty() && told[0].starts_with(kOtherStation + "\n" + a->cfgFile + "\n"))
            << "B says once that A works from the file";
        EXPECT_TRUE(!told.empty() && told[0].find("共享的生产记录库") != std::string::npos)
            << "and what catches duplicates between stations";
        b->Page().SetDlgItemText(IDC_BOX_IP, QString::fromStdString(b->box->Address()));
        Prompter().Clear();
    }

    // Boxes of both windows reach the prompter installed last.
    TestPrompter& Prompter() { return b->w.prompter; }

    // One operator action; a configure that another station raced is pressed
    // again, as its message asks.
    void Run(Step step)
    {
        BoxCycle& cycle = step == Step::LoginA || step == Step::ConfigureA || step == Step::DisconnectA ? *a : *b;
        Prompter().Clear();
        switch (step) {
        case Step::LoginA:
        case Step::LoginB:
            cycle.Click(IDC_CONNECT);
            EXPECT_TRUE(cycle.w.station.link.IsOpen());
            return;
        case Step::ConfigureA:
        case Step::ConfigureB: {
            const std::string offered = cycle.Text(IDC_UNIT_IP);
            cycle.Click(IDC_CONFIGURE);
            if (Prompter().Texts() == std::vector<std::string>{kConfigured})
                return;
            ++races;
            EXPECT_EQ(Prompter().Texts(), std::vector<std::string>{TakenElsewhere(offered, cycle.Text(IDC_UNIT_IP))});
            Prompter().Clear();
            cycle.Click(IDC_CONFIGURE);
            EXPECT_EQ(Prompter().Texts(), std::vector<std::string>{kConfigured});
            return;
        }
        case Step::DisconnectA:
        case Step::DisconnectB:
            cycle.Click(IDC_DISCONNECT);
            EXPECT_TRUE(Prompter().Texts().empty());
            return;
        }
    }

    // The IP address of every record both boxes received.
    std::vector<std::string> Sent() const
    {
        std::vector<std::string> sent;
        for (const BoxCycle* cycle : {a.get(), b.get()})
            for (const SimExchange& exchange : cycle->box->Exchanges())
                if (exchange.command == CmdConfigure)
                    sent.emplace_back(reinterpret_cast<const char*>(exchange.body.data() +
                                                                     offsetof(StbConfigCommon, IpAddr)));
        return sent;
    }

    std::unique_ptr<BoxCycle> a = std::make_unique<BoxCycle>("family4.ini", BoxOfFamily(4));
    std::unique_ptr<BoxCycle> b = std::make_unique<BoxCycle>("family4.ini", BoxOfFamily(4));
    int races = 0;
};

TEST(SharedFileStationsTest, EveryOrderOfTwoCyclesHandsOutEachAddressOnce)
{
    using enum Step;
    struct Case {
        const char* name;
        std::vector<Step> steps;
        int races;
    };
    const Case cases[] = {
        {"both offered one address, A first", {LoginA, LoginB, ConfigureA, ConfigureB, DisconnectA, DisconnectB}, 1},
        {"both offered one address, B leaves first",
         {LoginA, LoginB, ConfigureA, ConfigureB, DisconnectB, DisconnectA}, 1},
        {"both offered one address, B first", {LoginA, LoginB, ConfigureB, ConfigureA, DisconnectA, DisconnectB}, 1},
        {"B finished while A offered its address", {LoginB, LoginA, ConfigureB, DisconnectB, ConfigureA, DisconnectA},
         1},
        {"A finished before B configured", {LoginA, LoginB, ConfigureA, DisconnectA, ConfigureB, DisconnectB}, 1},
        {"B logged in after A took its address", {LoginA, ConfigureA, LoginB, ConfigureB, DisconnectA, DisconnectB},
         0},
        {"one after the other", {LoginA, ConfigureA, DisconnectA, LoginB, ConfigureB, DisconnectB}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TwoStations stations;
        for (const Step step : c.steps)
            stations.Run(step);
        EXPECT_EQ(stations.races, c.races);
        const std::vector<std::string> sent = stations.Sent();
        EXPECT_EQ(std::multiset<std::string>(sent.begin(), sent.end()),
                  (std::multiset<std::string>{"192.168.10.101", "192.168.10.102"}))
            << "each address sent once";
        EXPECT_EQ(stations.a->FileValue("IpAddr"), "192.168.10.103") << "the address after the last one sent";
    }
}

} // namespace
