// A box cycle's events as the station records them, read back from the local
// database and from a shared ledger.
#include "ledger/ledger.h"
#include "reports/ledger_export.h"

#include "tests/ledger/support/ledger_test_support.h"
#include "tests/ledger/support/throwaway_postgres.h"
#include "tests/support/temp_dir.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QSqlQuery>
#include <QTextStream>

#include <gtest/gtest.h>

namespace {

QString Sha256(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

const UnitIdentity kUnit{QStringLiteral("b400000000000010000000D0D0123456"), QStringLiteral("00:D0:D0:12:34:56"),
                         QStringLiteral("192.168.1.20")};

// Login, configure, verdict, self-test, telnet, flash upgrade, counter advance
// and disconnect of one box; returns the record image that was configured.
QByteArray RecordWholeCycle(Ledger& ledger, const TempDir& dir)
{
    dir.Write("family0.ini", "[StbCfg]\r\nIpAddr=192.168.1.20\r\n");
    ledger.BeginCycle();
    EXPECT_TRUE(ledger.Record(LoginEvent("127.0.0.2", false)));
    EXPECT_TRUE(ledger.Record(LoginEvent("127.0.0.2", true, "QMR410(HWDA-QSP-000)", 0)));
    TestRecord record(kUnit);
    EXPECT_TRUE(ledger.Record(ConfigureEvent(record.Ref(), dir.File("family0.ini").c_str())));
    EXPECT_TRUE(ledger.Record(ConfigureVerdictEvent(true, "机顶盒信息配置成功!!!")));
    EXPECT_TRUE(ledger.Record(SelfTestEvent(true, SerialCheck::Passed, {{"MacAddr", "00:D0:D0:12:34:56"}, {"Usb1", "Succeed"}})));
    EXPECT_TRUE(ledger.Record(TelnetEvent(true, 1, "TELNET 成功启动!!!")));
    EXPECT_TRUE(ledger.Record(FlashUpgradeEvent(6, "http://127.0.0.1/allmtd.jpg")));
    const UnitIdentity advanced{kUnit.productId, kUnit.macAddr, QStringLiteral("192.168.1.21")};
    EXPECT_TRUE(ledger.Record(CounterAdvanceEvents(kUnit, advanced, true)));
    EXPECT_TRUE(ledger.Record(DisconnectEvent()));
    const RecordRef ref = record.Ref();
    return QByteArray(reinterpret_cast<const char*>(ref.data), static_cast<qsizetype>(ref.length));
}

void ExpectWholeCycle(const std::vector<LedgerEvent>& events, const QByteArray& image, const TempDir& dir)
{
    const std::vector<QString> kinds = {"login", "login", "configure", "configure_verdict", "self_test",
                                        "telnet", "flash_upgrade", "counter_advance", "disconnect"};
    ASSERT_EQ(events.size(), kinds.size());
    for (std::size_t i = 0; i < events.size(); ++i) {
        const LedgerEvent& event = events[i];
        EXPECT_EQ(event.kind, kinds[i]);
        EXPECT_EQ(event.cycleId, events.front().cycleId);
        EXPECT_EQ(event.station, QStringLiteral("line1-a"));
        EXPECT_EQ(event.operatorName, QStringLiteral("tester"));
        EXPECT_EQ(event.version, QStringLiteral("test-1.0"));
        const QDateTime time = QDateTime::fromString(event.occurredAt, Qt::ISODateWithMs);
        EXPECT_TRUE(time.isValid() && time.timeSpec() == Qt::UTC) << event.occurredAt.toStdString();
        EXPECT_LE(time, QDateTime::currentDateTimeUtc());
        EXPECT_EQ(event.eventId.size(), 36);
    }
    EXPECT_EQ(events[0].ok, false);
    EXPECT_TRUE(events[0].details.isEmpty()) << "a refused login names no model";
    EXPECT_EQ(events[1].boxAddress, QStringLiteral("127.0.0.2"));
    EXPECT_EQ(events[1].details[QStringLiteral("model")].toString(), QStringLiteral("QMR410(HWDA-QSP-000)"));

    const LedgerEvent& configure = events[2];
    EXPECT_EQ(configure.productId, kUnit.productId);
    EXPECT_EQ(configure.macAddr, kUnit.macAddr);
    EXPECT_EQ(configure.ipAddr, kUnit.ipAddr);
    EXPECT_EQ(configure.details[QStringLiteral("recordLength")].toInt(), 1456);
    EXPECT_EQ(configure.details[QStringLiteral("recordSha256")].toString(), Sha256(image));
    EXPECT_EQ(configure.details[QStringLiteral("cfgFile")].toString(), QString::fromStdString(dir.File("family0.ini")));
    EXPECT_EQ(configure.details[QStringLiteral("cfgFileSha256")].toString(),
              Sha256(QByteArray::fromStdString(dir.Read("family0.ini"))));

    EXPECT_EQ(events[3].ok, true);
    EXPECT_EQ(events[3].message, QStringLiteral("机顶盒信息配置成功!!!"));
    EXPECT_EQ(events[4].details[QStringLiteral("serialCheck")].toString(), QStringLiteral("passed"));
    EXPECT_EQ(events[4].details[QStringLiteral("shown")].toObject()[QStringLiteral("Usb1")].toString(), QStringLiteral("Succeed"));
    EXPECT_EQ(events[5].details[QStringLiteral("request")].toString(), QStringLiteral("start"));
    EXPECT_EQ(events[6].details[QStringLiteral("url")].toString(), QStringLiteral("http://127.0.0.1/allmtd.jpg"));
    EXPECT_EQ(events[7].details[QStringLiteral("key")].toString(), QStringLiteral("IpAddr"));
    EXPECT_EQ(events[7].details[QStringLiteral("old")].toString(), QStringLiteral("192.168.1.20"));
    EXPECT_EQ(events[7].details[QStringLiteral("new")].toString(), QStringLiteral("192.168.1.21"));
    EXPECT_EQ(events[7].ok, true);
    EXPECT_FALSE(events[8].ok.has_value());
}

TEST(LedgerRecord, WholeBoxCycleInTheLocalDatabase)
{
    TempDir dir;
    const QString file = QString::fromStdString(dir.File("data/stbcfg/ledger.sqlite"));
    QByteArray image;
    {
        Ledger ledger(TestLedgerSettings(file, QStringLiteral("line1-a")));
        image = RecordWholeCycle(ledger, dir);
        EXPECT_EQ(ledger.State(), LedgerState::Recording);
    }
    auto db = OpenLocalForTest(file);
    ASSERT_NE(db, nullptr);
    ExpectWholeCycle(StoredEvents(db->Db()), image, dir);
}

// Stations before field names keyed the self-test's values by the id of the
// control that showed them; their ledgers still read under the names.
TEST(LedgerRecord, SelfTestValuesOfOlderStationsReadUnderFieldNames)
{
    TempDir dir;
    const QString file = QString::fromStdString(dir.File("ledger.sqlite"));
    {
        Ledger ledger(TestLedgerSettings(file, QStringLiteral("line1-a")));
        LedgerEvent old = SelfTestEvent(true, SerialCheck::Passed, {});
        old.details[QStringLiteral("shown")] = QJsonObject{{QStringLiteral("1025"), QStringLiteral("00:D0:D0:12:34:56")},
                                                           {QStringLiteral("1028"), QStringLiteral("2")},
                                                           {QStringLiteral("1146"), QStringLiteral("0")}};
        ASSERT_TRUE(ledger.Record(std::move(old)));
    }
    auto db = OpenLocalForTest(file);
    ASSERT_NE(db, nullptr);
    const std::vector<LedgerEvent> events = StoredEvents(db->Db());
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].details.value(QStringLiteral("shown")).toObject(),
              (QJsonObject{{QStringLiteral("MacAddr"), QStringLiteral("00:D0:D0:12:34:56")},
                           {QStringLiteral("UsbCount"), QStringLiteral("2")},
                           {QStringLiteral("BadBlocks"), QStringLiteral("0")}}));
}

