/*
 * Tests the production counters: the step functions that turn a MAC address, an IP address or a
 * serial number into its successor, and the logic that writes advanced values back into the shared
 * configuration file. AdvanceTest drives one station whose record and file start in step.
 * SharedFileTest gives two states one file and checks the protocol between them. TakeUnitIp claims
 * the record's IP by writing its successor to the file before the box is configured,
 * TakeFileValuesAtLogin moves a station forward to what the file offers, and ApplyPendingAdvance
 * runs at disconnect. The file's counters never move backwards past another station's take, and
 * each address reaches one box only, across operators and racing threads.
 */
#include "config/production_counters.h"

#include "ini/profile.h"
#include "tests/support/ini_text.h"
#include "tests/support/ordinary_user.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// One text and what a single step should turn it into.
struct Step {
    const char* before;
    const char* after;
};

TEST(CounterStepTest, MacAddressCarriesThroughEveryOctet)
{
    // Steps count in hexadecimal from the last digit, carrying leftwards across separators: 0f
    // becomes 10, and ff:ff:ff carries into the octet before it. A digit stepping from 9 or e
    // comes out lowercase, and untouched digits keep their case. All ones wraps to all zeros, and
    // empty, separator-only or short texts are left unchanged.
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
    // Only the trailing run of decimal digits is incremented. A run of nines grows by one digit
    // (X999 becomes X1000), and a text that does not end in a digit is left unchanged.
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
        // The buffer's size is passed so the step knows whether a carry has room for an extra
        // digit.
        NextProductID(text, sizeof text);
        EXPECT_STREQ(text, s.after) << s.before;
    }
}

TEST(CounterStepTest, SerialNumberThatCannotGrowStaysAsItIs)
{
    // 63 nines fill the 64-byte buffer, leaving no room for the 64 digits a carry would need, so
    // the text stays as it is. With the last digit set to 8 no carry arises, and the step still
    // goes ahead.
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
        // The comment line, the blank line and section Other are there so that
        // AdvanceKeepsEveryOtherByteOfTheFile can check that they survive an advance.
        dir.Write("cfg.ini", IniText({"; production line 3", "[StbCfg]", "MacAddr=00:d0:d0:00:00:0f",
                                      "IpAddr=192.168.1.254", "ProductID=SN0099", "", "[Other]", "AutoIp=1"}));
        // The station's file and family 1 record start out holding the same three values.
        std::strcpy(state.CurrentCfgFile, dir.File("cfg.ini").c_str());
        state.CurrentModelFamily = 1;
        std::strcpy(state.Family1Record.MacAddr, "00:d0:d0:00:00:0f");
        std::strcpy(state.Family1Record.IpAddr, "192.168.1.254");
        std::strcpy(state.Family1Record.ProductID, "SN0099");
    }

    std::string FileValue(const char* key)
    {
        // Reads back through the same profile API that the code under test writes with, so the
        // test sees the file as that code does.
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
        // SetUp runs again to rewrite the file and reset the record, so each case starts from the
        // original values.
        SetUp();
        state.UnitConfigured = true;
        // The result is Changed exactly when at least one switch is on. UnitConfigured is cleared
        // in every case, so a configured unit advances the counters only once.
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
    // UnitConfigured is still false from SetUp, so no switch has any effect: the file stays byte
    // for byte as it was and the record keeps its address.
    EXPECT_EQ(ApplyPendingAdvance(state, {true, true, true}), ProfileWrite::Unchanged);
    EXPECT_EQ(dir.Read("cfg.ini"), before);
    EXPECT_STREQ(state.Family1Record.IpAddr, "192.168.1.254");
}

