// The station whose ledger cannot record: its events reach the shared
// ledger, or the operator is told at once; with Required=1 nothing is sent
// to a box while its configure cannot be recorded; a ledger that cannot be
// opened is told at start-up.
#include "ledger/ledger.h"
#include "resources/resource.h"
#include "tests/ledger/support/ledger_test_support.h"
#include "tests/ledger/support/throwaway_postgres.h"
#include "tests/support/qt/box_cycle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// The serial each Produce call scans unless it is given another; the first test's second cycle
// passes a different one so that the two cycles are two boxes.
const char* const kSerial = "b400000000000010000000D0D0123456";
// Tests match these notices by prefix through Shown: kToShared when the events go straight to the
// shared ledger, kLost when nothing can record them, and kRefused when Required holds a configure
// back.
const std::string kToShared = "本机生产记录库无法保存记录, 记录暂时直接发往共享记录库.";
const std::string kLost = "生产记录无法保存, 从现在起的记录将丢失!!!";
const std::string kRefused = "生产记录无法保存, 按设置不发送配置信息!!!";

// A station window whose ledger lives where nothing can be created.
struct BlockedStation {
    explicit BlockedStation(const QString& shared, bool required)
        : cycle("family4.ini", BoxOfFamily(4)), ledger([&] {
              // A plain file named blocked is written first, so blocked/ledger.sqlite lies under a
              // file and cannot be created; cycle is declared before ledger, so it already exists
              // when this lambda runs.
              cycle.w.dir.Write("blocked", "");
              LedgerSettings settings = TestLedgerSettings(QString::fromStdString(cycle.w.dir.File("blocked/ledger.sqlite")),
                                                           QStringLiteral("line-1"), shared);
              settings.required = required;
              settings.guardWait = 500ms;
              return settings;
          }())
    {
        // The page keeps this pointer, and the destructor clears it before the ledger member is
        // destroyed.
        cycle.Page().SetLedger(&ledger);
    }
    ~BlockedStation() { cycle.Page().SetLedger(nullptr); }

    // Counts by prefix, so a notice with details appended, such as a path, still counts; a count
    // of 1 means told exactly once.
    std::size_t Shown(const std::string& beginning) const
    {
        const std::vector<std::string> texts = cycle.w.prompter.Texts();
        return static_cast<std::size_t>(
            std::count_if(texts.begin(), texts.end(), [&](const std::string& text) { return text.starts_with(beginning); }));
    }

    BoxCycle cycle;
    Ledger ledger;
};

void Produce(BoxCycle& cycle, const char* serial = kSerial)
{
    cycle.Click(IDC_CONNECT);
    StationWindow::Type(cycle.Page(), IDC_SERIAL, serial);
    cycle.Click(IDC_CONFIGURE);
    cycle.Click(IDC_DISCONNECT);
}

TEST(UnrecordedLedgerTest, EveryEventReachesTheServerAndTheOperatorIsToldOnce)
{
    START_THROWAWAY_POSTGRES(server);
    BlockedStation station(server.Connection(), false);
    // Two cycles with different serials, each ending in a disconnect.
    Produce(station.cycle);
    Produce(station.cycle, "b300000000000010000000D0D0123457");
    ASSERT_TRUE(station.ledger.WaitForwarded(20s));
    // The notice can arrive after the forwarding finishes, so it is polled for.
    ASSERT_TRUE(WaitUntil([&] { return station.Shown(kToShared) == 1; }));
    EXPECT_EQ(station.Shown(kLost), 0u);
    for (const std::string& text : station.cycle.w.prompter.Texts()) {
        if (text.starts_with(kToShared)) {
            // The notice names the ledger file that could not be made.
            EXPECT_NE(text.find(station.cycle.w.dir.File("blocked/ledger.sqlite")), std::string::npos) << text;
        }
    }

    auto shared = OpenSharedForTest(server.Connection());
    std::vector<std::string> kinds;
    for (const LedgerEvent& event : StoredEvents(shared->Db()))
        kinds.push_back(event.kind.toStdString());
    // Each cycle must arrive as exactly these five kinds in this order, twice over, so nothing was
    // lost, doubled or reordered.
    const std::vector<std::string> cycle = {"login", "configure", "configure_verdict", "counter_advance", "disconnect"};
    std::vector<std::string> both = cycle;
    both.insert(both.end(), cycle.begin(), cycle.end());
    EXPECT_EQ(kinds, both);
}

