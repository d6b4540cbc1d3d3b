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
