// Reading the ledger from the command line: export, summary and chart, on
// the local database and on a shared one.
#include "cli/ledger_command.h"

#include "ledger/event_journal.h"
#include "ledger/event_store.h"
#include "ledger/ledger.h"
#include "ledger/sql_session.h"
#include "reports/ledger_chart.h"
#include "reports/ledger_summary.h"

#include "tests/ledger/support/frozen_server.h"
#include "tests/ledger/support/ledger_test_support.h"
#include "tests/ledger/support/throwaway_postgres.h"
#include "tests/support/ordinary_user.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlQuery>
#include <QTextStream>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <future>
#include <iterator>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Holds one run's exit code and everything it wrote to each stream as text, so cases can compare
// the output exactly or search it.
struct CommandResult {
    int exitCode;
    QString out;
    QString err;
};

// Runs the command in-process, with QTextStreams writing into the result's strings. Cases that
// need a shared ledger pass their own settings file in place of the default name.
CommandResult RunCommand(const QStringList& args, const QString& selfinfo = QStringLiteral("selfinfo.ini"))
{
    CommandResult result;
    QTextStream out(&result.out);
    QTextStream err(&result.err);
    result.exitCode = RunLedgerCommand(args, selfinfo, out, err);
    // QTextStream buffers its writes, so without these flushes the strings could lack the tail of
    // what the command wrote.
    out.flush();
    err.flush();
    return result;
}

// The station's ledger in a test folder: the data home there, no shared ledger named.
class LedgerCommand : public testing::Test {
protected:
    // Declared first because dataHome reads dir.path(), and members are built in declaration
    // order.
    TempDir dir;
    // Points the data home at the temporary folder, so DefaultLocalLedgerFile resolves inside it
    // and each case starts with no ledger.
    ScopedEnv dataHome{"XDG_DATA_HOME", dir.path()};
    // Both variables are unset for the fixture's lifetime, so a value in the runner's environment
    // can neither switch a case to a shared ledger nor rename the station.
    ScopedEnv shared{kSharedLedgerVariable, std::nullopt};
    ScopedEnv station{kStationVariable, std::nullopt};

    // Writes events straight into the local ledger file without going through Ledger, so a case
    // can fix every field: times, cycles, modes and ids.
    void Store(const std::vector<LedgerEvent>& events)
    {
        auto db = OpenLocalForTest(DefaultLocalLedgerFile());
        ASSERT_NE(db, nullptr);
        QString error;
        ASSERT_TRUE(StoreEvents(db->Db(), events, &error)) << error.toStdString();
    }
};

// Every event gets operator "op" and version "1.0", which the expected CSV line spells out. The
// mode is left unset, and the exports show such events as manual.
LedgerEvent At(const char* time, const char* station, const char* cycle, const char* kind, std::optional<bool> ok,
               const char* message = "")
{
    LedgerEvent event;
    // Each call draws a fresh id, so two events built from the same arguments are still distinct.
    // The JSON export case compares event_id against this value.
    event.eventId = NewLedgerId();
    event.occurredAt = QString::fromLatin1(time);
    event.station = QString::fromLatin1(station);
    event.operatorName = QStringLiteral("op");
    event.version = QStringLiteral("1.0");
    event.cycleId = QString::fromLatin1(cycle);
    event.kind = QString::fromLatin1(kind);
    event.ok = ok;
    event.message = QString::fromUtf8(message);
    return event;
}

// A morning on two stations: three boxes configured (one of them twice), a
// self-test passed and one failed, three failures the operator was told of
// in two texts, and two failed steps (an older station's) told of without one.
std::vector<LedgerEvent> Morning()
{
    // Times are UTC. The first event, 04-30 23:10Z, is 07:10 on 05-01 at the +8 local time these
    // cases assume, so only a --since given as a bare date reaches it.
    return {
        At("2024-04-30T23:10:00.000Z", "a", "c0", EventKind::LinkFailure, false, "系统命令接收失败!!!"),
        At("2024-05-01T08:05:00.000Z", "a", "c1", EventKind::ConfigureVerdict, true),
        At("2024-05-01T08:06:00.000Z", "a", "c1", EventKind::SelfTest, true),
        At("2024-05-01T08:20:00.000Z", "b", "c2", EventKind::ConfigureVerdict, true),
        At("2024-05-01T08:21:00.000Z", "b", "c2", EventKind::ConfigureVerdict, true),
        At("2024-05-01T08:22:00.000Z", "b", "c2", EventKind::SelfTest, false),
        At("2024-05-01T08:23:00.000Z", "b", "c2", EventKind::LinkFailure, false, "系统命令接收失败!!!"),
        At("2024-05-01T10:00:00.000Z", "a", "c3", EventKind::ConfigureVerdict, true),
        At("2024-05-01T10:30:00.000Z", "a", "c4", EventKind::ConfigureVerdict, false, "机顶盒信息配置失败!!!"),
        At("2024-05-01T10:31:00.000Z", "a", "c4", EventKind::CounterAdvance, false),
    };
}

// The summary's read-back lines for a ledger without read-backs, and the head of its modes.
const char* const kNothingReadBack = "Read back:\n"
                                     "  verified                      0\n"
                                     "  identity differs              0\n"
                                     "  other fields differ           0\n"
                                     "  configured, never verified    0\n"
                                     "Boxes per mode      configured  good  median per good box\n";

// Takes the event by value and returns the copy with its mode set, so it can wrap At or ReadBack
// in place.
LedgerEvent InMode(LedgerEvent event, const char* mode)
{
    event.mode = QString::fromLatin1(mode);
    return event;
}

// A Verify event counts as ok only when the verdict is "verified". The verdict text goes into
// details, and the summary sorts read-backs by that text.
LedgerEvent ReadBack(const char* time, const char* cycle, const char* verdict)
{
    LedgerEvent event = At(time, "a", cycle, EventKind::Verify, std::string_view(verdict) == "verified");
    event.details[QStringLiteral("verdict")] = QString::fromLatin1(verdict);
    return event;
}

