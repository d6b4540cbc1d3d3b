// The helper holds cap_net_admin and any operator of the station's group may
// run it, so it must refuse everything but one IPv4 address in dotted-quad
// form before it does anything, and then remove only the learnt entry of a
// box: never a static one, never on an interface the address does not belong
// to. Removals run in a private network namespace, as an ordinary user
// holding only what the helper's file grants.
#include "tests/support/ordinary_user.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr const char* kIp = "/usr/sbin/ip";
constexpr const char* kSetcap = "/usr/sbin/setcap";

struct Refusal {
    const char* why;
    std::vector<std::string> args;
};

TEST(ForgetNeighbourHelperTest, RefusesAnythingButOneDottedQuad)
{
    const Refusal refusals[] = {
        {"no argument", {}},
        {"two addresses", {"127.0.0.2", "127.0.0.3"}},
        {"an extra argument", {"127.0.0.2", "--force"}},
        {"empty", {""}},
        {"a host name", {"localhost"}},
        {"IPv6", {"::1"}},
        {"IPv4 in IPv6", {"::ffff:127.0.0.2"}},
        {"three parts", {"127.0.2"}},
        {"two parts", {"127.2"}},
        {"one number", {"2130706434"}},
        {"five parts", {"127.0.0.2.1"}},
        {"a part past 255", {"127.0.0.256"}},
        {"four digits", {"127.0.0.0002"}},
        {"a leading zero (octal elsewhere)", {"127.0.0.02"}},
        {"a leading zero in front", {"0127.0.0.2"}},
        {"hexadecimal", {"0x7f.0.0.2"}},
        {"a sign", {"+127.0.0.2"}},
        {"a minus", {"127.0.0.-2"}},
        {"an empty part", {"127..0.2"}},
        {"a trailing dot", {"127.0.0.2."}},
        {"a blank before", {" 127.0.0.2"}},
        {"a blank after", {"127.0.0.2 "}},
        {"a blank inside", {"127.0. 0.2"}},
        {"a line end", {"127.0.0.2\n"}},
        {"a prefix length", {"127.0.0.2/8"}},
        {"a port", {"127.0.0.2:10042"}},
        {"full-width digits", {"\xEF\xBC\x91\x32\x37.0.0.2"}},
        {"an option", {"--help"}},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.why);
        const ProgramRun run = RunProgram(STB_NEIGHBOUR_HELPER, r.args);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_TRUE(run.err.starts_with("stbcfg-forget-neighbour: refused") ||
                    run.err.starts_with("usage: stbcfg-forget-neighbour ADDRESS"))
            << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << "one line: " << run.err;
    }
}

// A refused argument is quoted whole up to 64 bytes, terminal controls
// escaped; beyond that only its start and its length.
TEST(ForgetNeighbourHelperTest, QuotesARefusedArgumentShortAndEscaped)
{
    struct Case {
        const char* why;
        std::string argument;
        std::string quoted;
    };
    const std::string sixtyFour(64, 'a');
    const Case cases[] = {
        {"64 bytes", sixtyFour, "\"" + sixtyFour + "\": "},
        {"65 bytes", sixtyFour + "b", "\"" + sixtyFour + "\"... (65 bytes): "},
        {"100 000 bytes", std::string(100000, 'x'), "\"" + std::string(64, 'x') + "\"... (100000 bytes): "},
        {"terminal controls", "\x1b[2K\x1b[1A\"\\", "\"\\x1B[2K\\x1B[1A\\x22\\x5C\": "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const ProgramRun run = RunProgram(STB_NEIGHBOUR_HELPER, {c.argument});
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err, "stbcfg-forget-neighbour: refused " + c.quoted +
                               "not an IPv4 address in dotted-quad form\n");
    }
}

TEST(ForgetNeighbourHelperTest, RefusesAddressesNoSingleBoxHolds)
{
    for (const char* address : {"0.0.0.0", "0.1.2.3", "224.0.0.1", "239.255.255.250", "240.0.0.1",
                                "255.255.255.255"}) {
        SCOPED_TRACE(address);
        const ProgramRun run = RunProgram(STB_NEIGHBOUR_HELPER, {address});
        EXPECT_EQ(run.status, 3);
        EXPECT_EQ(run.err, std::string("stbcfg-forget-neighbour: refused ") + address +
                               ": not a unicast address (0.0.0.0/8, multicast or reserved)\n");
    }
}

// This thread in a network namespace of its own for the object's life; the
// programs it runs meanwhile start there too.
class PrivateNetwork {
public:
    PrivateNetwork() : original_(open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC))
    {
        entered_ = original_ >= 0 && unshare(CLONE_NEWNET) == 0;
    }
    ~PrivateNetwork()
    {
        if (entered_) {
            EXPECT_EQ(setns(original_, CLONE_NEWNET), 0);
        }
        if (original_ >= 0)
            close(original_);
    }
    PrivateNetwork(const PrivateNetwork&) = delete;
    PrivateNetwork& operator=(const PrivateNetwork&) = delete;

    bool Entered() const { return entered_; }

