/*
 * Drives the station's main window through StationWindow in its own temporary folder. Most tests
 * copy a sample configuration, record it as the remembered file with Remember and only then call
 * Open, because the remembered file is read at start-up. The window's message boxes go to
 * w.prompter, which records their texts and can be told the next answer, so each test can check
 * which boxes appeared. Closing goes through CloseBox or the close button; the tests then read the
 * remembered path and the advanced values back from the INI files.
 */
#include "config/model_family.h"
#include "ini/profile.h"
#include "production/link_state.h"
#include "resources/resource.h"
#include "tests/support/ini_text.h"
#include "tests/support/qt/station_window.h"

#include <QDialog>
#include <QTabWidget>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Reads the CfgFile key of [default] from the test folder's selfinfo.ini. The "<missing>" default
// tells an absent key apart from an empty one, and an empty one is what the tests of forgotten
// files expect.
std::string RememberedPath(const StationWindow& w)
{
    char value[256] = "<missing>";
    GetPrivateProfileStringA("default", "CfgFile", "<missing>", value, sizeof value,
                             w.dir.File("selfinfo.ini").c_str());
    return value;
}

// Closes the dialog's widget as the window's close box does. Settle then runs the events this
// queues, so the write-backs done on close have finished before the test looks.
void CloseBox(StationWindow& w)
{
    w.Dialog().GetSafeHwnd()->close();
    StationWindow::Settle();
}

TEST(MainWindowStartTest, FirstStartShowsNoFileAndRemembersTheEmptyPath)
{
    StationWindow w;
    w.Open();
    EXPECT_EQ(StationWindow::Text(w.Dialog(), IDC_CFG_FILE_NAME), "");
    EXPECT_TRUE(w.prompter.Boxes().empty());
    // Page 0, whose caption is "-", is the page shown at start.
    EXPECT_EQ(w.Sheet().GetActiveIndex(), 0);
    const QTabWidget* tabs = w.Sheet().TabWidget();
    EXPECT_EQ(tabs->tabText(0).toStdString(), "-");
    EXPECT_EQ(tabs->tabText(1).toStdString(), "基本配置信息");
    EXPECT_EQ(tabs->tabText(2).toStdString(), "  WLAN && 网管配置信息 ");
    EXPECT_EQ(tabs->tabText(3).toStdString(), "DRM配置");
    EXPECT_EQ(tabs->tabText(4).toStdString(), "可视电话配置");
    EXPECT_EQ(w.Sheet().GetSafeHwnd()->pos(), QPoint(5, 40));
    EXPECT_EQ(w.Dialog().GetSafeHwnd()->windowTitle().toStdString(), "KAVRO 机顶盒 生产配置工具 V5.1.4");
    EXPECT_FALSE(w.Dialog().GetSafeHwnd()->windowIcon().pixmap(48, 48).isNull()) << "the window has its icon";

    CloseBox(w);
    EXPECT_TRUE(w.Dialog().IsEnded());
    EXPECT_EQ(w.dir.Read("config/stbcfg/selfinfo.ini"), IniText({"[default]", "CfgFile="}))
        << "without one in the start folder, the user's configuration folder holds it";
}

TEST(MainWindowStartTest, RememberedFileIsLoadedAndItsSettingsShown)
{
    StationWindow w;
    // CopySample puts family1.ini in the test folder and returns its path. The box IP and password
    // checked below must come from that file.
    const std::string path = w.CopySample("family1.ini");
    w.Remember(path);
    w.Open();
    EXPECT_EQ(StationWindow::Text(w.Dialog(), IDC_CFG_FILE_NAME), path);
    EXPECT_EQ(w.station.config.CurrentModelFamily, 1);
    EXPECT_EQ(StationWindow::Text(w.Production(), IDC_BOX_IP), "127.0.0.2");
    EXPECT_EQ(StationWindow::Text(w.Production(), IDC_PASSWORD), "123456");
    EXPECT_TRUE(w.prompter.Boxes().empty());
    CloseBox(w);
    EXPECT_EQ(RememberedPath(w), path);
}