// One box of each kind the read-back tells apart, worked by hand and in
// line mode: each counted once, and a good box's time from its first event
// to its last.
TEST_F(LedgerCommand, SummaryCountsEachKindOfReadBackAndTheBoxesPerMode)
{
    std::vector<LedgerEvent> events;
    // One row per box: its cycle, its mode, the read-back verdict (if any), and the second at
    // which its closing reboot falls.
    const struct {
        const char* cycle;
        const char* mode;
        const char* verdict; // "": no self-test after the configure
        int seconds;         // from login to the end
    } boxes[] = {
        {"m1", CycleMode::Manual, "verified", 40},
        {"m2", CycleMode::Manual, "verified", 60},
        {"m3", CycleMode::Manual, "identity_differs", 50},
        {"m4", CycleMode::Manual, "", 30},
        {"l1", CycleMode::Line, "verified", 4},
        {"l2", CycleMode::Line, "verified", 6},
        {"l3", CycleMode::Line, "verified", 5},
        {"l4", CycleMode::Line, "other_fields_differ", 5},
    };
    // For each box: login at second 0, configure verdict at 1, read-back at 2 if there is one, and
    // reboot at `seconds`. A good box's time from first to last event is therefore exactly
    // `seconds`.
    for (const auto& box : boxes) {
        const QDateTime start = QDateTime::fromString(QStringLiteral("2024-05-01T08:00:00.000Z"), Qt::ISODateWithMs);
        // The QByteArray is a temporary that lives until the end of the full expression, and At
        // copies it with fromLatin1, so constData() stays valid for the call.
        const auto time = [&](int second) { return start.addSecs(second).toString(Qt::ISODateWithMs).toLatin1(); };
        events.push_back(InMode(At(time(0).constData(), "a", box.cycle, EventKind::Login, true), box.mode));
        events.push_back(InMode(At(time(1).constData(), "a", box.cycle, EventKind::ConfigureVerdict, true), box.mode));
        // An empty verdict writes no Verify event, so m4 counts as configured but never verified.
        if (*box.verdict != '\0')
            events.push_back(InMode(ReadBack(time(2).constData(), box.cycle, box.verdict), box.mode));
        events.push_back(
            InMode(At(time(box.seconds).constData(), "a", box.cycle, EventKind::Reboot, std::nullopt), box.mode));
    }
    // All eight boxes share the same start time and station. Only the cycle id keeps them apart.
    Store(events);
    // Worked example. Manual good boxes are m1, m2 and m4, at 40, 60 and 30 seconds, so the median
    // is 40.0. Line good boxes are l1, l2 and l3, at 4, 6 and 5 seconds, so the median is 5.0. m3
    // and l4 are left out.
    const CommandResult result = RunCommand({QStringLiteral("summary")});
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
    // Verified covers m1, m2, l1, l2 and l3, which makes 5. Identity differs is m3 alone, other
    // fields differ is l4 alone, and m4 is the one never verified.
    EXPECT_TRUE(result.out.contains(QStringLiteral("Read back:\n"
                                                   "  verified                      5\n"
                                                   "  identity differs              1\n"
                                                   "  other fields differ           1\n"
                                                   "  configured, never verified    1\n")))
        << result.out.toStdString();
    // A box whose read-back found anything different is no good box.
    EXPECT_TRUE(result.out.contains(QStringLiteral("  manual                     4     3      40.0 s\n"
                                                   "  line                       4     3       5.0 s\n")))
        << result.out.toStdString();

    // PostgreSQL works out the times in its own terms, to the same figures.
    START_THROWAWAY_POSTGRES(server);
    // The same events go into a throwaway PostgreSQL, so the server-side summary can be checked
    // against the figures the local one printed.
    auto shared = OpenSharedForTest(server.Connection());
    ASSERT_NE(shared, nullptr);
    QString error;
    ASSERT_TRUE(StoreEvents(shared->Db(), events, &error)) << error.toStdString();
    const std::optional<LedgerSummary> summary = SummarizeLedger(shared->Db(), QString(), &error);
    ASSERT_TRUE(summary.has_value()) << error.toStdString();
    // The order matches the printed report: index 0 is manual and index 1 is line.
    ASSERT_EQ(summary->perMode.size(), 2u);
    EXPECT_EQ(summary->perMode[0].goodBoxes, 3);
    EXPECT_DOUBLE_EQ(summary->perMode[0].medianGoodBoxSeconds, 40.0);
    EXPECT_DOUBLE_EQ(summary->perMode[1].medianGoodBoxSeconds, 5.0);
    EXPECT_EQ(summary->neverVerified, 1);
}

TEST_F(LedgerCommand, SummaryCountsBoxesTestsAndFailuresPerLocalHour)
{
    // Each Morning event goes into the local file as it is built, including the one before
    // midnight.
    Store(Morning());
    // A --since with an explicit Z is UTC midnight, so c0 at 04-30 23:10Z is excluded.
    const CommandResult result =
        RunCommand({QStringLiteral("summary"), QStringLiteral("--since"), QStringLiteral("2024-05-01T00:00Z")});
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
    // Three boxes are configured: c1, c2 (counted once despite two verdicts) and c3. The 08:xx UTC
    // events fall in the 16:00 local hour, and c3 and c4 fall in 18:00. The empty 17:00 hour gets
    // no row, and only failures with a message count.
    const QString expected =
        QString::fromUtf8("Boxes configured:   3\n"
                          "Self-tests passed:  1\n"
                          "Self-tests failed:  1\n"
                          "%1"
                          "  manual                     3     0       0.0 s\n"
                          "  line                       0     0       0.0 s\n"
                          "Failures by message:\n"
                          "       1  机顶盒信息配置失败!!!\n"
                          "       1  系统命令接收失败!!!\n"
                          "Per hour (local time)   configured  passed  failed  failures  verified\n"
                          "  2024-05-01 16:00               2       1       1         1         0\n"
                          "  2024-05-01 18:00               1       0       0         1         0\n")
            .arg(QLatin1String(kNothingReadBack));
    // Compared as std::string so that gtest prints both full texts on a mismatch.
    EXPECT_EQ(result.out.toStdString(), expected.toStdString());

    // A date without a time is local midnight, eight hours before UTC's.
    const CommandResult local =
        RunCommand({QStringLiteral("summary"), QStringLiteral("--since"), QStringLiteral("2024-05-01")});
    // The bare date means local midnight, which is 04-30 16:00Z. That brings in c0, so the link
    // failure text is counted twice.
    EXPECT_TRUE(local.out.contains(QString::fromUtf8("       2  系统命令接收失败!!!"))) << local.out.toStdString();
}

