#include "ledger/shared_connection.h"

#include "ledger/ledger.h"
#include "ledger/ledger_database.h"

#include "tests/ledger/support/ledger_test_support.h"
#include "tests/support/temp_dir.h"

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
                    ParseCase{"LoginShapedValuesHidden", "host=127.0.0.1 user=station:pw dbname=a@b",
                              "host=127.0.0.1 user=*** dbname=***"},
                    ParseCase{"Ipv6HostsShown", "host=::1,127.0.0.1 hostaddr=::1", "host=::1,127.0.0.1 hostaddr=::1"},
                    ParseCase{"UriRefused", "postgresql://station:s3cret@127.0.0.1/stb", nullptr},
                    ParseCase{"UriInCapitalsRefused", "POSTGRESQL://station@127.0.0.1/stb?sslmode=disable", nullptr},
                    ParseCase{"UriAsValueRefused", "dbname=Postgres://station@127.0.0.1/stb", nullptr},
                    ParseCase{"KeyInAnotherCaseRefused", "Host=127.0.0.1", nullptr},
                    ParseCase{"UnknownKeyRefused", "host=127.0.0.1 passwd=x", nullptr},
                    ParseCase{"SemicolonInValueRefused", "host=127.0.0.1;port=5432", nullptr},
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

namespace {

// A secret in an option that is not a known harmless one, in any spelling,
// in a harmless one's value shaped as a login, in an option's name or in a
// URI: the parse's message, the parsed text's description, its target, the
// messages of a failed connection and the ledger's state never show it.
struct SecretCase {
    const char* text;
    const char* secret;
};
const SecretCase kSecretCases[] = {
    {"host=/nonexistent/stb-socket password=Pw1secret dbname=stb", "Pw1secret"},
    {"host=/nonexistent/stb-socket Password=Pw2secret user=station", "Pw2secret"},
    {"PASSWORD='Pw3 secret' host=/nonexistent/stb-socket", "Pw3 secret"},
    {"host=/nonexistent/stb-socket sslpassword=Pw4secret", "Pw4secret"},
    {"host=/nonexistent/stb-socket passwd=Pw5secret", "Pw5secret"},
    {"host=/nonexistent/stb-socket pwd = Pw6secret", "Pw6secret"},
    {"host=/nonexistent/stb-socket options='-c stb.key=Pw7secret'", "Pw7secret"},
    {"host=/nonexistent/stb-socket Pw8secret", "Pw8secret"}, // a password without its key
    {"Host=127.0.0.1;Port=55432;Database=stbledger;Username=station;Password=Np9Secret", "Np9Secret"},
    {"host=/nonexistent/stb-socket dbname=postgresql://station:Db2Secret@127.0.0.1:55432/stbledger", "Db2Secret"},
    {"host=/nonexistent/stb-socket user=station:Us8Secret", "Us8Secret"},
    {"host=/nonexistent/stb-socket postgresql://station:Uri3Secret@127.0.0.1/stbledger?sslmode=disable", "Uri3Secret"},
    {"POSTGRESQL://station:Up4Secret@127.0.0.1/stbledger?sslmode=disable", "Up4Secret"},
    {"host=/nonexistent/stb-socket password:Co5Secret=x", "Co5Secret"},
    {"host=/nonexistent/stb-socket;password=Sc6Secret", "Sc6Secret"},
};

TEST(SharedConnectionSecrets, NoSecretInAnyDescriptionOrMessage)
{
    TempDir dir;
    for (const SecretCase& c : kSecretCases) {
        SCOPED_TRACE(c.text);
        const QString secret = QString::fromUtf8(c.secret);
        QString error;
        const auto connection = SharedConnection::Parse(QString::fromUtf8(c.text), &error);
        EXPECT_FALSE(error.contains(secret)) << error.toStdString();
        if (connection) {
            EXPECT_FALSE(connection->Description().contains(secret)) << connection->Description().toStdString();
            EXPECT_TRUE(connection->Description().startsWith(QStringLiteral("host=/nonexistent/stb-socket")) ||
                        connection->Description().contains(QStringLiteral(" host=/nonexistent/stb-socket")));
            EXPECT_FALSE(connection->Target().contains(secret));
            EXPECT_EQ(connection->Scrubbed(QStringLiteral("server says: ") + secret), QStringLiteral("server says: ***"));
            QString failure;
            EXPECT_EQ(LedgerDatabase::OpenShared(*connection, &failure), nullptr);
            EXPECT_FALSE(failure.isEmpty());
            EXPECT_FALSE(failure.contains(secret)) << failure.toStdString();
        }
        StateLog log;
        Ledger ledger(TestLedgerSettings(QString::fromStdString(dir.File("spool.sqlite")), QStringLiteral("a"),
                                         QString::fromUtf8(c.text)),
                      log.Callback());
        EXPECT_TRUE(ledger.Record(DisconnectEvent()));
        ASSERT_TRUE(WaitUntil([&] { return log.Count(LedgerState::Offline) == 1; }));
        for (const QString& message : log.messages)
            EXPECT_FALSE(message.contains(secret)) << message.toStdString();
    }
}

} // namespace
