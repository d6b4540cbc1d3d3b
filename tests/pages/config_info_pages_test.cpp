/*
 * Tests the WLAN and TR-069, DRM and videophone pages of the configuration window. Each test
 * writes a file in code page 936, loads it through Browse, then switches tabs and checks what the
 * controls show and what the station's record holds. These pages read the record when they are
 * activated and store their values when they are left, so the order of Leave, Browse and Show
 * decides what each check sees. Many case tables depend on the case before them, because a family
 * that a page ignores leaves the earlier values on screen.
 */
#include "ini/gbk.h"
#include "resources/resource.h"
#include "tests/support/qt/station_window.h"

#include <QCheckBox>
#include <QComboBox>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

// Indexes into the window's property sheet; Leave always returns to the production tab.
constexpr int kProductionTab = 0;
constexpr int kWlanTab = 2;
constexpr int kDrmTab = 3;
constexpr int kVfTab = 4;

// A configuration file of one family, written here in UTF-8 and stored in
// code page 936 as the station's files are.
std::string ConfigFile(ModelFamily family, const std::vector<std::string>& stbCfg,
                       const std::vector<std::string>& videoPhone)
{
    // Indexed by family, so family must lie between 0 and 5; family 0 writes an empty StbType.
    static const char* const kStbType[] = {"", "QMR410(HWDA-QSP-000)", "QMR420(V4)", "QMR420G(HWDT-VX742-000)",
                                           "QMR426(HWDT-VX742-000)", "QMR470"};
    std::string text = "[StbCfg]\r\n";
    for (const std::string& line : stbCfg)
        text += line + "\r\n";
    text += "[VideoPhone]\r\n";
    for (const std::string& line : videoPhone)
        text += line + "\r\n";
    text += std::string("[Other]\r\nStbType=") + kStbType[family] + "\r\n";
    // Only the finished text is converted, so callers give every key in UTF-8.
    return Utf8ToGbk(text);
}

// One configuration page of the whole window.
class PageTest : public ::testing::Test {
protected:
    explicit PageTest(int tab) : tab_(tab) {}

    void SetUp() override { w.Open(); }

    // Loads a file through Browse, on whichever tab is showing.
    void Browse(ModelFamily family, const std::vector<std::string>& stbCfg,
                const std::vector<std::string>& videoPhone = {}, const std::string& name = "cfg.ini")
    {
        w.dir.Write(name, ConfigFile(family, stbCfg, videoPhone));
        w.Browse(w.dir.File(name));
        // Stops the helper if the written StbType did not select the intended family.
        ASSERT_EQ(w.station.config.CurrentModelFamily, family);
    }
    void Show() { ASSERT_TRUE(w.Sheet().SetActivePage(tab_)); }
    void Leave() { ASSERT_TRUE(w.Sheet().SetActivePage(kProductionTab)); }
    // Loads a file on the production tab, then selects this page.
    void LoadAndShow(ModelFamily family, const std::vector<std::string>& stbCfg,
                     const std::vector<std::string>& videoPhone = {})
    {
        // Leaving first makes this page's next activation a fresh one. A file loaded while the
        // page is showing only appears at the next activation.
        Leave();
        Browse(family, stbCfg, videoPhone);
        Show();
    }

    CWnd& Page() { return *w.Sheet().GetPage(tab_); }
    // What a control shows: an edit its text, a check box its state, a list
    // its selected item.
    std::string Shown(int id)
    {
        QWidget* item = Page().GetDlgItem(id);
        if (qobject_cast<QCheckBox*>(item) != nullptr) {
            const int state = Page().IsDlgButtonChecked(id);
            // The check state is 1 for checked, 2 for the third state and anything else for
            // unchecked.
            return state == 1 ? "checked" : state == 2 ? "indeterminate" : "unchecked";
        }
        if (qobject_cast<QComboBox*>(item) != nullptr && Page().GetComboSelection(id) < 0)
            return "<none>";
        return StationWindow::Text(Page(), id);
    }

    StationWindow w;

private:
    int tab_;
};

// ---------------------------------------------------------------------------
// WLAN and TR-069 page
// ---------------------------------------------------------------------------

struct WlanShown {
    std::string version, network, key, acsAddress, acsUser, acsPassword, usingWlan, encryption;
};

// Shown before any file and after a family 0 file: the three ACS texts are a single space, the
// network, version and key are empty, and encryption reads Disable.
const WlanShown kFamily0Wlan = {"", "", "", " ", " ", " ", "unchecked", "Disable"};

