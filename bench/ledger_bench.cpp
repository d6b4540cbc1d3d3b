// The ledger's cost to the box cycle: recording one event, recording a whole
// box cycle event by event as the page does against one bare transaction of
// the same rows made durable, and the duplicate guard's lookup in a local
// ledger of many boxes.
#include "bench/bench_folder.h"
#include "bench/floor_report.h"
#include "bench/run_benchmarks.h"
#include "ledger/event_store.h"
#include "ledger/ledger.h"
#include "ledger/ledger_database.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

namespace {

// Gives the path of name inside the folder, as a QString for the ledger API.
QString FileIn(const BenchFolder& folder, const char* name) { return QString::fromStdString(folder.File(name)); }

// Settings for a ledger on a local file only, with station, operator and version all set to the
// same fixed text.
LedgerSettings BenchSettings(const QString& file)
{
    LedgerSettings settings;
    settings.localFile = file;
    settings.station = QStringLiteral("bench");
    settings.operatorName = QStringLiteral("bench");
    settings.version = QStringLiteral("bench");
    return settings;
}

// Times one Record call for a single verdict event; each iteration records one more event in the
// same ledger.
void BM_RecordEvent(benchmark::State& state)
{
    BenchFolder folder;
    Ledger ledger(BenchSettings(FileIn(folder, "ledger.sqlite")));
    for (auto _ : state) {
        if (!ledger.Record(ConfigureVerdictEvent(true, "机顶盒信息配置成功!!!")))
            state.SkipWithError("not recorded");
    }
}
// Wall-clock time is measured, so waiting on the disk counts.
BENCHMARK(BM_RecordEvent)->UseRealTime()->Unit(benchmark::kMicrosecond);

// A good box's events as the page records them: one call per step of the
// operator's (connect, configure, its verdict, the self-test with its
// read-back, the counters with the reboot).
std::vector<std::vector<LedgerEvent>> CycleEvents(int box)
{
    LedgerEvent configure;
    configure.kind = QString::fromLatin1(EventKind::Configure);
    // The box number fills twelve hex digits after the fixed prefix, but the MAC and IP use only
    // its low 16 bits, so they repeat every 65,536 boxes.
    configure.productId = QStringLiteral("b4000000000000100000%1").arg(box, 12, 16, QLatin1Char('0'));
    configure.macAddr = QStringLiteral("00:d0:d0:00:%1:%2")
                            .arg((box >> 8) & 0xff, 2, 16, QLatin1Char('0'))
                            .arg(box & 0xff, 2, 16, QLatin1Char('0'));
    configure.ipAddr = QStringLiteral("192.168.%1.%2").arg((box >> 8) & 0xff).arg(box & 0xff);
    const UnitIdentity before{configure.productId, configure.macAddr, configure.ipAddr};
    // Differs from before only in its IP.
    const UnitIdentity after{configure.productId, configure.macAddr, QStringLiteral("192.168.0.1")};
    LedgerEvent verify;
    verify.kind = QString::fromLatin1(EventKind::Verify);
    verify.ok = true;
    std::vector<LedgerEvent> end = CounterAdvanceEvents(before, after, true);
    end.push_back(RebootEvent());
    // Five steps, each one Record call in the benchmark below; the self-test step carries two
    // events.
    return {{LoginEvent("127.0.0.2", true, "QMR426(HWDT-VX742-000)", 4)},
            {configure},
            {ConfigureVerdictEvent(true, "机顶盒信息配置成功!!!")},
            {SelfTestEvent(true, SerialCheck::Passed, {{"MacAddr", "00:D0:D0:12:34:56"}}), verify},
            end};
}

// The figure: a box's events recorded one by one through the ledger. The
// floor: the same rows, stamped alike, stored in one transaction made durable.
void BM_RecordCycleAgainstOneDurableTransaction(benchmark::State& state)
{
    BenchFolder folder;
    Ledger ledger(BenchSettings(FileIn(folder, "ledger.sqlite")));
    QString error;
    auto bare = LedgerDatabase::OpenLocal(FileIn(folder, "bare.sqlite"), &error);
    if (!bare) {
        state.SkipWithError(qPrintable(error));
        return;
    }
    // One sample per iteration for each side, in microseconds.
    std::vector<double> recorded, floor;
    int box = 0;
    for (auto _ : state) {
        const std::vector<std::vector<LedgerEvent>> steps = CycleEvents(box);
        // The figure: BeginCycle, then one Record per step, timed as a whole.
        const auto record = [&] {
            const auto start = std::chrono::steady_clock::now();
            ledger.BeginCycle();
            for (const std::vector<LedgerEvent>& step : steps)
                if (!ledger.Record(step))
                    state.SkipWithError("not recorded");
            recorded.push_back(
                std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
        };
        // The floor: flattens the steps into one list, gives each event a new id, the current time
        // and a shared cycle id, and stores them in a single durable transaction. Copying and
        // stamping are inside the timing.
        const auto store = [&] {
            const auto start = std::chrono::steady_clock::now();
            std::vector<LedgerEvent> events;
            for (const std::vector<LedgerEvent>& step : steps)
                events.insert(events.end(), step.begin(), step.end());
            const QString cycle = NewLedgerId();
            for (LedgerEvent& event : events) {
                event.eventId = NewLedgerId();
                event.occurredAt = LedgerTimeNow();
                event.cycleId = cycle;
            }
            if (!StoreEvents(bare->Db(), events, &error, nullptr, Commit::Durable))
                state.SkipWithError(qPrintable(error));
            floor.push_back(
                std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
        };
        // Taking turns to go first, so that neither always follows the other's flush.
        if (box++ % 2 == 0) {
            record();
            store();
        } else {
            store();
            record();
        }
    }
    // Medians keep a few slow flushes from moving either figure; the ratio may be at most 1.2.
    FloorReport report(state);
    // The report writes the label when it is destroyed as the function returns.
    report.Ratio("record_cycle", Median(recorded), Median(floor), 1.2, "us");
}
BENCHMARK(BM_RecordCycleAgainstOneDurableTransaction)->Iterations(300)->UseRealTime()->Unit(benchmark::kMicrosecond);

// Five events per box: login, configure, verdict, self-test, disconnect.
std::vector<LedgerEvent> Boxes(int count)
{
    std::vector<LedgerEvent> events;
    // Each box gets its own cycle id. Only the configure event carries identity, with the MAC and
    // IP taking the low 24 bits of the box number.
    for (int box = 0; box < count; ++box) {
        const QString cycle = NewLedgerId();
        for (const char* kind : {EventKind::Login, EventKind::Configure, EventKind::ConfigureVerdict,
                                 EventKind::SelfTest, EventKind::Disconnect}) {
            LedgerEvent event;
            event.eventId = NewLedgerId();
            event.occurredAt = LedgerTimeNow();
            event.station = QStringLiteral("bench");
            event.cycleId = cycle;
            event.kind = QString::fromLatin1(kind);
            event.ok = true;
            if (event.kind == QLatin1String(EventKind::Configure)) {
                // Same serial pattern as CycleEvents, so box 7's serial ends in twelve hex digits
                // 000000000007.
                event.productId = QStringLiteral("b4000000000000100000%1").arg(box, 12, 16, QLatin1Char('0'));
                event.macAddr = QStringLiteral("00:d0:d0:%1:%2:%3")
                                    .arg((box >> 16) & 0xff, 2, 16, QLatin1Char('0'))
                                    .arg((box >> 8) & 0xff, 2, 16, QLatin1Char('0'))
                                    .arg(box & 0xff, 2, 16, QLatin1Char('0'));
                event.ipAddr =
                    QStringLiteral("10.%1.%2.%3").arg((box >> 16) & 0xff).arg((box >> 8) & 0xff).arg(box & 0xff);
            }
            events.push_back(std::move(event));
        }
    }
    return events;
}

void BM_FindDuplicateAmongBoxes(benchmark::State& state)
{
    BenchFolder folder;
    const QString file = FileIn(folder, "ledger.sqlite");
    {
        QString error;
        auto db = LedgerDatabase::OpenLocal(file, &error);
        // range(0) boxes at five rows each, so 10,000 boxes make 50,000 rows.
        if (!db || !StoreEvents(db->Db(), Boxes(static_cast<int>(state.range(0))), &error)) {
            state.SkipWithError(qPrintable(error));
            return;
        }
    }
    Ledger ledger(BenchSettings(file));
    // A serial no box has, with box 7's MAC and IP, so the lookup can only find the earlier
    // configure through the MAC or the IP.
    const UnitIdentity unit{QStringLiteral("new-serial"), QStringLiteral("00:d0:d0:00:00:07"),
                            QStringLiteral("10.0.0.7")};
    for (auto _ : state) {
        // Each iteration is one lookup against the full ledger.
        const DuplicateAnswer answer = ledger.FindDuplicate(unit, true);
        if (!answer.earlier)
            state.SkipWithError("the box configured earlier was not found");
    }
}
BENCHMARK(BM_FindDuplicateAmongBoxes)->Arg(10000)->Arg(100000)->UseRealTime()->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    // The application object lives for the whole run, before any benchmark opens a ledger.
    QCoreApplication application(argc, argv);
    return RunBenchmarks(argc, argv);
}
