#include "reports/ledger_export.h"

#include "ledger/legacy_records.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlQuery>
#include <QTextStream>
#include <QVariant>

#include <algorithm>

namespace {

enum class ValueKind { Text, Ok, Details };

// The exported fields, in CSV column order, under the same names in both
// formats, with the stored column each comes from.
struct ExportColumn {
    const char* name;
    EventColumn column;
    ValueKind kind = ValueKind::Text;
};
constexpr ExportColumn kColumns[] = {
    {"time", EventColumn::OccurredAt},
    {"station", EventColumn::Station},
    {"operator", EventColumn::Operator},
    {"version", EventColumn::Version},
    {"cycle", EventColumn::CycleId},
    {"mode", EventColumn::Mode},
    {"kind", EventColumn::Kind},
    {"ok", EventColumn::Ok, ValueKind::Ok},
    {"message", EventColumn::Message},
    {"box_address", EventColumn::BoxAddress},
    {"product_id", EventColumn::ProductId},
    {"mac_addr", EventColumn::MacAddr},
    {"ip_addr", EventColumn::IpAddr},
    {"details", EventColumn::Details, ValueKind::Details},
    {"event_id", EventColumn::EventId},
};

// A JSON object lists its members sorted by name.
const std::vector<ExportColumn> kJsonMembers = [] {
    std::vector<ExportColumn> members(std::begin(kColumns), std::end(kColumns));
    std::sort(members.begin(), members.end(),
              [](const ExportColumn& a, const ExportColumn& b) { return std::string_view(a.name) < b.name; });
    return members;
}();

QString Text(const QSqlQuery& row, EventColumn column) { return row.value(static_cast<int>(column)).toString(); }

// Details as the station writes them (compact JSON); an older station's
// self-test values are read as today's first.
QString DetailsText(const QSqlQuery& row)
{
    const QString stored = Text(row, EventColumn::Details);
    if (Text(row, EventColumn::Kind) != QLatin1String(EventKind::SelfTest))
        return stored.isEmpty() ? QStringLiteral("{}") : stored;
    LedgerEvent event;
    event.kind = QString::fromLatin1(EventKind::SelfTest);
    event.details = QJsonDocument::fromJson(stored.toUtf8()).object();
    ReadAsCurrent(event);
    return QString::fromUtf8(QJsonDocument(event.details).toJson(QJsonDocument::Compact));
}

// A spreadsheet runs a cell that starts like a formula; an apostrophe before
// it makes the cell text (a serial number "=HYPERLINK(...)" reads as typed).
void AppendCsvField(QString& line, const QString& value)
{
    static const QString kFormulaStarts = QStringLiteral("=+-@\t\r");
    const bool defuse = !value.isEmpty() && kFormulaStarts.contains(value.front());
    const bool quote = std::any_of(value.begin(), value.end(), [](QChar c) {
        return c == QLatin1Char(',') || c == QLatin1Char('"') || c == QLatin1Char('\r') || c == QLatin1Char('\n');
    });
    if (quote)
        line += QLatin1Char('"');
    if (defuse)
        line += QLatin1Char('\'');
    if (quote) {
        QString escaped = value;
        line += escaped.replace(QLatin1Char('"'), QStringLiteral("\"\""));
        line += QLatin1Char('"');
    } else {
        line += value;
    }
}

void AppendCsvLine(QString& line, const QSqlQuery& row)
{
    for (const ExportColumn& column : kColumns) {
        if (&column != kColumns)
            line += QLatin1Char(',');
        switch (column.kind) {
        case ValueKind::Text: AppendCsvField(line, Text(row, column.column)); break;
        case ValueKind::Details: AppendCsvField(line, DetailsText(row)); break;
        case ValueKind::Ok: {
            const QVariant ok = row.value(static_cast<int>(column.column));
            if (!ok.isNull())
                line += ok.toInt() != 0 ? QLatin1Char('1') : QLatin1Char('0');
            break;
        }
        }
    }
    line += QLatin1String("\r\n");
}

// A JSON string as QJsonDocument writes it: plain text goes as it is, the
// rarely seen text that needs escapes is left to Qt.
void AppendJsonString(QString& line, const QString& text)
{
    const bool plain = std::none_of(text.begin(), text.end(), [](QChar c) {
        return c.unicode() < 0x20 || c == QLatin1Char('"') || c == QLatin1Char('\\') || c.isSurrogate();
    });
    if (plain) {
        line += QLatin1Char('"');
        line += text;
        line += QLatin1Char('"');
        return;
    }
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    line += QString::fromUtf8(array.mid(1, array.size() - 2));
}

void AppendJsonObject(QString& line, const QSqlQuery& row)
{
    line += QLatin1Char('{');
    for (const ExportColumn& member : kJsonMembers) {
        if (&member != kJsonMembers.data())
            line += QLatin1Char(',');
        line += QLatin1Char('"');
        line += QLatin1String(member.name);
        line += QLatin1String("\":");
        switch (member.kind) {
        case ValueKind::Text: AppendJsonString(line, Text(row, member.column)); break;
        case ValueKind::Details: line += DetailsText(row); break;
        case ValueKind::Ok: {
            const QVariant ok = row.value(static_cast<int>(member.column));
            line += ok.isNull()       ? QLatin1String("null")
                    : ok.toInt() != 0 ? QLatin1String("true")
                                      : QLatin1String("false");
            break;
        }
        }
    }
    line += QLatin1Char('}');
}

} // namespace

bool ExportEvents(QSqlDatabase& db, const EventFilter& filter, ExportFormat format, QTextStream& out, QString* error)
{
    QSqlQuery rows(db);
    if (!SelectEvents(rows, filter, error))
        return false;
    // One line built at a time in a buffer that keeps its size.
    QString line;
    if (format == ExportFormat::Csv) {
        for (const ExportColumn& column : kColumns)
            line += (&column == kColumns ? QString() : QStringLiteral(",")) + QLatin1String(column.name);
        out << line << "\r\n";
        while (rows.next()) {
            line.resize(0);
            AppendCsvLine(line, rows);
            out << line;
        }
        return true;
    }
    out << "[";
    bool first = true;
    while (rows.next()) {
        line.resize(0);
        line += first ? QLatin1String("\n") : QLatin1String(",\n");
        AppendJsonObject(line, rows);
        out << line;
        first = false;
    }
    out << "\n]\n";
    return true;
}