TEST_F(LedgerCommand, ExportWritesCsvAndJsonOldestFirstWithFilters)
{
    std::vector<LedgerEvent> events = Morning();
    // A quote and a comma force CSV quoting, and a details key checks that nested JSON comes
    // through in both formats.
    events[1].message = QStringLiteral("quote \" and, comma");
    events[1].details[QStringLiteral("model")] = QStringLiteral("QMR410");
    Store(events);

    // Two filters apply together: station "a" only, and events from UTC midnight on.
    const CommandResult csv = RunCommand({QStringLiteral("export"), QStringLiteral("--format"), QStringLiteral("csv"),
                                          QStringLiteral("--station"), QStringLiteral("a"), QStringLiteral("--since"),
                                          QStringLiteral("2024-05-01T00:00:00Z")});
    ASSERT_EQ(csv.exitCode, 0) << csv.err.toStdString();
    // Rows end in CRLF. SkipEmptyParts drops the empty piece after the final CRLF.
    const QStringList lines = csv.out.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    // One header plus five events from station a: c1's verdict and self-test, c3, and c4's verdict
    // and counter step. c0 falls before --since, and c2 belongs to station b.
    ASSERT_EQ(lines.size(), 1 + 5);
    EXPECT_EQ(lines[0],
              QStringLiteral("time,station,operator,version,cycle,mode,kind,ok,message,box_address,product_id,"
                             "mac_addr,ip_addr,details,event_id"));
    // The message's quote is doubled and the cell wrapped in quotes, and the details JSON is
    // quoted the same way. The ok value true is written as 1, and the four identity columns are
    // empty.
    EXPECT_TRUE(
        lines[1].startsWith(QStringLiteral("2024-05-01T08:05:00.000Z,a,op,1.0,c1,manual,configure_verdict,1,"
                                           "\"quote \"\" and, comma\",,,,,\"{\"\"model\"\":\"\"QMR410\"\"}\",")))
        << lines[1].toStdString();
    // Rows run oldest first, so the last row is c4's 10:31 counter step, whose false ok is written
    // as 0.
    EXPECT_TRUE(lines[5].contains(QStringLiteral(",counter_advance,0,")));

    // With no filters, all ten events come out, c0 first.
    const CommandResult json =
        RunCommand({QStringLiteral("export"), QStringLiteral("--format"), QStringLiteral("json")});
    ASSERT_EQ(json.exitCode, 0) << json.err.toStdString();
    QJsonParseError parseError;
    const QJsonArray array = QJsonDocument::fromJson(json.out.toUtf8(), &parseError).array();
    ASSERT_EQ(parseError.error, QJsonParseError::NoError) << json.out.toStdString();
    ASSERT_EQ(array.size(), static_cast<qsizetype>(events.size()));
    EXPECT_EQ(array[0][QStringLiteral("time")].toString(), QStringLiteral("2024-04-30T23:10:00.000Z"));
    // In JSON, ok is a real boolean, not the 1/0 used in the CSV.
    EXPECT_EQ(array[1][QStringLiteral("ok")], QJsonValue(true));
    EXPECT_EQ(array[1][QStringLiteral("details")][QStringLiteral("model")].toString(), QStringLiteral("QMR410"));
    EXPECT_EQ(array[1][QStringLiteral("event_id")].toString(), events[1].eventId);
    // Index 9 is the last of the ten, the counter step whose ok is false.
    EXPECT_EQ(array[9][QStringLiteral("ok")], QJsonValue(false));

    // A station with no events yields an empty array, not an error.
    const CommandResult none = RunCommand({QStringLiteral("export"), QStringLiteral("--format"), QStringLiteral("json"),
                                           QStringLiteral("--station"), QStringLiteral("nobody")});
    EXPECT_EQ(QJsonDocument::fromJson(none.out.toUtf8()).array().size(), 0);
}

TEST_F(LedgerCommand, ChartDrawsEachHoursBarsToScale)
{
    Store(Morning());
    // The chart file sits in the temporary folder, so it goes away with the fixture.
    const QString file = QString::fromStdString(dir.File("shift.png"));
    const CommandResult result = RunCommand({QStringLiteral("summary"), QStringLiteral("--since"),
                                             QStringLiteral("2024-05-01T00:00Z"), QStringLiteral("--chart"), file});
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
    // Loading through QImage proves the command wrote a readable image at the given path.
    const QImage chart(file);
    ASSERT_FALSE(chart.isNull());

    // The configured bars below the legend: 2 boxes at 16:00, none at 17:00, 1 at 18:00.
    const QRgb configured = kChartSeries[0].color.rgb();
    // Each bar is recorded as its first column and that column's count of configured-colour
    // pixels.
    std::vector<std::pair<int, int>> bars; // first column, height
    // Starting at -2 means column 0 is never taken for the continuation of a bar at column -1.
    int lastColumn = -2;
    for (int x = 0; x < chart.width(); ++x) {
        int height = 0;
        // Counting starts at row 80, below the legend, so the configured swatch in the legend
        // isn't counted as a bar.
        for (int y = 80; y < chart.height(); ++y)
            height += chart.pixel(x, y) == configured ? 1 : 0;
        if (height == 0)
            continue;
        // A coloured column that doesn't follow the previous coloured column starts a new bar.
        // Later columns of the same bar are skipped.
        if (x != lastColumn + 1)
            bars.emplace_back(x, height);
        lastColumn = x;
    }
    ASSERT_EQ(bars.size(), 2u);
    // The 16:00 hour has 2 boxes and 18:00 has 1, so the first bar is twice as tall, give or take
    // 2 pixels of rounding.
    EXPECT_NEAR(bars[0].second, 2 * bars[1].second, 2);
    // The empty 17:00 bin still takes its width, so the two bars start more than 40 pixels apart.
    EXPECT_GT(bars[1].first - bars[0].first, 40) << "the quiet hour between keeps its place";
    // The legend shows every series above the bars.
    for (const ChartSeries& series : kChartSeries) {
        // Counts the series colour across the top 80 rows. More than 100 such pixels means a
        // swatch is drawn, not stray anti-aliasing.
        int swatch = 0;
        for (int y = 0; y < 80; ++y) {
            for (int x = 0; x < chart.width(); ++x)
                swatch += chart.pixel(x, y) == series.color.rgb() ? 1 : 0;
        }
        EXPECT_GT(swatch, 100) << "legend entry " << series.label;
    }
}

