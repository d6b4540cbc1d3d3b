// Two stations of a line share one PostgreSQL ledger; the server goes away in
// the middle of the batch and comes back. Every box's cycle ends up in the
// shared ledger once, in order, and its export says what the boxes received.
#include "cli/ledger_command.h"
#include "ini/profile.h"
#include "ledger/ledger.h"
#include "ledger/ledger_settings.h"
#include "production/serial_number.h"
#include "resources/resource.h"
#include "tests/ledger/support/ledger_test_support.h"
#include "tests/ledger/support/throwaway_postgres.h"
#include "tests/support/qt/box_cycle.h"

#include <QDate>
#include <QJsonArray>
#include <QLabel>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

// One station: its window, its simulated box and its ledger spool.
struct Station {
    // Each station hands out the addresses of its own range, from firstIp on.
    Station(const char* name, const char* firstIp, const QString& shared)
        : cycle(std::make_unique<BoxCycle>("family4.ini", BoxOfFamily(4))),
          ledger(TestLedgerSettings(QString::fromStdString(cycle->w.dir.File("spool.sqlite")), QString::fromLatin1(name),
                                    shared))
    {
        WritePrivateProfileStringA("StbCfg", "IpAddr", firstIp, cycle->cfgFile.c_str());
        cycle->w.Browse(cycle->cfgFile);
        cycle->w.prompter.Clear();
        cycle->Page().SetLedger(&ledger);
    }
    ~Station() { cycle->Page().SetLedger(nullptr); }

    // One box: connect, scan its serial, configure, disconnect.
    void Produce(const std::string& serial)
    {
        cycle->Click(IDC_CONNECT);
        StationWindow::Type(cycle->Page(), IDC_SERIAL, serial);
        cycle->Click(IDC_CONFIGURE);
        cycle->Click(IDC_DISCONNECT);
    }

    // What the page says of the ledger beside its status line.
    std::string Notice() const { return Label("ledgerNotice"); }
    // How far the guard could see, beside the status line.
    std::string GuardReach() const { return Label("guardReach"); }

    std::string Label(const char* name) const
    {
        const auto* label = cycle->Page().GetSafeHwnd()->findChild<QLabel*>(QString::fromLatin1(name));
        return label != nullptr ? label->text().toStdString() : "<no label>";
    }

    // The ProductID, MacAddr and IpAddr of every record the box received, in order.
    std::vector<std::vector<std::string>> Received() const
    {
        std::vector<std::vector<std::string>> received;
        for (const SimExchange& exchange : cycle->box->Exchanges()) {
            if (exchange.command != CmdConfigure)
                continue;
            const auto text = [&](std::size_t offset) {
                return std::string(reinterpret_cast<const char*>(exchange.body.data() + offset));
            };
            received.push_back({text(offsetof(StbConfigCommon, ProductID)), text(offsetof(StbConfigCommon, MacAddr)),
                                text(offsetof(StbConfigCommon, IpAddr))});
        }
        return received;
    }

    std::unique_ptr<BoxCycle> cycle;
    Ledger ledger;
};

// A serial number whose check byte is right: configure sends no other.
std::string Serial(int box)
{
    char mac[18];
    std::snprintf(mac, sizeof mac, "00:D0:D0:00:%02X:%02X", box >> 8, box & 0xFF);
    return MakeSerialNumber("001", mac);
}

QJsonArray ExportedEvents()
{
    QString text;
    QString errors;
    QTextStream out(&text);
    QTextStream err(&errors);
    EXPECT_EQ(RunLedgerCommand({QStringLiteral("export"), QStringLiteral("--format"), QStringLiteral("json")},
                               QStringLiteral("/nonexistent/selfinfo.ini"), out, err),
              0)
        << errors.toStdString();
    out.flush();
    return QJsonDocument::fromJson(text.toUtf8()).array();
}

