/*
 * Tests the per-family readers that fill a family's binary record and the shared StationSettings
 * from an INI file. The fixture writes the text, presets CurrentModelFamily and calls
 * ReadConfigOfCurrentFamily. It keeps a copy of the RecordRef from RecordInUse, whose data pointer
 * the helpers view either as the common leading layout or at raw byte offsets. The cases cover
 * family defaults on empty or missing files, which keys each family reads, how texts are cut and
 * integers narrowed, where fields sit in the record, and how the DRM supplier picks which of three
 * record instances is filled.
 */
#include "config/config_readers.h"

#include "tests/support/ini_text.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Reads a file with the reader of a family into a fresh state, as an import
// with the family already decided would.
struct Loaded {
    ConfigState state;
    // data points into state, as the supplier test shows, which is why Load hands Loaded out
    // through a unique_ptr: the state never moves, so the pointer stays valid.
    RecordRef record;
};

class ReaderTest : public ::testing::Test {
protected:
    TempDir dir;

    // withSettings is passed straight to the reader; every test here keeps the default of true.
    std::unique_ptr<Loaded> Load(ModelFamily family, const std::string& contents,
                                 bool withSettings = true)
    {
        dir.Write("cfg.ini", contents);
        auto loaded = std::make_unique<Loaded>();
        loaded->state.CurrentModelFamily = family;
        ReadConfigOfCurrentFamily(loaded->state, dir.File("cfg.ini").c_str(), withSettings);
        // The reference is taken after reading, because a DRM family's reader can change
        // CurrentDrmSupplier and so the instance in use.
        loaded->record = *RecordInUse(loaded->state);
        return loaded;
    }
};

// Every family's record begins with the StbConfigCommon layout, so the shared fields can be
// checked at the same place for each family.
const StbConfigCommon& Common(const RecordRef& r)
{
    return *reinterpret_cast<const StbConfigCommon*>(r.data);
}

// memcpy is used because an arbitrary offset into a packed record need not be aligned for
// uint16_t; the value comes back in host byte order.
uint16_t U16At(const RecordRef& r, std::size_t offset)
{
    uint16_t v;
    std::memcpy(&v, r.data + offset, 2);
    return v;
}

TEST_F(ReaderTest, EmptyFileGivesTheFamilyDefaults)
{
    struct Case {
        ModelFamily family;
        const char* productId;
        uint16_t fast;
        int32_t autoProId;
    };
    // Families 2 and 5, the DRM families in the supplier tests, default to an empty ProductID,
    // fast 80 and AutoProID 0. The other families default to sixteen zeros, fast 0 and AutoProID
    // 1.
    const Case cases[] = {
        {0, "0000000000000000", 0, 1}, {1, "0000000000000000", 0, 1}, {2, "", 80, 0},
        {3, "0000000000000000", 0, 1}, {4, "0000000000000000", 0, 1}, {5, "", 80, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.family);
        auto l = Load(c.family, "");
        const StbConfigCommon& r = Common(l->record);
        EXPECT_STREQ(r.ProductID, c.productId);
        const uint16_t dog = r.dog, update = r.update, fast = r.fast; // packed: checks get copies
        EXPECT_EQ(dog, 80);
        EXPECT_EQ(update, 22);
        EXPECT_EQ(fast, c.fast);
        EXPECT_EQ(r.TVStandard, 1) << "TVStandard 0 is stored as 1";
        EXPECT_STREQ(r.MacAddr, "");
        const StationSettings& s = l->state.Settings;
        EXPECT_EQ(s.AutoMac, 1);
        EXPECT_EQ(s.AutoIp, 0);
        EXPECT_EQ(s.AutoProID, c.autoProId);
        EXPECT_STREQ(s.InitIP, "");
        EXPECT_STREQ(s.SysPwd, "");
        // Every reader except the family 0 one sets ProductGroup to "001"; the next test shows
        // that family 0 leaves the field untouched.
        EXPECT_STREQ(s.ProductGroup, c.family == 0 ? "" : "001");
    }
}

TEST_F(ReaderTest, FamilyZeroLeavesTheProductGroupAlone)
{
    dir.Write("cfg.ini", IniText({"[Other]", "ProductGroup=777"}));
    StationSettings s = {};
    std::strcpy(s.ProductGroup, "abc");
    // With a null record only section Other is read. ReadBasicConfig keeps the preset "abc" even
    // though the file holds ProductGroup, whereas ReadWlanConfig takes the file's 777.
    ReadBasicConfig(dir.File("cfg.ini").c_str(), nullptr, &s);
    EXPECT_STREQ(s.ProductGroup, "abc");
    ReadWlanConfig(dir.File("cfg.ini").c_str(), nullptr, &s);
    EXPECT_STREQ(s.ProductGroup, "777");
}

