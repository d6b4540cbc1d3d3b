#include "ledger/url_passwords.h"

#include <gtest/gtest.h>

namespace {

struct UrlCase {
    const char* name;
    const char* text;
    const char* kept; // nullptr: kept as it is
};

// Test names, not bytes, in the listing.
void PrintTo(const UrlCase& c, std::ostream* out) { *out << c.name; }

class UrlPasswords : public testing::TestWithParam<UrlCase> {};

TEST_P(UrlPasswords, OnlyTheLoginsPasswordIsHidden)
{
    const UrlCase& c = GetParam();
    const QString text = QString::fromUtf8(c.text);
    EXPECT_EQ(WithoutUrlPasswords(text), c.kept == nullptr ? text : QString::fromUtf8(c.kept));
}

const UrlCase kUrlCases[] = {
    {"UpgradeUrl", "http://factory:Upgr4deS3cret@127.0.0.1/allmtd.jpg", "http://factory:***@127.0.0.1/allmtd.jpg"},
    {"AnySchemeAndCase", "FTP://line:pw@127.0.0.1:21", "FTP://line:***@127.0.0.1:21"},
    {"PasswordHoldingAtAndColon", "http://u:p@s:s@127.0.0.1/x?y=1", "http://u:***@127.0.0.1/x?y=1"},
    {"WithoutScheme", "//u:pw@127.0.0.1/portal", "//u:***@127.0.0.1/portal"},
    {"EveryUrlOfAText", "http://a:pw1@127.0.0.1/ then rtsp://b:pw2@127.0.0.2/live",
     "http://a:***@127.0.0.1/ then rtsp://b:***@127.0.0.2/live"},
    {"CodePageText", "http://工厂:密码@127.0.0.1/升级.jpg", "http://工厂:***@127.0.0.1/升级.jpg"},
    {"UserNameOnly", "http://factory@127.0.0.1/allmtd.jpg", nullptr},
    {"EmptyPassword", "http://factory:@127.0.0.1/", nullptr},
    {"PortNoLogin", "http://127.0.0.1:8080/epg/index.jsp", nullptr},
    {"AtInThePathOrQuery", "http://127.0.0.1:8080/login?mail=a:b@c.cn#x@y", nullptr},
    {"NoUrl", "/home/line//family4.ini", nullptr},
};

INSTANTIATE_TEST_SUITE_P(Texts, UrlPasswords, testing::ValuesIn(kUrlCases),
                         [](const testing::TestParamInfo<UrlCase>& info) { return std::string(info.param.name); });

} // namespace
