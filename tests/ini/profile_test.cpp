/*
 * Checks the INI profile reader and writer against fixed byte strings, each read going two ways:
 * ProfileFile::FromBytes parses the bytes in memory, and the path-based free functions read the
 * same bytes after Put writes them to cfg.ini, so both readers must agree. Write tests compare the
 * whole file byte for byte with the expected text. They also check through Names() that no
 * temporary file stays visible. Writes that change nothing are checked to keep the same inode and
 * modification time. Failing writes are checked to leave the old bytes in place. Every test runs
 * in the fixture's fresh folder.
 */
#include "ini/profile.h"

#include "tests/ini/profile_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace std::string_literals;

namespace {

// Fixture whose helpers ask each question of both read paths and report a mismatch as a test
// failure, returning the in-memory answer for the test to compare.
class ProfileContentTest : public ProfileTest {
protected:
    // Reads through ProfileFile and through the free function on a file
    // with the same bytes; both must give the same answer.
    std::string ReadText(const std::string& bytes, const char* section, const char* key,
                         const char* def = "<default>")
    {
        // Fixed 256-byte buffers, so every case's value or list must fit in 255 bytes plus its
        // terminator or it would come back truncated.
        char parsed[256];
        char viaFile[256];
        // The count returned is the number of characters copied without the terminator, so it must
        // equal strlen of the buffer; a count that included the NUL would fail here.
        const unsigned n = ProfileFile::FromBytes(bytes).GetString(section, key, def, parsed, sizeof parsed);
        // Put overwrites cfg.ini on every call, so the file read below always holds exactly the
        // bytes just parsed in memory.
        Put(bytes);
        const unsigned m = GetPrivateProfileStringA(section, key, def, viaFile, sizeof viaFile, Path().c_str());
        EXPECT_EQ(n, std::strlen(parsed));
        EXPECT_EQ(n, m);
        EXPECT_STREQ(parsed, viaFile);
        return parsed;
    }

    // The result is unsigned although the default is int, so a default of -1 comes back as
    // 0xFFFFFFFF and negative values wrap the same way.
    unsigned ReadInt(const std::string& bytes, const char* section, const char* key, int def)
    {
        const unsigned n = ProfileFile::FromBytes(bytes).GetInt(section, key, def);
        Put(bytes);
        EXPECT_EQ(n, GetPrivateProfileIntA(section, key, def, Path().c_str()));
        return n;
    }