// Required=1: the configure goes out only once its event is durable somewhere.
TEST(UnrecordedLedgerTest, RequiredLedgerRefusesToConfigureWhileNothingRecords)
{
    START_THROWAWAY_POSTGRES(server);
    enum class Server { Up, Down, None };
    // The server is stopped at Down and never restarted; None does not need it.
    for (const Server shared : {Server::Up, Server::Down, Server::None}) {
        SCOPED_TRACE(shared == Server::Up ? "server up" : shared == Server::Down ? "server down" : "no shared ledger");
        if (shared == Server::Down) {
            ASSERT_TRUE(server.Stop());
        }
        // An empty connection string means no shared ledger at all.
        BlockedStation station(shared == Server::None ? QString() : server.Connection(), true);
        station.cycle.Click(IDC_CONNECT);
        StationWindow::Type(station.cycle.Page(), IDC_SERIAL, kSerial);
        station.cycle.Click(IDC_CONFIGURE);
        // An empty last configure record means nothing reached the box.
        const bool sent = !station.cycle.box->LastConfigureRecord().empty();
        EXPECT_EQ(sent, shared == Server::Up);
        EXPECT_EQ(station.Shown(kRefused), shared == Server::Up ? 0u : 1u);
        // With the server up, events go to it directly; otherwise the operator is told they are
        // lost.
        ASSERT_TRUE(WaitUntil([&] { return station.Shown(shared == Server::Up ? kToShared : kLost) == 1; }));
        // A second configure must not repeat the notice.
        station.cycle.Click(IDC_CONFIGURE);
        EXPECT_EQ(station.Shown(kLost) + station.Shown(kToShared), 1u) << "told once";
    }
}

// A ledger that cannot be opened is told when the station starts: where, why
// and what to do, once.
TEST(UnrecordedLedgerTest, ADamagedLedgerIsToldAtStartUp)
{
    BoxCycle cycle("family4.ini", BoxOfFamily(4));
    // 8192 bytes of 'x' make a file that SQLite refuses to open, hence the "not a database" check
    // below.
    cycle.w.dir.Write("ledger.sqlite", std::string(8192, 'x'));
    Ledger ledger(TestLedgerSettings(QString::fromStdString(cycle.w.dir.File("ledger.sqlite")), QStringLiteral("line-1")));
    cycle.Page().SetLedger(&ledger);
    // Waits for the start-up notice before any cycle, so the notice comes from opening the ledger.
    ASSERT_TRUE(WaitUntil([&] { return !cycle.w.prompter.Texts().empty(); }));
    Produce(cycle);
    const std::vector<std::string> texts = cycle.w.prompter.Texts();
    cycle.Page().SetLedger(nullptr);
    ASSERT_FALSE(texts.empty());
    const std::string& told = texts.front();
    EXPECT_TRUE(told.starts_with(kLost)) << told;
    EXPECT_NE(told.find(cycle.w.dir.File("ledger.sqlite")), std::string::npos) << "where";
    EXPECT_NE(told.find("not a database"), std::string::npos) << "why";
    EXPECT_NE(told.find("请将其移走留存"), std::string::npos) << "what to do";
    // The cycle after start-up adds no second kLost notice.
    EXPECT_EQ(std::count_if(texts.begin(), texts.end(), [](const std::string& t) { return t.starts_with(kLost); }), 1);
}

} // namespace