TEST_F(ReaderTest, AuthenticationCodeKeyDependsOnTheFamily)
{
    for (ModelFamily family = 0; family <= 5; ++family) {
        SCOPED_TRACE(family);
        // Only family 0 reads the spelling AucLience; every other family reads only AucLicence.
        // Each reader ignores the other spelling, so the value lands in exactly one of the two
        // loads.
        auto misspelt = Load(family, IniText({"[StbCfg]", "AucLience=old-key"}));
        auto proper = Load(family, IniText({"[StbCfg]", "AucLicence=new-key"}));
        EXPECT_STREQ(Common(misspelt->record).AucLicence, family == 0 ? "old-key" : "");
        EXPECT_STREQ(Common(proper->record).AucLicence, family == 0 ? "" : "new-key");
    }
}

TEST_F(ReaderTest, TextsAreCutAtTheirBound)
{
    const std::string forty(40, 'x');
    const std::string twentyFive(25, 'p');
    const std::string thirtyNine(39, 'u');
    for (ModelFamily family = 0; family <= 5; ++family) {
        SCOPED_TRACE(family);
        auto l = Load(family, IniText({"[StbCfg]", "ProxyExcept=" + forty, "ServicePwd=" + twentyFive,
                                       "ServiceUser=" + thirtyNine}));
        // ProxyExcept is reached by raw offset 1198. Family 1 keeps only 27 of the 40 characters,
        // while every other family keeps all 40.
        const auto* proxyExcept = reinterpret_cast<const char*>(l->record.data + 1198);
        EXPECT_EQ(std::string(proxyExcept), family == 1 ? forty.substr(0, 27) : forty);
        // ServicePwd keeps 19 of the 25 characters in every family.
        EXPECT_EQ(std::string(Common(l->record).ServicePwd), twentyFive.substr(0, 19));
        // The field is 40 bytes but the file supplies at most 31 characters.
        EXPECT_EQ(std::string(Common(l->record).ServiceUser), thirtyNine.substr(0, 31));
    }
}

TEST_F(ReaderTest, LanguageAndVideoStandardCorrections)
{
    struct Case {
        const char* language;
        const char* tvStandard;
        uint8_t drmLanguage, otherLanguage, tv;
    };
    // Language 1 becomes 0 in families 2 and 5 but stays 1 elsewhere; languages 2 and 0 pass
    // through unchanged. TVStandard 0 becomes 1 in every family, and other values pass through.
    const Case cases[] = {
        {"1", "0", 0, 1, 1},
        {"2", "3", 2, 2, 3},
        {"0", "1", 0, 0, 1},
    };
    for (const Case& c : cases) {
        for (ModelFamily family = 0; family <= 5; ++family) {
            SCOPED_TRACE(testing::Message() << "family " << family << " language " << c.language);
            auto l = Load(family, IniText({"[StbCfg]", std::string("Language=") + c.language,
                                           std::string("TVStandard=") + c.tvStandard}));
            const bool drm = family == 2 || family == 5;
            EXPECT_EQ(Common(l->record).Language, drm ? c.drmLanguage : c.otherLanguage);
            EXPECT_EQ(Common(l->record).TVStandard, c.tv);
        }
    }
}

TEST_F(ReaderTest, IntegersKeepTheLowBitsOfTheirField)
{
    // Each value is stored modulo its field's width. 258 leaves 2 in NetType, 65537 leaves 1 in
    // Volume, -1 in the unsigned 32-bit ConTimeout becomes 0xFFFFFFFF, -5 survives in the signed
    // TimeZone, and 70000 leaves 4464 in UsingWLAN.
    auto l = Load(1, IniText({"[StbCfg]", "NetType=258", "Volume=65537", "ConTimeout=-1", "TimeZone=-5",
                              "UsingWLAN=70000"}));
    const StbConfigCommon& r = Common(l->record);
    // The records are packed: a check binds a reference, so it gets copies.
    const uint16_t volume = r.Volume;
    const uint32_t conTimeout = r.ConTimeout;
    const int16_t timeZone = r.TimeZone;
    // UsingWLAN lies outside the common part, so it is read from the family 1 record directly.
    const uint16_t usingWlan = l->state.Family1Record.UsingWLAN;
    EXPECT_EQ(r.NetType, 2);
    EXPECT_EQ(volume, 1);
    EXPECT_EQ(conTimeout, 0xFFFFFFFFu);
    EXPECT_EQ(timeZone, -5);
    EXPECT_EQ(usingWlan, 70000 & 0xFFFF);
}