private:
    int original_;
    bool entered_ = false;
};

bool Ip(const std::vector<std::string>& args)
{
    const ProgramRun run = RunProgram(kIp, args);
    EXPECT_EQ(run.err, "") << testing::PrintToString(args);
    return run.status == 0;
}

// Every IPv4 neighbour entry as "ADDRESS DEVICE STATE".
std::set<std::string> Entries()
{
    std::set<std::string> entries;
    std::istringstream lines(RunProgram(kIp, {"-4", "neigh", "show", "nud", "all"}).out);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::vector<std::string> w{std::istream_iterator<std::string>(words), {}};
        if (w.size() >= 3 && w[1] == "dev")
            entries.insert(w[0] + " " + w[2] + " " + w.back());
    }
    return entries;
}

// Two interfaces of one veth pair, each with its own subnet (inside
// 127.0.0.0/8, routed as a line's subnet would be), and one entry of each kind.
class HelperInPrivateNetworkTest : public ::testing::Test {
protected:
    TempDir dir;
    std::string helper = dir.File("stbcfg-forget-neighbour");
    std::optional<PrivateNetwork> network;

    void SetUp() override
    {
        if (geteuid() != 0 || access(kIp, X_OK) != 0 || access(kSetcap, X_OK) != 0)
            GTEST_SKIP() << "needs root, ip (iproute2) and setcap (libcap2-bin)";
        // The ordinary user runs a copy that holds the capability the package gives the helper.
        ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
        std::filesystem::copy_file(STB_NEIGHBOUR_HELPER, helper);
        ASSERT_EQ(chmod(helper.c_str(), 0755), 0);
        if (RunProgram(kSetcap, {"cap_net_admin=ep", helper}).status != 0)
            GTEST_SKIP() << "this file system takes no file capabilities";
        network.emplace();
        if (!network->Entered() || RunProgram(kIp, {"link", "add", "v0", "type", "veth", "peer", "name", "v1"}).status != 0)
            GTEST_SKIP() << "no private network namespace with a veth pair here";
        for (const char* setting : {"all", "v0", "v1"})
            std::ofstream(std::string("/proc/sys/net/ipv4/conf/") + setting + "/route_localnet") << "1";
        ASSERT_TRUE(Ip({"link", "set", "v0", "up"}) && Ip({"link", "set", "v1", "up"}));
        ASSERT_TRUE(Ip({"addr", "add", "127.1.0.1/16", "dev", "v0"}) && Ip({"addr", "add", "127.3.0.1/16", "dev", "v1"}));
        const std::vector<std::vector<std::string>> entries = {
            {"127.1.0.5", "v0", "permanent"}, // a gateway pinned against ARP spoofing
            {"127.1.0.6", "v0", "noarp"},
            {"127.1.0.7", "v0", "stale"},     // the last box's
            {"127.1.0.8", "v0", "reachable"},
            {"127.1.0.8", "v1", "stale"},     // not on the address's own subnet
            {"127.2.0.9", "v0", "stale"},     // no interface's subnet holds it
        };
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const auto& e = entries[i];
            ASSERT_TRUE(Ip({"neigh", "add", e[0], "lladdr", "02:00:00:00:00:0" + std::to_string(i), "dev", e[1],
                            "nud", e[2]}));
        }
    }
};

TEST_F(HelperInPrivateNetworkTest, RemovesOnlyTheLearntEntryOnTheAddressesOwnSubnet)
{
    struct Case {
        const char* what;
        const char* address;
        int status;
        std::vector<std::string> removed; // "ADDRESS DEVICE" of the entries that go
        const char* message;              // part of what is said, "" for nothing
    };
    const Case cases[] = {
        {"a static entry", "127.1.0.5", 5, {}, "refused 127.1.0.5: its entry on v0 is static"},
        {"a NOARP entry", "127.1.0.6", 5, {}, "refused 127.1.0.6: its entry on v0 is static"},
        {"an address no subnet holds", "127.2.0.9", 4, {}, "refused 127.2.0.9: no interface's subnet holds it"},
        {"a subnet's broadcast address", "127.1.255.255", 3, {}, "the broadcast address of the subnet of v0"},
        {"an address without an entry", "127.1.0.10", 0, {}, ""},
        {"the learnt entry", "127.1.0.7", 0, {"127.1.0.7 v0"}, ""},
        {"the learnt entry, not the other interface's", "127.1.0.8", 0, {"127.1.0.8 v0"}, ""},
    };
    std::set<std::string> expected = Entries();
    ASSERT_EQ(expected.size(), 6u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ProgramRun run = RunProgramAsOrdinaryUser(helper, {c.address});
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_EQ(run.err.empty(), c.message[0] == '\0') << run.err;
        for (const std::string& gone : c.removed)
            std::erase_if(expected, [&](const std::string& entry) { return entry.starts_with(gone + " "); });
        EXPECT_EQ(Entries(), expected);
    }
}

} // namespace
