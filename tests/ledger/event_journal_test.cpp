// The journal that keeps a box cycle's events between the ledger's commits:
// what a killed station leaves is committed at the next start, exactly as
// recorded and once; a live station's journal is left alone; events wait in
// it only until the cycle's configure or end, or a second; a commit that
// fails loses none of them.
#include "ledger/event_journal.h"
#include "ledger/event_store.h"
#include "ledger/ledger.h"

#include "tests/ledger/support/ledger_test_support.h"
#include "tests/ledger/support/throwaway_postgres.h"
#include "tests/support/temp_dir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Every event is a stamped disconnect of cycle-1; only its eventId and message vary, so tests can
// tell events apart by uid.
LedgerEvent Event(const char* uid, const QString& message = QStringLiteral("plain"))
{
    LedgerEvent event = Stamped(DisconnectEvent(), QStringLiteral("cycle-1"));
    event.eventId = QString::fromLatin1(uid);
    event.message = message;
    return event;
}

// Stored events' uids, in the order StoredEvents returns them.
QStringList UidsIn(QSqlDatabase& db)
{
    QStringList uids;
    for (const LedgerEvent& event : StoredEvents(db))
        uids << event.eventId;
    return uids;
}

// Journal files are found by the -pending- part of their names in the test's folder.
QStringList JournalsIn(const TempDir& dir)
{
    return QDir(QString::fromStdString(dir.path())).entryList({QStringLiteral("*-pending-*")});
}

// committed is the list of uids CommitLeft must store, in order, from the journal as write leaves
// it.
struct LeftJournalCase {
    const char* name;
    // Writes through the journal, then leaves it as a killed station would.
    std::function<void(EventJournal& journal, const QString& path)> write;
    QStringList committed;
};

// Uses its own file handle, so the journal's write position does not move with these bytes.
void AppendRaw(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write(bytes);
}

// Each case runs in a fresh folder. A journal is made, written through, and destroyed with its
// file left behind. A new database connection then commits what the file holds, and the file must
// be gone.
TEST(EventJournal, ALeftJournalGivesItsLastRoundUpToTheFirstLineCutShort)
{
    const LeftJournalCase cases[] = {
        {"one round",
         [](EventJournal& j, const QString&) {
             ASSERT_TRUE(j.Append({Event("a"), Event("b")}));
         },
         {"a", "b"}},
        // The round before was committed: its lines after the new round's are
        // not read, whole (the new line as long as the one it wrote over) or not.
        {"a shorter round over whole lines of the one before",
         [](EventJournal& j, const QString&) {
             // After Clear the next round is written from the file's start, so it sits over the
             // first lines of the round before.
             ASSERT_TRUE(j.Append({Event("a"), Event("b"), Event("c")}));
             j.Clear();
             ASSERT_TRUE(j.Append({Event("d")}));
         },
         {"d"}},
        {"a shorter round over part of a line of the one before",
         [](EventJournal& j, const QString&) {
             // The 300-character message makes a's line far longer than d's, so d ends partway
             // through it.
             ASSERT_TRUE(j.Append({Event("a", QString(300, QLatin1Char('x'))), Event("b")}));
             j.Clear();
             ASSERT_TRUE(j.Append({Event("d")}));
         },
         {"d"}},
        {"a line cut short by the kill",
         [](EventJournal& j, const QString& path) {
             ASSERT_TRUE(j.Append({Event("a")}));
             // A line without its end, as a write stopped by a kill would leave it.
             AppendRaw(path, "1 {\"uid\":\"b\",\"at\":");
         },
         {"a"}},
        {"a line cut short, then written over by the next",
         [](EventJournal& j, const QString& path) {
             ASSERT_TRUE(j.Append({Event("a")}));
             // The raw bytes land after a, but the journal's next write starts at its own
             // position, so c overwrites them and is read whole.
             AppendRaw(path,
                       "1 {\"uid\":\"b\",\"at\":\"2024-05-01T08:15:30.123Z\",\"station\":\"line1-a\",\"message\":\"");
             // The writer's own position did not move past the part written.
             ASSERT_TRUE(j.Append({Event("c")}));
         },
         {"a", "c"}},
    };
    for (const LeftJournalCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const QString file = QString::fromStdString(dir.File("ledger.sqlite"));
        {
            std::unique_ptr<EventJournal> journal = EventJournal::Create(file);
            ASSERT_NE(journal, nullptr);
            const QStringList made = JournalsIn(dir);
            ASSERT_EQ(made.size(), 1);
            c.write(*journal, QString::fromStdString(dir.File(made.front().toStdString())));
        }
        // Destroying the EventJournal does not delete a file that still holds events; only
        // CommitLeft removes it.
        ASSERT_EQ(JournalsIn(dir).size(), 1) << "a journal holding events outlives its station";
        auto db = OpenLocalForTest(file);
        QString error;
        ASSERT_TRUE(EventJournal::CommitLeft(file, db->Db(), &error)) << error.toStdString();
        EXPECT_EQ(UidsIn(db->Db()), c.committed);
        EXPECT_EQ(JournalsIn(dir), QStringList());
    }
}

