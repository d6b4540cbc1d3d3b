#include "tests/support/ordinary_user.h"

#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr uid_t kNobody = 65534;
constexpr gid_t kNoGroup = 65534;
} // namespace

AsOrdinaryUser::AsOrdinaryUser(const TempDir& dir) : dir_(dir)
{
    if (geteuid() != 0)
        return;
    // Files the test made stay root's; the folder is the user's, who reads them and makes new ones.
    struct stat info {};
    EXPECT_EQ(stat(dir.path().c_str(), &info), 0);
    owner_ = info.st_uid;
    group_ = info.st_gid;
    EXPECT_EQ(chown(dir.path().c_str(), kNobody, kNoGroup), 0);
    switched_ = setegid(kNoGroup) == 0 && seteuid(kNobody) == 0;
    EXPECT_TRUE(switched_) << "cannot act as an ordinary user";
}

AsOrdinaryUser::~AsOrdinaryUser()
{
    if (!switched_)
        return;
    EXPECT_EQ(seteuid(0), 0);
    EXPECT_EQ(setegid(0), 0);
    EXPECT_EQ(chown(dir_.path().c_str(), owner_, group_), 0);
}

void ShareWithLine(const std::string& path, mode_t mode)
{
    EXPECT_EQ(chown(path.c_str(), 0, kLineGroup), 0) << path;
    EXPECT_EQ(chmod(path.c_str(), mode), 0) << path;
}

AsGroupMember::AsGroupMember(uid_t uid, gid_t gid)
{
    switched_ = setegid(gid) == 0 && seteuid(uid) == 0;
    EXPECT_TRUE(switched_) << "cannot act as user " << uid << " of group " << gid;
}

AsGroupMember::~AsGroupMember()
{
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