class WlanPageTest : public PageTest {
protected:
    WlanPageTest() : PageTest(kWlanTab) {}

    void ExpectShown(const WlanShown& e)
    {
        EXPECT_EQ(Shown(IDC_CFG_VERSION), e.version);
        EXPECT_EQ(Shown(IDC_WLAN_NETWORK), e.network);
        EXPECT_EQ(Shown(IDC_WLAN_KEY), e.key);
        EXPECT_EQ(Shown(IDC_ACS_ADDRESS), e.acsAddress);
        EXPECT_EQ(Shown(IDC_ACS_USER), e.acsUser);
        EXPECT_EQ(Shown(IDC_ACS_PASSWORD), e.acsPassword);
        EXPECT_EQ(Shown(IDC_WLAN_ENABLE), e.usingWlan);
        EXPECT_EQ(Shown(IDC_WLAN_ENCRYPTION), e.encryption);
    }
};

// The WLAN keys of a file, each text tagged with where it comes from.
std::vector<std::string> WlanKeys(const std::string& tag, const std::string& accessPoint, int usingWlan,
                                  int encryption, const std::string& drmSupplier = {})
{
    // Each value carries the tag, so a shown text shows which file it came from.
    std::vector<std::string> keys = {"Version=ver-" + tag,       "AccessPoint=" + accessPoint,
                                     "EncryptionKey=key-" + tag, "ACSAddress=http://acs-" + tag,
                                     "ACSUserName=user-" + tag,  "ACSPassword=pw-" + tag,
                                     "UsingWLAN=" + std::to_string(usingWlan),
                                     "EncryptionMethod=" + std::to_string(encryption)};
    // DRMSupplier is written only when given, so the other cases leave it out.
    if (!drmSupplier.empty())
        keys.push_back("DRMSupplier=" + drmSupplier);
    return keys;
}