// Killed after the commit, before the journal started its next round.
TEST(EventJournal, EventsCommittedBeforeTheKillAreKeptOnce)
{
    TempDir dir;
    const QString file = QString::fromStdString(dir.File("ledger.sqlite"));
    auto db = OpenLocalForTest(file);
    QString error;
    {
        std::unique_ptr<EventJournal> journal = EventJournal::Create(file);
        ASSERT_NE(journal, nullptr);
        ASSERT_TRUE(journal->Append({Event("a"), Event("b")}));
        // The same two events are committed directly, so the left journal repeats events already
        // in the database.
        ASSERT_TRUE(StoreEvents(db->Db(), {Event("a"), Event("b")}, &error, nullptr, Commit::CrashSafe));
    }
    ASSERT_TRUE(EventJournal::CommitLeft(file, db->Db(), &error)) << error.toStdString();
    // a and b appear once each: CommitLeft does not store again events already stored under the
    // same eventId.
    EXPECT_EQ(UidsIn(db->Db()), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
}

TEST(EventJournal, EveryTextComesBackAsRecorded)
{
    TempDir dir;
    const QString file = QString::fromStdString(dir.File("ledger.sqlite"));
    LedgerEvent hostile =
        Event("hostile", QStringLiteral("引号\" 反斜杠\\ 换行\n回车\r 制表\t \x01 😀 '); DROP TABLE events; --"));
    hostile.productId = QStringLiteral("=HYPERLINK(\"x\")");
    hostile.ok = false;
    hostile.details = {
        {QStringLiteral("shown"), QJsonObject{{QStringLiteral("MacAddr"), QStringLiteral("00:D0:D0:12:34:56\n")}}},
        {QStringLiteral("n"), 7}};
    LedgerEvent noOutcome = Event("no outcome");
    // An event with no outcome at all, as distinct from ok false.
    noOutcome.ok.reset();
    {
        std::unique_ptr<EventJournal> journal = EventJournal::Create(file);
        ASSERT_NE(journal, nullptr);
        ASSERT_TRUE(journal->Append({hostile, noOutcome}));
    }
    auto db = OpenLocalForTest(file);
    QString error;
    ASSERT_TRUE(EventJournal::CommitLeft(file, db->Db(), &error)) << error.toStdString();
    const std::vector<LedgerEvent> stored = StoredEvents(db->Db());
    ASSERT_EQ(stored.size(), 2u);
    // Events are paired by position, so their order is checked too, along with every text field,
    // ok and details.
    for (const auto& [back, sent] : {std::pair{stored[0], hostile}, std::pair{stored[1], noOutcome}}) {
        for (const auto& [read, written] : {std::pair{back.eventId, sent.eventId},
                                            {back.occurredAt, sent.occurredAt},
                                            {back.station, sent.station},
                                            {back.operatorName, sent.operatorName},
                                            {back.version, sent.version},
                                            {back.cycleId, sent.cycleId},
                                            {back.kind, sent.kind},
                                            {back.message, sent.message},
                                            {back.productId, sent.productId},
                                            {back.macAddr, sent.macAddr},
                                            {back.ipAddr, sent.ipAddr},
                                            {back.boxAddress, sent.boxAddress}})
            EXPECT_EQ(read.toStdString(), written.toStdString());
        EXPECT_EQ(back.ok, sent.ok);
        EXPECT_EQ(back.details, sent.details);
    }
}

TEST(EventJournal, ALiveStationsJournalIsLeftToIt)
{
    TempDir dir;
    const QString file = QString::fromStdString(dir.File("ledger.sqlite"));
    std::unique_ptr<EventJournal> live = EventJournal::Create(file);
    ASSERT_NE(live, nullptr);
    ASSERT_TRUE(live->Append({Event("a")}));
    auto db = OpenLocalForTest(file);
    QString error;
    // While the EventJournal that made it exists, CommitLeft leaves its file alone and stores
    // nothing.
    ASSERT_TRUE(EventJournal::CommitLeft(file, db->Db(), &error)) << error.toStdString();
    EXPECT_EQ(UidsIn(db->Db()), QStringList());
    EXPECT_EQ(JournalsIn(dir).size(), 1);
    live.reset();
    // Once the journal is destroyed, the same call commits its event.
    ASSERT_TRUE(EventJournal::CommitLeft(file, db->Db(), &error)) << error.toStdString();
    EXPECT_EQ(UidsIn(db->Db()), QStringList{QStringLiteral("a")});
}

TEST(EventJournal, PrivateWhateverTheUmaskAndNeverMadeThroughALink)
{
    TempDir dir;
    const QString file = QString::fromStdString(dir.File("ledger.sqlite"));
    // With a umask of 0 nothing is masked, so the 0600 checked below is the mode the journal asks
    // for itself.
    const mode_t before = ::umask(0);
    std::unique_ptr<EventJournal> journal = EventJournal::Create(file);
    ::umask(before);
    ASSERT_NE(journal, nullptr);
    const QString made = JournalsIn(dir).front();
    struct stat status {};
    ASSERT_EQ(::stat(dir.File(made.toStdString()).c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0600u);
    journal.reset();

    // Another user's links where this process's next journal would be made,
    // and where the one after (the ledger's) would be kept: no journal, and
    // the ledger commits every event as it comes.
    dir.Write("victim", "kept");
    // Journal names end in a dot and a number; for a journal named X.0, next is 1, and the links
    // go at X.1-new and X.2.
    const qsizetype dot = made.lastIndexOf(QLatin1Char('.'));
    const int next = made.mid(dot + 1).toInt() + 1;
    for (const auto& [number, suffix] : {std::pair{next, "-new"}, std::pair{next + 1, ""}}) {
        const std::string planted = (made.left(dot + 1) + QString::number(number)).toStdString() + suffix;
        ASSERT_EQ(::symlink(dir.File("victim").c_str(), dir.File(planted).c_str()), 0);
    }
    // Create refuses to open through either link, and the victim's content is unchanged, so
    // nothing was written through them.
    EXPECT_EQ(EventJournal::Create(file), nullptr);
    EXPECT_EQ(dir.Read("victim"), "kept");
    Ledger ledger(TestLedgerSettings(file, QStringLiteral("line1-a")));
    ledger.BeginCycle();
    ASSERT_TRUE(ledger.Record(LoginEvent("127.0.0.2", true))) << ledger.StateMessage().toStdString();
    auto db = OpenLocalForTest(file);
    // With no journal, the login is in the database at once; with one, it would wait for the
    // configure.
    EXPECT_EQ(StoredEvents(db->Db()).size(), 1u);
    EXPECT_EQ(dir.Read("victim"), "kept");
}

// A station killed while it made its journal left it empty under the name
// it is made with: the next start removes it.
TEST(EventJournal, AJournalLeftWhileItWasMadeIsRemoved)
{
    TempDir dir;
    const QString file = QString::fromStdString(dir.File("ledger.sqlite"));
    // Only a name in the shape of a journal being made is removed; the notes file, which lacks
    // that shape, is kept.
    dir.Write("ledger.sqlite-pending-1234567.0-new", "");
    dir.Write("ledger.sqlite-pending-notes", "kept");
    auto db = OpenLocalForTest(file);
    QString error;
    ASSERT_TRUE(EventJournal::CommitLeft(file, db->Db(), &error)) << error.toStdString();
    EXPECT_EQ(JournalsIn(dir), QStringList{QStringLiteral("ledger.sqlite-pending-notes")});
}

// Opens a fresh connection on each call, so it shows what is committed at that moment.
std::vector<std::string> KindsIn(const QString& file)
{
    auto db = OpenLocalForTest(file);
    std::vector<std::string> kinds;
    for (const LedgerEvent& event : StoredEvents(db->Db()))
        kinds.push_back(event.kind.toStdString());
    return kinds;
}

// A station's ledger in the test's folder.
class LedgerJournal : public testing::Test {
protected:
    // Declared before file, whose initializer uses it; members are built in declaration order.
    TempDir dir;
    const QString file = QString::fromStdString(dir.File("ledger.sqlite"));
};

// The login waits in the journal and the database stays empty. The configure commits both events,
// the verdict and self test wait again (still two), and the reboot that ends the cycle commits all
// five.
TEST_F(LedgerJournal, ACyclesEventsReachTheDatabaseWithItsConfigureAndItsEnd)
{
    Ledger ledger(TestLedgerSettings(file, QStringLiteral("line1-a")));
    ledger.BeginCycle();
    ASSERT_TRUE(ledger.Record(LoginEvent("127.0.0.2", true)));
    EXPECT_EQ(KindsIn(file), std::vector<std::string>{});
    const UnitIdentity unit{QStringLiteral("b300000000000010000000D0D0123456"), QStringLiteral("00:D0:D0:12:34:56"),
                            QStringLiteral("192.168.1.20")};
    TestRecord record(unit);
    ASSERT_TRUE(ledger.Record(ConfigureEvent(record.Ref(), "family0.ini")));
    EXPECT_EQ(KindsIn(file), (std::vector<std::string>{"login", "configure"}));
    ASSERT_TRUE(ledger.Record(ConfigureVerdictEvent(true, "机顶盒信息配置成功!!!")));
    ASSERT_TRUE(ledger.Record(SelfTestEvent(true, SerialCheck::Passed, {})));
    EXPECT_EQ(KindsIn(file).size(), 2u);
    ASSERT_TRUE(ledger.Record(RebootEvent()));
    EXPECT_EQ(KindsIn(file),
              (std::vector<std::string>{"login", "configure", "configure_verdict", "self_test", "reboot"}));
}

// Two ledgers of one process on one database: each keeps its own journal.
TEST_F(LedgerJournal, TwoLedgersOfOneProcessKeepTheirOwnJournals)
{
    {
        Ledger first(TestLedgerSettings(file, QStringLiteral("line1-a")));
        Ledger second(TestLedgerSettings(file, QStringLiteral("line1-b")));
        for (Ledger* ledger : {&first, &second}) {
            ledger->BeginCycle();
            ASSERT_TRUE(ledger->Record(LoginEvent("127.0.0.2", true)));
        }
        // One journal per ledger, even on the same database file.
        EXPECT_EQ(JournalsIn(dir).size(), 2);
        // This ends first's cycle and commits its login and disconnect; second's login is only
        // committed when second closes at the block's end.
        ASSERT_TRUE(first.Record(DisconnectEvent()));
    }
    auto db = OpenLocalForTest(file);
    std::multiset<QString> stations;
    for (const LedgerEvent& event : StoredEvents(db->Db()))
        stations.insert(event.station);
    EXPECT_EQ(stations, (std::multiset<QString>{QStringLiteral("line1-a"), QStringLiteral("line1-a"),
                                                QStringLiteral("line1-b")}));
    EXPECT_EQ(JournalsIn(dir), QStringList());
}

TEST_F(LedgerJournal, ACycleLeftOpenReachesTheDatabaseWithinASecondOrWhenTheStationCloses)
{
    {
        Ledger ledger(TestLedgerSettings(file, QStringLiteral("line1-a")));
        ledger.BeginCycle();
        ASSERT_TRUE(ledger.Record(LoginEvent("127.0.0.2", true)));
        // Nothing ends the cycle here, so only the timer can bring the login to the database
        // within the three seconds allowed.
        EXPECT_TRUE(WaitUntil([&] { return KindsIn(file).size() == 1; }, 3s));
        // The refusal waits until the ledger is destroyed at the block's end, which commits it and
        // removes the journal.
        ASSERT_TRUE(ledger.Record(RefusalEvent("model", "机顶盒型号不符!")));
    }
    EXPECT_EQ(KindsIn(file), (std::vector<std::string>{"login", "refusal"}));
    EXPECT_EQ(JournalsIn(dir), QStringList());
}

// The database refuses the cycle's end (another writer holds it): the
// waiting events stay in the journal for the database, and the shared
// ledger takes every event once.
TEST_F(LedgerJournal, ACommitThatFailsLosesNoWaitingEvent)
{
    START_THROWAWAY_POSTGRES(server);
    Ledger ledger(TestLedgerSettings(file, QStringLiteral("line1-a"), server.Connection()));
    ledger.BeginCycle();
    ASSERT_TRUE(ledger.Record(LoginEvent("127.0.0.2", true)));
    ASSERT_TRUE(ledger.Record(TelnetEvent(true, 0, "TELNET 成功启动!!!")));
    {
        auto holder = OpenLocalForTest(file);
        QSqlQuery hold(holder->Db());
        // Another connection takes SQLite's write lock, so the ledger's commit at the reboot fails
        // and Record returns false.
        ASSERT_TRUE(hold.exec(QStringLiteral("BEGIN IMMEDIATE")));
        EXPECT_FALSE(ledger.Record(RebootEvent()));
        ASSERT_TRUE(hold.exec(QStringLiteral("ROLLBACK")));
    }
    // Once the lock is released, the next cycle's commit also brings in the login and telnet
    // events the failed commit left waiting.
    ledger.BeginCycle();
    ASSERT_TRUE(ledger.Record(LoginEvent("127.0.0.2", true)));
    ASSERT_TRUE(ledger.Record(DisconnectEvent()));
    // Waits until every event has reached the shared server before either ledger is read.
    ASSERT_TRUE(ledger.WaitForwarded(20s));

    EXPECT_EQ(KindsIn(file), (std::vector<std::string>{"login", "telnet", "login", "disconnect"}))
        << "the refused reboot went to the shared ledger only";
    auto shared = OpenSharedForTest(server.Connection());
    std::multiset<std::string> kinds;
    // A multiset, because the shared ledger's order is not compared, only that each event is there
    // exactly once.
    for (const LedgerEvent& event : StoredEvents(shared->Db()))
        kinds.insert(event.kind.toStdString());
    EXPECT_EQ(kinds, (std::multiset<std::string>{"login", "telnet", "reboot", "login", "disconnect"}));
}

} // namespace