    // The list of section names (section null) or key names, both ways.
    std::string ReadList(const std::string& bytes, const char* section)
    {
        char parsed[256];
        char viaFile[256];
        // A null key asks for a list of names: section names when section is also null, otherwise
        // the key names of that section; the default "d" never shows in a list.
        const unsigned n = ProfileFile::FromBytes(bytes).GetString(section, nullptr, "d", parsed, sizeof parsed);
        Put(bytes);
        EXPECT_EQ(n, GetPrivateProfileStringA(section, nullptr, "d", viaFile, sizeof viaFile, Path().c_str()));
        // Comparing n+1 bytes takes in the NUL that closes the whole list; for "k\0j\0" n is 4 and
        // the fifth byte is that closing NUL, which both paths must have written.
        EXPECT_EQ(std::string(parsed, n + 1), std::string(viaFile, n + 1));
        return std::string(parsed, n);
    }
};

using ProfileReadTest = ProfileContentTest;
using ProfileWriteTest = ProfileContentTest;

// Names() hides only the hidden .lock files, so matching this list shows that no temporary file
// was left visible beside cfg.ini.
const std::vector<std::string> kOnlyTheFile = {"cfg.ini"};

TEST_F(ProfileReadTest, FindsValues)
{
    struct Case {
        const char* what;
        std::string file;
        const char* section;
        const char* key;
        std::string expected;
    };
    // A case expecting "<default>" shows the lookup found nothing and fell back; files holding a
    // NUL are built with the s suffix so the bytes after it stay in the std::string.
    const std::vector<Case> cases = {
        {"names ignore ASCII case", "[StbCfg]\r\nMacAddr=1\r\n", "stbCFG", "MACADDR", "1"},
        {"blanks around names", " \t[ StbCfg\t]\r\n\t MacAddr \t= 1\r\n", "StbCfg", "MacAddr", "1"},
        {"blanks around the asked names", "[StbCfg]\r\nMacAddr=1\r\n", " StbCfg ", "\tMacAddr ", "1"},
        {"blank inside a key name", "[s]\r\nGate Way=1\r\n", "s", "Gate Way", "1"},
        {"header name runs to the last ]", "[StbCfg] x\r\nk=1\r\n", "StbCfg", "k", "1"},
        {"] inside a header name", "[a]b] x\r\nk=1\r\n", "a]b", "k", "1"},
        {"a line without its ] is no header", "[s\r\nk=v\r\n", "s", "k", "<default>"},
        {"a line without its ] may be a key", "[s]\r\n[k=v\r\n", "s", "[k", "v"},
        {"] as the second byte of a character closes nothing", "[\xC4\x5D\r\nk=v\r\n", "\xC4\x5D", "k",
         "<default>"},
        {"name ends at the last ] of its own", "[ab]\xC4\x5D\r\nk=v\r\n", "ab", "k", "v"},
        {"name ends at the last ] of its own, text after it", "[ab]\xC4\x5D x\r\nk=v\r\n", "ab", "k", "v"},
        {"character ending in ] inside the name", "[a\xC4\x5D\x62]\r\nk=v\r\n", "a\xC4\x5D\x62", "k", "v"},
        {"] of its own after such a character", "[ab]\xC4\x5D]\r\nk=v\r\n", "ab]\xC4\x5D", "k", "v"},
        {"value trimmed", "[s]\r\nk= \t v  w \t\r\n", "s", "k", "v  w"},
        {"one pair of quotes removed", "[s]\r\nk = \" v \" \r\n", "s", "k", " v "},
        {"only the outer pair", "[s]\r\nk=\"\"v\"\"\r\n", "s", "k", "\"v\""},
        {"empty quotes", "[s]\r\nk=\"\"\r\n", "s", "k", ""},
        {"unmatched quote kept", "[s]\r\nk=\"v\r\n", "s", "k", "\"v"},
        {"lone quote kept", "[s]\r\nk=\"\r\n", "s", "k", "\""},
        {"one pair of single quotes removed", "[s]\r\nk=' v w '\r\n", "s", "k", " v w "},
        {"quotes of two kinds kept", "[s]\r\nk=\"v'\r\n", "s", "k", "\"v'"},
        {"only the outer single pair", "[s]\r\nk=''v''\r\n", "s", "k", "'v'"},
        {"no inline comment", "[s]\r\nk=v ;x\r\n", "s", "k", "v ;x"},
        {"empty value is not the default", "[s]\r\nk=\r\n", "s", "k", ""},
        {"blank value is empty", "[s]\r\nk=  \t\r\n", "s", "k", ""},
        {"= inside the value", "[s]\r\nk=a=b\r\n", "s", "k", "a=b"},
        {"comment line", "[s]\r\n;k=v\r\n", "s", "k", "<default>"},
        {"indented comment line", "[s]\r\n \t;k=v\r\n", "s", "k", "<default>"},
        {"# starts no comment", "[s]\r\n#k=v\r\n", "s", "#k", "v"},
        {"# key is not k", "[s]\r\n#k=v\r\n", "s", "k", "<default>"},
        {"line without = is no key", "[s]\r\nk\r\n", "s", "k", "<default>"},
        {"empty key name is a name", "[s]\r\n=v\r\n", "s", "", "v"},
        {"empty key name, blanks around", "[s]\r\n \t= v\r\n", "s", " ", "v"},
        {"key before any section", "k=v\r\n[s]\r\n", "s", "k", "<default>"},
        {"key before any section, empty name", "k=v\r\n[s]\r\n", "", "k", "<default>"},
        {"first duplicate key wins", "[s]\r\nk=1\r\nK=2\r\n", "s", "k", "1"},
        {"first duplicate section wins", "[s]\r\nk=1\r\n[t]\r\n[S]\r\nk=2\r\n", "s", "k", "1"},
        {"later duplicate section not merged", "[s]\r\nk=1\r\n[t]\r\n[S]\r\nj=2\r\n", "s", "j", "<default>"},
        {"key of another section", "[s]\r\n[t]\r\nk=1\r\n", "s", "k", "<default>"},
        {"missing section", "[s]\r\nk=1\r\n", "x", "k", "<default>"},
        {"missing key", "[s]\r\nk=1\r\n", "s", "x", "<default>"},
        {"empty file", "", "s", "k", "<default>"},
        {"LF line ends", "[s]\nk=1\nj=2\n", "s", "j", "2"},
        {"CR line ends", "[s]\rk=1\rj=2\r", "s", "j", "2"},
        {"CR line end before LF line end", "[s]\rk=1\nj=2", "s", "k", "1"},
        {"no final line end", "[s]\r\nk=1\r\nj=2", "s", "j", "2"},
        {"blank lines", "\r\n\r\n[s]\r\n\r\nk=1\r\n\r\n", "s", "k", "1"},
        {"UTF-8 BOM skipped", "\xEF\xBB\xBF[s]\r\nk=1\r\n", "s", "k", "1"},
        {"NUL ends the value", "[s]\r\nk=ab\0cd\r\nj=2\r\n"s, "s", "k", "ab"},
        {"NUL ends no line", "[s]\r\nk=ab\0cd\r\nj=2\r\n"s, "s", "j", "2"},
        {"GBK bytes unchanged", "[\xd6\xd0\xce\xc4]\r\n\xc3\xfb\xb3\xc6=\xd6\xd0\xce\xc4 \xb2\xe2\r\n",
         "\xd6\xd0\xce\xc4", "\xc3\xfb\xb3\xc6", "\xd6\xd0\xce\xc4 \xb2\xe2"},
        {"high bytes compare exactly", "[\xd6\xd0]\r\nk=1\r\n", "\xf6\xf0", "k", "<default>"},
        {"second byte of a GBK character compares exactly", "[\x81\x41]\r\nk=1\r\n", "\x81\x61", "k", "<default>"},
        {"GBK character ending in ] in a header", "[\xb5]]\r\nk=1\r\n", "\xb5]", "k", "1"},
        {"UTF-16LE file", Utf16File(u"[s]\r\nk=\u4e2d\u6587\r\n"), "s", "k", "\xd6\xd0\xce\xc4"},
        {"UTF-16BE file", Utf16File(u"[s]\r\nk=v\r\n", true), "s", "k", "v"},
        {"UTF-16 names converted too", Utf16File(u"[\u4e2d]\r\n\u6587=1\r\n"), "\xd6\xd0", "\xce\xc4", "1"},
        {"UTF-16 character code page 936 lacks", Utf16File(u"[s]\r\nk=a\U0001F600z\r\n"), "s", "k", "a?z"},
        {"UTF-16LE file, missing key", Utf16File(u"[s]\r\nk=v\r\n"), "s", "x", "<default>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case also checks that FromBytes and GetPrivateProfileStringA give the same text
        // and count, through ReadText.
        EXPECT_EQ(ReadText(c.file, c.section, c.key), c.expected);
    }
}

// Only blanks at the end of the default are dropped; leading blanks stay, a blank-only default
// becomes empty, and a null default reads as an empty string.
TEST_F(ProfileReadTest, DefaultLosesTrailingBlanksOnly)
{
    const std::pair<const char*, std::string> cases[] = {
        {"d  ", "d"}, {"  d", "  d"}, {" d \t ", " d"}, {"d e ", "d e"}, {"   ", ""}, {"", ""}, {nullptr, ""},
    };
    for (const auto& [def, expected] : cases) {
        SCOPED_TRACE(def != nullptr ? def : "(null)");
        EXPECT_EQ(ReadText("[s]\r\n", "s", "k", def), expected);
    }
}

// Only lines that close their header with a ] of their own count as sections; names from a UTF-16
// file are listed after conversion to code page 936.
TEST_F(ProfileReadTest, ListsOnlyRealHeaders)
{
    const std::pair<std::string, std::string> cases[] = {
        {"[s\r\nk=v\r\n", ""},
        {"[\xC4\x5D\r\nk=v\r\n", ""},
        {"[ab]\xC4\x5D\r\n", "ab\0"s},
        {"[ab]\xC4\x5D]\r\n", "ab]\xC4\x5D\0"s},
        {"[a]b] x\r\n[c\r\n[d]\r\n", "a]b\0d\0"s},
        {Utf16File(u"[s]\r\nk=1\r\n[\u4e2d]\r\n"), "s\0\xd6\xd0\0"s},
    };
    for (const auto& [file, expected] : cases) {
        SCOPED_TRACE(testing::PrintToString(file));
        EXPECT_EQ(ReadList(file, nullptr), expected);
    }
    // Key names of a UTF-16 section, listed with a NUL after each name, just as for a single-byte
    // file.
    EXPECT_EQ(ReadList(Utf16File(u"[s]\r\nk=1\r\nj=2\r\n"), "s"), "k\0j\0"s);
}

// The value read is abcdef with its quotes removed; at most size-1 bytes are copied, and the count
// returned is the number copied. For example, size 6 gives "abcde" and 5, size 1 gives "" and 0,
// and the missing key falls back to "xyz", cut to "xy" for size 3.
TEST_F(ProfileReadTest, TruncatesTextLikeWindows)
{
    struct Case {
        const char* key;
        unsigned size;
        unsigned result;
        const char* text;
    };
    const std::vector<Case> cases = {
        {"k", 1, 0, ""},          {"k", 6, 5, "abcde"},        {"k", 7, 6, "abcdef"},
        {"k", 64, 6, "abcdef"},   {"missing", 1, 0, ""},       {"missing", 3, 2, "xy"},
        {"missing", 4, 3, "xyz"},
    };
    const std::string file = "[s]\r\nk=\"abcdef\"\r\n";
    Put(file);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.key << " size " << c.size);
        // Eight spare bytes filled with '#' catch any byte written at or past size.
        std::vector<char> parsed(c.size + 8, '#');
        std::vector<char> viaFile(c.size + 8, '#');
        EXPECT_EQ(ProfileFile::FromBytes(file).GetString("s", c.key, "xyz", parsed.data(), c.size), c.result);
        EXPECT_EQ(GetPrivateProfileStringA("s", c.key, "xyz", viaFile.data(), c.size, Path().c_str()), c.result);
        EXPECT_STREQ(parsed.data(), c.text);
        // Comparing the whole vectors also checks that both paths leave the same bytes after the
        // terminator.
        EXPECT_EQ(parsed, viaFile);
        EXPECT_EQ(std::string(parsed.begin() + c.size, parsed.end()), std::string(8, '#'))
            << "nothing written past size";
    }
}