// The chart goes to a new file renamed into place: a link at its name is
// replaced, never written through; a pipe or a folder there is refused at
// once and left alone.
TEST_F(LedgerCommand, ChartReplacesWhatIsAtItsNameOrRefusesIt)
{
    Store(Morning());
    struct Case {
        const char* what;
        std::function<void(const std::string& name)> plant;
        // An empty message means the chart must be written. Otherwise it is the exact tail of the
        // error, after the path.
        QString message; // "": written
    };
    const Case cases[] = {
        {"a link to another file",
         [&](const std::string& name) { ASSERT_EQ(symlink(dir.File("victim").c_str(), name.c_str()), 0); }, QString()},
        {"a pipe", [](const std::string& name) { ASSERT_EQ(mkfifo(name.c_str(), 0666), 0); },
         QStringLiteral(": not a regular file (a pipe, device or socket)\n")},
        {"a folder", [](const std::string& name) { ASSERT_EQ(mkdir(name.c_str(), 0777), 0); },
         QStringLiteral(": Is a directory\n")},
    };
    // The index gives each case its own file name, so nothing planted by one case is still at the
    // next case's path.
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        // Rewritten on every pass, so the check after the run sees only what this pass did.
        dir.Write("victim", "victim");
        const std::string name = dir.File("chart" + std::to_string(i) + ".png");
        // A fatal assertion inside the lambda only returns from the lambda.
        // ASSERT_NO_FATAL_FAILURE stops the case if planting failed.
        ASSERT_NO_FATAL_FAILURE(c.plant(name));
        const CommandResult result =
            RunCommand({QStringLiteral("summary"), QStringLiteral("--chart"), QString::fromStdString(name)});
        EXPECT_EQ(dir.Read("victim"), "victim");
        // lstat reports on the name itself, so a link still in place would show as a link and not
        // as victim's regular file.
        struct stat named {};
        ASSERT_EQ(lstat(name.c_str(), &named), 0);
        if (c.message.isEmpty()) {
            EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
            // The link was replaced by a regular file that holds a readable image.
            EXPECT_TRUE(S_ISREG(named.st_mode));
            EXPECT_FALSE(QImage(QString::fromStdString(name)).isNull());
        } else {
            // A refusal exits 1 with a message naming the path, and the pipe or folder is still
            // there.
            EXPECT_EQ(result.exitCode, 1);
            EXPECT_EQ(result.err,
                      QStringLiteral("Cannot write the chart to ") + QString::fromStdString(name) + c.message);
            EXPECT_FALSE(S_ISREG(named.st_mode)) << "what was there stays";
        }
    }
}

// Two stations on one PC share its data folder; each names itself in its
// settings, and the export tells their events apart.
// A serial number a spreadsheet would run as a formula reads as text in the
// CSV; the JSON keeps every value exactly.
TEST_F(LedgerCommand, CsvCellsThatSpreadsheetsWouldRunReadAsText)
{
    // Each case pairs a product id with the exact cell the CSV must hold for it.
    struct Case {
        const char* serial;
        const char* cell; // as the CSV line holds it
    };
    // Values starting with =, +, -, @ or a tab get a leading apostrophe. A quote or CR also wraps
    // the cell in quotes, with inner quotes doubled. A value that already starts with an
    // apostrophe, a minus in the middle, CJK text and a hex string pass through unchanged.
    const Case cases[] = {
        {"=HYPERLINK(\"http://127.0.0.1/\")", "\"'=HYPERLINK(\"\"http://127.0.0.1/\"\")\""},
        {"+1+2", "'+1+2"},
        {"-2+3", "'-2+3"},
        {"@SUM(A1)", "'@SUM(A1)"},
        {"\tTAB", "'\tTAB"},
        {"\rCR", "\"'\rCR\""},
        {"'); DROP TABLE events; --", "'); DROP TABLE events; --"},
        {"序列号-测试", "序列号-测试"},
        {"b400000000000010000000D0D0123456", "b400000000000010000000D0D0123456"},
    };
    std::vector<LedgerEvent> events;
    for (const Case& c : cases) {
        // The events differ only in productId, so each CSV line shows that one column changing.
        LedgerEvent event = At("2024-05-01T08:05:00.000Z", "a", "c1", EventKind::Configure, std::nullopt);
        event.productId = QString::fromUtf8(c.serial);
        events.push_back(event);
    }
    Store(events);

    const CommandResult csv = RunCommand({QStringLiteral("export"), QStringLiteral("--format"), QStringLiteral("csv")});
    ASSERT_EQ(csv.exitCode, 0) << csv.err.toStdString();
    // A second export of the same ledger, this time as JSON, to set against the CSV cells.
    const QJsonArray json =
        QJsonDocument::fromJson(
            RunCommand({QStringLiteral("export"), QStringLiteral("--format"), QStringLiteral("json")}).out.toUtf8())
            .array();
    ASSERT_EQ(json.size(), static_cast<qsizetype>(std::size(cases)));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].serial);
        // The cell sits between the empty ok, message and box_address columns before it and the
        // empty mac_addr and ip_addr columns after it.
        EXPECT_TRUE(csv.out.contains(QStringLiteral(",,%1,,,").arg(QString::fromUtf8(cases[i].cell))))
            << csv.out.toStdString();
        // The JSON keeps the original text, with no apostrophe added.
        EXPECT_EQ(json[static_cast<qsizetype>(i)][QStringLiteral("product_id")].toString().toStdString(),
                  cases[i].serial);
    }
}