TEST(MainWindowStartTest, MissingOrForeignRememberedFileIsForgottenSilently)
{
    // A null pointer leaves cfg.ini unwritten, so the remembered path names a missing file. The
    // second text has no [StbCfg] section. In both cases the window must start with an empty file
    // field, show no box and leave CfgFile empty on close.
    for (const char* contents : {static_cast<const char*>(nullptr), "[Other]\r\nStbType=QMR470\r\n"}) {
        StationWindow w;
        const std::string path = w.dir.File("cfg.ini");
        if (contents != nullptr)
            w.dir.Write("cfg.ini", contents);
        w.Remember(path);
        w.Open();
        EXPECT_EQ(StationWindow::Text(w.Dialog(), IDC_CFG_FILE_NAME), "");
        EXPECT_TRUE(w.prompter.Boxes().empty());
        CloseBox(w);
        EXPECT_EQ(RememberedPath(w), "");
    }
}

TEST(MainWindowStartTest, FamilyThreeAtStartUpShowsTheNoticeOnce)
{
    StationWindow w;
    const std::string path = w.CopySample("family3.ini");
    w.Remember(path);
    w.Open();
    // ASSERT stops the test unless the notice appeared exactly once. Clear then empties the
    // record, so the Browse below is judged on its own boxes.
    ASSERT_EQ(w.prompter.Texts(), std::vector<std::string>{"R420G !"});
    w.prompter.Clear();
    w.Browse(path);
    EXPECT_TRUE(w.prompter.Boxes().empty()) << "Browse to the same file shows nothing";
}

TEST(MainWindowStartTest, StartUpReadsTheSettingsWithTheDefaultsOfFamilyOne)
{
    StationWindow w;
    // The file holds only DRMSupplier in [StbCfg] and a StbType in [Other]. Start-up ends with
    // family 5 and AutoProID 1, while a Browse of the same file gives AutoProID 0. So the two
    // paths fill missing keys with different values, and both the record and the check box must
    // follow.
    w.dir.Write("cfg.ini", IniText({"[StbCfg]", "DRMSupplier=2", "[Other]", "StbType=QMR470"}));
    w.Remember(w.dir.File("cfg.ini"));
    w.Open();
    EXPECT_EQ(w.station.config.CurrentModelFamily, 5);
    EXPECT_EQ(w.station.config.Settings.AutoProID, 1);
    EXPECT_EQ(w.Production().IsDlgButtonChecked(IDC_AUTO_ID), 1);

    w.Browse(w.dir.File("cfg.ini"));
    EXPECT_EQ(w.station.config.Settings.AutoProID, 0);
    EXPECT_EQ(w.Production().IsDlgButtonChecked(IDC_AUTO_ID), 0);
}

// Before each browse test, loads family1.ini copied as first.ini and remembered. Every case can
// then check that first.ini is still the current file.
class BrowseTest : public ::testing::Test {
protected:
    StationWindow w;
    std::string first;

    void SetUp() override
    {
        first = w.CopySample("family1.ini", "first.ini");
        w.Remember(first);
        w.Open();
    }
};

TEST_F(BrowseTest, AcceptedFileIsShownOnTheProductionAndBasicPages)
{
    const std::string second = w.CopySample("family4.ini", "second.ini");
    WritePrivateProfileStringA("Other", "InitIP", "127.0.0.9", second.c_str());
    // Page 1 is made active first, to check that an accepted Browse keeps the selected page.
    ASSERT_TRUE(w.Sheet().SetActivePage(1));
    w.Browse(second);
    EXPECT_TRUE(w.prompter.Boxes().empty());
    EXPECT_EQ(StationWindow::Text(w.Dialog(), IDC_CFG_FILE_NAME), second);
    EXPECT_EQ(w.station.config.CurrentModelFamily, 4);
    EXPECT_EQ(StationWindow::Text(w.Production(), IDC_BOX_IP), "127.0.0.9");
    EXPECT_EQ(StationWindow::Text(w.Sheet().InformPage(), IDC_BASIC_MAC), "00:d0:d0:00:05:00");
    EXPECT_EQ(w.Sheet().GetActiveIndex(), 1);
}