// With size 0 nothing is written, not even a terminator, and the result is 0 for both values and
// lists, even when the buffer pointer is null.
TEST_F(ProfileReadTest, ZeroSizeBufferIsLeftAlone)
{
    Put("[s]\r\nk=v\r\n");
    char buffer[4] = {'#', '#', '#', '#'};
    EXPECT_EQ(GetPrivateProfileStringA("s", "k", "d", buffer, 0, Path().c_str()), 0u);
    EXPECT_EQ(GetPrivateProfileStringA(nullptr, nullptr, "d", buffer, 0, Path().c_str()), 0u);
    EXPECT_EQ(std::string(buffer, 4), "####");
    EXPECT_EQ(GetPrivateProfileStringA("s", "k", "d", nullptr, 0, Path().c_str()), 0u);
}

// A list that does not fit ends with a name cut short and two NULs, and the count stops before the
// last of them. For the sections, "Net\0Other\0" is 10 bytes and needs size 11 with its closing
// NUL; size 10 cuts Other to Othe and returns 8.
TEST_F(ProfileReadTest, ListsSectionAndKeyNames)
{
    struct Case {
        const char* what;
        const char* section;
        unsigned size;
        unsigned result;
        std::string buffer; // the first result+2 bytes
    };
    // Names listed once, spelled as first seen; comments and empty names left out.
    const std::string file = "[Net]\r\nIP=1\r\n;Gw=x\r\nmask=2\r\nip=3\r\n Gate Way = 4\r\n=5\r\n"
                             "[Other]\r\n[NET]\r\nlate=6\r\n[]\r\n";
    // The keys of net skip the comment, the repeated ip, the empty name and late, which sits in
    // the later [NET] duplicate: "IP\0mask\0Gate Way\0" is 2+1+4+1+8+1 = 17 bytes.
    const std::vector<Case> cases = {
        {"sections", nullptr, 64, 10, "Net\0Other\0\0"s},
        {"sections, exact fit", nullptr, 11, 10, "Net\0Other\0\0"s},
        {"sections, one short", nullptr, 10, 8, "Net\0Othe\0\0"s},
        {"sections, size 2", nullptr, 2, 0, "\0\0"s},
        {"keys", "net", 64, 17, "IP\0mask\0Gate Way\0\0"s},
        {"keys, exact fit", "net", 18, 17, "IP\0mask\0Gate Way\0\0"s},
        {"keys, one short", "net", 17, 15, "IP\0mask\0Gate Wa\0\0"s},
        {"keys of an empty section", "Other", 64, 0, "\0"s},
        {"keys of a missing section", "none", 64, 0, "\0"s},
    };
    Put(file);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<char> parsed(c.size, '#');
        std::vector<char> viaFile(c.size, '#');
        EXPECT_EQ(ProfileFile::FromBytes(file).GetString(c.section, nullptr, "d", parsed.data(), c.size),
                  c.result);
        EXPECT_EQ(GetPrivateProfileStringA(c.section, nullptr, "d", viaFile.data(), c.size, Path().c_str()),
                  c.result);
        EXPECT_EQ(std::string(parsed.data(), c.buffer.size()), c.buffer);
        EXPECT_EQ(parsed, viaFile);
    }
}

