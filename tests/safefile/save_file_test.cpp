// Saving a file the station or its tools make (a chart, a box's upgrade
// information): whatever another user planted at the name is replaced whole
// or refused, never written through or into, and a failed save leaves the
// old file as it was.
#include "safefile/file_replacement.h"

#include "tests/support/file_size_limit.h"
#include "tests/support/ordinary_user.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

std::vector<std::string> Names(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

struct stat LinkStat(const std::string& path)
{
    struct stat st {};
    EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
    return st;
}

TEST(SaveFileTest, ReplacesWhatIsAtTheNameOrRefusesIt)
{
    struct Case {
        const char* what;
        std::function<void(TempDir& dir)> plant; // at dir/out, beside dir/victim
        int error;
        mode_t mode; // of the saved file
    };
    const Case cases[] = {
        {"nothing", [](TempDir&) {}, 0, 0644},
        {"an older file, which keeps its mode", [](TempDir& dir) {
             dir.Write("out", "old");
             chmod(dir.File("out").c_str(), 0600);
         }, 0, 0600},
        {"a link to another file", [](TempDir& dir) {
             ASSERT_EQ(symlink(dir.File("victim").c_str(), dir.File("out").c_str()), 0);
         }, 0, 0644},
        {"a link to a missing file", [](TempDir& dir) {
             ASSERT_EQ(symlink(dir.File("nowhere").c_str(), dir.File("out").c_str()), 0);
         }, 0, 0644},
        {"a pipe", [](TempDir& dir) { ASSERT_EQ(mkfifo(dir.File("out").c_str(), 0666), 0); }, EINVAL, 0},
        {"a folder", [](TempDir& dir) { ASSERT_EQ(mkdir(dir.File("out").c_str(), 0777), 0); }, EISDIR, 0},
    };
    const mode_t mask = umask(022);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        dir.Write("victim", "victim");
        ASSERT_NO_FATAL_FAILURE(c.plant(dir));
        struct stat before {};
        lstat(dir.File("out").c_str(), &before);
        EXPECT_EQ(SaveFile(dir.File("out"), "saved"), c.error);
        EXPECT_EQ(dir.Read("victim"), "victim");
        EXPECT_FALSE(std::filesystem::exists(dir.File("nowhere")));
        const struct stat after = LinkStat(dir.File("out"));
        if (c.error == 0) {
            EXPECT_TRUE(S_ISREG(after.st_mode));
            EXPECT_EQ(after.st_mode & 07777, c.mode);
            EXPECT_EQ(dir.Read("out"), "saved");
        } else {
            EXPECT_EQ(after.st_ino, before.st_ino) << "left alone";
        }
        std::vector<std::string> expected = {"out", "victim"};
        EXPECT_EQ(Names(dir.path()), expected) << "no temporary file stays";
    }
    umask(mask);
}

// In a shared sticky folder such as /tmp another user's link or file at the
// name is not the ordinary user's to replace: refused, and left as it was.
TEST(SaveFileTest, LeavesAnotherUsersNameInASharedStickyFolderAlone)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to make another user's files";
    TempDir dir;
    dir.Write("victim", "victim");
    ASSERT_EQ(chmod(dir.File("victim").c_str(), 0666), 0);
    ASSERT_EQ(mkdir(dir.File("shared").c_str(), 01777), 0);
    ASSERT_EQ(chmod(dir.File("shared").c_str(), 01777), 0);
    ASSERT_EQ(symlink(dir.File("victim").c_str(), dir.File("shared/out").c_str()), 0);
    ASSERT_EQ(lchown(dir.File("shared/out").c_str(), 1234, 1234), 0);
    dir.Write("shared/open", "theirs");
    ASSERT_EQ(chown(dir.File("shared/open").c_str(), 1234, 1234), 0);
    ASSERT_EQ(chmod(dir.File("shared/open").c_str(), 0666), 0);

    AsOrdinaryUser user(dir);
    EXPECT_EQ(SaveFile(dir.File("shared/out"), "saved"), EPERM);
    EXPECT_EQ(SaveFile(dir.File("shared/open"), "saved"), EPERM) << "nor written into while they may change it";
    EXPECT_EQ(dir.Read("victim"), "victim");
    EXPECT_EQ(dir.Read("shared/open"), "theirs");
    EXPECT_TRUE(S_ISLNK(LinkStat(dir.File("shared/out")).st_mode));
    EXPECT_EQ(Names(dir.File("shared")), (std::vector<std::string>{"open", "out"}));
}

// A save that fails halfway, as on a full disk, leaves the old file whole.
TEST(SaveFileTest, InterruptedSaveLeavesTheOldFile)
{
    TempDir dir;
    dir.Write("out", "old");
    EXPECT_EQ(RunWithFileSizeLimit(4096, false, [&] { return SaveFile(dir.File("out"), std::string(64 * 1024, 'x')); }),
              EFBIG);
    EXPECT_EQ(dir.Read("out"), "old");
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"out"});
}

} // namespace