TEST(LedgerRecord, WholeBoxCycleReachesTheSharedLedger)
{
    START_THROWAWAY_POSTGRES(server);
    TempDir dir;
    StateLog log;
    QByteArray image;
    const QString spool = QString::fromStdString(dir.File("spool.sqlite"));
    {
        // The server trusts the socket; the password only has to go nowhere but libpq.
        Ledger ledger(TestLedgerSettings(spool, QStringLiteral("line1-a"), server.Connection() + " password=s3cret"),
                      log.Callback());
        image = RecordWholeCycle(ledger, dir);
        ASSERT_TRUE(ledger.WaitForwarded(20s));
        ASSERT_TRUE(WaitUntil([&] { return log.Count(LedgerState::Online) == 1; }));
    }
    EXPECT_EQ(log.Count(LedgerState::Offline), 0);
    auto local = OpenLocalForTest(spool);
    QSqlQuery target(local->Db());
    ASSERT_TRUE(target.exec(QStringLiteral("SELECT target FROM forwarded")) && target.next());
    EXPECT_TRUE(target.value(0).toString().contains(QStringLiteral("dbname=postgres")));
    EXPECT_FALSE(target.value(0).toString().contains(QStringLiteral("s3cret")));
    auto shared = OpenSharedForTest(server.Connection());
    ASSERT_NE(shared, nullptr);
    ExpectWholeCycle(StoredEvents(shared->Db()), image, dir);
}

