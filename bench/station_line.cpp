/*
 * Runs a line of stations and then checks what the shared ledger received. Each station runs on
 * its own QThread with its own Ledger, built from a selfinfo.ini the station writes for itself,
 * and records box cycles on a fixed schedule. Meanwhile the main thread stops the server once and
 * starts it again. RunStationLine fills each StationRun with the calls the station made and the
 * wall-clock moment each call returned. CheckSharedLedger pairs those calls by position with the
 * events read back from each local file, then looks every event up on the server by uid, counting
 * copies and comparing each station's order.
 */
#include "bench/station_line.h"

#include "bench/factory_cycles.h"
#include "ledger/event_store.h"
#include "ledger/ledger.h"
#include "ledger/ledger_database.h"
#include "ledger/shared_connection.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QHash>
#include <QSqlQuery>
#include <QThread>
#include <QTimer>
#include <QVariant>

#include <memory>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// Each station's boxes come from its own range of FactoryUnit numbers.
constexpr long long kUnitsPerStation = 1 << 18;
// Page size for reading a local ledger back: LocalEvents asks for this many events after the last
// id it has seen, until a page comes back empty.
constexpr int kEventsPerRead = 5000;

// Uses the wall clock rather than the steady Clock, so these moments can be set beside the
// server's commit time stamps, which are also microseconds since the epoch.
long long WallClockUs()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Runs the station thread's events (the ledger's queued notices and its
// quiet disk flush) until deadline.
void RunEventsUntil(Clock::time_point deadline)
{
    // Rounded up, so a wait of a fraction of a millisecond still runs the loop to the deadline
    // instead of quitting early. A deadline already passed only processes the events that are
    // pending.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) {
        QCoreApplication::processEvents();
        return;
    }
    QEventLoop loop;
    QTimer::singleShot(left, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

// Mostly good boxes, with the failures a line sees; every other station in line mode.
BoxCycleShape ShapeOf(int station, long long cycle)
{
    // Stations are kUnitsPerStation units apart: station 1's cycle 0 is unit 262144, so two
    // stations share a unit only if one runs 262144 cycles.
    const long long n = station * kUnitsPerStation + cycle;
    BoxCycleShape shape;
    shape.unit = FactoryUnit(n);
    // The following box keeps this box's product id but takes the next unit's MAC and IP
    // addresses.
    const UnitIdentity following = FactoryUnit(n + 1);
    shape.next = {shape.unit.productId, following.macAddr, following.ipAddr};
    // The tests run in this order, so a cycle that matches several takes the first. For example,
    // cycle 199 (199 % 50 == 49 and 199 % 40 == 39) is a model refusal. A cycle that matches none
    // keeps the outcome BoxCycleShape starts with.
    if (cycle % 50 == 49)
        shape.outcome = CycleOutcome::ModelRefused;
    else if (cycle % 40 == 39)
        shape.outcome = CycleOutcome::LinkFailed;
    else if (cycle % 25 == 24)
        shape.outcome = CycleOutcome::ConfigureFailed;
    else if (cycle % 10 == 9)
        shape.outcome = CycleOutcome::SelfTestFailed;
    // Odd station indices work in line mode and even ones in manual mode. Two cycles in three
    // reboot: those whose cycle % 3 is 1 or 2.
    shape.lineMode = station % 2 == 1;
    shape.reboot = cycle % 3 != 0;
    return shape;
}

bool IsKind(const LedgerEvent& event, const char* kind) { return event.kind == QLatin1String(kind); }

// The calls the page records a cycle's events in: one per step, the
// self-test with its read-back and the counters with the cycle's end.
std::vector<std::vector<LedgerEvent>> PageCalls(std::vector<LedgerEvent> events)
{
    std::vector<std::vector<LedgerEvent>> calls;
    for (LedgerEvent& event : events) {
        // An event joins the open call when it is a verify, or when the call's last event is a
        // counter advance and this event is a counter advance, reboot or disconnect. So configure,
        // verify, counter advance, reboot, disconnect become [configure, verify], [counter
        // advance, reboot], [disconnect].
        const bool afterCounters = !calls.empty() && IsKind(calls.back().back(), EventKind::CounterAdvance);
        const bool joins =
            !calls.empty() &&
            (IsKind(event, EventKind::Verify) ||
             (afterCounters && (IsKind(event, EventKind::CounterAdvance) || IsKind(event, EventKind::Reboot) ||
                                IsKind(event, EventKind::Disconnect))));
        if (!joins)
            calls.emplace_back();
        calls.back().push_back(std::move(event));
    }
    return calls;
}

// Index 0 gives line-01 and index 11 gives line-12; the two zero-padded digits keep names sorting
// in station order up to 99 stations.
QString StationName(int index) { return QStringLiteral("line-%1").arg(index + 1, 2, 10, QLatin1Char('0')); }

// The station's [ledger] section, as an operator would write it.
bool WriteSelfinfo(const QString& path, const LinePlan& plan, const StationRun& run)
{
    QFile file(path);
    // Created readable and writable by its owner only, and truncated so that the section written
    // here is the whole file.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return false;
    const QString text = QStringLiteral("[ledger]\r\nConnection=%1\r\nStation=%2\r\nLocalFile=%3\r\nRequired=1\r\n")
                             .arg(plan.sharedConnection, run.station, run.localFile);
    // True only when every byte was written; the file closes when the QFile goes out of scope.
    return file.write(text.toUtf8()) == text.toUtf8().size();
}

void WorkStation(const LinePlan& plan, int index, Clock::time_point start, StationRun& run)
{
    const QString folder = plan.folder + QLatin1Char('/') + run.station;
    const QString selfinfo = folder + QStringLiteral("/selfinfo.ini");
    // The folder is limited to its owner before selfinfo.ini goes into it. Any failure sets
    // run.problem, and the station records nothing.
    if (!QDir().mkpath(folder) ||
        !QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner) ||
        !WriteSelfinfo(selfinfo, plan, run)) {
        run.problem = QStringLiteral("cannot write %1").arg(selfinfo);
        return;
    }
    // The settings are read back through the station's own reader, so the line runs on what that
    // reader makes of the file.
    const LedgerSettings settings = StationLedgerSettings(selfinfo);
    // The environment wins over selfinfo.ini: it must not send the line elsewhere.
    if (settings.sharedConnection != plan.sharedConnection || settings.station != run.station) {
        run.problem = QStringLiteral("%1 or %2 is set: unset it to run the line")
                          .arg(QLatin1String(kSharedLedgerVariable), QLatin1String(kStationVariable));
        return;
    }
    Ledger ledger(settings);
    FactoryCycles cycles(plan.cfgFile);
    // Stations start staggered across one period: with 20 stations and a 1000 ms period, station 5
    // begins 250 ms after start.
    const auto offset = plan.cyclePeriod * index / plan.stations;
    // Only cycles that begin before duration run: with 120000 ms, a 1000 ms period and a 250 ms
    // offset, cycles 0 to 119 run.
    for (long long cycle = 0; offset + plan.cyclePeriod * cycle < plan.duration; ++cycle) {
        const BoxCycleShape shape = ShapeOf(index, cycle);
        // The events are generated and grouped before the cycle's first wait, so the scheduled
        // part does nothing but record.
        std::vector<std::vector<LedgerEvent>> calls = PageCalls(cycles.Events(shape));
        const Clock::time_point cycleStart = start + offset + plan.cyclePeriod * cycle;
        ledger.BeginCycle(shape.lineMode ? CycleMode::Line : CycleMode::Manual);
        // The steps spread over the cycle, as a box's steps come one by one.
        for (std::size_t step = 0; step < calls.size(); ++step) {
            // Step k of n waits until k/n of the way through the cycle: with 4 calls and a 1000 ms
            // period, the steps come at 0, 250, 500 and 750 ms. Each wait runs the thread's
            // events, so the ledger's timers fire between steps.
            RunEventsUntil(cycleStart +
                           plan.cyclePeriod * static_cast<long long>(step) / static_cast<long long>(calls.size()));
            std::vector<LedgerEvent>& call = calls[step];
            const int events = static_cast<int>(call.size());
            bool recorded = false;
            // A configure on its own is the guarded step: the duplicate check is asked first, with
            // its answer unused here, and the event is then recorded durably. Every other call
            // goes through Record with all its events.
            if (call.size() == 1 && IsKind(call.front(), EventKind::Configure)) {
                ledger.FindDuplicate(shape.unit, true);
                recorded = ledger.RecordDurably(std::move(call.front()));
            } else {
                recorded = ledger.Record(std::move(call));
            }
            // Appended whether or not the ledger took the call, so a refused call makes
            // CheckSharedLedger's count differ from the local file.
            run.calls.push_back({events, WallClockUs()});
            // Only the first refusal is kept.
            if (!recorded && run.problem.isEmpty())
                run.problem = QStringLiteral("%1: the local ledger did not take a call: %2")
                                  .arg(run.station, ledger.StateMessage());
        }
    }
    // Waits up to forwardWait for the events to reach the server; the Ledger is destroyed when
    // this function returns.
    run.forwarded = ledger.WaitForwarded(plan.forwardWait);
}

