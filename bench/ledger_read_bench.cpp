// Reading a year of a factory's ledger (see generated_ledger.h), on SQLite and
// on PostgreSQL, against the floors of the engines' own tools, taking turns:
// stbcfg ledger export (CSV and JSON) against sqlite3's CSV output and psql's
// \copy of the same rows, with its peak memory at a tenth of the size beside
// it; stbcfg ledger summary and duplicates against the bare SQL they need,
// run by the same tools; and the duplicate guard's lookup against the same
// question asked bare through the engine's C library.
//   STB_LEDGER_EVENTS=N  events in the ledger (default 1 000 000; the large run: 10000000)
#include "bench/bare_guard_lookup.h"
#include "bench/bench_folder.h"
#include "bench/floor_report.h"
#include "bench/generated_ledger.h"
#include "bench/run_benchmarks.h"
#include "bench/timed_command.h"
#include "ledger/duplicate_guard.h"
#include "ledger/ledger.h"
#include "ledger/ledger_database.h"
#include "ledger/shared_connection.h"
#include "reports/ledger_summary.h"
#include "tests/ledger/support/throwaway_postgres.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

enum class Engine { Sqlite, Postgres };
enum class Size { Large, Small };

constexpr long long kDefaultEvents = 1000000;
constexpr const char* kSmallDatabase = "small";

long long LedgerEvents()
{
    const char* text = std::getenv("STB_LEDGER_EVENTS");
    const long long events = text != nullptr ? std::atoll(text) : kDefaultEvents;
    return events >= 10000 ? events : kDefaultEvents;
}

// The exported columns, in the export's order, sorted as it sorts them.
constexpr const char* kExportRows =
    "SELECT occurred_at, station, operator, version, cycle_id, mode, kind, ok, message, box_address, product_id,"
    " mac_addr, ip_addr, details, event_uid FROM events ORDER BY occurred_at, id";
// What a summary runs, bare: the statements it needs, since the start.
std::vector<std::string> SummaryStatements(Engine engine)
{
    std::vector<std::string> statements;
    for (QString statement : SummaryStatementsFor(engine == Engine::Postgres).All())
        statements.push_back(statement.replace(QLatin1Char('?'), QStringLiteral("''")).toStdString());
    return statements;
}
// What duplicates needs, bare: the events of every cycle whose configure or
// read-back holds a serial number or MAC address that more than one cycle
// held, to tell which of them left with their boxes.
std::vector<std::string> DuplicateStatements(Engine)
{
    const QString holding =
        QStringLiteral("SELECT cycle_id FROM events WHERE kind IN ('configure', 'verify') AND %1 IN ("
                       "SELECT %1 FROM events WHERE kind IN ('configure', 'verify') AND %1 <> ''"
                       " GROUP BY %1 HAVING COUNT(DISTINCT cycle_id) > 1 AND MAX(occurred_at) >= '')");
    return {
        QStringLiteral("SELECT cycle_id, kind, ok, occurred_at, station, box_address, product_id, mac_addr, ip_addr,"
                       " details, id FROM events WHERE cycle_id IN (%1 UNION %2) ORDER BY cycle_id, id")
            .arg(holding.arg(QLatin1String("product_id")), holding.arg(QLatin1String("lower(mac_addr)")))
            .toStdString()};
}

std::string Tool(const char* name) { return QStandardPaths::findExecutable(QString::fromLatin1(name)).toStdString(); }

// Runs a tool to its end, output discarded; false with what it said.
bool RunTool(QProcess& process, const QString& program, const QStringList& arguments, QString* error)
{
    process.start(program, arguments);
    if (process.waitForFinished(30 * 60 * 1000) && process.exitStatus() == QProcess::NormalExit &&
        process.exitCode() == 0)
        return true;
    *error = program + QStringLiteral(": ") + QString::fromLocal8Bit(process.readAllStandardError());
    return false;
}

