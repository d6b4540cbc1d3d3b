/*
 * Fills a new local ledger with simulated box cycles until the requested event count is reached.
 * Each cycle's outcome, repeat, reboot and start time are drawn from a fixed-seed generator, so
 * they come out the same on every run. Events come from FactoryCycles, get a shared-guard marker
 * on configure, and are stamped with station, operator and times spread over a year. They are
 * stored in batches. Along the way it keeps the first good box from the second half of the year,
 * and at the end it picks an identity no cycle sent.
 */
#include "bench/generated_ledger.h"

#include "bench/factory_cycles.h"
#include "ledger/event_store.h"
#include "ledger/ledger_database.h"

#include <QDateTime>
#include <QJsonObject>

#include <random>
#include <vector>

namespace {

constexpr int kStations = 12;
constexpr long long kYearMs = 365LL * 24 * 3600 * 1000;
// A cycle's events come a second and a half apart, about nine to a box.
constexpr long long kEventSpacingMs = 1500;
// Used only to estimate the number of cycles, and from that the spacing of cycles over the year.
constexpr double kEventsPerCycle = 8.6;
// Events per transaction while the ledger is filled.
constexpr std::size_t kBatch = 20000;
// Of every thousand boxes: sent again at another station, and how cycles go.
constexpr int kRepeatsPerMille = 2;
constexpr int kSelfTestFailuresPerMille = 20;
constexpr int kConfigureFailuresPerMille = 10;
constexpr int kLinkFailuresPerMille = 15;
constexpr int kModelRefusalsPerMille = 5;

CycleOutcome DrawOutcome(std::mt19937_64& random)
{
    // A draw below 20 is a self-test failure, 20 to 29 a configure failure, 30 to 44 a link
    // failure, and 45 to 49 a model refusal; the other 950 of every 1000 are good.
    int draw = static_cast<int>(random() % 1000);
    for (const auto& [outcome, perMille] :
         {std::pair{CycleOutcome::SelfTestFailed, kSelfTestFailuresPerMille},
          std::pair{CycleOutcome::ConfigureFailed, kConfigureFailuresPerMille},
          std::pair{CycleOutcome::LinkFailed, kLinkFailuresPerMille},
          std::pair{CycleOutcome::ModelRefused, kModelRefusalsPerMille}}) {
        if (draw < perMille)
            return outcome;
        draw -= perMille;
    }
    return CycleOutcome::Good;
}

// Stamps a cycle's events as its station stamped them.
void Stamp(std::vector<LedgerEvent>& events, int station, long long startMs)
{
    const QString cycle = NewLedgerId();
    // Stations pair up on lines: station 0 is line1-left, 1 is line1-right, and 5 is line3-right.
    const QString stationName = QStringLiteral("line%1-%2").arg(station / 2 + 1).arg(station % 2 == 0 ? "left" : "right");
    long long at = startMs;
    for (LedgerEvent& event : events) {
        event.eventId = NewLedgerId();
        event.occurredAt = QDateTime::fromMSecsSinceEpoch(at, Qt::UTC).toString(Qt::ISODateWithMs);
        event.station = stationName;
        event.operatorName = QStringLiteral("op%1").arg(station);
        event.version = QStringLiteral("5.1.4");
        event.cycleId = cycle;
        // Events within a cycle are a fixed 1.5 s apart, so with short cycle spacing a cycle can
        // run past the next one's start.
        at += kEventSpacingMs;
    }
}

} // namespace

std::optional<GeneratedLedger> GenerateLedger(const QString& file, long long events, const std::string& cfgFile,
                                              QString* error)
{
    std::unique_ptr<LedgerDatabase> db = LedgerDatabase::OpenLocal(file, error);
    if (!db)
        return std::nullopt;
    FactoryCycles factory(cfgFile);
    std::mt19937_64 random(20240101);
    const long long yearStart = QDateTime(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
    // One million events give 116,280 expected cycles and a spacing of 271,207 ms.
    const long long expectedCycles = static_cast<long long>(static_cast<double>(events) / kEventsPerCycle) + 1;
    // Kept at 1 ms or more so that the modulo on the start offset never divides by zero.
    const long long cycleSpacing = std::max(1LL, kYearMs / expectedCycles);

    GeneratedLedger made;
    long long nextUnit = 0;
    std::vector<LedgerEvent> batch;
    while (made.events < events) {
        BoxCycleShape shape;
        shape.outcome = DrawOutcome(random);
        // A repeat picks any earlier box at random and leaves the counter alone; it never happens
        // on the first box, since nextUnit must be positive.
        const bool repeat = nextUnit > 0 && static_cast<int>(random() % 1000) < kRepeatsPerMille;
        shape.unit = FactoryUnit(repeat ? static_cast<long long>(random() % static_cast<unsigned long long>(nextUnit))
                                        : nextUnit);
        const UnitIdentity following = FactoryUnit(nextUnit + 1);
        // The counters advance to the following box's MAC and IP, but the serial stays as sent.
        shape.next = {shape.unit.productId, following.macAddr, following.ipAddr};
        // Stations take cycles in turn, and the odd-numbered ones run in line mode.
        const int station = static_cast<int>(made.cycles % kStations);
        shape.lineMode = station % 2 == 1;
        // About three cycles in four end with a reboot: remainders 1 to 3 do, 0 does not.
        shape.reboot = random() % 4 != 0;

        std::vector<LedgerEvent> cycle = factory.Events(shape);
        for (LedgerEvent& event : cycle) {
            // What a station on a shared ledger notes at configure.
            if (event.kind == QLatin1String(EventKind::Configure))
                event.details[QStringLiteral("guard")] = QJsonObject{{QStringLiteral("shared"), true}};
        }
        // Each cycle starts at a random offset inside its own slot of the year.
        Stamp(cycle, station, yearStart + made.cycles * cycleSpacing +
                                  static_cast<long long>(random() % static_cast<unsigned long long>(cycleSpacing)));
        // Picks only the first good, first-time box once half the expected cycles are done.
        if (shape.outcome == CycleOutcome::Good && !repeat && made.leftMidYear.productId.isEmpty() &&
            made.cycles * 2 >= expectedCycles)
            made.leftMidYear = shape.unit;
        // A box whose configure or link failed comes back with the same identity.
        if (!repeat && (shape.outcome == CycleOutcome::Good || shape.outcome == CycleOutcome::SelfTestFailed))
            ++nextUnit;
        made.events += static_cast<long long>(cycle.size());
        ++made.cycles;
        batch.insert(batch.end(), std::make_move_iterator(cycle.begin()), std::make_move_iterator(cycle.end()));
        // Flushes at 20,000 events or once the target is reached. Cycles are never split, so the
        // last one can push the total past events.
        if (batch.size() >= kBatch || made.events >= events) {
            if (!StoreEvents(db->Db(), batch, error))
                return std::nullopt;
            batch.clear();
        }
    }
    // A thousand past the counter, so no cycle sent it; repeats only draw below nextUnit.
    made.neverSent = FactoryUnit(nextUnit + 1000);
    return made;
}