TEST_F(LedgerCommand, JsonExportIsWhatQtsOwnWriterWritesForEachEvent)
{
    // An unpaired high surrogate between two letters. The array is zero-terminated for
    // QString::fromUtf16.
    const char16_t loneSurrogate[] = {u'a', 0xD800, u'b', 0};
    // Texts that exercise JSON escaping: quotes, backslash and slash, control characters and DEL,
    // the U+2028 line separator, the lone surrogate, and an empty string.
    const QString texts[] = {
        QStringLiteral("plain"),
        QStringLiteral("quote \" backslash \\ slash /"),
        QStringLiteral("controls \x01\b\f\n\r\t\x1f and DEL \x7f"),
        QString::fromUtf8("序列号 \xe2\x80\xa8 line separator"),
        QString::fromUtf16(loneSurrogate),
        QString(),
    };
    std::vector<LedgerEvent> events;
    for (const QString& text : texts) {
        LedgerEvent event = At("2024-05-01T08:05:00.000Z", "a", "c1", EventKind::Configure, std::nullopt);
        event.message = text;
        // The same text goes into message, productId and a details value, so the top-level and
        // nested string paths are both checked.
        event.productId = text;
        event.details[QStringLiteral("note")] = text;
        events.push_back(event);
    }
    // An older station's self-test values, keyed by control ids, read as today's.
    LedgerEvent old = At("2024-05-01T08:06:00.000Z", "a", "c1", EventKind::SelfTest, true);
    // The old form keys a self-test value by control id. The final check sees it under a named
    // field.
    old.details[QStringLiteral("shown")] = QJsonObject{{QStringLiteral("1025"), QStringLiteral("00:D0:D0:12:34:56")}};
    events.push_back(old);
    Store(events);

    const CommandResult json =
        RunCommand({QStringLiteral("export"), QStringLiteral("--format"), QStringLiteral("json")});
    ASSERT_EQ(json.exitCode, 0) << json.err.toStdString();
    const QStringList lines = json.out.split(QLatin1Char('\n'));
    // The lines are "[", one per event, "]", and the empty piece after the last newline. Seven
    // events give 10 lines, just as the empty ledger's "[\n]\n" gives 3.
    ASSERT_EQ(lines.size(), static_cast<qsizetype>(events.size()) + 3) << json.out.toStdString();
    // Each line as Qt's writer writes the event the store reads back.
    auto db = OpenLocalForTest(DefaultLocalLedgerFile());
    ASSERT_NE(db, nullptr);
    // The expected text is built from what the store reads back, not from the events sent, so any
    // rewriting the store does appears in both.
    const std::vector<LedgerEvent> stored = StoredEvents(db->Db());
    ASSERT_EQ(stored.size(), events.size());
    for (std::size_t i = 0; i < stored.size(); ++i) {
        const LedgerEvent& event = stored[i];
        // QJsonObject keeps its keys sorted, so the key order in the expected line is Qt's,
        // whatever order is listed here.
        const QJsonObject expected{
            {QStringLiteral("time"), event.occurredAt},
            {QStringLiteral("station"), event.station},
            {QStringLiteral("operator"), event.operatorName},
            {QStringLiteral("version"), event.version},
            {QStringLiteral("cycle"), event.cycleId},
            {QStringLiteral("mode"), event.mode},
            {QStringLiteral("kind"), event.kind},
            {QStringLiteral("ok"), event.ok ? QJsonValue(*event.ok) : QJsonValue()},
            {QStringLiteral("message"), event.message},
            {QStringLiteral("box_address"), event.boxAddress},
            {QStringLiteral("product_id"), event.productId},
            {QStringLiteral("mac_addr"), event.macAddr},
            {QStringLiteral("ip_addr"), event.ipAddr},
            {QStringLiteral("details"), event.details},
            {QStringLiteral("event_id"), event.eventId},
        };
        // Skips the "[" line. Every event line but the last ends in a comma, which is chopped
        // before comparing.
        QString line = lines[static_cast<qsizetype>(i) + 1];
        if (line.endsWith(QLatin1Char(',')))
            line.chop(1);
        EXPECT_EQ(line.toStdString(), QJsonDocument(expected).toJson(QJsonDocument::Compact).toStdString()) << i;
    }
    // Index events.size() is the last event line, the old self-test, whose control-id key comes
    // out as MacAddr.
    EXPECT_TRUE(lines[static_cast<qsizetype>(events.size())].contains(QStringLiteral("{\"shown\":{\"MacAddr\":")));
}

TEST_F(LedgerCommand, StationsOnOnePcAreToldApartByTheirNames)
{
    // Each station has its own folder and settings file naming it, but both share XDG_DATA_HOME
    // and so the one local ledger file.
    for (const char* name : {"line-2a", "line-2b"}) {
        std::filesystem::create_directories(dir.File(name));
        // The ini lines use CRLF endings, and the Station key names the station.
        dir.Write(std::string(name) + "/selfinfo.ini", std::string("[ledger]\r\nStation=") + name + "\r\n");
        LedgerSettings settings =
            StationLedgerSettings(QString::fromStdString(dir.File(std::string(name) + "/selfinfo.ini")));
        Ledger ledger(settings);
        // One configured box cycle per station, ending in a disconnect.
        RecordBoxCycle(ledger, {QStringLiteral("P1"), QStringLiteral("00:d0:d0:00:00:01"), QStringLiteral("10.0.0.1")},
                       Verdict::Configured, CycleEnd::Disconnect);
    }
    const CommandResult result =
        RunCommand({QStringLiteral("export"), QStringLiteral("--format"), QStringLiteral("json"),
                    QStringLiteral("--station"), QStringLiteral("line-2b")});
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
    const QJsonArray events = QJsonDocument::fromJson(result.out.toUtf8()).array();
    // Four events, all from line-2b's one cycle. line-2a's cycle is filtered out.
    ASSERT_EQ(events.size(), 4);
    for (const QJsonValue& event : events)
        EXPECT_EQ(event[QStringLiteral("station")].toString(), QStringLiteral("line-2b"));
}