// Only lowercase 0x, 0o and 0b prefixes switch base, a leading 0 alone stays decimal, and digits
// stop at the first one that does not fit the base. A value with no digits gives 0, while an empty
// or missing value gives the default.
TEST_F(ProfileReadTest, ParsesIntegers)
{
    struct Case {
        const char* line;
        int def;
        unsigned expected;
    };
    // Digits pile up modulo 2^32: 4294967296 gives 0 and 4294967297 gives 1, and
    // 99999999999999999999 is 10^20-1. Since 10^20 mod 2^32 is 1661992960, the result is
    // 1661992959.
    const std::vector<Case> cases = {
        {"k=12", 7, 12},
        {"k= \t12 ", 7, 12},
        {"k=\" \t12\"", 7, 12},
        {"k=+12", 7, 12},
        {"k=-5", 7, static_cast<unsigned>(-5)},
        {"k=0012", 7, 12},
        {"k=12abc", 7, 12},
        {"k=1 2", 7, 1},
        {"k=0x1F", 7, 31},
        {"k=0o17", 7, 15},
        {"k=0b101", 7, 5},
        {"k=-0x10", 7, static_cast<unsigned>(-16)},
        {"k=+0x10", 7, 16},
        {"k= 0x10", 7, 16},
        {"k='0x10'", 7, 16},
        {"k=0x1g", 7, 1},
        {"k=0o78", 7, 7},
        {"k=0b102", 7, 2},
        {"k=0xFFFFFFFF", 7, 0xFFFFFFFFu},
        {"k=0x100000001", 7, 1},
        {"k=0X1f", 7, 0},
        {"k=0O17", 7, 0},
        {"k=0B1", 7, 0},
        {"k=010", 7, 10},
        {"k=0x", 7, 0},
        {"k=0b", 7, 0},
        {"k=- 0x10", 7, 0},
        {"k=abc", 7, 0},
        {"k=-", 7, 0},
        {"k=--5", 7, 0},
        {"k=- 5", 7, 0},
        {"k=", 7, 7},
        {"k=\"\"", 7, 7},
        {"other=1", 7, 7},
        {"other=1", -1, 0xFFFFFFFFu},
        {"k=4294967295", 7, 0xFFFFFFFFu},
        {"k=4294967296", 7, 0},
        {"k=4294967297", 7, 1},
        {"k=-4294967297", 7, 0xFFFFFFFFu},
        {"k=99999999999999999999", 7, 1661992959u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // The names are asked in upper case against a lowercase file, so each case also checks
        // that the match ignores ASCII case.
        EXPECT_EQ(ReadInt("[s]\r\n"s + c.line + "\r\n", "S", "K", c.def), c.expected);
    }
    // The default comes back unchanged when the section itself is missing, not only the key.
    EXPECT_EQ(ReadInt("[s]\r\nk=1\r\n", "x", "k", 9), 9u) << "missing section";
}

TEST_F(ProfileReadTest, UnreadablePathsReadAsEmpty)
{
    char buffer[16];
    const std::string missing = Path("missing.ini");
    // A missing file reads as empty: the default "def" is copied and its length 3 returned.
    EXPECT_EQ(GetPrivateProfileStringA("s", "k", "def", buffer, sizeof buffer, missing.c_str()), 3u);
    EXPECT_STREQ(buffer, "def");
    EXPECT_EQ(GetPrivateProfileIntA("s", "k", 4, missing.c_str()), 4u);

    ASSERT_EQ(mkdir(Path("dir.ini").c_str(), 0755), 0);
    EXPECT_EQ(GetPrivateProfileStringA("s", "k", "def", buffer, sizeof buffer, Path("dir.ini").c_str()), 3u);
    EXPECT_STREQ(buffer, "def");
    // A section list of a directory is empty, so the count is 0 and the default is not used.
    EXPECT_EQ(GetPrivateProfileStringA(nullptr, nullptr, "def", buffer, sizeof buffer, Path("dir.ini").c_str()),
              0u);
    // Load on a directory gives an empty profile rather than failing, so GetInt falls back to its
    // default.
    EXPECT_EQ(ProfileFile::Load(Path("dir.ini").c_str()).GetInt("s", "k", 4), 4u);

    // A pipe would block a reader until some writer opened it.
    ASSERT_EQ(mkfifo(Path("pipe.ini").c_str(), 0644), 0);
    // A named pipe has no writer here, so this call returns the default only if the reader does
    // not wait on opening the pipe.
    EXPECT_EQ(GetPrivateProfileStringA("s", "k", "def", buffer, sizeof buffer, Path("pipe.ini").c_str()), 3u);
    EXPECT_EQ(GetPrivateProfileIntA("s", "k", 4, Path("pipe.ini").c_str()), 4u);
}

TEST_F(ProfileWriteTest, ReplacesValueKeepingEveryOtherByte)
{
    // The file holds a BOM, a header with a trailing comment, a quoted value, comment and # lines,
    // a lone-LF line, a later duplicate section, a CR-only line end and no final line end.
    const std::string before = "\xEF\xBB\xBF; station settings\r\n"
                               "\r\n"
                               "  [StbCfg]  ; serial numbers\r\n"
                               "\tMacAddr = \"00:d0:d0:00:00:01\" \r\n"
                               "  ; MacAddr=00:00:00:00:00:00\r\n"
                               "#MacAddr=1\r\n"
                               "Count\t=\t7\t\n"
                               "MacAddr=second\r\n"
                               "\r\n"
                               "[stbcfg]\r\n"
                               "MacAddr=third\r\n"
                               "[Other]\r"
                               "StbType=QMR410";
    Put(before);
    // Lowercase names still find the first [StbCfg] header and its first MacAddr line; the later
    // MacAddr lines and [stbcfg] stay untouched.
    ASSERT_TRUE(WritePrivateProfileStringA("stbcfg", "macaddr", "00:d0:d0:00:00:02", Path().c_str()));
    // Only the quoted value changed: its quotes are gone, and the blank before the line end stays.
    // Every other byte is the same, including the CR-only line end and the missing final line end.
    const std::string after = "\xEF\xBB\xBF; station settings\r\n"
                              "\r\n"
                              "  [StbCfg]  ; serial numbers\r\n"
                              "\tMacAddr = 00:d0:d0:00:00:02 \r\n"
                              "  ; MacAddr=00:00:00:00:00:00\r\n"
                              "#MacAddr=1\r\n"
                              "Count\t=\t7\t\n"
                              "MacAddr=second\r\n"
                              "\r\n"
                              "[stbcfg]\r\n"
                              "MacAddr=third\r\n"
                              "[Other]\r"
                              "StbType=QMR410";
    EXPECT_EQ(Bytes(), after);
    EXPECT_EQ(Names(), kOnlyTheFile);
}

TEST_F(ProfileWriteTest, EditsOnlyWhatItMust)
{
    struct Case {
        const char* what;
        std::string before;
        const char* section;
        const char* key;
        const char* value;
        std::string after;
    };
    // New keys go right after the section's last key line, ahead of comments and blank lines, and
    // new sections go at the end. Added lines use the file's first line end, CR LF when none
    // exists. Deleting a section removes it up to the next header.
    const std::vector<Case> cases = {
        {"empty value filled", "[a]\r\nk=\r\nj=2\r\n", "a", "k", "1", "[a]\r\nk=1\r\nj=2\r\n"},
        {"blank value filled", "[a]\r\nk= \r\n", "a", "k", "1", "[a]\r\nk= 1\r\n"},
        {"value emptied", "[a]\r\nk = 1 \r\n", "a", "k", "", "[a]\r\nk =  \r\n"},
        {"first duplicate key", "[a]\r\nk=1\r\nk=2\r\n", "a", "k", "3", "[a]\r\nk=3\r\nk=2\r\n"},
        {"first duplicate section", "[a]\r\nk=1\r\n[A]\r\nk=2\r\n", "A", "k", "3",
         "[a]\r\nk=3\r\n[A]\r\nk=2\r\n"},
        {"key before any section is not the section's", "k=1\r\n[a]\r\n", "a", "k", "2",
         "k=1\r\n[a]\r\nk=2\r\n"},
        {"bytes after a NUL kept", "[a]\r\nk=ab\0cd\r\n"s, "a", "k", "x", "[a]\r\nk=x\0cd\r\n"s},
        {"GBK names and value", "[\xd6\xd0\xce\xc4]\r\n\xc3\xfb=old\r\n", "\xd6\xd0\xce\xc4", "\xc3\xfb",
         "\xd6\xd0\xce\xc4\xb5]", "[\xd6\xd0\xce\xc4]\r\n\xc3\xfb=\xd6\xd0\xce\xc4\xb5]\r\n"},
        {"value cut at CR", "[a]\r\nk=1\r\n", "a", "k", "x\ry", "[a]\r\nk=x\r\n"},
        {"value cut at LF", "[a]\r\nk=1\r\n", "a", "k", "x\nj=evil", "[a]\r\nk=x\r\n"},
        {"new key after the section's last key", "[a]\r\nk=1\r\n; note\r\n\r\n[b]\r\nj=2\r\n", "a", "n", "3",
         "[a]\r\nk=1\r\nn=3\r\n; note\r\n\r\n[b]\r\nj=2\r\n"},
        {"new key after a header without keys", "[a]\r\n; note\r\n[b]\r\n", "a", "n", "3",
         "[a]\r\nn=3\r\n; note\r\n[b]\r\n"},
        {"new key, section last without line end", "[b]\r\n[a]\r\nk=1", "a", "n", "3",
         "[b]\r\n[a]\r\nk=1\r\nn=3\r\n"},
        {"new key, header last without line end", "[a]", "a", "n", "3", "[a]\r\nn=3\r\n"},
        {"new key goes to the first duplicate section", "[a]\r\n[b]\r\n[a]\r\nk=1\r\n", "a", "k", "2",
         "[a]\r\nk=2\r\n[b]\r\n[a]\r\nk=1\r\n"},
        {"new key written with trimmed name", "[a]\r\n", "a", " n\t", "3", "[a]\r\nn=3\r\n"},
        {"new key with an empty name", "[a]\r\nk=1\r\n", "a", "", "3", "[a]\r\nk=1\r\n=3\r\n"},
        {"value of the empty key name", "[a]\r\n = 1\r\n", "a", "", "3", "[a]\r\n = 3\r\n"},
        {"new key starting with [", "[a]\r\n", "a", "[k", "3", "[a]\r\n[k=3\r\n"},
        {"single-quoted value replaced whole", "[a]\r\nk='1'\r\n", "a", "k", "3", "[a]\r\nk=3\r\n"},
        {"new section with ] in its name", "", "a]b", "k", "3", "[a]b]\r\nk=3\r\n"},
        {"new section named with a character ending in ]", "", "\xC4\x5D", "k", "3", "[\xC4\x5D]\r\nk=3\r\n"},
        {"line without its ] is not the section", "[a\r\n", "a", "k", "3", "[a\r\n[a]\r\nk=3\r\n"},
        {"new section at the end", "[a]\r\nk=1\r\n\r\n", "b", "n", "3", "[a]\r\nk=1\r\n\r\n[b]\r\nn=3\r\n"},
        {"new section, file without final line end", "[a]\r\nk=1", "b", "n", "3",
         "[a]\r\nk=1\r\n[b]\r\nn=3\r\n"},
        {"new section in an empty file", "", "b", "n", "3", "[b]\r\nn=3\r\n"},
        {"new section after a BOM only", "\xEF\xBB\xBF", "b", "n", "3", "\xEF\xBB\xBF[b]\r\nn=3\r\n"},
        {"new section, file without any line end", "k=1", "b", "n", "3", "k=1\r\n[b]\r\nn=3\r\n"},
        {"LF file gets LF", "[a]\nk=1\n", "b", "n", "3", "[a]\nk=1\n[b]\nn=3\n"},
        {"LF file, new key", "[a]\nk=1\n[b]\n", "a", "n", "3", "[a]\nk=1\nn=3\n[b]\n"},
        {"CR file gets CR", "[a]\rk=1", "a", "n", "3", "[a]\rk=1\rn=3\r"},
        {"first line end decides", "[a]\nk=1\r\n", "b", "n", "3", "[a]\nk=1\r\n[b]\nn=3\n"},
        {"delete key", "[a]\r\nk=1\r\nj=2\r\n", "A", "K", nullptr, "[a]\r\nj=2\r\n"},
        {"delete first duplicate key", "[a]\r\nk=1\r\nk=2\r\n", "a", "k", nullptr, "[a]\r\nk=2\r\n"},
        {"delete last key without line end", "[a]\r\nj=2\r\nk=1", "a", "k", nullptr, "[a]\r\nj=2\r\n"},
        {"delete section", "; top\r\n[a]\r\nk=1\r\n\r\n[b]\r\nj=2\r\n", "A", nullptr, nullptr,
         "; top\r\n[b]\r\nj=2\r\n"},
        {"delete last section", "[a]\r\nk=1\r\n\r\n[b]\r\nj=2", "b", nullptr, nullptr, "[a]\r\nk=1\r\n\r\n"},
        {"delete first duplicate section", "[a]\r\nk=1\r\n[a]\r\nk=2\r\n", "a", nullptr, "ignored",
         "[a]\r\nk=2\r\n"},
        {"delete section keeps the BOM", "\xEF\xBB\xBF[a]\r\nk=1\r\n[b]\r\n", "a", nullptr, nullptr,
         "\xEF\xBB\xBF[b]\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Put(c.before);
        // A null value deletes the key and a null key deletes the whole section; in every case the
        // call reports success.
        EXPECT_TRUE(WritePrivateProfileStringA(c.section, c.key, c.value, Path().c_str()));
        EXPECT_EQ(Bytes(), c.after);
        EXPECT_EQ(Names(), kOnlyTheFile);
        // Written values read back cut at their first CR or LF, so "x\ry" reads as "x" and no
        // second line can be smuggled in.
        if (c.key != nullptr && c.value != nullptr) {
            char buffer[64];
            GetPrivateProfileStringA(c.section, c.key, "<default>", buffer, sizeof buffer, Path().c_str());
            EXPECT_EQ(std::string(buffer), std::string(c.value, std::strcspn(c.value, "\r\n")));
        }
    }
}

// A UTF-16 file is written back in the same byte order with its mark; code page 936 text given by
// the caller is stored as the matching UTF-16.
TEST_F(ProfileWriteTest, KeepsUtf16FilesInUtf16)
{
    struct Case {
        const char* what;
        std::string before;
        const char* section;
        const char* key;
        const char* value;
        std::string after;
    };
    const std::vector<Case> cases = {
        {"value replaced, blanks and comment kept", Utf16File(u"; \u6ce8\r\n[s]\r\nk = old \r\n"), "s", "k",
         "\xd6\xd0\xce\xc4", Utf16File(u"; \u6ce8\r\n[s]\r\nk = \u4e2d\u6587 \r\n")},
        {"new key, big-endian", Utf16File(u"[s]\nk=1\n", true), "s", "j", "2", Utf16File(u"[s]\nk=1\nj=2\n", true)},
        {"new section with a converted name", Utf16File(u"[s]\r\n"), "\xd6\xd0", "k", "v",
         Utf16File(u"[s]\r\n[\u4e2d]\r\nk=v\r\n")},
        {"key deleted", Utf16File(u"[s]\r\nk=1\r\nj=2\r\n"), "s", "k", nullptr, Utf16File(u"[s]\r\nj=2\r\n")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Put(c.before);
        // WriteProfileString reports Changed, Unchanged or Failed rather than a bool, so the test
        // can demand that each write here really changed the file.
        EXPECT_EQ(WriteProfileString(c.section, c.key, c.value, Path().c_str()), ProfileWrite::Changed);
        EXPECT_EQ(Bytes(), c.after);
        EXPECT_EQ(Names(), kOnlyTheFile);
    }
}

// Rather than lose text it cannot convert back, a write to a UTF-16 file fails.
TEST_F(ProfileWriteTest, RefusesUtf16WritesThatWouldChangeOtherText)
{
    struct Case {
        const char* what;
        std::string before;
        const char* value;
    };
    const std::vector<Case> cases = {
        {"a character code page 936 lacks elsewhere", Utf16File(u"; \U0001F600\r\n[s]\r\nk=1\r\n"), "2"},
        {"a lone surrogate elsewhere", Utf16File(u"[s]\r\nk=1\r\n;") + "\x00\xD8"s, "2"},
        {"half a character at the end", Utf16File(u"[s]\r\nk=1\r\n") + "x", "2"},
        {"a value that is no code page 936 text", Utf16File(u"[s]\r\nk=1\r\n"), "\x81 "},
    };
    // Each case must fail with EILSEQ and leave the file and folder exactly as they were.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Put(c.before);
        // errno is cleared first so that an EILSEQ seen afterwards can only come from this call.
        errno = 0;
        EXPECT_EQ(WriteProfileString("s", "k", c.value, Path().c_str()), ProfileWrite::Failed);
        EXPECT_EQ(errno, EILSEQ);
        EXPECT_EQ(Bytes(), c.before);
        EXPECT_EQ(Names(), kOnlyTheFile);
    }
}

TEST_F(ProfileWriteTest, CreatesMissingFile)
{
    // With umask 027 a new file made with mode 0666 ends up as 0666 & ~027 = 0640. The umask is
    // put back before any ASSERT can return early, so later tests keep the old one.
    const mode_t previous = umask(027);
    const bool written = WritePrivateProfileStringA("StbCfg", "MacAddr", "00:d0:d0:00:00:01", Path().c_str());
    umask(previous);
    ASSERT_TRUE(written);
    EXPECT_EQ(Bytes(), "[StbCfg]\r\nMacAddr=00:d0:d0:00:00:01\r\n");
    struct stat st {};
    ASSERT_EQ(stat(Path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u) << "as fopen would create it";
    EXPECT_EQ(Names(), kOnlyTheFile);
}

TEST_F(ProfileWriteTest, NoChangeLeavesFileUntouched)
{
    struct Case {
        const char* what;
        const char* section;
        const char* key;
        const char* value;
    };
    const std::vector<Case> cases = {
        {"same value", "a", "k", "1"},
        {"same value, other spelling of the names", " A ", "K", "1"},
        {"same value as the quoted one", "a", "q", "x y"},
        {"the quoted value as it stands", "a", "q", "\"x y\""},
        {"same value once cut at the line end", "a", "k", "1\r\nj=2"},
        {"delete missing key", "a", "none", nullptr},
        {"delete missing key of missing section", "none", "k", nullptr},
        {"delete missing section", "none", nullptr, nullptr},
    };
    const std::string before = "[a]\r\nk=1\r\nq=\"x y\"\r\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Put(before);
        // Both timestamps are set far in the past, so any rewrite of the file in place would show
        // in st_mtim.
        const timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, Path().c_str(), old, 0), 0);
        struct stat st {};
        ASSERT_EQ(stat(Path().c_str(), &st), 0);
        const ino_t inode = st.st_ino;

        EXPECT_TRUE(WritePrivateProfileStringA(c.section, c.key, c.value, Path().c_str()));
        ASSERT_EQ(stat(Path().c_str(), &st), 0);
        // The same inode shows the file was not replaced, and the old mtime shows it was not
        // rewritten; a write that changes nothing touches neither.
        EXPECT_EQ(st.st_ino, inode);
        EXPECT_EQ(st.st_mtim.tv_sec, 1000000000);
        EXPECT_EQ(Bytes(), before);
        EXPECT_EQ(Names(), kOnlyTheFile);
    }
}