TEST_F(AdvanceTest, AdvanceWritesTheRecordInUseOfTheDrmSupplier)
{
    // With family 5 and supplier 2, the record in use is DrmSupplier2Record, so that instance's IP
    // address is the one advanced.
    state.CurrentModelFamily = 5;
    state.CurrentDrmSupplier = 2;
    std::strcpy(state.DrmSupplier2Record.IpAddr, "10.0.0.255");
    // The file is set to the record's address so that it offers nothing further ahead that could
    // hold the advance back.
    WritePrivateProfileStringA("StbCfg", "IpAddr", "10.0.0.255", state.CurrentCfgFile); // as the file offered it
    state.UnitConfigured = true;
    EXPECT_EQ(ApplyPendingAdvance(state, {false, true, false}), ProfileWrite::Changed);
    EXPECT_STREQ(state.DrmSupplier2Record.IpAddr, "10.0.1.0");
    EXPECT_EQ(FileValue("IpAddr"), "10.0.1.0");
}

TEST_F(AdvanceTest, AdvanceKeepsEveryOtherByteOfTheFile)
{
    // AdvanceIpAddr returns 0 on success, and -1 when the write fails, as the failed-write test
    // shows.
    EXPECT_EQ(AdvanceIpAddr(state.CurrentCfgFile, state.Family1Record.IpAddr), 0);
    // Only the IpAddr value differs; every other line of the file survives byte for byte.
    EXPECT_EQ(dir.Read("cfg.ini"), IniText({"; production line 3", "[StbCfg]", "MacAddr=00:d0:d0:00:00:0f",
                                            "IpAddr=192.168.1.255", "ProductID=SN0099", "", "[Other]",
                                            "AutoIp=1"}));
}

TEST_F(AdvanceTest, FailedWriteIsReported)
{
    // A configuration file whose directory has gone away cannot be written.
    std::strcpy(state.CurrentCfgFile, dir.File("gone/cfg.ini").c_str());
    state.UnitConfigured = true;
    // The failed write is reported, yet UnitConfigured is still cleared and the record still holds
    // the advanced address.
    EXPECT_EQ(ApplyPendingAdvance(state, {false, true, false}), ProfileWrite::Failed);
    EXPECT_FALSE(state.UnitConfigured);
    EXPECT_STREQ(state.Family1Record.IpAddr, "192.168.1.255") << "the record keeps the advanced value";
    EXPECT_EQ(AdvanceMacAddr(state.CurrentCfgFile, state.Family1Record.MacAddr), -1);
}


// Stations on one shared file, each with its own state: the file hands out
// every IP address once and never goes back behind another station's advance.
class SharedFileTest : public ::testing::Test {
protected:
    TempDir dir;
    // Two stations, each with its own state but the same file.
    ConfigState a;
    ConfigState b;

    void SetUp() override
    {
        dir.Write("cfg.ini", IniText({"[StbCfg]", "MacAddr=00:d0:d0:00:00:0f", "IpAddr=10.0.0.1", "[Other]", "AutoIp=1"}));
        for (ConfigState* state : {&a, &b}) {
            std::strcpy(state->CurrentCfgFile, dir.File("cfg.ini").c_str());
            state->CurrentModelFamily = 1;
            std::strcpy(state->Family1Record.IpAddr, "10.0.0.1");
        }
    }

    std::string FileValue(const char* key)
    {
        char value[64] = {};
        GetPrivateProfileStringA("StbCfg", key, "", value, sizeof value, dir.File("cfg.ini").c_str());
        return value;
    }

    // Configure at a station: the take, then the box's success.
    static UnitIpTake Configure(ConfigState& state)
    {
        // The address is copied first, because TakeUnitIp may overwrite the record with the file's
        // next address when this one is already gone. UnitConfigured is then set as if the box
        // accepted the address, but only when the take succeeded.
        const std::string ip = state.Family1Record.IpAddr;
        const UnitIpTake take = TakeUnitIp(state, ip.c_str());
        state.UnitConfigured = !take.takenElsewhere;
        return take;
    }
};

