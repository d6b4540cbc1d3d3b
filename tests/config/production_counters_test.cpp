#include "config/production_counters.h"

#include "ini/profile.h"
#include "tests/support/ini_text.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <sys/stat.h>

namespace {

struct Step {
    const char* before;
    const char* after;
};

TEST(CounterStepTest, MacAddressCarriesThroughEveryOctet)
{
    const Step steps[] = {
        {"00:d0:d0:00:00:0f", "00:d0:d0:00:00:10"},
        {"00:D0:D0:00:00:19", "00:D0:D0:00:00:1a"},
        {"00:d0:d0:00:00:29", "00:d0:d0:00:00:2a"},
        {"00:d0:d0:ff:ff:ff", "00:d0:d1:00:00:00"},
        {"00:d0:d0:FF:fF:Fe", "00:d0:d0:FF:fF:Ff"},
        {"ff:ff:ff:ff:ff:ff", "00:00:00:00:00:00"},
        {"00-d0-d0-00-00-0f", "00-d0-d0-00-00-10"}, // separators are never read
        {"00:d0:d0:00:00:0g", "00:d0:d0:00:00:0h"}, // not a digit: incremented unchecked
        {"", ""},
        {":::::", ":::::"},
        {"12:23:45:12:2", "12:23:45:12:2"},
    };
    for (const Step& s : steps) {
        char text[20] = {};
        std::strcpy(text, s.before);
        NextMacAddr(text);
        EXPECT_STREQ(text, s.after) << s.before;
    }
}

TEST(CounterStepTest, IpAddressFollowsTheCLibraryParser)
{
    const Step steps[] = {
        {"192.168.1.254", "192.168.1.255"},
        {"192.168.1.255", "192.168.2.0"},
        {"10.0.0.255", "10.0.1.0"},
        {"10.255.255.255", "11.0.0.0"},
        {"255.255.255.254", "255.255.255.255"},
        {"255.255.255.255", "0.0.0.0"},
        {"10.1", "10.0.0.2"},       // a.b form: b fills the last three bytes
        {"0x0a.0.0.1", "10.0.0.2"}, // hexadecimal part
        {"not an address", "0.0.0.0"},
        {"", "0.0.0.0"},
    };
    for (const Step& s : steps) {
        char text[20] = {};
        std::strcpy(text, s.before);
        NextIpAddr(text);
        EXPECT_STREQ(text, s.after) << s.before;
    }
}

TEST(CounterStepTest, SerialNumberAdvancesItsTrailingDigits)
{
    const Step steps[] = {
        {"ABC0099", "ABC0100"},
        {"X999", "X1000"},
        {"129", "130"},
        {"AB", "AB"},
        {"", ""},
        {"12A", "12A"},
        {"\xb2\xe2" "9", "\xb2\xe2" "10"}, // a non-ASCII byte ends the run
        {"0000000000000000", "0000000000000001"},
    };
    for (const Step& s : steps) {
        char text[64] = {};
        std::strcpy(text, s.before);
        NextProductID(text, sizeof text);
        EXPECT_STREQ(text, s.after) << s.before;
    }
}

TEST(CounterStepTest, SerialNumberThatCannotGrowStaysAsItIs)
{
    char text[64] = {};
    std::memset(text, '9', 63);
    const std::string before = text;
    NextProductID(text, sizeof text);
    EXPECT_EQ(std::string(text), before);
    text[62] = '8';
    NextProductID(text, sizeof text);
    EXPECT_EQ(text[62], '9');
}

class AdvanceTest : public ::testing::Test {
protected:
    TempDir dir;
    ConfigState state;

    void SetUp() override
    {
        dir.Write("cfg.ini", IniText({"; production line 3", "[StbCfg]", "MacAddr=00:d0:d0:00:00:0f",
                                      "IpAddr=192.168.1.254", "ProductID=SN0099", "", "[Other]", "AutoIp=1"}));
        std::strcpy(state.CurrentCfgFile, dir.File("cfg.ini").c_str());
        state.CurrentModelFamily = 1;
        std::strcpy(state.Family1Record.MacAddr, "00:d0:d0:00:00:0f");
        std::strcpy(state.Family1Record.IpAddr, "192.168.1.254");
        std::strcpy(state.Family1Record.ProductID, "SN0099");
    }

