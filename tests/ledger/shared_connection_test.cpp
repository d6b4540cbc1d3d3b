#include "ledger/shared_connection.h"

#include <QSqlDatabase>

#include <gtest/gtest.h>

namespace {

struct ParseCase {
    const char* name;
    const char* text;
    const char* description; // nullptr: refused
};

// Test names, not bytes, in the listing.
void PrintTo(const ParseCase& c, std::ostream* out)
{
    *out << c.name;
}

class SharedConnectionParse : public testing::TestWithParam<ParseCase> {};

TEST_P(SharedConnectionParse, DescribesTheServerWithoutItsPassword)
{
    QString error;
    const auto connection = SharedConnection::Parse(QString::fromUtf8(GetParam().text), &error);
    if (GetParam().description == nullptr) {
        EXPECT_FALSE(connection.has_value());
        EXPECT_FALSE(error.isEmpty());
        return;
    }
    ASSERT_TRUE(connection.has_value()) << error.toStdString();
    EXPECT_EQ(connection->Description().toStdString(), GetParam().description);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, SharedConnectionParse,
    testing::Values(ParseCase{"HostAndDatabase", "host=127.0.0.1 dbname=stb", "host=127.0.0.1 dbname=stb"},
                    ParseCase{"BlanksAroundEquals", "  host = /run/pg   dbname=stb  ", "host=/run/pg dbname=stb"},
                    ParseCase{"PasswordLeftOut", "host=127.0.0.1 password=s3cret user=station", "host=127.0.0.1 user=station"},
                    ParseCase{"QuotedPasswordLeftOut", "password='a b\\'c' dbname=stb", "dbname=stb"},
                    ParseCase{"QuotedAndEscapedValues", "application_name='line 2' dbname=x\\ y", "application_name='line 2' dbname='x y'"},
                    ParseCase{"EmptyValue", "host=", "host=''"},
                    ParseCase{"UriRefused", "postgresql://station:s3cret@127.0.0.1/stb", nullptr},
                    ParseCase{"MissingEquals", "host 127.0.0.1", nullptr},
                    ParseCase{"UnclosedQuote", "host='127.0.0.1", nullptr},
                    ParseCase{"Blank", "   ", nullptr}),
    [](const testing::TestParamInfo<ParseCase>& info) { return std::string(info.param.name); });

TEST(SharedConnection, PasswordGoesToTheDriverAndTheTextsOwnOptionsWinOverTheBoundedWaits)
{
    QString error;
    const auto connection =
        SharedConnection::Parse(QStringLiteral("host=/tmp/x password='p w' connect_timeout=9"), &error);
    ASSERT_TRUE(connection.has_value());
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("configure-test"));
    connection->Configure(db);
    EXPECT_EQ(db.password(), QStringLiteral("p w"));
    const QString options = db.connectOptions();
    EXPECT_FALSE(options.contains(QStringLiteral("password")));
    EXPECT_GT(options.lastIndexOf(QStringLiteral("connect_timeout='9'")), options.indexOf(QStringLiteral("connect_timeout=3")));
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("configure-test"));
}

} // namespace
