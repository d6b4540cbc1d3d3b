#include "tests/support/ordinary_user.h"

#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr uid_t kNobody = 65534;
constexpr gid_t kNoGroup = 65534;
} // namespace

AsOrdinaryUser::AsOrdinaryUser(const TempDir& dir)
{
    if (geteuid() != 0)
        return;
    // Files the test made stay root's; the folder lets the user read them and make new ones.
    EXPECT_EQ(chmod(dir.path().c_str(), 0777), 0);
    switched_ = setegid(kNoGroup) == 0 && seteuid(kNobody) == 0;
    EXPECT_TRUE(switched_) << "cannot act as an ordinary user";
}

AsOrdinaryUser::~AsOrdinaryUser()
{
    if (!switched_)
        return;
    EXPECT_EQ(seteuid(0), 0);
    EXPECT_EQ(setegid(0), 0);
}

ProgramRun RunProgramAsOrdinaryUser(const std::string& program, const std::vector<std::string>& args,
                                    const std::map<std::string, std::optional<std::string>>& env)
{
    if (geteuid() != 0)
        return RunProgram(program, args, env);
    // runuser changes the ids as login does, which leaves no capability;
    // setpriv would keep root's until the exec, so that root's access checks
    // would still apply to running program itself.
    std::vector<std::string> all{"-u", "nobody", "-g", "nogroup", "--", program};
    all.insert(all.end(), args.begin(), args.end());
    return RunProgram("/usr/sbin/runuser", all, env);
}