// The ledgers every benchmark reads, made at the first one's start: a local
// one of LedgerEvents() events and one of a tenth of that, and on first use
// the same rows on a PostgreSQL server of the run's own.
class ReadLedgers {
public:
    static ReadLedgers& Get()
    {
        if (!Instance())
            Instance().reset(new ReadLedgers);
        return *Instance();
    }
    // Stops the server and removes the ledgers while the application still runs.
    static void Close() { Instance().reset(); }

    const std::string& Problem() const { return problem_; }
    const GeneratedLedger& Made() const { return large_; }
    std::string Home(Size size) const { return folder_.File(size == Size::Large ? "large" : "small"); }
    std::string File(Size size) const { return Home(size) + "/stbcfg/ledger.sqlite"; }
    const std::string& Folder() const { return folder_.Path(); }

    // The server, its rows loaded; null with Problem() set when it cannot be had.
    const ThrowawayPostgres* Server()
    {
        if (!server_ && problem_.empty())
            StartServer();
        return problem_.empty() ? server_.get() : nullptr;
    }
    QString Connection(Size size)
    {
        return server_->Connection(size == Size::Large ? QStringLiteral("postgres")
                                                       : QString::fromLatin1(kSmallDatabase));
    }

private:
    ReadLedgers()
    {
        QString error;
        const std::string cfgFile = SamplePath("family0.ini");
        const long long events = LedgerEvents();
        std::fprintf(stderr, "Generating ledgers of %lld and %lld events in %s\n", events, events / 10,
                     folder_.Path().c_str());
        const std::optional<GeneratedLedger> large =
            GenerateLedger(QString::fromStdString(File(Size::Large)), events, cfgFile, &error);
        const std::optional<GeneratedLedger> small =
            large ? GenerateLedger(QString::fromStdString(File(Size::Small)), events / 10, cfgFile, &error)
                  : std::nullopt;
        if (!small) {
            problem_ = "cannot generate the ledger: " + error.toStdString();
            return;
        }
        large_ = *large;
        if (Tool("sqlite3").empty())
            problem_ = "sqlite3 is not installed (apt-get install sqlite3)";
    }

    void StartServer()
    {
        if (ThrowawayPostgres::BinaryFolder().isEmpty()) {
            problem_ = "PostgreSQL is not installed";
            return;
        }
        server_ = std::make_unique<ThrowawayPostgres>();
        QString error;
        if (!server_->Running() || !CreateSmallDatabase(&error) || !Load(Size::Large, &error) ||
            !Load(Size::Small, &error))
            problem_ = server_->Running() ? error.toStdString() : server_->Problem().toStdString();
    }

    bool CreateSmallDatabase(QString* error)
    {
        QProcess psql;
        return RunTool(psql, Psql(),
                       {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-d"), server_->Connection(),
                        QStringLiteral("-c"), QStringLiteral("CREATE DATABASE %1").arg(QLatin1String(kSmallDatabase))},
                       error);
    }

    // The local ledger's rows, in their order, into the server's events
    // table as the station's schema makes it.
    bool Load(Size size, QString* error)
    {
        const QString connection = Connection(size);
        const std::optional<SharedConnection> shared = SharedConnection::Parse(connection, error);
        if (!shared || !LedgerDatabase::OpenShared(*shared, error))
            return false;
        const QString columns = QStringLiteral("event_uid, occurred_at, station, operator, version, cycle_id, kind, "
                                               "ok, message, box_address, product_id, mac_addr, ip_addr, details");
        QProcess sqlite;
        QProcess psql;
        sqlite.setStandardOutputProcess(&psql);
        psql.start(Psql(),
                   {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-d"), connection, QStringLiteral("-c"),
                    QStringLiteral("\\copy events (%1) FROM STDIN WITH (FORMAT csv)").arg(columns)});
        if (!RunTool(sqlite, QString::fromStdString(Tool("sqlite3")),
                     {QStringLiteral("-readonly"), QStringLiteral("-csv"), QString::fromStdString(File(size)),
                      QStringLiteral("SELECT %1 FROM events ORDER BY id").arg(columns)},
                     error))
            return false;
        psql.closeWriteChannel();
        if (!psql.waitForFinished(30 * 60 * 1000) || psql.exitCode() != 0) {
            *error = QStringLiteral("psql: ") + QString::fromLocal8Bit(psql.readAllStandardError());
            return false;
        }
        QProcess vacuum;
        return RunTool(vacuum, Psql(),
                       {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-d"), connection,
                        QStringLiteral("-c"), QStringLiteral("VACUUM ANALYZE events")},
                       error);
    }

