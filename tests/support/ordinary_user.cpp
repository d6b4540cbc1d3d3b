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
