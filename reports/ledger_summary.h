// What a shift produced, from the ledger: boxes configured, self-tests passed
// and failed, failures by the message shown, and the same per hour.
#pragma once

#include <QDateTime>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

class QSqlDatabase;
class QTextStream;

struct HourFigures {
    QDateTime start; // UTC
    qint64 configured = 0; // boxes whose configure succeeded
    qint64 selfTestPassed = 0;
    qint64 selfTestFailed = 0;
    qint64 failures = 0; // link failures and every other failed step the operator was told of
};

struct LedgerSummary {
    qint64 configured = 0;
    qint64 selfTestPassed = 0;
    qint64 selfTestFailed = 0;
    // By the text the operator was shown, most frequent first.
    std::vector<std::pair<QString, qint64>> failuresByMessage;
    // Hours with events, oldest first.
    std::vector<HourFigures> perHour;
};

// since: a ledger time stamp (UTC), empty for all.
std::optional<LedgerSummary> SummarizeLedger(QSqlDatabase& db, const QString& since, QString* error);
// The summary as text; hours in the station's local time.
void WriteSummary(const LedgerSummary& summary, QTextStream& out);