TEST_F(ReaderTest, FieldsLandAtTheirWireOffsets)
{
    // Family 3's offsets checked below are: ConTimeout at 4, IpAddr at 516, MacAddr at 596,
    // UsingWLAN at 1486, CA_SVRPort at 1684 and CA_SVRAddr at 1692.
    auto l = Load(3, IniText({"[StbCfg]", "ConTimeout=30", "MacAddr=00:d0:d0:12:34:56", "IpAddr=10.0.0.9",
                              "CA_SVRPort=8000", "CA_SVRAddr=10.10.1.1", "UsingWLAN=1"}));
    const uint8_t* b = l->record.data;
    // 30 is 0x1e, so a little-endian 32-bit value reads 1e 00 00 00.
    EXPECT_EQ(std::memcmp(b + 4, "\x1e\x00\x00\x00", 4), 0) << "held little-endian in memory";
    EXPECT_STREQ(reinterpret_cast<const char*>(b + 596), "00:d0:d0:12:34:56");
    EXPECT_STREQ(reinterpret_cast<const char*>(b + 516), "10.0.0.9");
    EXPECT_EQ(U16At(l->record, 1486), 1);
    EXPECT_EQ(U16At(l->record, 1684), 8000);
    EXPECT_STREQ(reinterpret_cast<const char*>(b + 1692), "10.10.1.1");
}

TEST_F(ReaderTest, UnusedProxyPortsChangeNothing)
{
    auto plain = Load(0, IniText({"[StbCfg]", "ProxyHttpIP=10.0.0.1"}));
    auto withPorts = Load(0, IniText({"[StbCfg]", "ProxyHttpIP=10.0.0.1", "ProxyHttpPort=8080",
                                      "ProxyFTPPort=21", "ProxySecurePort=443"}));
    // The first kBasicLength bytes match with and without the port keys, so the family 0 reader
    // stores none of the three ports.
    EXPECT_EQ(std::memcmp(plain->record.data, withPorts->record.data, kBasicLength), 0);
}

TEST_F(ReaderTest, CodePage936TextPassesThroughUnchanged)
{
    const std::string gbk = "\xb2\xe2\xca\xd4\xd5\xca\xba\xc5"; // 测试帐号
    // The bytes are copied as they are and compared byte for byte; no character-set conversion
    // takes place.
    auto l = Load(1, IniText({"[StbCfg]", "ServiceUser=" + gbk}));
    EXPECT_EQ(std::string(Common(l->record).ServiceUser), gbk);
}

TEST_F(ReaderTest, NullRecordOrSettingsSkipTheirSections)
{
    // The file fills both sections. A null settings pointer skips section Other and a null record
    // skips StbCfg, each leaving the other target untouched.
    dir.Write("cfg.ini", IniText({"[StbCfg]", "MacAddr=00:11:22:33:44:55", "[Other]", "InitIP=10.0.0.1"}));
    const std::string path = dir.File("cfg.ini");
    StbConfigWlan record = {};
    StationSettings settings = {};
    ReadWlanConfig(path.c_str(), &record, nullptr);
    EXPECT_STREQ(record.MacAddr, "00:11:22:33:44:55");
    EXPECT_STREQ(settings.InitIP, "");
    record = {};
    ReadWlanConfig(path.c_str(), nullptr, &settings);
    EXPECT_STREQ(settings.InitIP, "10.0.0.1");
    EXPECT_STREQ(record.MacAddr, "");
}

TEST_F(ReaderTest, VideoPhoneSectionIsReadForFamilyFour)
{
    auto l = Load(4, IniText({"[StbCfg]", "MacAddr=00:11:22:33:44:55", "[VideoPhone]", "btname=phone",
                              "brightness=10", "whiteness=20", "hint=2", "regsvraddr=sip.example.com.cn",
                              "regsvrport=5060", "proxysvrport=70000"}));
    const StbConfigPhone& r = l->state.Family4Record;
    const int32_t brightness = r.brightness;
    const int32_t whiteness = r.whiteness;
    const int32_t hint = r.hint;
    const uint16_t regsvrport = r.regsvrport;
    const uint16_t proxysvrport = r.proxysvrport;
    EXPECT_STREQ(r.btname, "phone");
    EXPECT_EQ(brightness, 10);
    EXPECT_EQ(whiteness, 20);
    EXPECT_EQ(hint, 2);
    EXPECT_STREQ(r.regsvraddr, "sip.example.com") << "the file supplies at most 15 characters";
    EXPECT_EQ(regsvrport, 5060);
    EXPECT_EQ(proxysvrport, 70000 & 0xFFFF);
}

