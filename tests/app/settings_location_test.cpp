/*
 * Checks where the station's settings file selfinfo.ini is read and written. A selfinfo.ini in the
 * start folder is used only when no other user can change it or its folder. Otherwise the file
 * lives in a stbcfg folder under an absolute XDG_CONFIG_HOME, or else under HOME/.config. Asking
 * for the reading path creates nothing. Asking for the writing path creates the folder with mode
 * 0700 and leaves the file at 0600. The fixture points HOME and XDG_CONFIG_HOME into its temporary
 * folder, which the expected "./selfinfo.ini" treats as the start folder.
 */
#include "app/settings_location.h"

#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

namespace {

class SettingsLocationTest : public ::testing::Test {
protected:
    TempDir dir; // the start folder
    // Both variables point inside the temporary folder, so no test touches the real user's
    // settings.
    ScopedEnv home{"HOME", dir.File("home")};
    ScopedEnv configHome{"XDG_CONFIG_HOME", dir.File("xdg")};
};

TEST_F(SettingsLocationTest, StartFolderFileIsUsedWhenItIsThere)
{
    dir.Write("selfinfo.ini", "[default]\r\n");
    EXPECT_EQ(SettingsFilePath(), "./selfinfo.ini");
    EXPECT_EQ(SettingsFilePathForWriting(), "./selfinfo.ini");
    EXPECT_FALSE(std::filesystem::exists(dir.File("xdg"))) << "nothing is made elsewhere";
}

TEST_F(SettingsLocationTest, OtherwiseTheUsersConfigurationFolder)
{
    struct Case {
        std::optional<std::string> xdgConfigHome;
        std::string expected;
    };
    // XDG_CONFIG_HOME counts only when it is set to an absolute path. Unset, empty or relative, it
    // falls back to HOME/.config.
    const Case cases[] = {
        {dir.File("xdg"), dir.File("xdg/stbcfg/selfinfo.ini")},
        {std::nullopt, dir.File("home/.config/stbcfg/selfinfo.ini")},
        {"", dir.File("home/.config/stbcfg/selfinfo.ini")},
        {"relative/config", dir.File("home/.config/stbcfg/selfinfo.ini")}, // a relative one is invalid
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xdgConfigHome.value_or("<unset>"));
        // Sets XDG_CONFIG_HOME for this case; nullopt leaves it unset.
        const ScopedEnv xdg("XDG_CONFIG_HOME", c.xdgConfigHome);
        EXPECT_EQ(SettingsFilePath(), c.expected);
    }
}

// A start folder's file decides where the ledger connects: it is used only
// when it and its folder are this user's (or root's) and no one else may write them.
TEST_F(SettingsLocationTest, StartFolderFileIsTrustedOnlyWhenNoOtherUserMayChangeIt)
{
    // An id other than the test's own, used only by cases that run as root.
    constexpr uid_t kNobody = 65534;
    struct Case {
        const char* name;
        mode_t fileMode;
        uid_t fileOwner; // 0: the test's own user
        mode_t folderMode;
        uid_t folderOwner;
        SettingsDistrust distrust;
    };
    const Case cases[] = {
        {"private", 0644, 0, 0700, 0, SettingsDistrust::None},
        {"file group-writable", 0664, 0, 0700, 0, SettingsDistrust::FileOthersMayWrite},
        {"file world-writable", 0646, 0, 0755, 0, SettingsDistrust::FileOthersMayWrite},
        {"folder group-writable", 0644, 0, 0775, 0, SettingsDistrust::FolderOthersMayWrite},
        {"folder world-writable and sticky", 0644, 0, 01777, 0, SettingsDistrust::FolderOthersMayWrite},
        {"file of another user", 0644, kNobody, 0755, 0, SettingsDistrust::FileOfAnotherUser},
        {"folder of another user", 0644, 0, 0755, kNobody, SettingsDistrust::FolderOfAnotherUser},
    };
    dir.Write("selfinfo.ini", "[default]\r\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if ((c.fileOwner != 0 || c.folderOwner != 0) && geteuid() != 0)
            continue; // only root gives files away
        const uid_t self = geteuid();
        // Because owner 0 in a case means the test's own user, each case sets both owners and both
        // modes afresh. No case builds on the one before.
        ASSERT_EQ(chown(dir.File("selfinfo.ini").c_str(), c.fileOwner != 0 ? c.fileOwner : self, -1), 0);
        ASSERT_EQ(chmod(dir.File("selfinfo.ini").c_str(), c.fileMode), 0);
        ASSERT_EQ(chown(dir.path().c_str(), c.folderOwner != 0 ? c.folderOwner : self, -1), 0);
        ASSERT_EQ(chmod(dir.path().c_str(), c.folderMode), 0);
        EXPECT_EQ(StartFolderSettingsDistrust(), c.distrust);
        const bool trusted = c.distrust == SettingsDistrust::None;
        // A distrusted start-folder file is passed over for the XDG path, and
        // UntrustedSettingsLine names the reason in one line.
        EXPECT_EQ(SettingsFilePath(), trusted ? "./selfinfo.ini" : dir.File("xdg/stbcfg/selfinfo.ini"));
        EXPECT_EQ(UntrustedSettingsLine().empty(), trusted);
        if (!trusted) {
            EXPECT_EQ(UntrustedSettingsLine(), std::string("stbcfg: ./selfinfo.ini is not used (") +
                                                   SettingsDistrustText(c.distrust) + "); reading " +
                                                   dir.File("xdg/stbcfg/selfinfo.ini") + " instead\n");
        }
        // The folder goes back to the test's own user and 0700, so the next case starts from a
        // known state.
        ASSERT_EQ(chown(dir.path().c_str(), self, -1), 0);
        ASSERT_EQ(chmod(dir.path().c_str(), 0700), 0);
    }
}