TEST_F(BrowseTest, RefusedOrCancelledChoiceChangesNothing)
{
    w.dir.Write("notes.ini", IniText({"[Notes]", "a=b"}));
    // A name of 210 'n' characters, plus the folder path, goes past the byte limit that the
    // expected message states.
    const std::string longName = w.dir.File(std::string(210, 'n') + ".ini");
    // A nullopt path stands for a cancelled file dialog and expects no box. Each other case
    // expects exactly the listed box texts.
    struct Case {
        std::optional<std::string> path;
        std::vector<std::string> boxes;
    };
    const Case cases[] = {
        {std::nullopt, {}},
        {w.dir.File("notes.ini"), {"File Content Error !"}},
        {w.dir.File("absent.ini"), {"无法打开配置文件:\n" + w.dir.File("absent.ini")}},
        {longName, {"配置文件路径太长(最多199个字节), 请将文件移到较短的路径下:\n" + longName}},
    };
    // After every refusal, the file field, CurrentCfgFile and the family must still be those of
    // first.ini.
    for (const Case& c : cases) {
        w.prompter.Clear();
        w.Browse(c.path);
        EXPECT_EQ(w.prompter.Texts(), c.boxes);
        EXPECT_EQ(StationWindow::Text(w.Dialog(), IDC_CFG_FILE_NAME), first);
        EXPECT_EQ(std::string(w.station.config.CurrentCfgFile), first);
        EXPECT_EQ(w.station.config.CurrentModelFamily, 1);
    }
}

TEST(LinkStateTest, BrowseFollowsTheLinkStateAndTheBasicPageReloadsOnRequest)
{
    struct Case {
        WPARAM browseAllowed;
        LPARAM reload;
        bool browseEnabled;
        bool reloaded;
    };
    // All four combinations of the two message parameters. WPARAM decides whether Browse is
    // enabled, and LPARAM decides whether the basic page reloads from the record.
    const Case cases[] = {{0, 0, false, false}, {0, 1, false, true}, {1, 0, true, false}, {1, 1, true, true}};
    for (const Case& c : cases) {
        StationWindow w;
        w.Remember(w.CopySample("family1.ini"));
        w.Open();
        // Pages 1 and 2 are visited in turn and page 2 stays selected, so the test can check that
        // the message never changes the active page.
        ASSERT_TRUE(w.Sheet().SetActivePage(1));
        ASSERT_TRUE(w.Sheet().SetActivePage(2));
        // Gives the record a MAC address that differs from the one the sample shows, so a reload
        // is visible on the basic page.
        std::strcpy(w.station.config.Family1Record.MacAddr, "00:11:22:33:44:55");
        PostMessage(&w.Sheet(), WM_LINK_STATE, c.browseAllowed, c.reload);
        EXPECT_TRUE(w.Dialog().IsDlgItemEnabled(IDC_BROWSE)) << "the message is posted, not sent";
        // Settle runs the posted message. Only after that must the Browse button and the MAC field
        // follow the case.
        StationWindow::Settle();
        EXPECT_EQ(w.Dialog().IsDlgItemEnabled(IDC_BROWSE), c.browseEnabled);
        EXPECT_EQ(StationWindow::Text(w.Sheet().InformPage(), IDC_BASIC_MAC),
                  c.reloaded ? "00:11:22:33:44:55" : "00:d0:d0:00:02:00");
        EXPECT_EQ(w.Sheet().GetActiveIndex(), 2) << "the link state never selects a tab";
    }
}

// Sets up a configured unit: family1.ini is loaded, the record holds the last box's MAC and IP
// addresses and UnitConfigured is raised. Closing therefore has values to advance.
class CloseTest : public ::testing::Test {
protected:
    StationWindow w;
    std::string path;

    void SetUp() override
    {
        path = w.CopySample("family1.ini"); // AutoMac 1, AutoIp 1
        w.Remember(path);
        w.Open();
        // A configured box whose values wait for their advance.
        std::strcpy(w.station.config.Family1Record.MacAddr, "00:d0:d0:00:02:0f");
        std::strcpy(w.station.config.Family1Record.IpAddr, "192.168.10.101");
        w.station.config.UnitConfigured = true;
    }

