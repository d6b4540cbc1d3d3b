/*
 * Writes ledger events read through ForEachEvent as CSV or as a JSON array, in one pass and
 * without holding the events in memory. CSV rows follow kCsvHeader's order, and JSON objects use
 * the same keys. ok becomes empty or 1/0 in CSV and null or a boolean in JSON; details is written
 * as compact JSON in both.
 */
#include "ledger/ledger_export.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <QTextStream>

#include <algorithm>

namespace {

const QStringList kCsvHeader = {
    QStringLiteral("time"),       QStringLiteral("station"),    QStringLiteral("operator"),
    QStringLiteral("version"),    QStringLiteral("cycle"),      QStringLiteral("kind"),
    QStringLiteral("ok"),         QStringLiteral("message"),    QStringLiteral("box_address"),
    QStringLiteral("product_id"), QStringLiteral("mac_addr"),   QStringLiteral("ip_addr"),
    QStringLiteral("details"),    QStringLiteral("event_id"),
};

// Only a field with a comma, double quote, CR or LF is quoted, with its inner quotes doubled: say
// "hi" becomes "say ""hi""" and plain text passes through as it is.
QString CsvField(const QString& text)
{
    static const QString kSpecial = QStringLiteral(",\"\r\n");
    const bool quote = std::any_of(text.begin(), text.end(), [](QChar c) { return kSpecial.contains(c); });
    if (!quote)
        return text;
    QString escaped = text;
    escaped.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

QString CsvLine(const LedgerEvent& event)
{
    const QString ok = event.ok ? QString::number(*event.ok ? 1 : 0) : QString();
    // An empty details object is written as {} and stays unquoted; any key brings double quotes,
    // so such a field is always quoted.
    const QString details = QString::fromUtf8(QJsonDocument(event.details).toJson(QJsonDocument::Compact));
    const QStringList fields = {event.occurredAt, event.station,   event.operatorName, event.version, event.cycleId,
                                event.kind,       ok,              event.message,      event.boxAddress,
                                event.productId,  event.macAddr,   event.ipAddr,       details,       event.eventId};
    QStringList escaped;
    for (const QString& field : fields)
        escaped << CsvField(field);
    return escaped.join(QLatin1Char(','));
}

QJsonObject JsonOf(const LedgerEvent& event)
{
    return {
        {QStringLiteral("time"), event.occurredAt},
        {QStringLiteral("station"), event.station},
        {QStringLiteral("operator"), event.operatorName},
        {QStringLiteral("version"), event.version},
        {QStringLiteral("cycle"), event.cycleId},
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
}

} // namespace

bool ExportEvents(QSqlDatabase& db, const EventFilter& filter, ExportFormat format, QTextStream& out,
                  QString* error)
{
    if (format == ExportFormat::Csv) {
        // The header is written even when no event matches, and every line ends in CRLF.
        out << kCsvHeader.join(QLatin1Char(',')) << "\r\n";
        return ForEachEvent(db, filter, [&](const LedgerEvent& event) { out << CsvLine(event) << "\r\n"; }, error);
    }
    bool first = true;
    out << "[";
    const bool read = ForEachEvent(
        db, filter,
        [&](const LedgerEvent& event) {
            // Each object starts a new line, and a comma ends the previous one; with no events the
            // output is "[", a newline and "]".
            out << (first ? "\n" : ",\n") << QJsonDocument(JsonOf(event)).toJson(QJsonDocument::Compact);
            first = false;
        },
        error);
    // The array is closed even when reading failed part way, and the return value tells the caller
    // whether the output is complete.
    out << "\n]\n";
    return read;
}
