#include "config/config_check.h"

#include "tests/support/ini_text.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>

namespace {

class ConfigCheckTest : public ::testing::Test {
protected:
    TempDir dir;

    ConfigCheck Check(const std::string& contents, std::optional<ModelFamily> family = std::nullopt)
    {
        dir.Write("cfg.ini", contents);
        ConfigCheckResult result = CheckConfigFile(dir.File("cfg.ini"), family);
        EXPECT_TRUE(result.check.has_value()) << result.readError;
        return result.check.value_or(ConfigCheck{});
    }
};

const CheckedKey* Find(const std::vector<CheckedKey>& keys, const std::string& section, const std::string& key)
{
    const auto it = std::find_if(keys.begin(), keys.end(),
                                 [&](const CheckedKey& k) { return k.section == section && k.key == key; });
    return it != keys.end() ? &*it : nullptr;
}

std::vector<std::string> None() { return {}; }

// A file of a family with one StbCfg line of interest.
std::string FamilyFile(const char* stbType, const std::string& line)
{
    return IniText({"[StbCfg]", line, "[Other]", std::string("StbType=") + stbType});
}

constexpr const char* kFamily0 = "";
constexpr const char* kFamily2 = "QMR420(V4)";

TEST_F(ConfigCheckTest, NumbersAreComparedWithWhatTheirFieldKeeps)
{
    struct Case {
        const char* stbType;
        std::string line;
        const char* key;
        std::string value;
        std::vector<std::string> findings;
        std::vector<std::string> notes;
    };
    const Case cases[] = {
        {kFamily0, "NetType=3", "NetType", "3", None(), None()},
        {kFamily0, "NetType=300", "NetType", "44", {"300 does not fit the 8-bit unsigned field: stored as 44"}, None()},
        {kFamily0, "TimeZone=-8", "TimeZone", "-8", None(), None()},
        {kFamily0,
         "TimeZone=40000",
         "TimeZone",
         "-25536",
         {"40000 does not fit the 16-bit signed field: stored as -25536"},
         None()},
        {kFamily0,
         "Volume=-1",
         "Volume",
         "65535",
         {"-1 does not fit the 16-bit unsigned field: stored as 65535"},
         None()},
        {kFamily0, "ConTimeout=4294967295", "ConTimeout", "4294967295", None(), None()},
        {kFamily0,
         "ConTimeout=-1",
         "ConTimeout",
         "4294967295",
         {"-1 does not fit the 32-bit unsigned field: stored as 4294967295"},
         None()},
        {kFamily0,
         "ConTimeout=99999999999",
         "ConTimeout",
         "1215752191",
         {"99999999999 does not fit 32 bits: read as 1215752191"},
         None()},
        {kFamily0, "ConTimeout=12abc", "ConTimeout", "12", {"\"12abc\" is not a number: read as 12"}, None()},
        // What the finding says it reads as is what the line shows.
        {kFamily0,
         "Volume=99999999999",
         "Volume",
         "59391",
         {"99999999999 does not fit 32 bits: read as 59391 (the 16-bit unsigned field keeps the low bits of "
          "1215752191)"},
         None()},
        {kFamily0, "NetType=abc", "NetType", "0", {"\"abc\" is not a number: read as 0"}, None()},
        {kFamily0,
         "TVStandard=x",
         "TVStandard",
         "1",
         {"\"x\" is not a number: read as 1 (0 in the file means 1)"},
         None()},
        {kFamily0, "ConTimeout=", "ConTimeout", "0", {"empty: default"}, None()},
        {kFamily0, "TVStandard=0", "TVStandard", "1", None(), {"0 in the file means 1"}},
        {kFamily0,
         "TVStandard=256",
         "TVStandard",
         "0",
         {"256 does not fit the 8-bit unsigned field: stored as 0"},
         None()},
        {kFamily0, "Language=1", "Language", "1", None(), None()},
        {kFamily2, "Language=1", "Language", "0", None(), {"1 in the file means 0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const ConfigCheck check = Check(FamilyFile(c.stbType, c.line));
        const CheckedKey* key = Find(check.keys, "StbCfg", c.key);
        ASSERT_NE(key, nullptr);
        EXPECT_EQ(key->value, c.value);
        EXPECT_EQ(key->findings, c.findings);
        EXPECT_EQ(key->notes, c.notes);
    }
}

TEST_F(ConfigCheckTest, TextsShowWhatIsCutAndWhatIsNotCodePage936)
{
    struct Case {
        std::string contents;
        const char* section;
        const char* key;
        std::string value;
        std::vector<std::string> findings;
    };
    const Case cases[] = {
        {FamilyFile(kFamily0, "PppoeUser=1234567890123456789012345678901"), "StbCfg", "PppoeUser",
         "\"1234567890123456789012345678901\"", None()},
        {FamilyFile(kFamily0, "PppoeUser=12345678901234567890123456789012"),
         "StbCfg",
         "PppoeUser",
         "\"1234567890123456789012345678901\"",
         {"cut to 31 bytes from 32: \"12345678901234567890123456789012\""}},
        // The videophone registrar takes 15 bytes although its field has 20.
        {IniText(
             {"[StbCfg]", "[VideoPhone]", "regsvraddr=127.000.000.0002", "[Other]", "StbType=QMR426(HWDT-VX742-000)"}),
         "VideoPhone",
         "regsvraddr",
         "\"127.000.000.000\"",
         {"cut to 15 bytes from 16: \"127.000.000.0002\""}},
        {FamilyFile(kFamily0, "PppoeUser=\xB2\xE2\xCA\xD4"), "StbCfg", "PppoeUser", "\"\xB2\xE2\xCA\xD4\"", None()},
        {FamilyFile(kFamily0, "PppoeUser=\xE6\xB5\x8B\xE8\xAF\x95"),
         "StbCfg",
         "PppoeUser",
         "\"\xE6\xB5\x8B\xE8\xAF\x95\"",
         {"UTF-8 text: the box gets these bytes as code page 936"}},
        {FamilyFile(kFamily0, "PppoeUser=ab\xFF"),
         "StbCfg",
         "PppoeUser",
         "\"ab\xFF\"",
         {"byte sequences that code page 936 does not have"}},
        {FamilyFile(kFamily0, "PppoeUser="), "StbCfg", "PppoeUser", "\"\"", None()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key + std::string(" ") + c.value);
        const ConfigCheck check = Check(c.contents);
        const CheckedKey* key = Find(check.keys, c.section, c.key);
        ASSERT_NE(key, nullptr);
        EXPECT_EQ(key->value, c.value);
        EXPECT_EQ(key->findings, c.findings);
    }
}

// Every address the box gets, the address controls show or the station
// connects to is checked in its form; server names may be host names.
TEST_F(ConfigCheckTest, AddressesAreCheckedInTheirForm)
{
    const std::string notIpv4 = " is not an IPv4 address (four numbers from 0 to 255 joined by dots)";
    const std::string notMac = " is not a MAC address (six hexadecimal pairs, hh:hh:hh:hh:hh:hh)";
    const char* const phone = "QMR426(HWDT-VX742-000)";
    struct Case {
        std::string contents;
        const char* section;
        const char* key;
        std::vector<std::string> findings;
        std::vector<std::string> notes;
    };
    const Case cases[] = {
        {FamilyFile(kFamily0, "IpAddr=192.168.10.30"), "StbCfg", "IpAddr", None(), None()},
        {FamilyFile(kFamily0, "IpAddr=192.168.10.300"), "StbCfg", "IpAddr", {"\"192.168.10.300\"" + notIpv4}, None()},
        {FamilyFile(kFamily0, "IpAddr=192.168.10"), "StbCfg", "IpAddr", {"\"192.168.10\"" + notIpv4}, None()},
        {FamilyFile(kFamily0, "IpAddr=192.168.10.1.5"), "StbCfg", "IpAddr", {"\"192.168.10.1.5\"" + notIpv4}, None()},
        {FamilyFile(kFamily0, "IpAddr=192.168.1o.1"), "StbCfg", "IpAddr", {"\"192.168.1o.1\"" + notIpv4}, None()},
        {FamilyFile(kFamily0, "IpAddr="), "StbCfg", "IpAddr", None(), None()},
        {FamilyFile(kFamily0, "NetMask=255.255.254.0"), "StbCfg", "NetMask", None(), None()},
        {FamilyFile(kFamily0, "NetMask=255.255.255.256"),
         "StbCfg",
         "NetMask",
         {"\"255.255.255.256\"" + notIpv4},
         None()},
        {FamilyFile(kFamily0, "NetMask=255.0.255.0"),
         "StbCfg",
         "NetMask",
         {"\"255.0.255.0\" is not a netmask: its ones do not run from the left without a gap"},
         None()},
        {FamilyFile(kFamily0, "GateWay=-1.2.3.4"), "StbCfg", "GateWay", {"\"-1.2.3.4\"" + notIpv4}, None()},
        {FamilyFile(kFamily0, "DNS=dns.example.cn"), "StbCfg", "DNS", {"\"dns.example.cn\"" + notIpv4}, None()},
        {FamilyFile(kFamily0, "ProxyHttpIP=10.0.0.256"), "StbCfg", "ProxyHttpIP", {"\"10.0.0.256\"" + notIpv4}, None()},
        {FamilyFile(kFamily0, "TimeServer=ntp.example.cn"), "StbCfg", "TimeServer", None(), None()},
        {IniText({"[StbCfg]", "[Other]", "InitIP=999.1.1.1"}), "Other", "InitIP", {"\"999.1.1.1\"" + notIpv4}, None()},
        {IniText({"[StbCfg]", "[VideoPhone]", "regsvraddr=10.20.0.300", "[Other]", std::string("StbType=") + phone}),
         "VideoPhone",
         "regsvraddr",
         {"\"10.20.0.300\"" + notIpv4},
         None()},
        {FamilyFile(kFamily0, "MacAddr=00:D0:d0:12:34:5f"), "StbCfg", "MacAddr", None(), None()},
        {FamilyFile(kFamily0, "MacAddr=zz:zz"), "StbCfg", "MacAddr", {"\"zz:zz\"" + notMac}, None()},
        {FamilyFile(kFamily0, "MacAddr=00-d0-d0-12-34-56"),
         "StbCfg",
         "MacAddr",
         {"\"00-d0-d0-12-34-56\"" + notMac},
         None()},
        {FamilyFile(kFamily0, "MacAddr=:::::"),
         "StbCfg",
         "MacAddr",
         None(),
         {"no MAC address, as after every box: the next box's MAC address comes from its serial number alone"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.contents);
        const ConfigCheck check = Check(c.contents);
        const CheckedKey* key = Find(check.keys, c.section, c.key);
        ASSERT_NE(key, nullptr);
        EXPECT_EQ(key->findings, c.findings);
        EXPECT_EQ(key->notes, c.notes);
    }
}

TEST_F(ConfigCheckTest, KeysNoReaderUsesAreNamedWithTheNearestKnownOne)
{
    const ConfigCheck check =
        Check(IniText({"[StbCfg]", "MacAdr=00:11", "homepag=x", "InitIP=127.0.0.2", "ProxyHttpPort=8080",
                       "AucLicence=a", "CA_SVRPort=1", "Colour=3", "[Other]", "StbType=", "stbtype=dup", "macaddr=x"}));
    struct Case {
        const char* section;
        const char* key;
        std::vector<std::string> findings;
        std::vector<std::string> notes;
    };
    const Case cases[] = {
        {"StbCfg", "MacAdr", {"no reader uses this key; did you mean MacAddr?"}, None()},
        {"StbCfg", "homepag", {"no reader uses this key; did you mean HomePage?"}, None()},
        {"StbCfg", "InitIP", {"read from section [Other], not from [StbCfg]"}, None()},
        {"StbCfg", "ProxyHttpPort", None(), {"has no effect on the record"}},
        {"StbCfg", "AucLicence", None(), {"read only for families 1, 2, 3, 4, 5"}},
        {"StbCfg", "CA_SVRPort", None(), {"read only for family 3"}},
        {"StbCfg", "Colour", {"no reader uses this key"}, None()},
        {"Other", "macaddr", {"read from section [StbCfg], not from [Other]"}, None()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        const CheckedKey* key = Find(check.unreadKeys, c.section, c.key);
        ASSERT_NE(key, nullptr);
        EXPECT_EQ(key->findings, c.findings);
        EXPECT_EQ(key->notes, c.notes);
    }
    EXPECT_EQ(check.unreadKeys.size(), std::size(cases)) << "StbType is the import's key";
    EXPECT_EQ(Find(check.unreadKeys, "StbCfg", "MacAdr")->value, "\"00:11\"");
}

TEST_F(ConfigCheckTest, SectionsMissingOrUnknownAreFindingsOnce)
{
    const ConfigCheck check =
        Check(IniText({"[StbCfg]", "MacAddr=x", "[Othre]", "InitIP=127.0.0.2", "[VideoPhone]", "pin=1"}));
    EXPECT_EQ(check.findings,
              (std::vector<std::string>{"section [Other] is missing: each of its keys takes its default",
                                        "no reader uses section [Othre]; did you mean [Other]?"}));
    EXPECT_EQ(check.notes, std::vector<std::string>{"section [VideoPhone] is read only for family 4"});
    const CheckedKey* initIp = Find(check.keys, "Other", "InitIP");
    ASSERT_NE(initIp, nullptr);
    EXPECT_EQ(initIp->findings, None()) << "the section's finding stands for its keys";
    EXPECT_EQ(initIp->notes, std::vector<std::string>{"default: no section [Other]"});
    EXPECT_EQ(Find(check.keys, "StbCfg", "NetType")->findings, std::vector<std::string>{"missing: default"});
}

TEST_F(ConfigCheckTest, FamilyIsDecidedAsBrowseDecidesIt)
{
    struct Case {
        std::string stbTypeLine;
        std::optional<ModelFamily> chosen;
        ModelFamily family;
        std::string source;
        bool finding;
    };
    const Case cases[] = {
        {"StbType=QMR410(HWDA-QSP-001)", std::nullopt, 1, "StbType \"QMR410(HWDA-QSP-001)\"", false},
        {"StbType=", std::nullopt, 0, "no StbType", false},
        {"StbType=R420V5", std::nullopt, 2, "StbType \"R420V5\"", false},
        {"StbType=QMR999", std::nullopt, 0, "StbType \"QMR999\"", true},
        {"StbType=QMR999", 4, 4, "--family, StbType \"QMR999\"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stbTypeLine);
        const ConfigCheck check = Check(IniText({"[StbCfg]", "[Other]", c.stbTypeLine}), c.chosen);
        EXPECT_EQ(check.family, c.family);
        EXPECT_EQ(check.familySource, c.source);
        const bool unknownModel = std::any_of(check.findings.begin(), check.findings.end(), [](const std::string& f) {
            return f.find("names no model the station knows") != std::string::npos;
        });
        EXPECT_EQ(unknownModel, c.finding);
    }
}

TEST_F(ConfigCheckTest, UnknownDrmSupplierReadsNoRecord)
{
    const ConfigCheck check = Check(IniText({"[StbCfg]", "DRMSupplier=7", "MacAddr=x", "[Other]", "StbType=QMR470"}));
    EXPECT_EQ(check.family, 5);
    EXPECT_EQ(Find(check.keys, "StbCfg", "MacAddr"), nullptr);
    EXPECT_NE(Find(check.keys, "Other", "InitIP"), nullptr);
    EXPECT_NE(std::find(check.findings.begin(), check.findings.end(),
                        "DRMSupplier 7 names no supplier the station knows (0 to 3): no record is read"),
              check.findings.end());
    EXPECT_TRUE(check.unreadKeys.empty()) << "no list of keys that no record reads";
}

TEST_F(ConfigCheckTest, FileLevelFindings)
{
    const std::string clean = IniText({"[StbCfg]", "[Other]"});
    struct Case {
        const char* name;
        std::string contents;
        std::vector<std::string> findings;
        std::vector<std::string> notes;
        std::optional<std::string> refusal = std::nullopt;
    };
    const Case cases[] = {
        {"clean", clean, None(), None()},
        {"mark late", "; " + std::string(100, '-') + "\r\n" + clean, None(), None(),
         "the station refuses this file: \"[StbCfg]\" is not within its first 100 bytes"},
        {"UTF-8 mark",
         "\xEF\xBB\xBF" + clean,
         None(),
         {"a UTF-8 byte-order mark at the start, which the station skips"}},
        {"NUL bytes",
         clean + std::string("x=\0y\r\n", 6),
         {"NUL bytes (UTF-16 text without a byte-order mark?): a value ends at its first NUL"},
         None()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ConfigCheck check = Check(c.contents);
        EXPECT_EQ(check.findings, c.findings);
        EXPECT_EQ(check.notes, c.notes);
        EXPECT_EQ(check.refusal, c.refusal);
    }
}

TEST_F(ConfigCheckTest, EverySampleIsClean)
{
    for (const char* sample : {"family0.ini", "family1.ini", "family2_drm_irdeto.ini", "family2_drm_orvik.ini",
                               "family2_drm_verimatrix.ini", "family3.ini", "family4.ini", "family5_drm_irdeto.ini",
                               "family5_drm_none.ini", "family5_drm_verimatrix.ini"}) {
        SCOPED_TRACE(sample);
        const ConfigCheckResult result = CheckConfigFile(std::string(STB_SAMPLES_DIR) + "/" + sample, std::nullopt);
        ASSERT_TRUE(result.check.has_value());
        EXPECT_EQ(result.check->FindingCount(), 0u);
    }
}

// Passwords, keys and PINs of every family: checked, never shown, not even
// where a finding quotes what the file holds.
TEST_F(ConfigCheckTest, SecretsAreNeverShown)
{
    const std::string secret = "Hush4711" + std::string(200, 'x');
    const std::set<std::string> secretKeys = {"ACSPassword", "DHCPPPw", "EncryptionKey", "PppoePwd",
                                              "ServicePwd",  "SysPwd",  "password",      "pin"};
    std::set<std::string> hidden;
    for (const char* sample : {"family0.ini", "family1.ini", "family2_drm_irdeto.ini", "family2_drm_orvik.ini",
                               "family2_drm_verimatrix.ini", "family3.ini", "family4.ini", "family5_drm_irdeto.ini",
                               "family5_drm_none.ini", "family5_drm_verimatrix.ini"}) {
        SCOPED_TRACE(sample);
        std::ifstream in(std::string(STB_SAMPLES_DIR) + "/" + sample, std::ios::binary);
        std::string contents;
        for (std::string line; std::getline(in, line);) {
            const std::size_t equals = line.find('=');
            if (equals != std::string::npos && secretKeys.count(line.substr(0, equals)) != 0)
                line = line.substr(0, equals + 1) + secret + "\r";
            contents += line + "\n";
            // Secrets no reader uses, misspelt: named as secrets, or near a
            // secret's name.
            if (line.rfind("[StbCfg]", 0) == 0)
                for (const char* misspelt : {"AdminPasswd", "PppoePsw", "ServicePasword", "EncryptionKy", "pin_code", "密码"})
                    contents += misspelt + ("=" + secret) + "\r\n";
        }
        const ConfigCheck check = Check(contents);
        std::vector<std::string> texts = check.findings;
        texts.insert(texts.end(), check.notes.begin(), check.notes.end());
        std::vector<CheckedKey> keys = check.keys;
        keys.insert(keys.end(), check.unreadKeys.begin(), check.unreadKeys.end());
        for (const CheckedKey& key : keys) {
            texts.push_back(key.value);
            texts.insert(texts.end(), key.findings.begin(), key.findings.end());
            texts.insert(texts.end(), key.notes.begin(), key.notes.end());
            if (key.value == "<hidden>")
                hidden.insert(key.key);
        }
        for (const std::string& text : texts)
            EXPECT_EQ(text.find("Hush4711"), std::string::npos) << text;
        EXPECT_EQ(hidden.count("AdminPasswd"), 1u);
    }
    EXPECT_EQ(hidden, (std::set<std::string>{"ACSPassword", "AdminPasswd", "DHCPPPw", "EncryptionKey", "EncryptionKy",
                                             "PppoePsw", "PppoePwd", "ServicePasword", "ServicePwd", "SysPwd",
                                             "password", "pin", "pin_code", "密码"}));
}

TEST_F(ConfigCheckTest, UnreadableFileGivesTheReason)
{
    const ConfigCheckResult result = CheckConfigFile(dir.File("absent.ini"), std::nullopt);
    EXPECT_FALSE(result.check.has_value());
    EXPECT_EQ(result.readError, "No such file or directory");
}

} // namespace
