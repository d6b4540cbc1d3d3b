#include "ini/gbk.h"

#include <gtest/gtest.h>

namespace {

TEST(GbkTest, ConvertsBothWays)
{
    const std::string gbk = "\xb2\xe2\xca\xd4\xd5\xca\xba\xc5" "01"; // 测试帐号01
    EXPECT_EQ(GbkToUtf8(gbk), "测试帐号01");
    EXPECT_EQ(Utf8ToGbk("测试帐号01"), gbk);
    EXPECT_EQ(GbkToUtf8(""), "");
    EXPECT_EQ(Utf8ToGbk("ASCII stays"), "ASCII stays");
}

TEST(GbkTest, UnconvertibleTextIsMarkedNotDropped)
{
    // A lone lead byte at the end, and a character code page 936 lacks.
    EXPECT_EQ(GbkToUtf8("ab\xb2"), "ab\xEF\xBF\xBD");
    EXPECT_EQ(Utf8ToGbk("a\xF0\x9F\x98\x80z"), "a?z") << "one mark for the whole character";
}

TEST(GbkTest, AsciiPassesUnchangedAndTheFirstByteAboveItIsStillConverted)
{
    std::string ascii;
    for (int c = 0; c < 0x80; ++c)
        ascii += static_cast<char>(c);
    EXPECT_EQ(GbkToUtf8(ascii), ascii);
    EXPECT_EQ(Utf8ToGbk(ascii), ascii);
    // The first byte past ASCII is code page 936's euro sign.
    EXPECT_EQ(GbkToUtf8("a\x80"), "a€");
    EXPECT_EQ(Utf8ToGbk("a€"), "a\x80");
    EXPECT_EQ(Utf8ToGbk("a\xC2\x80"), "a?");
}

TEST(GbkTest, PrefixNeverSplitsADoubleByteCharacter)
{
    const std::string gbk = "ab\xb2\xe2\xca\xd4"; // ab测试
    const std::pair<std::size_t, std::string> cases[] = {
        {0, ""}, {2, "ab"}, {3, "ab"}, {4, "ab\xb2\xe2"}, {5, "ab\xb2\xe2"}, {6, gbk}, {60, gbk},
    };
    for (const auto& [limit, prefix] : cases)
        EXPECT_EQ(GbkPrefix(gbk, limit), prefix) << limit;
}

} // namespace