    static QString Psql() { return ThrowawayPostgres::BinaryFolder() + QStringLiteral("/psql"); }
    static std::unique_ptr<ReadLedgers>& Instance()
    {
        static std::unique_ptr<ReadLedgers> ledgers;
        return ledgers;
    }

    BenchFolder folder_;
    GeneratedLedger large_;
    std::unique_ptr<ThrowawayPostgres> server_;
    std::string problem_;
};

// The ledgers, the server too for PostgreSQL; false with the benchmark skipped when they cannot be had.
bool Ready(benchmark::State& state, Engine engine)
{
    ReadLedgers& ledgers = ReadLedgers::Get();
    if (ledgers.Problem().empty() && (engine == Engine::Sqlite || ledgers.Server() != nullptr))
        return true;
    state.SkipWithError(ledgers.Problem().c_str());
    return false;
}

// stbcfg ledger ARGS as an operator runs it, reading the engine's ledger of size.
Command StationCommand(Engine engine, Size size, const std::vector<std::string>& args)
{
    ReadLedgers& ledgers = ReadLedgers::Get();
    Command command;
    command.argv = {STB_STBCFG, "ledger"};
    command.argv.insert(command.argv.end(), args.begin(), args.end());
    command.folder = ledgers.Folder();
    command.env = {{"XDG_DATA_HOME", ledgers.Home(size)},
                   {"XDG_CONFIG_HOME", ledgers.Folder() + "/config"},
                   {kStationVariable, std::nullopt},
                   {kSharedLedgerVariable, std::nullopt}};
    if (engine == Engine::Postgres)
        command.env[kSharedLedgerVariable] = ledgers.Connection(size).toStdString();
    return command;
}

// The engine's own tool running statements on the ledger; csv: as CSV with a header.
Command FloorCommand(Engine engine, const std::vector<std::string>& statements, bool csv = false)
{
    ReadLedgers& ledgers = ReadLedgers::Get();
    Command command;
    command.folder = ledgers.Folder();
    if (engine == Engine::Sqlite) {
        command.argv = {Tool("sqlite3"), "-readonly"};
        if (csv)
            command.argv.insert(command.argv.end(), {"-csv", "-header"});
        command.argv.push_back(ledgers.File(Size::Large));
        for (const std::string& statement : statements)
            command.argv.push_back(statement + ";");
        return command;
    }
    command.argv = {(ThrowawayPostgres::BinaryFolder() + QStringLiteral("/psql")).toStdString(), "-X", "-q", "-d",
                    ledgers.Connection(Size::Large).toStdString()};
    for (const std::string& statement : statements) {
        command.argv.push_back("-c");
        command.argv.push_back(csv ? "\\copy (" + statement + ") TO STDOUT WITH CSV HEADER" : statement);
    }
    return command;
}

struct Runs {
    std::vector<double> seconds;
    std::vector<double> peakRssMb;
};