// A station's local ledger, in the order it stored the events.
std::optional<std::vector<LedgerEvent>> LocalEvents(const QString& file, QString* error)
{
    // Opened for reading only; by the time the check calls this, the station's Ledger is already
    // gone.
    auto db = LedgerDatabase::OpenLocal(file, error, LedgerAccess::Read);
    if (!db)
        return std::nullopt;
    std::vector<LedgerEvent> all;
    // Reads in pages, each starting after the last id of the page before, and stops at the first
    // empty page.
    for (qint64 after = 0;;) {
        std::optional<std::vector<LedgerEvent>> some = EventsAfter(db->Db(), after, kEventsPerRead, error);
        if (!some)
            return std::nullopt;
        if (some->empty())
            return all;
        after = some->back().id;
        all.insert(all.end(), std::make_move_iterator(some->begin()), std::make_move_iterator(some->end()));
    }
}

// What the check knows about one local event, keyed by its uid. sharedCommitUs stays -1 until the
// server's first copy is seen, and copiesOnServer counts every copy.
struct LocalEvent {
    int station = 0;
    long long recordedUs = 0;
    int copiesOnServer = 0;
    long long sharedCommitUs = -1;
};

} // namespace

LineRun RunStationLine(const LinePlan& plan, const ServerControl& server)
{
    LineRun line;
    line.stations.resize(plan.stations);
    for (int index = 0; index < plan.stations; ++index) {
        StationRun& run = line.stations[index];
        run.station = StationName(index);
        run.localFile = plan.folder + QLatin1Char('/') + run.station + QStringLiteral("/ledger.sqlite");
    }
    // A common start 200 ms ahead gives the threads time to start before their first cycle is due.
    const Clock::time_point start = Clock::now() + std::chrono::milliseconds(200);
    std::vector<std::unique_ptr<QThread>> threads;
    for (int index = 0; index < plan.stations; ++index) {
        // A QThread: the ledger's timers need the thread's event loop.
        threads.emplace_back(
            QThread::create(WorkStation, std::cref(plan), index, start, std::ref(line.stations[index])));
        threads.back()->start();
    }
    // With stopAt at or past duration, the server is never stopped. Otherwise the main thread
    // stops it at stopAt, waits downFor and starts it again. A failed restart's message replaces a
    // failed stop's.
    if (plan.stopAt < plan.duration) {
        std::this_thread::sleep_until(start + plan.stopAt);
        line.stoppedAtUs = WallClockUs();
        if (!server.stop())
            line.problem = QStringLiteral("the server did not stop");
        std::this_thread::sleep_for(plan.downFor);
        if (!server.start())
            line.problem = QStringLiteral("the server did not start again");
        line.backAtUs = WallClockUs();
    }
    // Each station's waits are bounded: the guard's, the server's timeouts, forwardWait.
    for (const auto& thread : threads)
        thread->wait();
    return line;
}