// The serial number and its MAC address go into the file together: one
// replacement for both, or none at all.
TEST_F(ProfileWriteTest, SeveralKeysInOneReplacement)
{
    struct Case {
        const char* what;
        std::vector<ProfileEntry> entries;
        ProfileWrite result;
        std::string after;
    };
    const std::string before = "[StbCfg]\r\nProductID=1\r\nMacAddr=:::::\r\n[Other]\r\nk=v\r\n";
    // Every case writes to the same section, so Unchanged needs each value already present. Failed
    // with the old bytes shows that one bad name blocks the good entry too.
    const std::vector<Case> cases = {
        {"both replaced", {{"ProductID", "b4"}, {"MacAddr", "00:D0"}}, ProfileWrite::Changed,
         "[StbCfg]\r\nProductID=b4\r\nMacAddr=00:D0\r\n[Other]\r\nk=v\r\n"},
        {"one replaced, one added", {{"ProductID", "b4"}, {"IpAddr", "10.0.0.1"}}, ProfileWrite::Changed,
         "[StbCfg]\r\nProductID=b4\r\nMacAddr=:::::\r\nIpAddr=10.0.0.1\r\n[Other]\r\nk=v\r\n"},
        {"both already there", {{"productid", "1"}, {"MacAddr", ":::::"}}, ProfileWrite::Unchanged, before},
        {"a name that cannot be written spoils the whole write", {{"ProductID", "b4"}, {"a\nb", "x"}},
         ProfileWrite::Failed, before},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Put(before);
        struct stat st {};
        ASSERT_EQ(stat(Path().c_str(), &st), 0);
        const ino_t inode = st.st_ino;
        EXPECT_EQ(WriteProfileStrings("StbCfg", c.entries, Path().c_str()), c.result);
        EXPECT_EQ(Bytes(), c.after);
        ASSERT_EQ(stat(Path().c_str(), &st), 0);
        // The inode differs exactly when the result is Changed, so several keys cost one
        // replacement of the file and a no-op or failure costs none.
        EXPECT_EQ(st.st_ino != inode, c.result == ProfileWrite::Changed) << "replaced once, or not at all";
        EXPECT_EQ(Names(), kOnlyTheFile);
    }
}