// Runs each command once per turn, in rotating order; false with the
// benchmark skipped when one ends otherwise than expected.
bool TakeTurns(benchmark::State& state, const std::vector<std::pair<Command, int>>& commands, std::vector<Runs>& runs)
{
    runs.resize(commands.size());
    std::size_t first = 0;
    for (auto _ : state) {
        for (std::size_t i = 0; i < commands.size(); ++i) {
            const std::size_t which = (first + i) % commands.size();
            const CommandRun run = RunTimed(commands[which].first);
            if (run.status != commands[which].second) {
                state.SkipWithError(("exit status " + std::to_string(run.status) + " from " +
                                     commands[which].first.argv[0] + " " + commands[which].first.argv[1])
                                        .c_str());
                return false;
            }
            runs[which].seconds.push_back(run.seconds);
            runs[which].peakRssMb.push_back(run.peakRssMb);
        }
        first = (first + 1) % commands.size();
    }
    return true;
}

long long LinesOf(const std::string& file)
{
    std::ifstream in(file);
    long long lines = 0;
    for (std::string line; std::getline(in, line);)
        ++lines;
    return lines;
}

void BM_Export(benchmark::State& state, Engine engine, const char* format, double limit)
{
    if (!Ready(state, engine))
        return;
    const Command station = StationCommand(engine, Size::Large, {"export", "--format", format});
    const Command floor = FloorCommand(engine, {kExportRows}, true);
    {
        // Once, untimed: the same rows, a line each (and the JSON's brackets).
        Command stationToFile = station;
        Command floorToFile = floor;
        stationToFile.output = ReadLedgers::Get().Folder() + "/station.out";
        floorToFile.output = ReadLedgers::Get().Folder() + "/floor.out";
        const long long brackets = std::string(format) == "json" ? 1 : 0;
        if (RunTimed(stationToFile).status != 0 || RunTimed(floorToFile).status != 0 ||
            LinesOf(stationToFile.output) != LinesOf(floorToFile.output) + brackets) {
            state.SkipWithError("the export and the floor wrote different rows");
            return;
        }
        std::remove(stationToFile.output.c_str());
        std::remove(floorToFile.output.c_str());
    }
    std::vector<Runs> runs;
    if (!TakeTurns(state, {{station, 0}, {floor, 0}}, runs))
        return;
    const CommandRun small = RunTimed(StationCommand(engine, Size::Small, {"export", "--format", format}));
    FloorReport report(state);
    report.Ratio("export", Median(runs[0].seconds), Median(runs[1].seconds), limit, "s");
    report.Ratio("peak_rss", Median(runs[0].peakRssMb), small.peakRssMb, 1.1, "MB");
    report.Note("peak RSS of a tenth of the ledger: the floor");
}
BENCHMARK_CAPTURE(BM_Export, sqlite_csv, Engine::Sqlite, "csv", 2.0)
    ->Iterations(3)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_Export, sqlite_json, Engine::Sqlite, "json", 2.5)
    ->Iterations(3)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_Export, postgres_csv, Engine::Postgres, "csv", 2.0)
    ->Iterations(3)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_Export, postgres_json, Engine::Postgres, "json", 2.5)
    ->Iterations(3)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);

// A command against the bare statements it needs.
void BM_Command(benchmark::State& state, Engine engine, const char* command, int status,
                std::vector<std::string> (*statements)(Engine), double limit)
{
    if (!Ready(state, engine))
        return;
    std::vector<Runs> runs;
    if (!TakeTurns(
            state,
            {{StationCommand(engine, Size::Large, {command}), status}, {FloorCommand(engine, statements(engine)), 0}},
            runs))
        return;
    FloorReport report(state);
    report.Ratio(command, Median(runs[0].seconds), Median(runs[1].seconds), limit, "s");
}
// Status 1: the generated ledger holds identities that left with more than one box.
BENCHMARK_CAPTURE(BM_Command, sqlite_summary, Engine::Sqlite, "summary", 0, &SummaryStatements, 1.5)
    ->Iterations(5)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_Command, sqlite_duplicates, Engine::Sqlite, "duplicates", 1, &DuplicateStatements, 1.5)
    ->Iterations(5)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_Command, postgres_summary, Engine::Postgres, "summary", 0, &SummaryStatements, 1.5)
    ->Iterations(5)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_Command, postgres_duplicates, Engine::Postgres, "duplicates", 1, &DuplicateStatements, 1.5)
    ->Iterations(5)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);

