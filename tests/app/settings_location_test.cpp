#include "app/settings_location.h"

#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>

namespace {

class SettingsLocationTest : public ::testing::Test {
protected:
    TempDir dir; // the start folder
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
    const Case cases[] = {
        {dir.File("xdg"), dir.File("xdg/stbcfg/selfinfo.ini")},
        {std::nullopt, dir.File("home/.config/stbcfg/selfinfo.ini")},
        {"", dir.File("home/.config/stbcfg/selfinfo.ini")},
        {"relative/config", dir.File("home/.config/stbcfg/selfinfo.ini")}, // a relative one is invalid
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xdgConfigHome.value_or("<unset>"));
        const ScopedEnv xdg("XDG_CONFIG_HOME", c.xdgConfigHome);
        EXPECT_EQ(SettingsFilePath(), c.expected);
    }
}

TEST_F(SettingsLocationTest, FolderIsMadeOnlyForAWriteAndKeptPrivate)
{
    const std::string folder = dir.File("xdg/stbcfg");
    EXPECT_EQ(SettingsFilePath(), folder + "/selfinfo.ini");
    EXPECT_FALSE(std::filesystem::exists(folder)) << "reading makes nothing";

    EXPECT_EQ(SettingsFilePathForWriting(), folder + "/selfinfo.ini");
    struct stat info {};
    ASSERT_EQ(stat(folder.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

} // namespace