TEST_F(SettingsLocationTest, FolderIsMadeOnlyForAWriteAndKeptPrivate)
{
    const std::string folder = dir.File("xdg/stbcfg");
    EXPECT_EQ(SettingsFilePath(), folder + "/selfinfo.ini");
    EXPECT_FALSE(std::filesystem::exists(folder)) << "reading makes nothing";

    // The writing variant creates the stbcfg folder, with mode 0700.
    EXPECT_EQ(SettingsFilePathForWriting(), folder + "/selfinfo.ini");
    struct stat info {};
    ASSERT_EQ(stat(folder.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

// The settings may name the shared ledger with its password: whatever the
// umask, and whatever made the folder or file before, they are the user's alone.
TEST_F(SettingsLocationTest, SettingsAreKeptPrivate)
{
    // Under umask 022, new files would be 0644 and folders 0755. The cases check that the code
    // itself sets 0600 and 0700, and the old umask is put back at the end.
    const mode_t umaskBefore = umask(022);
    struct Case {
        const char* name;
        bool startFolder;
        int folderMode; // -1: none yet
        int fileMode;   // -1: none yet
    };
    const Case cases[] = {
        {"nothing yet", false, -1, -1},
        {"a folder open to readers", false, 0755, -1},
        {"a file open to readers", false, 0700, 0644},
        {"the start folder's file open to readers", true, -1, 0644},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with no XDG folder and no start-folder file, then builds only what the
        // case names.
        std::filesystem::remove_all(dir.File("xdg"));
        std::filesystem::remove(dir.File("selfinfo.ini"));
        const std::string folder = c.startFolder ? dir.path() : dir.File("xdg/stbcfg");
        if (c.folderMode >= 0) {
            std::filesystem::create_directories(folder);
            ASSERT_EQ(chmod(folder.c_str(), static_cast<mode_t>(c.folderMode)), 0);
        }
        if (c.fileMode >= 0) {
            std::filesystem::create_directories(folder);
            dir.Write(c.startFolder ? "selfinfo.ini" : "xdg/stbcfg/selfinfo.ini", "[default]\r\n");
            ASSERT_EQ(chmod((folder + "/selfinfo.ini").c_str(), static_cast<mode_t>(c.fileMode)), 0);
        }
        const std::string path = SettingsFilePathForWriting();
        // The start folder's file is kept where it is; in every other case the XDG path is used.
        EXPECT_EQ(path, c.startFolder ? "./selfinfo.ini" : folder + "/selfinfo.ini");
        struct stat info {};
        ASSERT_EQ(stat(path.c_str(), &info), 0);
        // Even a file that was already open to readers ends up 0600.
        EXPECT_EQ(info.st_mode & 0777, 0600u);
        if (!c.startFolder) {
            ASSERT_EQ(stat(folder.c_str(), &info), 0);
            EXPECT_EQ(info.st_mode & 0777, 0700u);
        }
    }
    umask(umaskBefore);
}

} // namespace
