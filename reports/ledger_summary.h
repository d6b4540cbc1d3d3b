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
    QDateTime start;       // UTC
    qint64 configured = 0; // boxes whose configure succeeded
    qint64 selfTestPassed = 0;
    qint64 selfTestFailed = 0;
    qint64 failures = 0;    // link failures and every other failed step the operator was told of
    qint64 verified = 0;    // boxes whose read-back found what they were sent
    qint64 notVerified = 0; // boxes configured without such a read-back
};

// Boxes of one way of working (manual or line mode): how many were
// configured, and the median time a good box took from its first event to
// its last (configured, ended with a reboot or disconnect, no read-back that
// found anything different).
struct ModeFigures {
    QString mode;
    qint64 configured = 0;
    qint64 goodBoxes = 0;
    double medianGoodBoxSeconds = 0;
};

struct LedgerSummary {
    qint64 configured = 0;
    qint64 selfTestPassed = 0;
    qint64 selfTestFailed = 0;
    // What the read-backs found: boxes verified, boxes whose identity read
    // back differently, boxes whose other fields did; boxes configured whose
    // cycle ended without a self-test after the configure.
    qint64 verified = 0;
    qint64 identityDiffers = 0;
    qint64 otherFieldsDiffer = 0;
    qint64 neverVerified = 0;
    // By mode, manual first.
    std::vector<ModeFigures> perMode;
    // By the text the operator was shown, most frequent first.
    std::vector<std::pair<QString, qint64>> failuresByMessage;
    // Hours with events, oldest first.
    std::vector<HourFigures> perHour;
};

// The statements a summary runs, each with one place, for the time it starts
// from; the engine's own terms where they differ.
struct SummaryStatements {
    QString totals;
    QString neverVerified;
    QString configuredPerMode;
    QString goodBoxTimes;
    QString failures;
    QString hours;
    std::vector<QString> All() const
    {
        return {totals, neverVerified, configuredPerMode, goodBoxTimes, failures, hours};
    }
};
SummaryStatements SummaryStatementsFor(bool sharedDatabase);

// since: a ledger time stamp (UTC), empty for all.
std::optional<LedgerSummary> SummarizeLedger(QSqlDatabase& db, const QString& since, QString* error);
// The summary as text; hours in the station's local time.
void WriteSummary(const LedgerSummary& summary, QTextStream& out);
