#include "production/ledger_notices.h"

#include <gtest/gtest.h>

namespace {

DuplicateAnswer Found(QStringList matched, bool localOnly)
{
    DuplicateAnswer answer;
    answer.localOnly = localOnly;
    answer.earlier = LeftCycle{QStringLiteral("c1"), QStringLiteral("2024-05-01T08:05:00.000Z"),
                               QStringLiteral("line1-a"), QStringLiteral("127.0.0.2"),
                               {QStringLiteral("SN1"), QStringLiteral("00:d0:d0:00:00:01"), QStringLiteral("10.0.0.9")},
                               {QStringLiteral("SN1"), QStringLiteral("00:d0:d0:00:00:01"), QStringLiteral("10.0.0.9")},
                               std::move(matched), {}};
    return answer;
}

TEST(LedgerNotices, TheQuestionNamesTheRepeatedValuesTheStationAndTheLocalTime)
{
    const QString text = DuplicateQuestion(Found({QStringLiteral("ProductID"), QStringLiteral("MacAddr")}, false));
    EXPECT_EQ(text.toStdString(),
              "要配置的 序列号 SN1、MAC地址 00:d0:d0:00:00:01 已于 2024-05-01 16:05:00 在工位 line1-a "
              "配置给另一台机顶盒 (连接地址 127.0.0.2, IP地址 10.0.0.9), 该机顶盒已正常断开或重启.\n仍然要配置吗?");
}

TEST(LedgerNotices, ALocalOnlyAnswerSaysSoAndNoLeftCycleAsksNothing)
{
    EXPECT_TRUE(DuplicateQuestion(Found({QStringLiteral("IpAddr")}, true))
                    .contains(QString::fromUtf8("IP地址 10.0.0.9 已于")));
    EXPECT_TRUE(DuplicateQuestion(Found({QStringLiteral("IpAddr")}, true))
                    .contains(QString::fromUtf8("仅查询了本机记录")));
    EXPECT_TRUE(DuplicateQuestion(DuplicateAnswer{}).isEmpty());
}

} // namespace

namespace {

// An answer without the shared ledger says how far it could see: up to when
// the copy of the other stations' identities was current, or that it never was.
TEST(LedgerNotices, AnAnswerWithoutTheSharedLedgerSaysSinceWhenOtherStationsAreUnknown)
{
    struct Case {
        const char* knownUntil;
        const char* question;
        const char* notice;
    };
    const Case cases[] = {
        {"2024-05-01T08:05:00.000Z", "(共享记录库无法访问, 仅查询了本机记录和其它工位截至 2024-05-01 16:05:00 的记录副本.)",
         "查重截至 05-01 16:05"},
        {"", "(共享记录库无法访问, 仅查询了本机记录; 其它工位的记录未知.)", "其它工位记录未知"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.notice);
        DuplicateAnswer answer = Found({QStringLiteral("MacAddr")}, true);
        answer.othersKnownUntil = QString::fromLatin1(c.knownUntil);
        EXPECT_NE(DuplicateQuestion(answer).toStdString().find(c.question), std::string::npos)
            << DuplicateQuestion(answer).toStdString();
        answer.earlier.reset();
        EXPECT_EQ(GuardReachNotice(answer).toStdString(), c.notice);
        EXPECT_FALSE(GuardReachDetail(answer).isEmpty());
    }
    EXPECT_TRUE(GuardReachNotice(Found({QStringLiteral("MacAddr")}, false)).isEmpty()) << "nothing when it could see";
}

} // namespace
