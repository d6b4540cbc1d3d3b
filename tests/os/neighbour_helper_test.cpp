/*
 * Checks how the program locates and vets the helper that forgets a neighbour entry.
 * NeighbourHelperFor derives the helper's path from the program's own path. NeighbourHelperProblem
 * returns an empty string when the helper can be used and otherwise a message for the operator.
 * The fixture builds a real executable file in a temporary folder. The root-only tests change its
 * owner, mode or file capabilities, then call the check as an ordinary user held for each case.
 */
#include "os/neighbour_helper.h"

#include "tests/support/ordinary_user.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

// Called with an absolute path; the capability test skips unless this file is executable and the
// process is root.
constexpr const char* kSetcap = "/usr/sbin/setcap";

TEST(NeighbourHelperTest, LiesUnderLibexecSeenFromTheProgramsFolder)
{
    // The helper sits in libexec/stbcfg beside the program's parent folder: /usr/bin/stbcfg goes
    // up from bin to /usr, and build/cli/stbcfg goes up from cli to build.
    EXPECT_EQ(NeighbourHelperFor("/usr/bin/stbcfg"), "/usr/libexec/stbcfg/stbcfg-forget-neighbour");
    EXPECT_EQ(NeighbourHelperFor("/home/u/src/build/cli/stbcfg"),
              "/home/u/src/build/libexec/stbcfg/stbcfg-forget-neighbour");
}

class NeighbourHelperProblemTest : public ::testing::Test {
protected:
    TempDir dir;
    // Declared after dir, so the folder exists when this path is built from it.
    std::string helper = dir.File("stbcfg-forget-neighbour");

    void SetUp() override
    {
        dir.Write("stbcfg-forget-neighbour", "#!/bin/false\n");
        // Mode 0755 lets every user run it; each test narrows it from there.
        chmod(helper.c_str(), 0755);
    }

    // Gives the helper file capabilities (or, with none, takes them away) with the system's own tool.
    bool SetCapabilities(const char* text)
    {
        const ProgramRun run = RunProgram(kSetcap, text != nullptr ? std::vector<std::string>{text, helper}
                                                                   : std::vector<std::string>{"-r", helper});
        // Removing capabilities counts as success even when setcap fails, since a file that never
        // held any already has none; only a failed grant returns false.
        return run.status == 0 || text == nullptr;
    }
};

TEST_F(NeighbourHelperProblemTest, MissingHelperIsNamed)
{
    const std::string missing = dir.File("gone/stbcfg-forget-neighbour");
    const std::string problem = NeighbourHelperProblem(missing);
    EXPECT_NE(problem.find(missing), std::string::npos) << problem;
    EXPECT_NE(problem.find("cannot be run"), std::string::npos) << problem;
}

// The package lets only the group stbcfg run the helper: an operator outside
// it is told which group to join.
TEST_F(NeighbourHelperProblemTest, OperatorOutsideTheHelpersGroupIsToldToJoinIt)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to give the helper to a group";
    // The name of group 1 is read at run time so the expected message can quote it.
    const group* daemon = getgrgid(1);
    ASSERT_NE(daemon, nullptr) << "a Debian system has the group daemon";
    const std::string name = daemon->gr_name;
    ASSERT_EQ(chown(helper.c_str(), 0, 1), 0);
    struct Case {
        mode_t mode;
        std::string problem; // "": the group is not the reason
    };
    // The helper is owned by root and group 1, so 0750 leaves the user outside the group with no
    // way to run it; 0700 shuts out the group as well and gives the plain error; 0755 lets anyone
    // run it.
    const Case cases[] = {
        {0750, helper + " may be run only by the group " + name +
                   ", and nobody is not in it (as root: adduser nobody " + name + ", then log in again)"},
        {0700, helper + " cannot be run: Permission denied"},
        {0755, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        ASSERT_EQ(chmod(helper.c_str(), c.mode), 0);
        // The ordinary user lasts only for this iteration, so chmod in the next case runs as root
        // again.
        const AsOrdinaryUser user(dir);
        const std::string problem = NeighbourHelperProblem(helper);
        if (c.problem.empty())
            EXPECT_EQ(problem.find("group"), std::string::npos) << problem;
        else
            EXPECT_EQ(problem, c.problem);
    }
}

TEST_F(NeighbourHelperProblemTest, RootNeedsNoCapability)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "runs as root only";
    EXPECT_EQ(NeighbourHelperProblem(helper), "");
}

TEST_F(NeighbourHelperProblemTest, OrdinaryUserNeedsTheHelperToHoldNetAdmin)
{
    if (access(kSetcap, X_OK) != 0 || geteuid() != 0)
        GTEST_SKIP() << "needs root and setcap (libcap2-bin)";
    struct Case {
        const char* capabilities; // nullptr: none
        bool enough;
    };
    const Case cases[] = {
        {nullptr, false},
        {"cap_net_raw=ep", false},
        {"cap_net_admin=p", false}, // permitted but not effective at start
        {"cap_net_admin=ep", true},
        {"cap_net_admin,cap_net_raw=ep", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.capabilities != nullptr ? c.capabilities : "none");
        // Clears what the previous case granted, so each case starts with no capabilities and the
        // first case tests exactly that.
        SetCapabilities(nullptr);
        // A failed grant ends the whole test as skipped, not failed.
        if (!SetCapabilities(c.capabilities))
            GTEST_SKIP() << "this file system takes no file capabilities";
        const AsOrdinaryUser user(dir);
        const std::string problem = NeighbourHelperProblem(helper);
        if (c.enough)
            EXPECT_EQ(problem, "");
        else
            EXPECT_NE(problem.find("lacks the cap_net_admin capability (as root: setcap cap_net_admin=ep " + helper),
                      std::string::npos)
                << problem;
    }
}

} // namespace
