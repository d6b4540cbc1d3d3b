/*
 * Tests the basic information page, tab 1 of the window. Each Load writes a file with the given
 * StbCfg lines, loads it through Browse and activates tab 1, and the tests then read radio groups,
 * list selections, check boxes and texts. Between loads the tests return to tab 0, so the next
 * activation reads the new record. The last tests cover values the page corrects on display and a
 * value that keeps the operator from leaving the page.
 */
#include "ini/profile.h"
#include "resources/resource.h"
#include "tests/support/ini_text.h"
#include "tests/support/qt/station_window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A configuration file of one family with the given "StbCfg" lines.
std::string FileOf(ModelFamily family, std::vector<std::string> stbCfg)
{
    // Indexed by family, so family must lie between 0 and 5.
    static const char* const kStbType[] = {"", "QMR410(HWDA-QSP-000)", "QMR420(V4)", "QMR420G(HWDT-VX742-000)",
                                           "QMR426(HWDT-VX742-000)", "QMR470"};
    std::string text = "[StbCfg]\r\n";
    for (const std::string& line : stbCfg)
        text += line + "\r\n";
    return text + IniText({"[Other]", std::string("StbType=") + kStbType[family]});
}

class InformPageTest : public ::testing::Test {
protected:
    StationWindow w;

    void SetUp() override { w.Open(); }

    // Loads a file through Browse, then shows the basic page.
    void Load(ModelFamily family, std::vector<std::string> stbCfg)
    {
        w.dir.Write("cfg.ini", FileOf(family, std::move(stbCfg)));
        w.Browse(w.dir.File("cfg.ini"));
        ASSERT_EQ(w.station.config.CurrentModelFamily, family);
        // Tab 1 is this page; activating it is what fills the controls from the record.
        ASSERT_TRUE(w.Sheet().SetActivePage(1));
    }

    CInformPage& Page() { return w.Sheet().InformPage(); }
    int Checked(int id) { return Page().IsDlgButtonChecked(id); }
    int Selection(int id) { return Page().GetComboSelection(id); }
    std::string Text(int id) { return StationWindow::Text(Page(), id); }
    // The position of the checked button of a radio group, -1 for none.
    int RadioPosition(int firstId, int count)
    {
        int position = -1;
        for (int i = 0; i < count; ++i)
            if (Checked(firstId + i) == 1)
                position = position == -1 ? i : -2;
        return position;
    }
};

TEST_F(InformPageTest, ListsAndChoicesFollowTheRecordPerFamily)
{
    struct Case {
        ModelFamily family;
        std::vector<std::string> keys;
        int netType, idle, tvStandard, language, operatorIndex;
        int dualStackOff, watchdog, dhcpAuth, acceptCookie;
    };
    // Traced values: ConTimeout 99 in family 2 and NetType 7 in family 5 check no radio button.
    // TVStandard 9 in family 4 selects nothing. ProxyExcept only checks DHCP authentication in its
    // plain form. dog=80 in family 1 leaves the watchdog unchecked, while dog=1 in family 0 checks
    // it.
    const Case cases[] = {
        {0, {"NetType=3", "ConTimeout=30", "TVStandard=1", "Language=1", "Em10Mode=4", "dog=1"},
         3, 2, 1, 0, 4, 1, 1, 0, 0},
        {2, {"NetType=1", "ConTimeout=99", "TVStandard=1", "Language=2", "ProxyExcept=dhcpauth", "AcceptCookie=99"},
         1, -1, 0, 2, 0, 0, 0, 1, 1},
        {5, {"NetType=7", "ConTimeout=45", "TVStandard=6", "AcceptCookie=1", "ProxyExcept=\"dhcpauth \""},
         -1, 3, 5, 0, 0, 1, 0, 0, 0},
        {1, {"NetType=0", "ConTimeout=0", "TVStandard=5", "Language=1", "AcceptCookie=1", "dog=80"},
         0, 0, 5, 0, 0, 1, 0, 0, 1},
        {4, {"ConTimeout=60", "TVStandard=9", "Em10Mode=9", "update=1"}, 0, -1, -1, 0, -1, 1, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "family " << c.family << " " << c.keys.front());
        Load(c.family, c.keys);
        EXPECT_EQ(RadioPosition(IDC_BASIC_PPPOE, 4), c.netType);
        EXPECT_EQ(RadioPosition(IDC_BASIC_IDLE_NEVER, 4), c.idle);
        EXPECT_EQ(Selection(IDC_BASIC_TV_STANDARD), c.tvStandard);
        EXPECT_EQ(Selection(IDC_BASIC_LANGUAGE), c.language);
        EXPECT_EQ(Selection(IDC_BASIC_OPERATOR), c.operatorIndex);
        EXPECT_EQ(Checked(IDC_BASIC_DUAL_STACK_OFF), c.dualStackOff);
        EXPECT_EQ(Checked(IDC_BASIC_WATCHDOG), c.watchdog);
        EXPECT_EQ(Checked(IDC_BASIC_DHCP_AUTH), c.dhcpAuth);
        EXPECT_EQ(Checked(IDC_BASIC_ACCEPT_COOKIE), c.acceptCookie);
        // Leaves the page so the next Load's activation of tab 1 reads the new record.
        ASSERT_TRUE(w.Sheet().SetActivePage(0));
    }
}