// "ledger duplicates" lists the identities that left with more than one
// box, and only those: a failed configure or a cycle that ended in a link
// failure gave its values to no box.
TEST_F(LedgerCommand, DuplicatesListsEveryIdentityThatLeftWithMoreThanOneBox)
{
    // Three identities are used. twice leaves on two boxes. macTwice shares its MAC in lower case.
    // triedTwice leaves on only one box.
    const UnitIdentity twice{QStringLiteral("SN-TWICE"), QStringLiteral("00:D0:D0:00:00:01"),
                             QStringLiteral("10.0.0.1")};
    const UnitIdentity macTwice{QStringLiteral("SN-OTHER"), QStringLiteral("00:d0:d0:00:00:01"),
                                QStringLiteral("10.0.0.2")};
    const UnitIdentity triedTwice{QStringLiteral("SN-TRIED"), QStringLiteral("00:D0:D0:00:00:03"),
                                  QStringLiteral("10.0.0.3")};
    Ledger ledger(TestLedgerSettings(DefaultLocalLedgerFile(), QStringLiteral("a")));
    std::vector<QString> cycles;
    // After each cycle that leaves with a box, CycleId() is collected, and the listed lines must
    // contain these ids.
    RecordBoxCycle(ledger, twice, Verdict::Configured, CycleEnd::Disconnect);
    cycles.push_back(ledger.CycleId());
    RecordBoxCycle(ledger, twice, Verdict::Configured, CycleEnd::Reboot);
    cycles.push_back(ledger.CycleId());
    RecordBoxCycle(ledger, macTwice, Verdict::Configured, CycleEnd::Disconnect);
    cycles.push_back(ledger.CycleId());
    // A refused configure and a cycle ending in a link failure give triedTwice to no box, so only
    // its third cycle counts and SN-TRIED is never listed.
    RecordBoxCycle(ledger, triedTwice, Verdict::Refused, CycleEnd::Disconnect);
    RecordBoxCycle(ledger, triedTwice, Verdict::Configured, CycleEnd::LinkFailure);
    RecordBoxCycle(ledger, triedTwice, Verdict::Configured, CycleEnd::Disconnect);

    const CommandResult found = RunCommand({QStringLiteral("duplicates")});
    // Exit code 1 reports that duplicates were found.
    EXPECT_EQ(found.exitCode, 1) << found.err.toStdString();
    const QStringList lines = found.out.split(u'\n', Qt::SkipEmptyParts);
    // Seven lines: a heading and two cycles for the ProductID, then a heading and three cycles for
    // the MAC.
    ASSERT_EQ(lines.size(), 7) << found.out.toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("ProductID SN-TWICE: left with 2 boxes"));
    EXPECT_TRUE(lines[1].contains(cycles[0]) && lines[2].contains(cycles[1]));
    // The MAC is shown upper-case, and macTwice's lower-case value is grouped with the two
    // upper-case ones.
    EXPECT_EQ(lines[3], QStringLiteral("MacAddr 00:D0:D0:00:00:01: left with 3 boxes")) << "in any case";
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(lines[4 + i].contains(cycles[static_cast<std::size_t>(i)])) << lines[4 + i].toStdString();
    EXPECT_FALSE(found.out.contains(QStringLiteral("SN-TRIED")));

    // With a since date far in the future nothing qualifies, so the command exits 0 with a single
    // sentence.
    const CommandResult none =
        RunCommand({QStringLiteral("duplicates"), QStringLiteral("--since"), QStringLiteral("2999-01-01")});
    EXPECT_EQ(none.exitCode, 0) << none.err.toStdString();
    EXPECT_EQ(none.out, QStringLiteral("No identity left with more than one box.\n"));
}

TEST_F(LedgerCommand, UsageErrorsSayWhatIsWrong)
{
    // Each argument list is malformed, which means exit 2, some text on err, and nothing on out.
    // The malformations are no command, an unknown command, a missing or bad format, an extra
    // argument, an unparsable date, and an option the command doesn't take.
    const std::vector<QStringList> wrong = {
        {},
        {QStringLiteral("frobnicate")},
        {QStringLiteral("export")},
        {QStringLiteral("export"), QStringLiteral("--format"), QStringLiteral("xml")},
        {QStringLiteral("export"), QStringLiteral("--format"), QStringLiteral("csv"), QStringLiteral("extra")},
        {QStringLiteral("summary"), QStringLiteral("--since"), QStringLiteral("yesterday")},
        {QStringLiteral("summary"), QStringLiteral("--station"), QStringLiteral("a")},
        {QStringLiteral("duplicates"), QStringLiteral("--chart"), QStringLiteral("a.png")},
        {QStringLiteral("duplicates"), QStringLiteral("--since"), QStringLiteral("soon")},
    };
    for (const QStringList& args : wrong) {
        const CommandResult result = RunCommand(args);
        EXPECT_EQ(result.exitCode, 2) << args.join(u' ').toStdString();
        EXPECT_FALSE(result.err.isEmpty()) << args.join(u' ').toStdString();
        EXPECT_TRUE(result.out.isEmpty());
    }
}

// A station that has recorded nothing, or a ledger without events yet,
// answers as an empty ledger: a header, an empty array, zeros.
TEST_F(LedgerCommand, AMissingOrEmptyLedgerReadsAsEmpty)
{
    // The CSV header alone, CRLF-terminated, is the answer to an empty export.
    const QString header =
        QStringLiteral("time,station,operator,version,cycle,mode,kind,ok,message,box_address,product_id,"
                       "mac_addr,ip_addr,details,event_id\r\n");
    // The zeros report: empty modes, "none" under failures, and a per-hour header with no rows.
    const QString zeros = QStringLiteral("Boxes configured:   0\nSelf-tests passed:  0\nSelf-tests failed:  0\n"
                                         "%1"
                                         "  manual                     0     0       0.0 s\n"
                                         "  line                       0     0       0.0 s\n"
                                         "Failures by message:\n  none\n"
                                         "Per hour (local time)   configured  passed  failed  failures  verified\n")
                              .arg(QLatin1String(kNothingReadBack));
    const std::pair<QStringList, QString> commands[] = {
        {{QStringLiteral("export"), QStringLiteral("--format"), QStringLiteral("csv")}, header},
        {{QStringLiteral("export"), QStringLiteral("--format"), QStringLiteral("json")}, QStringLiteral("[\n]\n")},
        {{QStringLiteral("summary")}, zeros},
    };
    // The three states run in order, each building on the last: no file at all, a zero-byte file
    // at the ledger path, then that file opened as a database.
    const std::function<void()> ledgers[] = {
        [] {},
        [this] {
            std::filesystem::create_directories(dir.File("stbcfg"));
            dir.Write("stbcfg/ledger.sqlite", "");
        },
        [] { ASSERT_NE(OpenLocalForTest(DefaultLocalLedgerFile()), nullptr); },
    };
    for (const auto& make : ledgers) {
        make();
        // Taken before the commands run. Each command must leave the file's existence exactly as
        // it found it.
        const bool existed = QFileInfo::exists(DefaultLocalLedgerFile());
        for (const auto& [args, expected] : commands) {
            SCOPED_TRACE(args.join(u' ').toStdString());
            const CommandResult result = RunCommand(args);
            EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
            EXPECT_EQ(result.out.toStdString(), expected.toStdString());
            EXPECT_EQ(QFileInfo::exists(DefaultLocalLedgerFile()), existed) << "reading makes nothing";
            // When there is no file, the error output names the path the command looked at.
            if (!existed) {
                EXPECT_TRUE(result.err.contains(DefaultLocalLedgerFile())) << result.err.toStdString();
            }
        }
    }
}