enum class Question { NeverSent, LeftMidYear };
constexpr int kAsksPerTurn = 200;

double MicrosecondsPerAsk(const std::function<bool()>& ask)
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kAsksPerTurn; ++i) {
        if (!ask())
            return -1;
    }
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() / kAsksPerTurn;
}

// The guard as the window asks it on a local ledger (Ledger::FindDuplicate),
// and as the forwarder asks the shared one for it (FindEarlierCycle), with
// the IP address counted, against the bare lookup; turns of 200 questions.
void BM_Guard(benchmark::State& state, Engine engine, Question question)
{
    if (!Ready(state, engine))
        return;
    ReadLedgers& ledgers = ReadLedgers::Get();
    const UnitIdentity unit = question == Question::NeverSent ? ledgers.Made().neverSent : ledgers.Made().leftMidYear;
    const bool expectFound = question == Question::LeftMidYear;
    std::string error;
    QString qtError;
    std::unique_ptr<BareGuardLookup> bare;
    std::unique_ptr<Ledger> ledger;
    std::unique_ptr<LedgerDatabase> shared;
    std::function<bool()> station;
    if (engine == Engine::Sqlite) {
        bare = OpenBareSqliteLookup(ledgers.File(Size::Large), &error);
        LedgerSettings settings;
        settings.localFile = QString::fromStdString(ledgers.File(Size::Large));
        ledger = std::make_unique<Ledger>(settings);
        station = [&] { return ledger->FindDuplicate(unit, true).earlier.has_value() == expectFound; };
    } else {
        bare = OpenBarePostgresLookup(ledgers.Connection(Size::Large).toStdString(), &error);
        if (const auto connection = SharedConnection::Parse(ledgers.Connection(Size::Large), &qtError))
            shared = LedgerDatabase::OpenShared(*connection, &qtError);
        station = [&] {
            const GuardLookup lookup = FindEarlierCycle(shared->Db(), {unit, true, NewLedgerId()});
            return lookup.answered && lookup.earlier.has_value() == expectFound;
        };
    }
    if (!bare || (engine == Engine::Postgres && !shared)) {
        state.SkipWithError((error + qtError.toStdString()).c_str());
        return;
    }
    const auto floor = [&] {
        const int rows = bare->Ask(unit);
        return rows >= 0 && (rows > 0) == expectFound;
    };
    std::vector<double> stationUs;
    std::vector<double> floorUs;
    bool stationFirst = true;
    for (auto _ : state) {
        for (int i = 0; i < 2; ++i) {
            const bool stationTurn = (i == 0) == stationFirst;
            const double us = MicrosecondsPerAsk(stationTurn ? station : std::function<bool()>(floor));
            if (us < 0) {
                state.SkipWithError(stationTurn ? "the guard gave a wrong answer" : "the bare lookup failed");
                return;
            }
            (stationTurn ? stationUs : floorUs).push_back(us);
        }
        stationFirst = !stationFirst;
    }
    FloorReport report(state);
    report.Ratio("guard", Median(stationUs), Median(floorUs), 2.0, "us");
}
BENCHMARK_CAPTURE(BM_Guard, sqlite_never_sent, Engine::Sqlite, Question::NeverSent)
    ->Iterations(30)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Guard, sqlite_left_mid_year, Engine::Sqlite, Question::LeftMidYear)
    ->Iterations(30)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Guard, postgres_never_sent, Engine::Postgres, Question::NeverSent)
    ->Iterations(30)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Guard, postgres_left_mid_year, Engine::Postgres, Question::LeftMidYear)
    ->Iterations(30)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const int status = RunBenchmarks(argc, argv);
    ReadLedgers::Close();
    return status;
}