TEST(SharedLedgerStationsTest, TwoStationsShareOneLedgerThroughAServerRestart)
{
    START_THROWAWAY_POSTGRES(server);
    ScopedEnv shared(kSharedLedgerVariable, server.Connection().toStdString());
    Station first("line-1", "192.168.10.101", server.Connection());
    Station second("line-2", "192.168.20.101", server.Connection());
    Station* const stations[] = {&first, &second};

    constexpr int kBoxes = 8;
    for (int box = 0; box < kBoxes; ++box) {
        if (box == 3) {
            ASSERT_TRUE(server.Stop()) << server.Problem().toStdString();
        }
        if (box == 6) {
            ASSERT_TRUE(server.Start()) << server.Problem().toStdString();
        }
        stations[box % 2]->Produce(Serial(box));
        if (box == 5) {
            for (Station* station : stations)
                EXPECT_TRUE(WaitUntil([&] { return station->Notice() == "记录库离线"; }, 10s))
                    << "the station says the shared ledger is offline: " << station->Notice();
        }
    }
    for (Station* station : stations) {
        ASSERT_TRUE(station->ledger.WaitForwarded(20s)) << "the spool reached the server";
        EXPECT_TRUE(WaitUntil([&] { return station->Notice().empty(); }, 10s)) << "and says so no more";
        for (const ShownBox& box : station->cycle->w.prompter.Boxes())
            EXPECT_NE(box.style, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) << "no identity twice: " << box.text;
    }

    // Every box's cycle once, each station's events in the order they happened.
    const QJsonArray events = ExportedEvents();
    std::set<QString> eventIds;
    std::map<QString, std::vector<QString>> timesByStation;
    std::map<QString, std::vector<std::vector<std::string>>> configuredByStation;
    std::map<QString, int> configuresByCycle;
    for (const QJsonValue& value : events) {
        const QJsonObject event = value.toObject();
        EXPECT_TRUE(eventIds.insert(event.value(QStringLiteral("event_id")).toString()).second) << "each event once";
        const QString station = event.value(QStringLiteral("station")).toString();
        timesByStation[station].push_back(event.value(QStringLiteral("time")).toString());
        if (event.value(QStringLiteral("kind")).toString() == QLatin1String("configure")) {
            ++configuresByCycle[event.value(QStringLiteral("cycle")).toString()];
            configuredByStation[station].push_back({event.value(QStringLiteral("product_id")).toString().toStdString(),
                                                    event.value(QStringLiteral("mac_addr")).toString().toStdString(),
                                                    event.value(QStringLiteral("ip_addr")).toString().toStdString()});
        }
    }
    EXPECT_EQ(configuresByCycle.size(), static_cast<std::size_t>(kBoxes)) << "one cycle per box";
    for (const auto& [cycle, configures] : configuresByCycle)
        EXPECT_EQ(configures, 1) << cycle.toStdString();
    EXPECT_EQ(timesByStation.size(), 2u);
    // In the order each station recorded them: the server took them as they happened.
    const auto sharedDb = OpenSharedForTest(server.Connection());
    ASSERT_NE(sharedDb, nullptr);
    std::map<QString, std::vector<QString>> arrivalByStation;
    for (const LedgerEvent& event : StoredEvents(sharedDb->Db()))
        arrivalByStation[event.station].push_back(event.occurredAt);
    for (const auto& [station, times] : arrivalByStation)
        EXPECT_TRUE(std::is_sorted(times.begin(), times.end())) << station.toStdString() << " arrived in order";
    EXPECT_EQ(configuredByStation[QStringLiteral("line-1")], first.Received());
    EXPECT_EQ(configuredByStation[QStringLiteral("line-2")], second.Received());
    EXPECT_EQ(first.Received().size() + second.Received().size(), static_cast<std::size_t>(kBoxes));
}