// The spool keeps its position under the server's host, port, database and
// user only; a row an older station named by its whole connection text is
// taken over under that name, its secrets gone, or dropped when the station
// no longer takes that text.
TEST(LedgerRecord, TheSpoolNamesTheServerByHostPortDatabaseAndUserOnly)
{
    START_THROWAWAY_POSTGRES(server);
    TempDir dir;
    const QString spool = QString::fromStdString(dir.File("spool.sqlite"));
    const QString target = server.Connection();
    {
        // An older station sent three events and named the server with its sslpassword.
        Ledger older(TestLedgerSettings(spool, QStringLiteral("line1-a")));
        for (int n = 0; n < 3; ++n)
            ASSERT_TRUE(older.Record(DisconnectEvent()));
        auto local = OpenLocalForTest(spool);
        for (const QString& older :
             {target + QStringLiteral(" sslpassword=Old5ecret"), target + QStringLiteral(" Password=Old6ecret")}) {
            QSqlQuery row(local->Db());
            row.prepare(QStringLiteral("INSERT INTO forwarded (target, last_event) VALUES (?, 3)"));
            row.addBindValue(older);
            ASSERT_TRUE(row.exec());
        }
    }
    {
        Ledger ledger(TestLedgerSettings(spool, QStringLiteral("line1-a"),
                                         target + QStringLiteral(" sslpassword=Ssl5ecret Password=Pw5ecret")));
        ASSERT_TRUE(ledger.Record(LoginEvent("127.0.0.2", false)));
        // "Password" is no libpq option: the server is never reached, the spool keeps the event.
        EXPECT_FALSE(ledger.WaitForwarded(300ms));
    }
    {
        Ledger ledger(TestLedgerSettings(spool, QStringLiteral("line1-a"),
                                         target + QStringLiteral(" sslpassword=Ssl5ecret password=s3cret")));
        ASSERT_TRUE(ledger.Record(LoginEvent("127.0.0.2", true)));
        ASSERT_TRUE(ledger.WaitForwarded(20s));
    }
    auto local = OpenLocalForTest(spool);
    QSqlQuery rows(local->Db());
    ASSERT_TRUE(rows.exec(QStringLiteral("SELECT target, last_event FROM forwarded")));
    std::vector<std::pair<QString, qint64>> stored;
    while (rows.next())
        stored.emplace_back(rows.value(0).toString(), rows.value(1).toLongLong());
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].first, target);
    EXPECT_EQ(stored[0].second, 5);
    auto shared = OpenSharedForTest(target);
    const std::vector<LedgerEvent> sent = StoredEvents(shared->Db());
    ASSERT_EQ(sent.size(), 2u) << "what the older station sent is not sent again";
    EXPECT_EQ(sent[0].ok, false);
    EXPECT_EQ(sent[1].ok, true);
}