// A damaged ledger is no empty one: the command fails and says why.
TEST_F(LedgerCommand, ADamagedLedgerIsAFailureThatSaysWhy)
{
    std::filesystem::create_directories(dir.File("stbcfg"));
    // 8192 bytes of 'x' carry no SQLite header, so opening the file as a database fails.
    dir.Write("stbcfg/ledger.sqlite", std::string(8192, 'x'));
    const CommandResult result = RunCommand({QStringLiteral("summary")});
    // Exit code 1 with nothing on out, rather than an empty answer.
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(result.out.isEmpty());
    EXPECT_TRUE(result.err.contains(DefaultLocalLedgerFile()) && result.err.contains(QStringLiteral("not a database")))
        << result.err.toStdString();
}

// An answer that could not be written whole (a full disk, here /dev/full) is
// no answer: the command says so and fails, whatever it was asked.
TEST_F(LedgerCommand, AnAnswerThatCannotBeWrittenIsAFailureThatSaysWhy)
{
    // /dev/full opens, but every write to it fails with ENOSPC. Where it is absent, the case is
    // skipped.
    QFile full(QStringLiteral("/dev/full"));
    if (!full.open(QIODevice::WriteOnly))
        GTEST_SKIP() << "no /dev/full here";
    Store(Morning());
    const struct {
        QStringList args;
        // Export and summary expect 1. duplicates expects 2, the code it already uses for a
        // failure.
        int exitCode;
    } cases[] = {
        {{QStringLiteral("export"), QStringLiteral("--format"), QStringLiteral("csv")}, 1},
        {{QStringLiteral("export"), QStringLiteral("--format"), QStringLiteral("json")}, 1},
        {{QStringLiteral("summary")}, 1},
        {{QStringLiteral("duplicates")}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(QLatin1Char(' ')).toStdString());
        QString errText;
        // The answer goes to /dev/full while err goes into a string, so only the answer's writes
        // fail.
        QTextStream out(&full);
        QTextStream err(&errText);
        EXPECT_EQ(RunLedgerCommand(c.args, QStringLiteral("selfinfo.ini"), out, err), c.exitCode);
        err.flush();
        EXPECT_TRUE(errText.startsWith(QStringLiteral("Cannot write the answer: No space left on device")))
            << errText.toStdString();
        // The ledger was read without trouble, so the error must be about writing alone.
        EXPECT_FALSE(errText.contains(QStringLiteral("Cannot read the ledger"))) << errText.toStdString();
    }
}

// A ledger copied for review where no one may write, read by an ordinary user.
TEST_F(LedgerCommand, AReadOnlyCopyReads)
{
    Store(Morning());
    std::filesystem::create_directories(dir.File("review/stbcfg"));
    // The WAL file is copied when present, so events not yet checkpointed reach the copy too.
    for (const char* name : {"ledger.sqlite", "ledger.sqlite-wal"}) {
        if (std::filesystem::exists(dir.File(std::string("stbcfg/") + name)))
            std::filesystem::copy_file(dir.File(std::string("stbcfg/") + name),
                                       dir.File(std::string("review/stbcfg/") + name));
    }
    // The files are made read-only. The folders then get 0555, so nothing new can be created
    // beside the database either.
    for (const char* path : {"review/stbcfg/ledger.sqlite", "review/stbcfg/ledger.sqlite-wal"})
        chmod(dir.File(path).c_str(), 0444);
    for (const char* path : {"review/stbcfg", "review"})
        ASSERT_EQ(chmod(dir.File(path).c_str(), 0555), 0);
    ScopedEnv review("XDG_DATA_HOME", dir.File("review"));
    // Permission bits don't bind root, so the read runs as an ordinary user for the read-only
    // setup to matter.
    AsOrdinaryUser reviewer(dir);
    const CommandResult result =
        RunCommand({QStringLiteral("export"), QStringLiteral("--format"), QStringLiteral("json")});
    EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
    // All ten Morning events come back from the read-only copy.
    EXPECT_EQ(QJsonDocument::fromJson(result.out.toUtf8()).array().size(), static_cast<qsizetype>(Morning().size()));
}

// A station killed mid-cycle left events in its journal: the reader says
// so, answers from the database and leaves the journal to the station.
TEST_F(LedgerCommand, EventsLeftInAStoppedStationsJournalAreNamed)
{
    Store(Morning());
    {
        // The journal sits beside the ledger file. It is appended to, then closed at the end of
        // the scope, before the command runs.
        std::unique_ptr<EventJournal> journal = EventJournal::Create(DefaultLocalLedgerFile());
        ASSERT_NE(journal, nullptr);
        ASSERT_TRUE(journal->Append({At("2024-05-01T11:00:00.000Z", "a", "c5", EventKind::Login, true),
                                     At("2024-05-01T11:01:00.000Z", "a", "c5", EventKind::ConfigureVerdict, true)}));
    }
    const CommandResult result =
        RunCommand({QStringLiteral("export"), QStringLiteral("--format"), QStringLiteral("json")});
    EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
    EXPECT_EQ(QJsonDocument::fromJson(result.out.toUtf8()).array().size(), static_cast<qsizetype>(Morning().size()));
    // The answer comes from the database alone. err opens with the count of journal events and the
    // ledger path.
    EXPECT_TRUE(
        result.err.startsWith(QStringLiteral("2 events wait in a journal beside %1").arg(DefaultLocalLedgerFile())))
        << result.err.toStdString();
    // The reader leaves the journal as it found it: still two events, for the station to commit.
    EXPECT_EQ(EventJournal::LeftEvents(DefaultLocalLedgerFile()), 2);
}