TEST_F(ProfileWriteTest, DeletingFromMissingFileCreatesNothing)
{
    // Deleting from a file that does not exist succeeds and creates no visible file.
    EXPECT_TRUE(WritePrivateProfileStringA("a", "k", nullptr, Path().c_str()));
    EXPECT_TRUE(WritePrivateProfileStringA("a", nullptr, nullptr, Path().c_str()));
    EXPECT_TRUE(Names().empty());
}

TEST_F(ProfileWriteTest, RefusesNamesThatWouldReadBackAsSomethingElse)
{
    struct Case {
        const char* section;
        const char* key;
    };
    // Each name would read back differently: = or a leading ; in a key, a header-shaped key, line
    // ends, a null section, or a section whose closing ] would be taken as the second byte of a
    // character.
    const std::vector<Case> cases = {
        {"a", "k=x"}, {"a", ";k"}, {"a", "[k]"}, {"a", "k\r\nj"}, {"b\nc", "k"}, {nullptr, "k"},
        {"\xC4", "k"},   // its ] would be the second byte of a character
        {"a\xC4", "k"}, // the same
    };
    const std::string before = "[a]\r\nk=1\r\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.section ? c.section : "(null)") << " / " << c.key);
        Put(before);
        EXPECT_FALSE(WritePrivateProfileStringA(c.section, c.key, "v", Path().c_str()));
        EXPECT_EQ(Bytes(), before);
        EXPECT_EQ(Names(), kOnlyTheFile);
    }
}