TEST_F(SharedFileTest, AnAddressTakenByAnotherStationIsOfferedNoMore)
{
    EXPECT_FALSE(Configure(a).takenElsewhere);
    EXPECT_EQ(FileValue("IpAddr"), "10.0.0.2") << "taken before it is sent";
    EXPECT_FALSE(Configure(a).takenElsewhere) << "configuring the same box again";
    EXPECT_EQ(FileValue("IpAddr"), "10.0.0.2");

    const UnitIpTake late = Configure(b);
    EXPECT_TRUE(late.takenElsewhere);
    EXPECT_EQ(late.written, ProfileWrite::Unchanged);
    EXPECT_STREQ(b.Family1Record.IpAddr, "10.0.0.2") << "the file's next address";
    EXPECT_FALSE(Configure(b).takenElsewhere);
    EXPECT_EQ(FileValue("IpAddr"), "10.0.0.3");

    // A's disconnect: its box's successor is behind what B took.
    EXPECT_EQ(ApplyPendingAdvance(a, {false, true, false}), ProfileWrite::Unchanged);
    EXPECT_EQ(FileValue("IpAddr"), "10.0.0.3");
    EXPECT_STREQ(a.Family1Record.IpAddr, "10.0.0.2");
    EXPECT_EQ(TakeFileValuesAtLogin(a, true), ProfileWrite::Unchanged);
    EXPECT_STREQ(a.Family1Record.IpAddr, "10.0.0.3") << "the next box gets what the file offers now";
}

// Two operators of one line, each at a station of their own, share the file
// through their group: each takes the counters in turn, whoever took them last.
TEST_F(SharedFileTest, OperatorsOfOneGroupEachTakeTheCounters)
{
    // Switching between two operators' identities needs root, so the test skips otherwise.
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to act as two operators";
    // The directory mode 02775 includes the set-group-ID bit, so files created in it take the
    // directory's group; 0664 makes the file writable by the group.
    ShareWithLine(dir.path(), 02775);
    ShareWithLine(dir.File("cfg.ini"), 0664);
    const struct {
        uid_t user;
        ConfigState* station;
    } turns[] = {{kFirstOperator, &a}, {kSecondOperator, &b}, {kSecondOperator, &b}, {kFirstOperator, &a}};
    for (const auto& turn : turns) {
        SCOPED_TRACE(testing::Message() << "operator " << turn.user);
        // Each turn runs as one operator within the line's group for as long as the object lives.
        const AsGroupMember operatorOfTheLine(turn.user, kLineGroup);
        // A box's cycle: its login, configure, and the disconnect's advance.
        EXPECT_NE(TakeFileValuesAtLogin(*turn.station, true), ProfileWrite::Failed);
        const UnitIpTake take = Configure(*turn.station);
        EXPECT_FALSE(take.takenElsewhere);
        EXPECT_EQ(take.written, ProfileWrite::Changed);
        EXPECT_NE(ApplyPendingAdvance(*turn.station, {false, true, false}), ProfileWrite::Failed);
    }
    EXPECT_EQ(FileValue("IpAddr"), "10.0.0.5") << "four boxes, four addresses";
}