// The server stops. Station B is about to give a box the identity a box of
// station A left with before the outage: B's copy of the factory's
// identities knows it, and the question says how old that copy is. Then A
// and B each give a box the same new identity, neither able to know of the
// other: once the server is back, the page says so, naming both cycles, and
// "ledger duplicates" lists both identities.
TEST(SharedLedgerStationsTest, TheGuardSeesTheFactoryThroughAnOutageAndRepeatsAreFoundAfterIt)
{
    START_THROWAWAY_POSTGRES(server);
    ScopedEnv shared(kSharedLedgerVariable, server.Connection().toStdString());
    Station a("line-1", "192.168.10.101", server.Connection());
    Station b("line-2", "192.168.20.101", server.Connection());
    const std::string before = Serial(1);
    const std::string during = Serial(2);

    a.Produce(before);
    ASSERT_TRUE(a.ledger.WaitForwarded(20s));
    const QString spoolB = QString::fromStdString(b.cycle->w.dir.File("spool.sqlite"));
    ASSERT_TRUE(WaitUntil([&] { return CopiedCycles(spoolB).size() == 1; })) << "station B copies A's identity";
    ASSERT_TRUE(server.Stop());

    b.cycle->Connect();
    b.cycle->w.prompter.AnswerNext(IDYES);
    StationWindow::Type(b.cycle->Page(), IDC_SERIAL, before);
    b.cycle->Click(IDC_CONFIGURE);
    b.cycle->Click(IDC_DISCONNECT);
    const std::vector<ShownBox> boxes = b.cycle->w.prompter.Boxes();
    ASSERT_FALSE(boxes.empty());
    const ShownBox& question = boxes.front();
    EXPECT_EQ(question.style, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) << question.text;
    EXPECT_NE(question.text.find("在工位 line-1"), std::string::npos) << question.text;
    const std::string today = QDate::currentDate().toString(Qt::ISODate).toStdString();
    EXPECT_NE(question.text.find("仅查询了本机记录和其它工位截至 " + today), std::string::npos)
        << "names the copy's age: " << question.text;

    a.Produce(during);
    b.Produce(during);
    EXPECT_EQ(b.Received().size(), 2u) << "nothing told station B of A's box";
    EXPECT_TRUE(b.GuardReach().starts_with("查重截至 ")) << b.GuardReach();

    ASSERT_TRUE(server.Start()) << server.Problem().toStdString();
    ASSERT_TRUE(a.ledger.WaitForwarded(20s));
    ASSERT_TRUE(b.ledger.WaitForwarded(20s));
    const auto sharedDb = OpenSharedForTest(server.Connection());
    std::map<std::string, std::vector<std::string>> cyclesBySerial;
    for (const LedgerEvent& event : StoredEvents(sharedDb->Db())) {
        if (event.kind == QLatin1String("configure_verdict"))
            continue;
        if (event.kind == QLatin1String("configure"))
            cyclesBySerial[event.productId.toStdString()].push_back(event.cycleId.toStdString());
    }
    ASSERT_EQ(cyclesBySerial[during].size(), 2u);
    std::vector<std::string> findings;
    ASSERT_TRUE(WaitUntil([&] {
        findings.clear();
        for (Station* station : {&a, &b}) {
            for (const std::string& text : station->cycle->w.prompter.Texts()) {
                if (text.starts_with("共享记录库中发现重复"))
                    findings.push_back(text);
            }
        }
        return !findings.empty();
    }));
    for (const std::string& finding : findings) {
        EXPECT_NE(finding.find("序列号 " + during), std::string::npos) << finding;
        for (const std::string& cycle : cyclesBySerial[during])
            EXPECT_NE(finding.find(cycle), std::string::npos) << "names both cycles: " << finding;
    }

    QString text;
    QString errors;
    QTextStream out(&text);
    QTextStream err(&errors);
    EXPECT_EQ(RunLedgerCommand({QStringLiteral("duplicates")}, QStringLiteral("/nonexistent/selfinfo.ini"), out, err), 1)
        << errors.toStdString();
    out.flush();
    for (const std::string& serial : {before, during}) {
        EXPECT_NE(text.toStdString().find("ProductID " + serial), std::string::npos) << text.toStdString();
        for (const std::string& cycle : cyclesBySerial[serial])
            EXPECT_NE(text.toStdString().find(cycle), std::string::npos) << text.toStdString();
    }
}

} // namespace
