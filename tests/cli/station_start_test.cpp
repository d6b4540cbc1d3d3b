// The station window as the command line opens it: the file named on the
// command line and the start-up notice come once the window shows.
#include "cli/station_start.h"

#include "ini/profile.h"
#include "link/station.h"
#include "tests/support/qt/box_cycle.h"
#include "tests/support/qt/test_prompter.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>
#include <iterator>

namespace {

class StationStartTest : public ::testing::Test {
protected:
    TempDir dir;
    ScopedEnv configHome{"XDG_CONFIG_HOME", dir.File("config")};
    TestPrompter prompter;
    RecordingRunner runner;
    Station station;

    std::string CopySample(const std::string& sample)
    {
        std::ifstream in(std::string(STB_SAMPLES_DIR) + "/" + sample, std::ios::binary);
        dir.Write(sample, {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()});
        return dir.File(sample);
    }

    // Runs the station and closes its window through the close box once it
    // has been showing for a few turns of the event loop.
    void RunStationBriefly(const std::optional<QString>& file, const LedgerOpener& openLedger = {})
    {
        int turnsShown = 0;
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout, [&] {
            QWidget* window = QApplication::activeModalWidget();
            if (window != nullptr && window->isVisible() && ++turnsShown == 5)
                window->close();
        });
        closer.start(10);
        RunStation(station, file, openLedger);
    }

    std::string Remembered() const
    {
        char value[256] = "<missing>";
        GetPrivateProfileStringA("default", "CfgFile", "<missing>", value, sizeof value,
                                 dir.File("config/stbcfg/selfinfo.ini").c_str());
        return value;
    }
};

TEST_F(StationStartTest, FileNamedOnTheCommandLineIsLoadedAsBrowseLoadsIt)
{
    const std::string path = CopySample("family4.ini");
    RunStationBriefly(QString::fromStdString(path));
    EXPECT_TRUE(prompter.Boxes().empty());
    EXPECT_EQ(std::string(station.config.CurrentCfgFile), path);
    EXPECT_EQ(station.config.CurrentModelFamily, 4);
    EXPECT_EQ(station.config.Settings.AutoProID, 1) << "section Other read as Browse reads it";
    EXPECT_EQ(Remembered(), path) << "the window showed the file, so closing remembers it";
}

TEST_F(StationStartTest, RefusedFileGetsBrowsesMessageAndLoadsNothing)
{
    dir.Write("notes.ini", "[Notes]\r\na=b\r\n");
    ASSERT_EQ(mkfifo(dir.File("pipe.ini").c_str(), 0644), 0);
    dir.Write("huge.ini", "[StbCfg]\r\n");
    ASSERT_EQ(truncate(dir.File("huge.ini").c_str(), off_t{8} << 30), 0) << "sparse";
    struct Case {
        std::string path;
        std::string message;
    };
    const Case cases[] = {
        {dir.File("notes.ini"), "File Content Error !"},
        {dir.File("absent.ini"), "无法打开配置文件:\n" + dir.File("absent.ini")},
        {dir.File("pipe.ini"), "无法打开配置文件:\n" + dir.File("pipe.ini")},
        {dir.File("huge.ini"), "文件太大(超过16 MiB), 不是配置文件:\n" + dir.File("huge.ini")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        prompter.Clear();
        RunStationBriefly(QString::fromStdString(c.path));
        EXPECT_EQ(prompter.Texts(), std::vector<std::string>{c.message});
        EXPECT_EQ(std::string(station.config.CurrentCfgFile), "");
        EXPECT_EQ(Remembered(), "");
    }
}

TEST_F(StationStartTest, NeighbourProblemIsToldOnceAfterTheWindowsOwnStartUp)
{
    // A remembered family-3 file makes the window's start-up show its own box first.
    dir.Write("selfinfo.ini", "[default]\r\nCfgFile=" + CopySample("family3.ini") + "\r\n");
    runner.neighbourProblem = "/usr/libexec/stbcfg/stbcfg-forget-neighbour lacks the cap_net_admin capability";
    testing::internal::CaptureStderr();
    RunStationBriefly(std::nullopt);
    const std::string err = testing::internal::GetCapturedStderr();

    ASSERT_EQ(prompter.Boxes().size(), 2u);
    EXPECT_EQ(prompter.Boxes()[0].text, "R420G !");
    EXPECT_NE(prompter.Boxes()[1].text.find(runner.neighbourProblem), std::string::npos);
    EXPECT_NE(prompter.Boxes()[1].text.find("ARP"), std::string::npos);
    EXPECT_EQ(err, "stbcfg: connecting will not remove the box's old neighbour (ARP) entry: " +
                       runner.neighbourProblem + "\n");
}

// A start folder's selfinfo.ini that another user may change is not read:
// the station says so once and uses the user's own.
TEST_F(StationStartTest, UntrustedStartFolderSettingsAreToldOnceAndIgnored)
{
    dir.Write("selfinfo.ini", "[default]\r\nCfgFile=" + CopySample("family3.ini") + "\r\n");
    ASSERT_EQ(chmod(dir.File("selfinfo.ini").c_str(), 0664), 0);
    std::filesystem::create_directories(dir.File("config/stbcfg"));
    dir.Write("config/stbcfg/selfinfo.ini", "[default]\r\nCfgFile=" + CopySample("family4.ini") + "\r\n");
    testing::internal::CaptureStderr();
    RunStationBriefly(std::nullopt);
    const std::string err = testing::internal::GetCapturedStderr();

    EXPECT_EQ(err, "stbcfg: ./selfinfo.ini is not used (another user may write it); reading " +
                       dir.File("config/stbcfg/selfinfo.ini") + " instead\n");
    ASSERT_EQ(prompter.Boxes().size(), 1u) << "no R420G notice: the family 3 file was not loaded";
    EXPECT_EQ(prompter.Boxes()[0].text, "启动文件夹中的 selfinfo.ini 未被使用: 其他用户可以修改该文件, 其中的设置 "
                                        "(包括共享记录库) 不可信.\n本程序改用 " +
                                            dir.File("config/stbcfg/selfinfo.ini"));
    EXPECT_EQ(std::string(station.config.CurrentCfgFile), dir.File("family4.ini"));
}

// The ledger's settings are read, and a shared ledger's connection begun,
// once the window shows: nothing of them is drawn, so they never delay it.
TEST_F(StationStartTest, LedgerIsOpenedOnceAfterTheWindowShows)
{
    int opened = 0;
    bool windowShown = false;
    RunStationBriefly(std::nullopt, [&] {
        ++opened;
        const QWidget* window = QApplication::activeModalWidget();
        windowShown = window != nullptr && window->isVisible();
        LedgerSettings settings;
        settings.localFile = QString::fromStdString(dir.File("ledger.sqlite"));
        return std::make_unique<Ledger>(settings);
    });
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(windowShown);
}

TEST_F(StationStartTest, StationThatCanRemoveEntriesSaysNothing)
{
    testing::internal::CaptureStderr();
    RunStationBriefly(std::nullopt);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(prompter.Boxes().empty());
}

} // namespace