// "[k=v]" is a section header, whatever its key was meant to be.
TEST_F(ProfileWriteTest, RefusesValuesThatWouldTurnTheKeyLineIntoAHeader)
{
    struct Case {
        const char* file;
        const char* value;
        bool written;
    };
    // A key named "[k" with a value ending in ] makes the line "[k=v]", which reads as a header. A
    // value starting with ] gives "[k=]2", which reads as a header too; values without ] are
    // written.
    const Case cases[] = {
        {"[a]\r\n", "v]", false},      // a new key line
        {"[a]\r\n[k=1\r\n", "2]", false}, // the key's own line
        {"[a]\r\n[k=1\r\n", "]2", false},
        {"[a]\r\n", "v", true},
        {"[a]\r\n[k=1\r\n", "2", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.file << " / " << c.value);
        Put(c.file);
        EXPECT_EQ(WritePrivateProfileStringA("a", "[k", c.value, Path().c_str()), c.written);
        // Zeroed first, so the STREQ below fails cleanly if nothing is copied.
        char value[8] = {};
        GetPrivateProfileStringA("a", "[k", "<none>", value, sizeof value, Path().c_str());
        if (c.written)
            EXPECT_STREQ(value, c.value);
        else
            EXPECT_EQ(Bytes(), c.file);
        EXPECT_EQ(Names(), kOnlyTheFile);
    }
}