TEST_F(SharedFileTest, AnAddressNoBoxKeptGoesBackUnlessAnotherStationWentOn)
{
    struct Case {
        const char* name;
        bool otherTakesNext;
        const char* fileAfter;
    };
    const Case cases[] = {{"alone", false, "10.0.0.1"}, {"another station went on", true, "10.0.0.3"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        ASSERT_FALSE(Configure(a).takenElsewhere);
        a.UnitConfigured = false; // the box refused its configuration
        if (c.otherTakesNext) {
            ASSERT_EQ(TakeFileValuesAtLogin(b, true), ProfileWrite::Unchanged);
            ASSERT_FALSE(Configure(b).takenElsewhere);
        }
        ApplyPendingAdvance(a, {false, true, false});
        EXPECT_EQ(FileValue("IpAddr"), c.fileAfter);
        EXPECT_FALSE(a.UnitIpTaken);
    }
}

TEST_F(SharedFileTest, LoginFollowsTheFileForwardOnly)
{
    struct Case {
        const char* record;
        const char* file;
        bool ipCounter;
        const char* offered;
    };
    // Login adopts the file's address only when the IP counter is on and the file is ahead of the
    // record. A record ahead of the file, the counter switched off, or an unparsable file value
    // keeps the record. An unparsable record takes the file's value, and the file itself is never
    // written.
    const Case cases[] = {
        {"10.0.0.1", "10.0.0.7", true, "10.0.0.7"},
        {"10.0.0.9", "10.0.0.7", true, "10.0.0.9"}, // this station's own write failed
        {"10.0.0.1", "10.0.0.7", false, "10.0.0.1"},
        {"10.0.0.300", "10.0.0.7", true, "10.0.0.7"},
        {"10.0.0.1", "10.0.0.x", true, "10.0.0.1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.record) + " " + c.file);
        std::strcpy(a.Family1Record.IpAddr, c.record);
        WritePrivateProfileStringA("StbCfg", "IpAddr", c.file, a.CurrentCfgFile);
        a.UnitConfigured = true;
        TakeFileValuesAtLogin(a, c.ipCounter);
        // Login clears the pending flag without advancing anything.
        EXPECT_FALSE(a.UnitConfigured) << "nothing advanced";
        EXPECT_STREQ(a.Family1Record.IpAddr, c.offered);
        EXPECT_EQ(FileValue("IpAddr"), c.file);
    }
}

TEST_F(SharedFileTest, MacAdvanceKeepsALaterAddressOfTheFile)
{
    std::strcpy(a.Family1Record.MacAddr, "00:d0:d0:00:00:0f");
    WritePrivateProfileStringA("StbCfg", "MacAddr", "00:d0:d0:00:01:00", a.CurrentCfgFile);
    a.UnitConfigured = true;
    // The record steps from 0f to 10, but the file already holds the later 01:00, so it is not
    // written back.
    EXPECT_EQ(ApplyPendingAdvance(a, {true, false, false}), ProfileWrite::Unchanged);
    EXPECT_EQ(FileValue("MacAddr"), "00:d0:d0:00:01:00");
    EXPECT_STREQ(a.Family1Record.MacAddr, "00:d0:d0:00:00:10");
}

// Stations on threads of one process, each its own file lock holder, race
// through whole cycles: each address goes to one box only.
TEST_F(SharedFileTest, RacingStationsNeverTakeOneAddressTwice)
{
    // Four stations each configure twelve boxes, 48 in total.
    constexpr int kStations = 4;
    constexpr int kBoxes = 12;
    std::vector<std::vector<std::string>> sent(kStations);
    std::vector<std::thread> stations;
    for (int s = 0; s < kStations; ++s) {
        stations.emplace_back([this, s, &sent] {
            // Each thread works on its own heap copy of A's state: the same file and starting
            // address, but no shared state.
            auto state = std::make_unique<ConfigState>(a);
            while (sent[s].size() < kBoxes) {
                TakeFileValuesAtLogin(*state, true);
                const std::string ip = state->Family1Record.IpAddr;
                // Losing a race means the address was gone; the loop starts again with a fresh
                // login instead of sending it.
                if (Configure(*state).takenElsewhere)
                    continue;
                sent[s].push_back(ip);
                ApplyPendingAdvance(*state, {false, true, false});
            }
        });
    }
    for (std::thread& station : stations)
        station.join();
    std::set<std::string> all;
    for (const auto& list : sent)
        all.insert(list.begin(), list.end());
    EXPECT_EQ(all.size(), static_cast<std::size_t>(kStations * kBoxes)) << "no address sent twice";
    EXPECT_EQ(FileValue("IpAddr"), "10.0.0." + std::to_string(kStations * kBoxes + 1));
}

} // namespace
