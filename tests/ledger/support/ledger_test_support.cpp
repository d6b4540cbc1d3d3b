/*
 * Builds settings for a test station, polls conditions while pumping the Qt event loop, logs state
 * callbacks, fills a configuration record, records a box cycle as ledger events, stamps events by
 * hand and opens local or shared ledgers to read them back. Tests build a Ledger from
 * TestLedgerSettings, drive it, watch its queued callbacks through WaitUntil and StateLog, and
 * check the result with StoredEvents.
 */
#include "tests/ledger/support/ledger_test_support.h"

#include "ledger/event_store.h"
#include "ledger/shared_connection.h"

#include <QCoreApplication>
#include <QSqlQuery>
#include <QVariant>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

LedgerSettings TestLedgerSettings(const QString& localFile, const QString& station, const QString& sharedConnection)
{
    LedgerSettings settings;
    settings.localFile = localFile;
    settings.sharedConnection = sharedConnection;
    settings.station = station;
    settings.operatorName = QStringLiteral("tester");
    settings.version = QStringLiteral("test-1.0");
    // A 100ms retry lets tests see reconnection within their short waits.
    settings.retryInterval = 100ms;
    settings.guardWait = 3s;
    return settings;
}

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // Events are pumped before each check so queued callbacks have run, and done() is checked
        // before the deadline, so a condition met at the last moment still counts; checks repeat
        // every 5 ms.
        QCoreApplication::processEvents();
        if (done())
            return true;
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        QThread::msleep(5);
    }
}

LedgerStateCallback StateLog::Callback()
{
    // The callback holds this log's address, so the log must outlive any ledger given it; the
    // tests declare it before the ledger.
    return [this](LedgerState state, const QString& message) {
        states.push_back(state);
        messages.push_back(message);
    };
}

int StateLog::Count(LedgerState state) const
{
    return static_cast<int>(std::count(states.begin(), states.end(), state));
}

TestRecord::TestRecord(const UnitIdentity& unit)
{
    const auto copy = [](char* field, std::size_t size, const QString& text) {
        // At most size-1 bytes are copied and record_ starts zeroed, so each field keeps a
        // terminating zero even when the text is cut short.
        std::strncpy(field, text.toUtf8().constData(), size - 1);
    };
    copy(record_.ProductID, sizeof record_.ProductID, unit.productId);
    copy(record_.MacAddr, sizeof record_.MacAddr, unit.macAddr);
    copy(record_.IpAddr, sizeof record_.IpAddr, unit.ipAddr);
    std::strcpy(record_.HomePage, "http://127.0.0.1/portal");
}

void RecordBoxCycle(Ledger& ledger, const UnitIdentity& unit, Verdict verdict, CycleEnd end)
{
    // BeginCycle comes first so that every event below belongs to the new cycle.
    ledger.BeginCycle();
    EXPECT_TRUE(ledger.Record(LoginEvent("127.0.0.2", true, "QMR410(HWDA-QSP-000)", 0)));
    TestRecord record(unit);
    EXPECT_TRUE(ledger.Record(ConfigureEvent(record.Ref(), "family0.ini")));
    const bool configured = verdict == Verdict::Configured;
    EXPECT_TRUE(ledger.Record(ConfigureVerdictEvent(configured, configured ? "机顶盒信息配置成功!!!" : "机顶盒信息配置失败!!!")));
    // StillConnected records nothing after the verdict, leaving the cycle open.
    switch (end) {
    case CycleEnd::Disconnect: EXPECT_TRUE(ledger.Record(DisconnectEvent())); break;
    case CycleEnd::Reboot: EXPECT_TRUE(ledger.Record(RebootEvent())); break;
    case CycleEnd::LinkFailure: EXPECT_TRUE(ledger.Record(LinkFailureEvent("自检命令发送失败!!!", LinkFailure::Closed, "connected"))); break;
    case CycleEnd::RebootThenLinkFailure:
        EXPECT_TRUE(ledger.Record(RebootEvent()));
        EXPECT_TRUE(ledger.Record(LinkFailureEvent("重启命令发送失败!!!", LinkFailure::Closed, "connected")));
        break;
    case CycleEnd::StillConnected: break;
    }
}

LedgerEvent Stamped(LedgerEvent event, const QString& cycle, const QString& station)
{
    event.eventId = NewLedgerId();
    event.occurredAt = LedgerTimeNow();
    event.station = station;
    event.operatorName = QStringLiteral("tester");
    event.version = QStringLiteral("test-1.0");
    event.cycleId = cycle;
    return event;
}

std::vector<LedgerEvent> StoredEvents(QSqlDatabase& db)
{
    QString error;
    auto events = EventsAfter(db, 0, 1'000'000, &error);
    EXPECT_TRUE(events.has_value()) << error.toStdString();
    // When reading fails the expectation fails but an empty list is still returned, so callers can
    // go on comparing.
    return events.value_or(std::vector<LedgerEvent>{});
}

std::unique_ptr<LedgerDatabase> OpenSharedForTest(const QString& connection)
{
    QString error;
    const auto shared = SharedConnection::Parse(connection, &error);
    EXPECT_TRUE(shared.has_value()) << error.toStdString();
    // A connection text that cannot be parsed yields nullptr; callers that go on to use the result
    // need their own check.
    if (!shared)
        return nullptr;
    auto db = LedgerDatabase::OpenShared(*shared, &error);
    EXPECT_NE(db, nullptr) << error.toStdString();
    return db;
}

std::unique_ptr<LedgerDatabase> OpenLocalForTest(const QString& file)
{
    QString error;
    auto db = LedgerDatabase::OpenLocal(file, &error);
    EXPECT_NE(db, nullptr) << error.toStdString();
    return db;
}


QStringList CopiedCycles(const QString& localFile)
{
    QStringList cycles;
    QString error;
    // Opened read-only; a missing database or a failing query gives an empty list rather than a
    // test failure.
    auto db = LedgerDatabase::OpenLocal(localFile, &error, LedgerAccess::Read);
    if (!db)
        return cycles;
    QSqlQuery query(db->Db());
    if (query.exec(QStringLiteral("SELECT cycle_id FROM identity_copy"))) {
        while (query.next())
            cycles << query.value(0).toString();
    }
    return cycles;
}