TEST_F(ProfileWriteTest, ReplacesTheFileWholeKeepingPermissions)
{
    Put("[a]\r\nk=1\r\n");
    // Odd permission bits that a default create would not give, so keeping them shows they were
    // copied to the replacement.
    ASSERT_EQ(chmod(Path().c_str(), 0604), 0);
    // A reader that opened the old file keeps seeing all of it.
    ASSERT_EQ(link(Path().c_str(), Path("reader.ini").c_str()), 0);

    // The hard link still names the old inode; if the write replaces cfg.ini with a new file,
    // reader.ini keeps the old bytes while cfg.ini shows the new ones.
    ASSERT_TRUE(WritePrivateProfileStringA("a", "k", "22", Path().c_str()));
    EXPECT_EQ(Bytes(), "[a]\r\nk=22\r\n");
    EXPECT_EQ(Bytes("reader.ini"), "[a]\r\nk=1\r\n");
    struct stat st {};
    ASSERT_EQ(stat(Path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0604u);
    EXPECT_EQ(Names(), (std::vector<std::string>{"cfg.ini", "reader.ini"}));
}

// Root ignores permissions, so the write is made to fail by a file size limit:
// the temporary file cannot be written in full.
TEST_F(ProfileWriteTest, FailedWriteKeepsOldFileAndLeavesNoTemporaryFile)
{
    const std::string before = "[a]\r\nk=1\r\n";
    Put(before);
    const std::string huge(64 * 1024, 'x');
    rlimit previousLimit {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previousLimit), 0);
    rlimit limit = previousLimit;
    // A 4096-byte limit is far below the 64 KiB value, so writing the temporary file must fail
    // part way.
    limit.rlim_cur = 4096;
    // SIGXFSZ is ignored so that going past the limit makes the write call fail instead of killing
    // the test process.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    const bool limited = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    // If the limit could not be set no write is tried, and the ASSERT below reports it only after
    // the limit and handler are restored.
    const bool written = limited && WritePrivateProfileStringA("a", "k", huge.c_str(), Path().c_str());
    setrlimit(RLIMIT_FSIZE, &previousLimit);
    std::signal(SIGXFSZ, previousHandler);

    ASSERT_TRUE(limited);
    EXPECT_FALSE(written);
    EXPECT_EQ(Bytes(), before);
    EXPECT_EQ(Names(), kOnlyTheFile);
}

TEST_F(ProfileWriteTest, PathsNamingNoPossibleFileFail)
{
    for (const std::string& path : {Path("none/cfg.ini"), std::string()}) {
        SCOPED_TRACE(path);
        // Both a path inside a missing folder and an empty path are reported as ENOENT before any
        // write is tried.
        EXPECT_EQ(ProfileWriteError(path.c_str()), ENOENT);
        EXPECT_FALSE(WritePrivateProfileStringA("a", "k", "1", path.c_str()));
        // Checks the real folder contents, so even a hidden lock file would count here.
        EXPECT_TRUE(std::filesystem::is_empty(Path(""))) << "not even a lock file";
    }
}

TEST_F(ProfileWriteTest, DirectoryInPlaceOfTheFileFails)
{
    // cfg.ini is made a directory with a file inside, so the write must fail without touching
    // either of them.
    ASSERT_EQ(mkdir(Path().c_str(), 0755), 0);
    Put("[a]\r\nk=1\r\n", "cfg.ini/inside.ini");
    EXPECT_FALSE(WritePrivateProfileStringA("a", "k", "2", Path().c_str()));
    EXPECT_TRUE(std::filesystem::is_directory(Path()));
    EXPECT_EQ(Bytes("cfg.ini/inside.ini"), "[a]\r\nk=1\r\n");
    EXPECT_EQ(Names(), kOnlyTheFile);
}

} // namespace