    std::string FileValue(const char* key)
    {
        char value[64] = {};
        GetPrivateProfileStringA("StbCfg", key, "", value, sizeof value, state.CurrentCfgFile);
        return value;
    }
};

TEST_F(AdvanceTest, PendingUnitAdvancesOnlyTheSwitchedValues)
{
    struct Case {
        CounterSwitches switches;
        const char* mac;
        const char* ip;
        const char* id;
    };
    const Case cases[] = {
        {{false, true, false}, "00:d0:d0:00:00:0f", "192.168.1.255", "SN0099"},
        {{true, true, true}, "00:d0:d0:00:00:10", "192.168.1.255", "SN0100"},
        {{false, false, false}, "00:d0:d0:00:00:0f", "192.168.1.254", "SN0099"},
    };
    for (const Case& c : cases) {
        SetUp();
        state.UnitConfigured = true;
        EXPECT_EQ(ApplyPendingAdvance(state, c.switches), c.switches.Mac || c.switches.Ip || c.switches.Id
                                                              ? ProfileWrite::Changed
                                                              : ProfileWrite::Unchanged);
        EXPECT_FALSE(state.UnitConfigured);
        EXPECT_EQ(FileValue("MacAddr"), c.mac);
        EXPECT_EQ(FileValue("IpAddr"), c.ip);
        EXPECT_EQ(FileValue("ProductID"), c.id);
        EXPECT_STREQ(state.Family1Record.IpAddr, c.ip) << "the record holds what the file holds";
    }
}

TEST_F(AdvanceTest, NothingHappensWithoutAConfiguredUnit)
{
    const std::string before = dir.Read("cfg.ini");
    EXPECT_EQ(ApplyPendingAdvance(state, {true, true, true}), ProfileWrite::Unchanged);
    EXPECT_EQ(dir.Read("cfg.ini"), before);
    EXPECT_STREQ(state.Family1Record.IpAddr, "192.168.1.254");
}

TEST_F(AdvanceTest, AdvanceWritesTheRecordInUseOfTheDrmSupplier)
{
    state.CurrentModelFamily = 5;
    state.CurrentDrmSupplier = 2;
    std::strcpy(state.DrmSupplier2Record.IpAddr, "10.0.0.255");
    state.UnitConfigured = true;
    EXPECT_EQ(ApplyPendingAdvance(state, {false, true, false}), ProfileWrite::Changed);
    EXPECT_STREQ(state.DrmSupplier2Record.IpAddr, "10.0.1.0");
    EXPECT_EQ(FileValue("IpAddr"), "10.0.1.0");
}

TEST_F(AdvanceTest, AdvanceKeepsEveryOtherByteOfTheFile)
{
    EXPECT_EQ(AdvanceIpAddr(state.CurrentCfgFile, state.Family1Record.IpAddr), 0);
    EXPECT_EQ(dir.Read("cfg.ini"), IniText({"; production line 3", "[StbCfg]", "MacAddr=00:d0:d0:00:00:0f",
                                            "IpAddr=192.168.1.255", "ProductID=SN0099", "", "[Other]",
                                            "AutoIp=1"}));
}

TEST_F(AdvanceTest, FailedWriteIsReported)
{
    // A configuration file whose directory has gone away cannot be written.
    std::strcpy(state.CurrentCfgFile, dir.File("gone/cfg.ini").c_str());
    state.UnitConfigured = true;
    EXPECT_EQ(ApplyPendingAdvance(state, {false, true, false}), ProfileWrite::Failed);
    EXPECT_FALSE(state.UnitConfigured);
    EXPECT_STREQ(state.Family1Record.IpAddr, "192.168.1.255") << "the record keeps the advanced value";
    EXPECT_EQ(AdvanceMacAddr(state.CurrentCfgFile, state.Family1Record.MacAddr), -1);
}

} // namespace