TEST_F(ReaderTest, DrmSupplierChoosesTheRecordInstance)
{
    struct Case {
        unsigned supplier;
        uint16_t current;
        StbConfigDrm ConfigState::*instance;
    };
    // Suppliers 0 and 1 both fill instance 0 and record 0 as the current supplier; suppliers 2 and
    // 3 each fill their own instance.
    const Case cases[] = {
        {0, 0, &ConfigState::DrmSupplier0Record},
        {1, 0, &ConfigState::DrmSupplier0Record},
        {2, 2, &ConfigState::DrmSupplier2Record},
        {3, 3, &ConfigState::DrmSupplier3Record},
    };
    for (ModelFamily family : {2, 5}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "family " << family << " supplier " << c.supplier);
            auto l = Load(family, IniText({"[StbCfg]", "IpAddr=10.9.9.9", "DRMSupplier=" + std::to_string(c.supplier),
                                           "CA_VCISVRAddr=10.1.2.3", "CA_VCISVRPort=12686"}));
            EXPECT_EQ(l->state.CurrentDrmSupplier, c.current);
            const StbConfigDrm& filled = l->state.*c.instance;
            EXPECT_STREQ(filled.IpAddr, "10.9.9.9");
            // For supplier 1 the field still holds 1, even though instance 0 was filled and the
            // current supplier is 0.
            EXPECT_EQ(filled.DRMSupplier, c.supplier) << "the field keeps the file's value";
            // The record in use is the instance just filled, not a copy of it.
            EXPECT_EQ(l->record.data, reinterpret_cast<const uint8_t*>(&filled));
            for (auto other : {&ConfigState::DrmSupplier0Record, &ConfigState::DrmSupplier2Record,
                               &ConfigState::DrmSupplier3Record}) {
                if (other != c.instance) {
                    EXPECT_STREQ((l->state.*other).IpAddr, "") << "only one instance is filled";
                }
            }
            // The CA_VCISVR address and port are read only when the supplier is 3; the other
            // instances leave them empty and zero.
            const bool verimatrix = c.supplier == 3;
            EXPECT_STREQ(filled.CA_VCISVRAddr, verimatrix ? "10.1.2.3" : "");
            EXPECT_EQ(filled.CA_VCISVRPort, verimatrix ? 12686 : 0);
        }
    }
}

TEST_F(ReaderTest, UnknownDrmSupplierKeepsThePreviousInstance)
{
    ConfigState state;
    state.CurrentModelFamily = 5;
    dir.Write("a.ini", IniText({"[StbCfg]", "DRMSupplier=3", "IpAddr=10.0.0.3"}));
    dir.Write("b.ini", IniText({"[StbCfg]", "DRMSupplier=7", "IpAddr=10.0.0.7", "[Other]", "InitIP=10.1.1.1"}));
    // The first file makes supplier 3 current. The second names supplier 7, which none of the
    // instances belongs to, so the current supplier and its instance keep the first file's values,
    // instance 0 stays empty, and section Other is still read.
    ReadDrmConfig(dir.File("a.ini").c_str(), state, &state.Settings);
    ReadDrmConfig(dir.File("b.ini").c_str(), state, &state.Settings);
    EXPECT_EQ(state.CurrentDrmSupplier, 3);
    EXPECT_STREQ(state.DrmSupplier3Record.IpAddr, "10.0.0.3");
    EXPECT_STREQ(state.DrmSupplier0Record.IpAddr, "");
    EXPECT_STREQ(state.Settings.InitIP, "10.1.1.1") << "section Other is still read";
}

TEST_F(ReaderTest, ShorterTextOverwritesALongerOneCompletely)
{
    ConfigState state;
    dir.Write("long.ini", IniText({"[StbCfg]", "HomePage=http://a-very-long-home-page.example.cn/"}));
    dir.Write("short.ini", IniText({"[StbCfg]", "HomePage=http://x/"}));
    // The long page is read first so that, if the second read wrote only the new text and its
    // terminator, tail bytes of the long one would be left behind.
    ReadBasicConfig(dir.File("long.ini").c_str(), &state.Family0Record, nullptr);
    ReadBasicConfig(dir.File("short.ini").c_str(), &state.Family0Record, nullptr);
    const char* page = state.Family0Record.HomePage;
    EXPECT_STREQ(page, "http://x/");
    // Walks from the terminator to the end of the field; every byte must be zero.
    for (std::size_t i = std::strlen(page); i < sizeof state.Family0Record.HomePage; ++i)
        ASSERT_EQ(page[i], '\0') << "no bytes of the earlier file behind the terminator";
}

TEST_F(ReaderTest, MissingFileGivesDefaults)
{
    ConfigState state;
    // An absent file gives the same defaults as an empty one, both for the record and for the
    // settings.
    ReadPhoneConfig(dir.File("absent.ini").c_str(), &state.Family4Record, &state.Settings);
    EXPECT_STREQ(state.Family4Record.ProductID, "0000000000000000");
    EXPECT_EQ(state.Settings.AutoMac, 1);
}

} // namespace
