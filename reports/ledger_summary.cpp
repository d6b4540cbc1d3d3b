/*
 * Builds the summary's SQL once for the database's engine, then runs the statements against the
 * events table, each bound to the same start time, to fill a LedgerSummary. SummarizeLedger runs
 * them in order: totals, never verified, per mode, failures by message, per hour. It stops at the
 * first statement that fails, with error set. WriteSummary turns a finished summary into
 * fixed-width text, with hour starts shown in local time.
 */
#include "reports/ledger_summary.h"

#include "ledger/event_store.h"
#include "ledger/ledger_event.h"
#include "ledger/sql_session.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QTextStream>
#include <QVariant>

#include <algorithm>
#include <map>

namespace {

// Counts distinct cycles rather than rows, so a cycle with two successful configure verdicts
// counts once; rows that match no case give NULL, which COUNT skips.
const QString kConfigured =
    QStringLiteral("COUNT(DISTINCT CASE WHEN kind = 'configure_verdict' AND ok = 1 THEN cycle_id END)");
// Self-test figures count rows, not cycles: a box whose self-test passed twice adds two.
const QString kPassed = QStringLiteral("SUM(CASE WHEN kind = 'self_test' AND ok = 1 THEN 1 ELSE 0 END)");
const QString kFailed = QStringLiteral("SUM(CASE WHEN kind = 'self_test' AND ok = 0 THEN 1 ELSE 0 END)");
// A cycle with several successful read-backs is one verified box.
const QString kVerified = QStringLiteral("COUNT(DISTINCT CASE WHEN kind = 'verify' AND ok = 1 THEN cycle_id END)");
// A failure the operator saw, with the text shown: a step that failed
// without a word (an older station's refused login, a counter the file did
// not take) is in the export, not among the failures.
const QString kIsFailure = QStringLiteral("((kind = 'link_failure' OR ok = 0) AND message <> '')");

// Boxes whose read-back found verdict.
QString ReadBackFound(const char* verdict)
{
    // Matches the stored details text, so it finds only the compact form
    // "verdict":"identity_differs" with no space after the colon. The LIKE wildcards sit next to
    // quotes, not digits, so arg() replaces only %1.
    return QStringLiteral("COUNT(DISTINCT CASE WHEN kind = 'verify' AND details LIKE '%\"verdict\":\"%1\"%'"
                          " THEN cycle_id END)")
        .arg(QLatin1String(verdict));
}

// A configure that succeeded in a cycle that ended, without a read-back after it.
const QString kNeverVerified = QStringLiteral(
    "SELECT COUNT(DISTINCT c.cycle_id) FROM events c WHERE c.kind = 'configure_verdict' AND c.ok = 1"
    " AND c.occurred_at >= ?"
    " AND EXISTS (SELECT 1 FROM events e WHERE e.cycle_id = c.cycle_id AND e.kind IN ('reboot', 'disconnect')"
    " AND e.id > c.id)"
    " AND NOT EXISTS (SELECT 1 FROM events v WHERE v.cycle_id = c.cycle_id AND v.kind = 'verify' AND v.id > c.id)");

// Good boxes with their mode and the seconds from their first event to their
// last: configured, ended with a reboot or disconnect, no read-back that
// found anything different. The seconds in each engine's own terms.
QString GoodBoxTimes(bool sharedDatabase)
{
    // julianday gives days, so the difference times 86400 is seconds: 0.001 days becomes 86.4 s.
    // On the shared engine, the text stamps are cast to timestamptz and EXTRACT(EPOCH) of the
    // interval gives seconds directly.
    const QString seconds =
        sharedDatabase
            ? QStringLiteral("EXTRACT(EPOCH FROM (MAX(e.occurred_at)::timestamptz - MIN(e.occurred_at)::timestamptz))")
            : QStringLiteral("(julianday(MAX(e.occurred_at)) - julianday(MIN(e.occurred_at))) * 86400.0");
    // Only the configure subquery is limited by time, so the statement keeps a single placeholder.
    // MIN and MAX span every event of a kept cycle, including ones before the start time.
    // MIN(e.mode) gives one mode per cycle.
    return QStringLiteral(
               "SELECT MIN(e.mode), %1 FROM events e WHERE e.cycle_id IN ("
               " SELECT cycle_id FROM events WHERE kind = 'configure_verdict' AND ok = 1 AND occurred_at >= ?"
               " INTERSECT SELECT cycle_id FROM events WHERE kind IN ('reboot', 'disconnect')"
               " EXCEPT SELECT cycle_id FROM events WHERE kind = 'verify' AND ok = 0)"
               " GROUP BY e.cycle_id")
        .arg(seconds);
}

// Every statement here has exactly one placeholder, the start time. The query is forward-only
// because each result is read once, front to back. On failure, error gets the driver's trimmed
// message, so error must point somewhere.
bool Run(QSqlQuery& query, const QString& sql, const QString& since, QString* error)
{
    query.setForwardOnly(true);
    query.prepare(sql);
    query.addBindValue(NotNull(since));
    if (query.exec())
        return true;
    *error = query.lastError().text().trimmed();
    return false;
}

// Takes the values by copy so nth_element may reorder them. For an even count it returns the upper
// middle: {10, 20, 30, 40} gives index 2, which is 30. No values gives 0.
double Median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    const auto middle = values.begin() + static_cast<long>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

bool SummarizeModes(QSqlDatabase& db, const SummaryStatements& statements, const QString& since, LedgerSummary& summary,
                    QString* error)
{
    // Seeds both known modes so each appears in the output, with zeros, even when it had no boxes.
    std::map<QString, ModeFigures> modes;
    for (const char* mode : {CycleMode::Manual, CycleMode::Line})
        modes[QString::fromLatin1(mode)].mode = QString::fromLatin1(mode);
    QSqlQuery configured(db);
    if (!Run(configured, statements.configuredPerMode, since, error))
        return false;
    while (configured.next()) {
        // A mode value other than the two seeded ones gets its own entry here.
        ModeFigures& figures = modes[configured.value(0).toString()];
        figures.mode = configured.value(0).toString();
        figures.configured = configured.value(1).toLongLong();
    }
    QSqlQuery good(db);
    if (!Run(good, statements.goodBoxTimes, since, error))
        return false;
    std::map<QString, std::vector<double>> times;
    while (good.next())
        times[good.value(0).toString()].push_back(good.value(1).toDouble());
    // operator[] gives an empty vector to a mode with no good boxes, so it reports 0 boxes and a
    // median of 0. The vector is moved because it is not used afterwards.
    for (auto& [mode, figures] : modes) {
        figures.goodBoxes = static_cast<qint64>(times[mode].size());
        figures.medianGoodBoxSeconds = Median(std::move(times[mode]));
    }
    // Manual first, then line, then any other modes in the map's name order.
    summary.perMode.push_back(modes[QString::fromLatin1(CycleMode::Manual)]);
    summary.perMode.push_back(modes[QString::fromLatin1(CycleMode::Line)]);
    for (const auto& [mode, figures] : modes) {
        if (mode != QLatin1String(CycleMode::Manual) && mode != QLatin1String(CycleMode::Line))
            summary.perMode.push_back(figures);
    }
    return true;
}

QString HourText(const QDateTime& start) { return start.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")); }

} // namespace

SummaryStatements SummaryStatementsFor(bool sharedDatabase)
{
    SummaryStatements statements;
    // One row of six aggregates, read back in this order as columns 0 to 5.
    statements.totals = QStringLiteral("SELECT %1, %2, %3, %4, %5, %6 FROM events WHERE occurred_at >= ?")
                            .arg(kConfigured, kPassed, kFailed, kVerified, ReadBackFound("identity_differs"),
                                 ReadBackFound("other_fields_differ"));
    statements.neverVerified = kNeverVerified;
    statements.configuredPerMode = QStringLiteral("SELECT mode, COUNT(DISTINCT cycle_id) FROM events"
                                                  " WHERE kind = 'configure_verdict' AND ok = 1 AND occurred_at >= ?"
                                                  " GROUP BY mode");
    statements.goodBoxTimes = GoodBoxTimes(sharedDatabase);
    // Groups on the exact message text; ties in frequency are ordered by message.
    statements.failures = QStringLiteral("SELECT message, COUNT(*) AS times FROM events WHERE occurred_at >= ? AND %1"
                                         " GROUP BY message ORDER BY times DESC, message")
                              .arg(kIsFailure);
    // The first 13 characters of an ISO stamp are its hour ("…T14"), so rows group by UTC hour,
    // and hours without events give no row. Failures are the fourth column here and verified the
    // fifth, unlike the totals order.
    statements.hours = QStringLiteral("SELECT substr(occurred_at, 1, 13) AS hour, %1, %2, %3,"
                                      " SUM(CASE WHEN %4 THEN 1 ELSE 0 END), %5 FROM events WHERE occurred_at >= ?"
                                      " GROUP BY hour ORDER BY hour")
                           .arg(kConfigured, kPassed, kFailed, kIsFailure, kVerified);
    return statements;
}

// Aggregates without GROUP BY return one row even when no events match, so a missing first row
// after totals or neverVerified means the read itself went wrong.
std::optional<LedgerSummary> SummarizeLedger(QSqlDatabase& db, const QString& since, QString* error)
{
    LedgerSummary summary;
    QSqlQuery totals(db);
    // The engine's own date arithmetic is needed only for the good-box times. The other statements
    // are the same for both engines.
    const SummaryStatements statements = SummaryStatementsFor(IsSharedDatabase(db));
    if (!Run(totals, statements.totals, since, error) || !totals.next())
        return std::nullopt;
    summary.configured = totals.value(0).toLongLong();
    summary.selfTestPassed = totals.value(1).toLongLong();
    summary.selfTestFailed = totals.value(2).toLongLong();
    summary.verified = totals.value(3).toLongLong();
    summary.identityDiffers = totals.value(4).toLongLong();
    summary.otherFieldsDiffer = totals.value(5).toLongLong();

    QSqlQuery neverVerified(db);
    if (!Run(neverVerified, statements.neverVerified, since, error) || !neverVerified.next())
        return std::nullopt;
    summary.neverVerified = neverVerified.value(0).toLongLong();
    // Appends the mode rows to summary.perMode, with manual first.
    if (!SummarizeModes(db, statements, since, summary, error))
        return std::nullopt;

    QSqlQuery failures(db);
    if (!Run(failures, statements.failures, since, error))
        return std::nullopt;
    while (failures.next())
        summary.failuresByMessage.emplace_back(failures.value(0).toString(), failures.value(1).toLongLong());

    QSqlQuery hours(db);
    if (!Run(hours, statements.hours, since, error))
        return std::nullopt;
    while (hours.next()) {
        HourFigures hour;
        // Appending ":00:00Z" to the hour text makes a full UTC stamp: "…T14" becomes
        // "…T14:00:00Z".
        hour.start = QDateTime::fromString(hours.value(0).toString() + QStringLiteral(":00:00Z"), Qt::ISODate);
        hour.configured = hours.value(1).toLongLong();
        hour.selfTestPassed = hours.value(2).toLongLong();
        hour.selfTestFailed = hours.value(3).toLongLong();
        hour.failures = hours.value(4).toLongLong();
        hour.verified = hours.value(5).toLongLong();
        // Configures and read-backs are counted in the hour of their own events. A box configured
        // at 13:59 and verified at 14:01 puts more verified than configured into hour 14, so the
        // difference is clamped at zero.
        hour.notVerified = std::max<qint64>(0, hour.configured - hour.verified);
        summary.perHour.push_back(hour);
    }
    return summary;
}

// Columns are padded with arg() field widths. A negative width left-aligns, as for the mode and
// the hour text.
void WriteSummary(const LedgerSummary& summary, QTextStream& out)
{
    out << "Boxes configured:   " << summary.configured << '\n'
        << "Self-tests passed:  " << summary.selfTestPassed << '\n'
        << "Self-tests failed:  " << summary.selfTestFailed << '\n';
    out << "Read back:\n"
        << "  verified                      " << summary.verified << '\n'
        << "  identity differs              " << summary.identityDiffers << '\n'
        << "  other fields differ           " << summary.otherFieldsDiffer << '\n'
        << "  configured, never verified    " << summary.neverVerified << '\n';
    out << "Boxes per mode      configured  good  median per good box\n";
    for (const ModeFigures& mode : summary.perMode)
        out << QStringLiteral("  %1  %2  %3  %4 s\n")
                   .arg(mode.mode, -16)
                   .arg(mode.configured, 10)
                   .arg(mode.goodBoxes, 4)
                   .arg(mode.medianGoodBoxSeconds, 8, 'f', 1);
    out << "Failures by message:\n";
    // "none" is printed only when there are no failures; the loop below then writes nothing.
    if (summary.failuresByMessage.empty())
        out << "  none\n";
    for (const auto& [message, times] : summary.failuresByMessage)
        out << QStringLiteral("  %1  %2\n").arg(times, 6).arg(message);
    // The hourly table leaves out notVerified, although it is computed for each hour.
    out << "Per hour (local time)   configured  passed  failed  failures  verified\n";
    for (const HourFigures& hour : summary.perHour) {
        out << QStringLiteral("  %1  %2  %3  %4  %5  %6\n")
                   .arg(HourText(hour.start), -20)
                   .arg(hour.configured, 10)
                   .arg(hour.selfTestPassed, 6)
                   .arg(hour.selfTestFailed, 6)
                   .arg(hour.failures, 8)
                   .arg(hour.verified, 8);
    }
}