// The box is sent a URL with its login; the ledger keeps it without the
// password, in the station's own database, on the shared ledger and in both
// exports: in any event's details and message.
TEST(LedgerRecord, UrlPasswordsStayOutOfEveryStoredText)
{
    START_THROWAWAY_POSTGRES(server);
    TempDir dir;
    const QString spool = QString::fromStdString(dir.File("spool.sqlite"));
    TestRecord held(kUnit);
    const RecordRef image = held.Ref();
    ReadBack readBack;
    readBack.differences.push_back({"ACSAddress", "http://acs:Acs7S3cret@127.0.0.1:7547/", "http://127.0.0.1:7547/"});
    {
        Ledger ledger(TestLedgerSettings(spool, QStringLiteral("line1-a"), server.Connection()));
        ledger.BeginCycle();
        ASSERT_TRUE(ledger.Record(
            SelfTestEvent(true, SerialCheck::Passed, {{"HomePage", "http://portal:H0meS3cret@127.0.0.1/epg"}})));
        ASSERT_TRUE(ledger.Record(VerifyEvent(readBack, {image.data, image.length})));
        ASSERT_TRUE(ledger.Record(FlashUpgradeEvent(1, "http://factory:Upgr4deS3cret@127.0.0.1/allmtd.jpg")));
        ASSERT_TRUE(
            ledger.Record(LineResultEvent(false, "upgrade", QStringLiteral("ftp://line:L1neS3cret@127.0.0.1/"))));
        ASSERT_TRUE(ledger.Record(DisconnectEvent()));
        ASSERT_TRUE(ledger.WaitForwarded(20s));
    }
    auto local = OpenLocalForTest(spool);
    auto shared = OpenSharedForTest(server.Connection());
    ASSERT_NE(local, nullptr);
    ASSERT_NE(shared, nullptr);
    for (LedgerDatabase* db : {local.get(), shared.get()}) {
        const std::vector<LedgerEvent> events = StoredEvents(db->Db());
        ASSERT_EQ(events.size(), 5u);
        EXPECT_EQ(events[0].details[QStringLiteral("shown")].toObject()[QStringLiteral("HomePage")].toString(),
                  QStringLiteral("http://portal:***@127.0.0.1/epg"));
        EXPECT_EQ(events[1].details[QStringLiteral("differences")].toArray()[0].toObject()[QStringLiteral("sent")],
                  QStringLiteral("http://acs:***@127.0.0.1:7547/"));
        EXPECT_EQ(events[2].details[QStringLiteral("url")].toString(),
                  QStringLiteral("http://factory:***@127.0.0.1/allmtd.jpg"));
        EXPECT_EQ(events[3].message, QStringLiteral("ftp://line:***@127.0.0.1/"));
        for (const ExportFormat format : {ExportFormat::Csv, ExportFormat::Json}) {
            QString exported;
            QTextStream out(&exported);
            QString error;
            ASSERT_TRUE(ExportEvents(db->Db(), {}, format, out, &error)) << error.toStdString();
            out.flush();
            EXPECT_TRUE(exported.contains(QStringLiteral("factory:***@127.0.0.1"))) << exported.toStdString();
            EXPECT_FALSE(exported.contains(QStringLiteral("S3cret"))) << exported.toStdString();
        }
    }
}

TEST(LedgerRecord, AFailedWriteIsReportedOnceAndNeverThrown)
{
    TempDir dir;
    // A file where the ledger's folder should be: nothing can be created there, not even by root.
    dir.Write("blocked", "");
    StateLog log;
    Ledger ledger(TestLedgerSettings(QString::fromStdString(dir.File("blocked/ledger.sqlite")), QStringLiteral("a")),
                  log.Callback());
    EXPECT_FALSE(ledger.Record(DisconnectEvent()));
    EXPECT_FALSE(ledger.Record(LinkFailureEvent("系统命令接收失败!!!", LinkFailure::Closed, "connected")));
    EXPECT_EQ(ledger.State(), LedgerState::Failed);
    EXPECT_TRUE(ledger.StateMessage().contains(QStringLiteral("blocked"))) << ledger.StateMessage().toStdString();
    ASSERT_TRUE(WaitUntil([&] { return !log.states.empty(); }));
    WaitUntil([] { return false; }, 50ms);
    EXPECT_EQ(log.states, std::vector<LedgerState>{LedgerState::Failed});

    // Once the folder can be made the next event is recorded, and the state says so.
    ASSERT_TRUE(QFile::remove(QString::fromStdString(dir.File("blocked"))));
    EXPECT_TRUE(ledger.Record(DisconnectEvent()));
    ASSERT_TRUE(WaitUntil([&] { return log.states.size() == 2; }));
    EXPECT_EQ(log.states.back(), LedgerState::Recording);
}

TEST(LedgerRecord, AMisconfiguredSharedLedgerKeepsEventsLocal)
{
    TempDir dir;
    StateLog log;
    const QString file = QString::fromStdString(dir.File("spool.sqlite"));
    Ledger ledger(TestLedgerSettings(file, QStringLiteral("a"), QStringLiteral("postgresql://station:s3cret@127.0.0.1/stb")),
                  log.Callback());
    EXPECT_TRUE(ledger.Record(DisconnectEvent()));
    ASSERT_TRUE(WaitUntil([&] { return !log.states.empty(); }));
    EXPECT_EQ(log.states, std::vector<LedgerState>{LedgerState::Offline});
    EXPECT_FALSE(log.messages.front().contains(QStringLiteral("s3cret")));
    EXPECT_FALSE(ledger.WaitForwarded(10ms));
    auto db = OpenLocalForTest(file);
    EXPECT_EQ(StoredEvents(db->Db()).size(), 1u);
}

} // namespace