TEST_F(InformPageTest, TextsAndAddressesAreShownInTheirControls)
{
    // Written as raw code page 936 bytes, so the file keeps them unconverted and the control must
    // show them decoded.
    const std::string gbkUser = "\xb2\xe2\xca\xd4\xd5\xca\xba\xc5"; // 测试帐号
    Load(3, {"MacAddr=00:d0:d0:12:34:56", "IpAddr=192.168.10.101", "NetMask=255.255.255.0",
             "HomePage=http://iptv.example.cn/", "ServiceUser=" + gbkUser, "ServicePwd=secret",
             "ProductID=b400000000000010000000D0D0123456", "AucLicence=code-1"});
    EXPECT_EQ(Text(IDC_BASIC_MAC), "00:d0:d0:12:34:56");
    EXPECT_EQ(Text(IDC_BASIC_IP), "192.168.10.101");
    EXPECT_EQ(Text(IDC_BASIC_NETMASK), "255.255.255.0");
    EXPECT_EQ(Text(IDC_BASIC_GATEWAY), "0.0.0.0") << "an empty address control reads 0.0.0.0";
    EXPECT_EQ(Text(IDC_BASIC_HOME_PAGE), "http://iptv.example.cn/");
    EXPECT_EQ(Text(IDC_BASIC_SERVICE_USER), "测试帐号");
    EXPECT_EQ(Text(IDC_BASIC_SERVICE_PASSWORD), "secret");
    EXPECT_EQ(Text(IDC_BASIC_PRODUCT_ID), "b400000000000010000000D0D0123456");
    EXPECT_EQ(Text(IDC_BASIC_AUC_LICENCE), "code-1");
    for (int id = IDC_BASIC_FIRST; id <= IDC_BASIC_LAST; ++id)
        EXPECT_FALSE(Page().IsDlgItemEnabled(id)) << id;
    // These check boxes are checked separately from the range before them.
    for (int id : {IDC_BASIC_WATCHDOG, IDC_BASIC_BOOT_UPGRADE, IDC_BASIC_FAST_SEND, IDC_BASIC_DUAL_STACK_OFF,
                   IDC_BASIC_DHCP_AUTH})
        EXPECT_FALSE(Page().IsDlgItemEnabled(id)) << id;
}

TEST_F(InformPageTest, TimeZoneKeepsItsSelectionForOtherValues)
{
    Load(1, {"TimeZone=0"});
    // Both TimeZone 0 and TimeZone 5 select item 1, and only TimeZone 8 selects item 0.
    EXPECT_EQ(Selection(IDC_BASIC_TIME_ZONE), 1);
    ASSERT_TRUE(w.Sheet().SetActivePage(0));
    Load(1, {"TimeZone=5"});
    EXPECT_EQ(Selection(IDC_BASIC_TIME_ZONE), 1);
    ASSERT_TRUE(w.Sheet().SetActivePage(0));
    Load(1, {"TimeZone=8"});
    EXPECT_EQ(Selection(IDC_BASIC_TIME_ZONE), 0);
}

TEST_F(InformPageTest, LanguageOneIsCorrectedOnlyOnceThePageShowsTheRecord)
{
    w.dir.Write("cfg.ini", FileOf(0, {"Language=1"}));
    w.Browse(w.dir.File("cfg.ini"));
    // Loading alone leaves the record as read; the page rewrites Language 1 to 0 when it is shown.
    EXPECT_EQ(w.station.config.Family0Record.Language, 1) << "the page has not been shown yet";
    ASSERT_TRUE(w.Sheet().SetActivePage(1));
    EXPECT_EQ(w.station.config.Family0Record.Language, 0);
    EXPECT_EQ(Selection(IDC_BASIC_LANGUAGE), 0);
}

TEST_F(InformPageTest, HiddenFeatureValuesAreShownForFamiliesOneToFiveOnly)
{
    Load(1, {"dog=80", "update=22", "fast=3"});
    EXPECT_EQ(Text(IDC_BASIC_DOG_VALUE), "80");
    EXPECT_EQ(Text(IDC_BASIC_FAST_VALUE), "3");
    ASSERT_TRUE(w.Sheet().SetActivePage(0));
    Load(0, {"dog=1", "update=1", "fast=1"});
    // Family 0 fills none of these controls, so they keep the family 1 values, including update
    // 22.
    EXPECT_EQ(Text(IDC_BASIC_DOG_VALUE), "80") << "family 0 leaves them as they were";
    EXPECT_EQ(Text(IDC_BASIC_UPDATE_VALUE), "22");
}

TEST_F(InformPageTest, OutOfRangeHiddenValueKeepsTheOperatorOnThePage)
{
    Load(2, {"dog=10000"});
    // Cleared so that only the box raised by the failed page change is counted.
    w.prompter.Clear();
    // dog=10000 is outside 0 to 9999, so leaving is refused, the sheet stays on tab 1 and one
    // warning box appears.
    EXPECT_FALSE(w.Sheet().SetActivePage(2));
    EXPECT_EQ(w.Sheet().GetActiveIndex(), 1);
    ASSERT_EQ(w.prompter.Boxes().size(), 1u);
    EXPECT_EQ(w.prompter.Boxes()[0].text, "“请填入一个在0和9999之间的整数。”");
    EXPECT_EQ(w.prompter.Boxes()[0].style, MB_OK | MB_ICONEXCLAMATION);

    // Loading a file with sound values lets the operator leave again.
    w.dir.Write("ok.ini", FileOf(2, {"dog=1"}));
    w.Browse(w.dir.File("ok.ini"));
    EXPECT_TRUE(w.Sheet().SetActivePage(2));
}

} // namespace
