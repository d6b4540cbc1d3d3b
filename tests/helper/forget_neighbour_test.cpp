// The helper holds cap_net_admin, so it must refuse everything but one IPv4
// address in dotted-quad form, before it does anything. Only refusals are
// run here: an accepted address would change the machine's neighbour table.
#include "tests/support/run_program.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

namespace {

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

} // namespace
