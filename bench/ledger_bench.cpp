// The ledger's cost to the box cycle: recording one event (one durable local
// commit) and the duplicate guard's lookup in a local ledger of many boxes.
#include "bench/bench_folder.h"
#include "bench/run_benchmarks.h"
#include "ledger/event_store.h"
#include "ledger/ledger.h"
#include "ledger/ledger_database.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

namespace {

QString FileIn(const BenchFolder& folder, const char* name) { return QString::fromStdString(folder.File(name)); }

LedgerSettings BenchSettings(const QString& file)
{
    LedgerSettings settings;
    settings.localFile = file;
    settings.station = QStringLiteral("bench");
    settings.operatorName = QStringLiteral("bench");
    settings.version = QStringLiteral("bench");
    return settings;
}

void BM_RecordEvent(benchmark::State& state)
{
    BenchFolder folder;
    Ledger ledger(BenchSettings(FileIn(folder, "ledger.sqlite")));
    for (auto _ : state) {
        if (!ledger.Record(ConfigureVerdictEvent(true, "机顶盒信息配置成功!!!")))
            state.SkipWithError("not recorded");
    }
}
BENCHMARK(BM_RecordEvent)->UseRealTime()->Unit(benchmark::kMicrosecond);

// Five events per box: login, configure, verdict, self-test, disconnect.
std::vector<LedgerEvent> Boxes(int count)
{
    std::vector<LedgerEvent> events;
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
                event.productId = QStringLiteral("b4000000000000100000%1").arg(box, 12, 16, QLatin1Char('0'));
                event.macAddr = QStringLiteral("00:d0:d0:%1:%2:%3")
                                    .arg((box >> 16) & 0xff, 2, 16, QLatin1Char('0'))
                                    .arg((box >> 8) & 0xff, 2, 16, QLatin1Char('0'))
                                    .arg(box & 0xff, 2, 16, QLatin1Char('0'));
                event.ipAddr = QStringLiteral("10.%1.%2.%3").arg((box >> 16) & 0xff).arg((box >> 8) & 0xff).arg(box & 0xff);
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
        if (!db || !StoreEvents(db->Db(), Boxes(static_cast<int>(state.range(0))), &error)) {
            state.SkipWithError(qPrintable(error));
            return;
        }
    }
    Ledger ledger(BenchSettings(file));
    const UnitIdentity unit{QStringLiteral("new-serial"), QStringLiteral("00:d0:d0:00:00:07"), QStringLiteral("10.0.0.7")};
    for (auto _ : state) {
        const DuplicateAnswer answer = ledger.FindDuplicate(unit, true);
        if (!answer.earlier)
            state.SkipWithError("the box configured earlier was not found");
    }
}
BENCHMARK(BM_FindDuplicateAmongBoxes)->Arg(10000)->Arg(100000)->UseRealTime()->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    return RunBenchmarks(argc, argv);
}
