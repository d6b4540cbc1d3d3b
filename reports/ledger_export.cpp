#include "reports/ledger_export.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <QTextStream>

#include <algorithm>

namespace {

// The exported fields, in CSV column order, under the same names in both formats.
struct ExportColumn {
    const char* name;
    QJsonValue (*value)(const LedgerEvent& event);
};
const ExportColumn kColumns[] = {
    {"time", [](const LedgerEvent& e) { return QJsonValue(e.occurredAt); }},
    {"station", [](const LedgerEvent& e) { return QJsonValue(e.station); }},
    {"operator", [](const LedgerEvent& e) { return QJsonValue(e.operatorName); }},
    {"version", [](const LedgerEvent& e) { return QJsonValue(e.version); }},
    {"cycle", [](const LedgerEvent& e) { return QJsonValue(e.cycleId); }},
    {"mode", [](const LedgerEvent& e) { return QJsonValue(e.mode); }},
    {"kind", [](const LedgerEvent& e) { return QJsonValue(e.kind); }},
    {"ok", [](const LedgerEvent& e) { return e.ok ? QJsonValue(*e.ok) : QJsonValue(); }},
    {"message", [](const LedgerEvent& e) { return QJsonValue(e.message); }},
    {"box_address", [](const LedgerEvent& e) { return QJsonValue(e.boxAddress); }},
    {"product_id", [](const LedgerEvent& e) { return QJsonValue(e.productId); }},
    {"mac_addr", [](const LedgerEvent& e) { return QJsonValue(e.macAddr); }},
    {"ip_addr", [](const LedgerEvent& e) { return QJsonValue(e.ipAddr); }},
    {"details", [](const LedgerEvent& e) { return QJsonValue(e.details); }},
    {"event_id", [](const LedgerEvent& e) { return QJsonValue(e.eventId); }},
};

QString CsvText(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::Bool: return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QJsonValue::Object: return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    case QJsonValue::Null: return QString();
    default: return value.toString();
    }
}

// A spreadsheet runs a cell that starts like a formula; an apostrophe before
// it makes the cell text (a serial number "=HYPERLINK(...)" reads as typed).
QString Defused(const QString& text)
{
    static const QString kFormulaStarts = QStringLiteral("=+-@\t\r");
    return !text.isEmpty() && kFormulaStarts.contains(text.front()) ? QLatin1Char('\'') + text : text;
}

QString CsvField(const QString& value)
{
    static const QString kSpecial = QStringLiteral(",\"\r\n");
    const QString text = Defused(value);
    if (std::none_of(text.begin(), text.end(), [](QChar c) { return kSpecial.contains(c); }))
        return text;
    QString escaped = text;
    escaped.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

} // namespace

bool ExportEvents(QSqlDatabase& db, const EventFilter& filter, ExportFormat format, QTextStream& out,
                  QString* error)
{
    if (format == ExportFormat::Csv) {
        QStringList header;
        for (const ExportColumn& column : kColumns)
            header << QString::fromLatin1(column.name);
        out << header.join(QLatin1Char(',')) << "\r\n";
        return ForEachEvent(
            db, filter,
            [&](const LedgerEvent& event) {
                QStringList fields;
                for (const ExportColumn& column : kColumns)
                    fields << CsvField(CsvText(column.value(event)));
                out << fields.join(QLatin1Char(',')) << "\r\n";
            },
            error);
    }
    bool first = true;
    out << "[";
    const bool read = ForEachEvent(
        db, filter,
        [&](const LedgerEvent& event) {
            QJsonObject object;
            for (const ExportColumn& column : kColumns)
                object.insert(QLatin1String(column.name), column.value(event));
            out << (first ? "\n" : ",\n") << QJsonDocument(object).toJson(QJsonDocument::Compact);
            first = false;
        },
        error);
    out << "\n]\n";
    return read;
}