    // Reads one [StbCfg] key from the configuration file on disk; an absent key reads as empty.
    std::string FileValue(const char* key)
    {
        char value[64] = {};
        GetPrivateProfileStringA("StbCfg", key, "", value, sizeof value, path.c_str());
        return value;
    }
};

TEST_F(CloseTest, CloseBoxAdvancesTheSwitchedValuesAndRemembersTheFile)
{
    w.dir.Write("selfinfo.ini", "");
    CloseBox(w);
    // The MAC's last group goes from 0f to 10 and the IP's last number from 101 to 102: each
    // advances by one as it is written back.
    EXPECT_EQ(FileValue("MacAddr"), "00:d0:d0:00:02:10");
    EXPECT_EQ(FileValue("IpAddr"), "192.168.10.102");
    EXPECT_EQ(FileValue("ProductID"), "0000000000000000") << "the ID switch never runs";
    EXPECT_FALSE(w.station.config.UnitConfigured);
    EXPECT_EQ(RememberedPath(w), path);
    // Closing by the close box ends the dialog without setting an exit status, unlike the close
    // button below.
    EXPECT_FALSE(w.exitStatus.has_value());
}

// The button ends the program at once, but never before the waiting values
// have advanced (the next box must not get this box's address) and the file
// is remembered for the next start.
TEST_F(CloseTest, CloseButtonAsksThenAdvancesTheWaitingValuesAndEnds)
{
    const std::string before = w.dir.Read("cfg.ini");
    w.dir.Write("selfinfo.ini", "");
    // The first click is answered with Cancel. The window stays open, the file is unchanged and
    // the unit remains configured.
    w.prompter.AnswerNext(IDCANCEL);
    StationWindow::Click(w.Dialog(), IDC_CLOSE);
    EXPECT_FALSE(w.exitStatus.has_value());
    EXPECT_FALSE(w.Dialog().IsEnded());
    EXPECT_EQ(w.dir.Read("cfg.ini"), before) << "cancelled: nothing written";
    EXPECT_TRUE(w.station.config.UnitConfigured);

    // The second click is given no answer in advance, and the program ends with status 0.
    StationWindow::Click(w.Dialog(), IDC_CLOSE);
    EXPECT_EQ(w.exitStatus, 0);
    // Both clicks showed the same OK/Cancel question.
    ASSERT_EQ(w.prompter.Boxes().size(), 2u);
    for (const ShownBox& box : w.prompter.Boxes()) {
        EXPECT_EQ(box.text, "确认是否关闭？  ");
        EXPECT_EQ(box.caption, "信息提示");
        EXPECT_EQ(box.style, MB_OKCANCEL | MB_ICONQUESTION);
    }
    EXPECT_EQ(FileValue("MacAddr"), "00:d0:d0:00:02:10");
    EXPECT_EQ(FileValue("IpAddr"), "192.168.10.102");
    EXPECT_EQ(RememberedPath(w), path) << "the button remembers the file as the close box does";
}

TEST_F(CloseTest, FailedWriteBackIsReportedOnceAndTheWindowStillCloses)
{
    // The configuration file's folder has gone away under the station.
    std::strcpy(w.station.config.CurrentCfgFile, w.dir.File("gone/cfg.ini").c_str());
    CloseBox(w);
    ASSERT_EQ(w.prompter.Boxes().size(), 1u);
    // The text is searched for the write-failure phrase rather than compared whole.
    EXPECT_NE(w.prompter.Boxes()[0].text.find("配置文件写入失败"), std::string::npos);
    EXPECT_TRUE(w.Dialog().IsEnded());
}

TEST(MainWindowKeysTest, EscapeDoesNotEndTheStation)
{
    StationWindow w;
    w.Open();
    // On a QDialog, Escape calls reject(); calling reject() directly must leave the window open.
    static_cast<QDialog*>(w.Dialog().GetSafeHwnd())->reject();
    EXPECT_FALSE(w.Dialog().IsEnded());
}

} // namespace