TEST_F(LedgerCommand, ReadsTheSharedLedgerAndGivesNoPartialAnswerWhenItIsDown)
{
    START_THROWAWAY_POSTGRES(server);
    {
        // Another station writes to its own local file and forwards to the shared ledger.
        // WaitForwarded waits up to 20 seconds for the events to arrive there.
        Ledger other(TestLedgerSettings(QString::fromStdString(dir.File("other.sqlite")), QStringLiteral("other"),
                                        server.Connection()));
        RecordBoxCycle(other, {QStringLiteral("P1"), QStringLiteral("00:d0:d0:00:00:01"), QStringLiteral("10.0.0.1")},
                       Verdict::Configured, CycleEnd::Disconnect);
        ASSERT_TRUE(other.WaitForwarded(20s));
    }
    // This event exists only locally, so it must not show up in an answer read from the shared
    // ledger.
    Store({At("2024-05-01T08:05:00.000Z", "here", "c1", EventKind::Disconnect, std::nullopt)});
    // The station's settings file, wherever the station keeps it, names the shared ledger.
    std::filesystem::create_directories(dir.File("settings"));
    const QString selfinfo = QString::fromStdString(dir.File("settings/selfinfo.ini"));
    // The settings file sits in a folder of its own and is passed in explicitly. Its Connection
    // key names the server.
    dir.Write("settings/selfinfo.ini", "[ledger]\r\nConnection=" + server.Connection().toStdString() + "\r\n");

    CommandResult result =
        RunCommand({QStringLiteral("export"), QStringLiteral("--format"), QStringLiteral("json")}, selfinfo);
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
    QJsonArray array = QJsonDocument::fromJson(result.out.toUtf8()).array();
    // Four events, all from the other station's cycle. The local "here" event is not among them.
    ASSERT_EQ(array.size(), 4);
    EXPECT_EQ(array[2][QStringLiteral("kind")].toString(), QStringLiteral("configure_verdict"));
    EXPECT_EQ(array[2][QStringLiteral("station")].toString(), QStringLiteral("other"));

    // Once the server is down, every command must refuse rather than answer from the local file.
    ASSERT_TRUE(server.Stop());
    // The local ledger alone would pass for the factory's: no answer, unless asked for.
    for (const QStringList& args :
         {QStringList{QStringLiteral("export"), QStringLiteral("--format"), QStringLiteral("json")},
          QStringList{QStringLiteral("summary")}, QStringList{QStringLiteral("duplicates")}}) {
        SCOPED_TRACE(args.join(u' ').toStdString());
        // Each refusal exits 2, writes nothing to out, and points the user to --local.
        result = RunCommand(args, selfinfo);
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_TRUE(result.out.isEmpty()) << result.out.toStdString();
        EXPECT_TRUE(result.err.contains(QStringLiteral("cannot reach the shared ledger"))) << result.err.toStdString();
        EXPECT_TRUE(result.err.contains(QStringLiteral("--local"))) << result.err.toStdString();
    }
    // --local reads the local file alone. err says so and names the file, and the answer holds
    // just the "here" event.
    result = RunCommand(
        {QStringLiteral("export"), QStringLiteral("--format"), QStringLiteral("json"), QStringLiteral("--local")},
        selfinfo);
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
    EXPECT_TRUE(result.err.contains(QStringLiteral("local ledger only"))) << result.err.toStdString();
    EXPECT_TRUE(result.err.contains(DefaultLocalLedgerFile())) << "names the file it read";
    array = QJsonDocument::fromJson(result.out.toUtf8()).array();
    ASSERT_EQ(array.size(), 1);
    EXPECT_EQ(array[0][QStringLiteral("station")].toString(), QStringLiteral("here"));
    // With --local and no shared identities to compare, duplicates finds none and exits 0.
    EXPECT_EQ(RunCommand({QStringLiteral("duplicates"), QStringLiteral("--local")}, selfinfo).exitCode, 0);
}

TEST_F(LedgerCommand, ASharedLedgerThatFreezesMidReadGivesNoAnswerInsteadOfHoldingTheCommand)
{
    START_THROWAWAY_POSTGRES(server, PostgresReach::Loopback);
    auto holder = OpenSharedForTest(server.Connection());
    ASSERT_NE(holder, nullptr);
    std::filesystem::create_directories(dir.File("settings"));
    const QString selfinfo = QString::fromStdString(dir.File("settings/selfinfo.ini"));
    dir.Write("settings/selfinfo.ini", "[ledger]\r\nConnection=" + server.Connection().toStdString() + "\r\n");
    // The test's own transaction holds the events table, so that every
    // command is in the middle of its read when the server freezes.
    QString error;
    // The lock is held inside an open transaction, so each command's read of events blocks until
    // the server freezes.
    ASSERT_TRUE(ExecSql(holder->Db(), QStringLiteral("BEGIN"), &error)) << error.toStdString();
    ASSERT_TRUE(ExecSql(holder->Db(), QStringLiteral("LOCK TABLE events IN ACCESS EXCLUSIVE MODE"), &error))
        << error.toStdString();
    const std::vector<std::pair<QStringList, int>> commands = {
        {{QStringLiteral("export"), QStringLiteral("--format"), QStringLiteral("json")}, 1},
        {{QStringLiteral("summary")}, 1},
        {{QStringLiteral("duplicates")}, 2},
    };
    std::vector<std::future<CommandResult>> readings;
    for (const auto& [args, status] : commands)
        readings.push_back(std::async(std::launch::async, [&, args] { return RunCommand(args, selfinfo); }));
    auto watcher = OpenSharedForTest(server.Connection());
    ASSERT_NE(watcher, nullptr);
    // Polls until pg_stat_activity shows one lock waiter per command, so the freeze catches all
    // three mid-read.
    ASSERT_TRUE(WaitUntil([&] {
        QSqlQuery waiting(watcher->Db());
        return waiting.exec(QStringLiteral("SELECT COUNT(*) FROM pg_stat_activity WHERE wait_event_type = 'Lock'")) &&
               waiting.next() && waiting.value(0).toInt() == static_cast<int>(commands.size());
    }));

    // The server is frozen for three minutes, and the case requires Frozen() to report more than
    // one.
    FrozenServer frozen(server, 3min);
    ASSERT_GT(frozen.Frozen(), 1u);
    // Its silence outlasts its own statement timeout.
    const auto answered = std::chrono::steady_clock::now() + kSharedSilence + 30s;
    for (std::size_t i = 0; i < commands.size(); ++i) {
        SCOPED_TRACE(commands[i].first.join(u' ').toStdString());
        // A future that isn't ready by the deadline means the command is still waiting on the
        // frozen server.
        ASSERT_EQ(readings[i].wait_until(answered), std::future_status::ready) << "the command waits for the server";
        const CommandResult result = readings[i].get();
        // Export and summary fail with 1 and duplicates with 2, as listed in commands, and each
        // says it cannot read the ledger.
        EXPECT_EQ(result.exitCode, commands[i].second);
        EXPECT_TRUE(result.err.contains(QStringLiteral("Cannot read the ledger"))) << result.err.toStdString();
    }
}

} // namespace