TEST_F(WlanPageTest, ShowsTheRecordInUseAcrossFamilyChanges)
{
    Show();
    {
        SCOPED_TRACE("before any file, as for family 0");
        ExpectShown(kFamily0Wlan);
    }

    struct Case {
        const char* what;
        ModelFamily family;
        std::vector<std::string> keys;
        WlanShown shown;
    };
    // The order matters. The family 2 cases show the network text of the case before them, first
    // the family 1 text and later ap-f4 from family 4. Family 0 goes back to the empty state.
    // Encryption 2 selects nothing, and UsingWLAN=5 leaves the box unchecked.
    const Case cases[] = {
        {"family 1", 1, WlanKeys("f1", "工厂测试网络", 1, 1),
         {"ver-f1", "工厂测试网络", "key-f1", "http://acs-f1", "user-f1", "pw-f1", "checked", "WEP"}},
        {"family 2 Verimatrix keeps the network text", 2, WlanKeys("f2", "ap-f2", 0, 0, "3"),
         {"ver-f2", "工厂测试网络", "key-f2", "http://acs-f2", "user-f2", "pw-f2", "unchecked", "Disable"}},
        {"family 0 after a family 1 file", 0, WlanKeys("f0", "ap-f0", 1, 1), kFamily0Wlan},
        {"family 5 Orvik, encryption 2", 5, WlanKeys("f5", "ap-f5", 1, 2, "1"),
         {"ver-f5", "", "key-f5", "http://acs-f5", "user-f5", "pw-f5", "checked", "<none>"}},
        {"family 3, UsingWLAN above 2", 3, WlanKeys("f3", "ap-f3", 5, 1),
         {"ver-f3", "ap-f3", "key-f3", "http://acs-f3", "user-f3", "pw-f3", "unchecked", "WEP"}},
        {"family 4", 4, WlanKeys("f4", "ap-f4", 1, 0),
         {"ver-f4", "ap-f4", "key-f4", "http://acs-f4", "user-f4", "pw-f4", "checked", "Disable"}},
        {"family 2 Irdeto keeps the network text", 2, WlanKeys("f2i", "ap-f2i", 0, 1, "2"),
         {"ver-f2i", "ap-f4", "key-f2i", "http://acs-f2i", "user-f2i", "pw-f2i", "unchecked", "WEP"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LoadAndShow(c.family, c.keys);
        ExpectShown(c.shown);
    }
}

// ---------------------------------------------------------------------------
// DRM page
// ---------------------------------------------------------------------------

class DrmPageTest : public PageTest {
protected:
    DrmPageTest() : PageTest(kDrmTab) {}

    void ExpectShown(const std::string& supplier, const std::string& address, const std::string& port)
    {
        EXPECT_EQ(Shown(IDC_DRM_SUPPLIER), supplier);
        EXPECT_EQ(Shown(IDC_VMX_CA_ADDR), address);
        EXPECT_EQ(Shown(IDC_VMX_CA_PORT), port);
        // Every case also requires the Irdeto controls to be empty and disabled, even when the
        // supplier is Irdeto and the file sets CA_SVRAddr.
        for (const int id : {IDC_IRDETO_CA_ADDR, IDC_IRDETO_CA_PORT, IDC_IRDETO_DOWNLOAD_ADDR, IDC_IRDETO_DOWNLOAD_PORT,
                             IDC_IRDETO_SECURITY_ADDR, IDC_IRDETO_SECURITY_PORT, IDC_IRDETO_PIN}) {
            EXPECT_EQ(Shown(id), "") << id;
            EXPECT_FALSE(Page().IsDlgItemEnabled(id)) << id;
        }
    }
};

TEST_F(DrmPageTest, ShowsTheSupplierOfTheRecordInUseAndKeepsItForOtherFamilies)
{
    Show();
    {
        SCOPED_TRACE("before any file");
        ExpectShown("<none>", "", "");
    }

    const std::vector<std::string> irdetoKeys = {"CA_SVRAddr=10.9.9.9", "CA_SVRPort=9000"};
    struct Case {
        const char* what;
        ModelFamily family;
        std::vector<std::string> keys;
        std::string supplier, address, port;
    };
    // Only families 2 and 5 change the supplier, and only a Verimatrix record replaces the address
    // and port. Port 0080 is shown as 80, and families 0, 1, 3 and 4 keep whatever the previous
    // case left.
    const Case cases[] = {
        {"family 5 Verimatrix", 5, {"DRMSupplier=3", "CA_VCISVRAddr=10.1.2.3", "CA_VCISVRPort=0080"},
         "Verimatrix", "10.1.2.3", "80"},
        {"family 4 changes nothing", 4, {"DRMSupplier=0"}, "Verimatrix", "10.1.2.3", "80"},
        {"family 2 Orvik keeps the Verimatrix texts", 2, {"DRMSupplier=1"}, "Orvik", "10.1.2.3", "80"},
        {"family 5 none", 5, {"DRMSupplier=0"}, "none", "10.1.2.3", "80"},
        {"family 2 Irdeto", 2, {"DRMSupplier=2", irdetoKeys[0], irdetoKeys[1]}, "Irdeto", "10.1.2.3", "80"},
        {"family 3 changes nothing", 3, {"DRMSupplier=3", irdetoKeys[0], irdetoKeys[1]}, "Irdeto", "10.1.2.3", "80"},
        {"family 2 Verimatrix, highest port", 2,
         {"DRMSupplier=3", "CA_VCISVRAddr=vmx.example.cn", "CA_VCISVRPort=65535"}, "Verimatrix", "vmx.example.cn",
         "65535"},
        {"family 1 changes nothing", 1, {"DRMSupplier=1"}, "Verimatrix", "vmx.example.cn", "65535"},
        {"family 0 changes nothing", 0, {"DRMSupplier=2"}, "Verimatrix", "vmx.example.cn", "65535"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LoadAndShow(c.family, c.keys);
        ExpectShown(c.supplier, c.address, c.port);
    }
}

// ---------------------------------------------------------------------------
// Videophone page
// ---------------------------------------------------------------------------

class VfPageTest : public PageTest {
protected:
    VfPageTest() : PageTest(kVfTab) {}

    // The page reads from and stores into this family 4 record, whichever family is current.
    StbConfigPhone& Record() { return w.station.config.Family4Record; }
    // The record is packed and gtest binds its operands by reference, so
    // numbers are copied out first.
    template <class T>
    static T Value(T field)
    {
        return field;
    }
};

TEST_F(VfPageTest, ShowsTheSampleWithTheCameraRowsCrosswiseAndStoresItBackUnchanged)
{
    Leave();
    w.Browse(w.CopySample("family4.ini"));
    ASSERT_EQ(w.station.config.CurrentModelFamily, 4);
    // Copied before the page is shown, so the comparison after leaving covers everything the page
    // wrote back.
    const StbConfigPhone loaded = Record();
    Show();

    const struct {
        int id;
        std::string shown;
    } controls[] = {
        {IDC_VF_BTMAC, "00:d0:d0:00:05:00"},
        {IDC_VF_BTNAME, "可视电话01"},
        {IDC_VF_PIN, "0000"},
        {IDC_VF_WHITE_BALANCE, "10"}, // brightness
        {IDC_VF_BRIGHTNESS, "20"},    // whiteness
        {IDC_VF_CONTRAST, "30"},
        {IDC_VF_SATURATION, "40"},
        {IDC_VF_NICKNAME, "张三"},
        {IDC_VF_NUMBER, "02088886666"},
        {IDC_VF_PASSWORD, "sip123"},
        {IDC_VF_SEND_VIDEO, "checked"},
        {IDC_VF_LINK_TEST, "checked"},
        {IDC_VF_CALL_IP, "unchecked"},
        {IDC_VF_AUDIO_OUT, "1电视输出"},
        {IDC_VF_CALL_RATE, "384"},
        {IDC_VF_CALL_PORT, "5060"},
        {IDC_VF_HINT, "2 提示"},
        {IDC_VF_PROXY_ADDR, "10.20.0.1"},
        {IDC_VF_PROXY_PORT, "5060"},
        {IDC_VF_REGISTRAR_ADDR, "10.20.0.2"},
        {IDC_VF_REGISTRAR_PORT, "5060"},
    };
    for (const auto& c : controls) {
        EXPECT_EQ(Shown(c.id), c.shown) << c.id;
        // Every videophone control is disabled, so the operator only views these values.
        EXPECT_FALSE(Page().IsDlgItemEnabled(c.id)) << c.id;
    }

    Leave();
    // After leaving, brightness is 10 and whiteness is 20 again, so the crosswise mapping is
    // undone on the way back.
    EXPECT_EQ(Value(Record().brightness), 10);
    EXPECT_EQ(Value(Record().whiteness), 20);
    EXPECT_EQ(std::memcmp(&Record(), &loaded, sizeof loaded), 0) << "every shown value goes back as it came";
}

TEST_F(VfPageTest, LeavingThePageStoresWhatItShowed)
{
    using Field = std::string (*)(const StbConfigPhone&);
    struct Case {
        std::string key;
        int id;
        std::string shown;
        Field field;
        std::string stored; // UTF-8
    };
    // Values the controls cannot show are normalized on the way back. Hint 7 and audioout 2 match
    // no list item, so they store -1. Check boxes store 0 or 1. Contrast -1 is shown as its
    // unsigned 32-bit form and stored back as -1. Port 08080 becomes 8080. btname and pin are cut
    // to 31 and 15 characters.
    const Case cases[] = {
        {"hint=7", IDC_VF_HINT, "<none>", [](const StbConfigPhone& r) { return std::to_string(r.hint); }, "-1"},
        {"audioout=2", IDC_VF_AUDIO_OUT, "<none>",
         [](const StbConfigPhone& r) { return std::to_string(r.audioout); }, "-1"},
        {"audioout=0", IDC_VF_AUDIO_OUT, "0手柄输出",
         [](const StbConfigPhone& r) { return std::to_string(r.audioout); }, "0"},
        {"sendvideo=5", IDC_VF_SEND_VIDEO, "unchecked",
         [](const StbConfigPhone& r) { return std::to_string(r.sendvideo); }, "0"},
        {"callip=3", IDC_VF_CALL_IP, "unchecked", [](const StbConfigPhone& r) { return std::to_string(r.callip); },
         "0"},
        {"linktest=1", IDC_VF_LINK_TEST, "checked",
         [](const StbConfigPhone& r) { return std::to_string(r.linktest); }, "1"},
        {"contrast=-1", IDC_VF_CONTRAST, "4294967295",
         [](const StbConfigPhone& r) { return std::to_string(r.contrast); }, "-1"},
        {"proxysvrport=65535", IDC_VF_PROXY_PORT, "65535",
         [](const StbConfigPhone& r) { return std::to_string(r.proxysvrport); }, "65535"},
        {"regsvrport=08080", IDC_VF_REGISTRAR_PORT, "8080",
         [](const StbConfigPhone& r) { return std::to_string(r.regsvrport); }, "8080"},
        {"btname=" + std::string(40, 'b'), IDC_VF_BTNAME, std::string(31, 'b'),
         [](const StbConfigPhone& r) { return std::string(r.btname); }, std::string(31, 'b')},
        {"pin=12345678901234567890", IDC_VF_PIN, "123456789012345",
         [](const StbConfigPhone& r) { return std::string(r.pin); }, "123456789012345"},
        // Limits count code page 936 bytes: 31 and 15 bytes, far more in UTF-8.
        {"username=张三张三张三张三张三张三张三张x", IDC_VF_NICKNAME, "张三张三张三张三张三张三张三张x",
         [](const StbConfigPhone& r) { return std::string(r.username); }, "张三张三张三张三张三张三张三张x"},
        {"password=密码密码密码密x", IDC_VF_PASSWORD, "密码密码密码密x",
         [](const StbConfigPhone& r) { return std::string(r.password); }, "密码密码密码密x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // The key goes into the VideoPhone section with an empty StbCfg section.
        LoadAndShow(4, {}, {c.key});
        EXPECT_EQ(Shown(c.id), c.shown);
        Leave();
        // The record holds code page 936 bytes, so the expected UTF-8 text is converted before
        // comparing.
        EXPECT_EQ(c.field(Record()), Utf8ToGbk(c.stored));
    }
}

TEST_F(VfPageTest, OtherFamiliesLeaveTheShownValuesAndTheRecordAlone)
{
    LoadAndShow(4, {}, {"brightness=10", "btname=first"});
    Leave();
    // This second family 4 file is loaded while another tab shows and is never displayed. The
    // later family 1 visit must neither show its values nor overwrite them.
    Browse(4, {}, {"brightness=33", "btname=second", "hint=7"});
    LoadAndShow(1, {});
    EXPECT_EQ(Shown(IDC_VF_WHITE_BALANCE), "10") << "the last family 4 file the page showed";
    EXPECT_EQ(Shown(IDC_VF_BTNAME), "first");

    Leave();
    EXPECT_EQ(Value(Record().brightness), 33);
    EXPECT_STREQ(Record().btname, "second");
    EXPECT_EQ(Value(Record().hint), 7);
}

TEST_F(VfPageTest, MacAddrIsShownButNeverStored)
{
    LoadAndShow(4, {"MacAddr=00:d0:d0:00:05:00"}, {"hint=7"});
    EXPECT_EQ(Shown(IDC_VF_BTMAC), "00:d0:d0:00:05:00");
    // The production counters advance the MAC of the record in use.
    std::strcpy(Record().MacAddr, "00:d0:d0:00:05:01");

    Leave();
    EXPECT_STREQ(Record().MacAddr, "00:d0:d0:00:05:01");
    // Hint 7 matches no list item, so it comes back as -1, the same as in the table above.
    EXPECT_EQ(Value(Record().hint), -1) << "the videophone values were still stored";
}

TEST_F(VfPageTest, FileLoadedWhileThePageShowsIsNotOverwrittenWhenLeaving)
{
    struct Case {
        const char* what;
        std::function<void()> whileShowing;
        int brightness, hint;
        std::string btname;
    };
    // Another family 4 file keeps its own values. A cancelled Browse lets the page store what it
    // showed, so hint 7 becomes -1. A family 1 file leaves the record as loaded, with hint still
    // 7.
    const Case cases[] = {
        {"another family 4 file", [&] { Browse(4, {}, {"brightness=55", "hint=1", "btname=B"}, "b.ini"); }, 55, 1,
         "B"},
        {"a cancelled Browse",
         [&] {
             w.Browse(std::nullopt);
         },
         10, -1, "A"},
        {"a family 1 file", [&] { Browse(1, {}, {}, "c.ini"); }, 10, 7, "A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LoadAndShow(4, {}, {"brightness=10", "hint=7", "btname=A"});
        c.whileShowing();
        Leave();
        EXPECT_EQ(Value(Record().brightness), c.brightness);
        EXPECT_EQ(Value(Record().hint), c.hint);
        EXPECT_STREQ(Record().btname, c.btname.c_str());
    }

    // The newly loaded file shows at the page's next activation.
    LoadAndShow(4, {}, {"brightness=10"});
    Browse(4, {}, {"brightness=55"}, "b.ini");
    Leave();
    Show();
    EXPECT_EQ(Shown(IDC_VF_WHITE_BALANCE), "55");
}

} // namespace