LineCheck CheckSharedLedger(const LineRun& run, const QString& sharedConnection)
{
    LineCheck check;
    // locals holds every local event by uid; localOrder keeps each station's uids in local order
    // for the order check below.
    QHash<QString, LocalEvent> locals;
    std::vector<std::vector<QString>> localOrder(run.stations.size());
    QHash<QString, int> stationIndex;
    for (std::size_t index = 0; index < run.stations.size(); ++index) {
        const StationRun& station = run.stations[index];
        stationIndex.insert(station.station, static_cast<int>(index));
        QString error;
        const std::optional<std::vector<LedgerEvent>> events = LocalEvents(station.localFile, &error);
        if (!events) {
            check.problem = QStringLiteral("cannot read %1: %2").arg(station.localFile, error);
            return check;
        }
        std::size_t recorded = 0;
        for (const RecordingCall& call : station.calls)
            recorded += static_cast<std::size_t>(call.events);
        // The pairing by position below depends on this count matching.
        if (recorded != events->size()) {
            check.problem = QStringLiteral("%1 holds %2 events, its station recorded %3")
                                .arg(station.localFile)
                                .arg(events->size())
                                .arg(recorded);
            return check;
        }
        // The events stored in call order: each call's events share the moment it returned.
        std::size_t next = 0;
        for (const RecordingCall& call : station.calls) {
            for (int n = 0; n < call.events; ++n, ++next) {
                const QString& uid = (*events)[next].eventId;
                // A uid held by two stations keeps the later station's entry, since insert
                // replaces.
                locals.insert(uid, {static_cast<int>(index), call.returnedAtUs});
                localOrder[index].push_back(uid);
            }
        }
        check.localEvents += static_cast<long long>(events->size());
    }

    QString error;
    // A connection that cannot be parsed leaves db null, and the parser's error becomes the
    // problem.
    const std::optional<SharedConnection> shared = SharedConnection::Parse(sharedConnection, &error);
    auto db = shared ? LedgerDatabase::OpenShared(*shared, &error, LedgerAccess::Read) : nullptr;
    if (!db) {
        check.problem = QStringLiteral("cannot read the shared ledger: %1").arg(error);
        return check;
    }
    QSqlQuery query(db->Db());
    query.setForwardOnly(true);
    // Without the setting the server cannot tell when it committed a row.
    const bool commitTimes = query.exec(QStringLiteral("SELECT current_setting('track_commit_timestamp') = 'on'")) &&
                             query.next() && query.value(0).toBool();
    // With commit time stamps on, this is each row's commit moment from its xmin transaction in
    // microseconds since the epoch, or -1 where the server has none. With them off, every row gets
    // -1.
    const QString committedAt =
        commitTimes
            ? QStringLiteral("COALESCE((EXTRACT(EPOCH FROM pg_xact_commit_timestamp(xmin)) * 1000000)::bigint, -1)")
            : QStringLiteral("-1");
    // ORDER BY id lists rows in the order the server stored them, which is the order compared per
    // station below.
    if (!query.exec(QStringLiteral("SELECT station, event_uid, %1 FROM events ORDER BY id").arg(committedAt))) {
        check.problem = QStringLiteral("cannot read the shared ledger's events");
        return check;
    }
    std::vector<std::vector<QString>> sharedOrder(run.stations.size());
    while (query.next()) {
        // Rows from stations outside this line are skipped.
        const auto station = stationIndex.constFind(query.value(0).toString());
        if (station == stationIndex.constEnd())
            continue;
        const QString uid = query.value(1).toString();
        const auto local = locals.find(uid);
        // A line station's uid that no local ledger holds is counted as a stranger.
        if (local == locals.end()) {
            ++check.strangers;
            continue;
        }
        // Only the first copy sets the commit time and takes a place in the shared order; each
        // later copy counts once in twice.
        if (++local->copiesOnServer > 1) {
            ++check.twice;
            continue;
        }
        local->sharedCommitUs = query.value(2).toLongLong();
        sharedOrder[*station].push_back(uid);
    }
    // Missing events are dropped from the local order first, so they count only as missing. A
    // station is out of order when the rest differ from their order on the server.
    for (std::size_t index = 0; index < run.stations.size(); ++index) {
        std::vector<QString> delivered;
        for (const QString& uid : localOrder[index]) {
            const LocalEvent& local = locals[uid];
            if (local.copiesOnServer == 0) {
                ++check.missing;
                continue;
            }
            delivered.push_back(uid);
            // Filled station by station, each in local order; sharedCommitUs is -1 when the server
            // keeps no commit time stamps.
            check.delivered.push_back({local.recordedUs, local.sharedCommitUs});
        }
        if (delivered != sharedOrder[index])
            ++check.stationsOutOfOrder;
    }
    return check;
}
