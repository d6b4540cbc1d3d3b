#include "reports/ledger_summary.h"

#include "ledger/event_store.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QTextStream>
#include <QVariant>

namespace {

const QString kConfigured = QStringLiteral("COUNT(DISTINCT CASE WHEN kind = 'configure_verdict' AND ok = 1 THEN cycle_id END)");
const QString kPassed = QStringLiteral("SUM(CASE WHEN kind = 'self_test' AND ok = 1 THEN 1 ELSE 0 END)");
const QString kFailed = QStringLiteral("SUM(CASE WHEN kind = 'self_test' AND ok = 0 THEN 1 ELSE 0 END)");
// A failure the operator saw, with the text shown: a step that failed
// without a word (an older station's refused login, a counter the file did
// not take) is in the export, not among the failures.
const QString kIsFailure = QStringLiteral("((kind = 'link_failure' OR ok = 0) AND message <> '')");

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

QString HourText(const QDateTime& start)
{
    return start.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

} // namespace

std::optional<LedgerSummary> SummarizeLedger(QSqlDatabase& db, const QString& since, QString* error)
{
    LedgerSummary summary;
    QSqlQuery totals(db);
    if (!Run(totals, QStringLiteral("SELECT %1, %2, %3 FROM events WHERE occurred_at >= ?").arg(kConfigured, kPassed, kFailed),
             since, error) ||
        !totals.next())
        return std::nullopt;
    summary.configured = totals.value(0).toLongLong();
    summary.selfTestPassed = totals.value(1).toLongLong();
    summary.selfTestFailed = totals.value(2).toLongLong();

    QSqlQuery failures(db);
    if (!Run(failures,
             QStringLiteral("SELECT message, COUNT(*) AS times FROM events WHERE occurred_at >= ? AND %1"
                            " GROUP BY message ORDER BY times DESC, message")
                 .arg(kIsFailure),
             since, error))
        return std::nullopt;
    while (failures.next())
        summary.failuresByMessage.emplace_back(failures.value(0).toString(), failures.value(1).toLongLong());

    QSqlQuery hours(db);
    if (!Run(hours,
             QStringLiteral("SELECT substr(occurred_at, 1, 13) AS hour, %1, %2, %3,"
                            " SUM(CASE WHEN %4 THEN 1 ELSE 0 END) FROM events WHERE occurred_at >= ?"
                            " GROUP BY hour ORDER BY hour")
                 .arg(kConfigured, kPassed, kFailed, kIsFailure),
             since, error))
        return std::nullopt;
    while (hours.next()) {
        HourFigures hour;
        hour.start = QDateTime::fromString(hours.value(0).toString() + QStringLiteral(":00:00Z"), Qt::ISODate);
        hour.configured = hours.value(1).toLongLong();
        hour.selfTestPassed = hours.value(2).toLongLong();
        hour.selfTestFailed = hours.value(3).toLongLong();
        hour.failures = hours.value(4).toLongLong();
        summary.perHour.push_back(hour);
    }
    return summary;
}

void WriteSummary(const LedgerSummary& summary, QTextStream& out)
{
    out << "Boxes configured:   " << summary.configured << '\n'
        << "Self-tests passed:  " << summary.selfTestPassed << '\n'
        << "Self-tests failed:  " << summary.selfTestFailed << '\n';
    out << "Failures by message:\n";
    if (summary.failuresByMessage.empty())
        out << "  none\n";
    for (const auto& [message, times] : summary.failuresByMessage)
        out << QStringLiteral("  %1  %2\n").arg(times, 6).arg(message);
    out << "Per hour (local time)   configured  passed  failed  failures\n";
    for (const HourFigures& hour : summary.perHour) {
        out << QStringLiteral("  %1  %2  %3  %4  %5\n")
                   .arg(HourText(hour.start), -20)
                   .arg(hour.configured, 10)
                   .arg(hour.selfTestPassed, 6)
                   .arg(hour.selfTestFailed, 6)
                   .arg(hour.failures, 8);
    }
}
