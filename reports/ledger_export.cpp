#include "reports/ledger_export.h"

#include "config/text_encoding.h"
#include "ledger/json_text.h"
#include "ledger/legacy_records.h"
#include "ledger/raw_rows.h"

#include <QIODevice>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>

#include <algorithm>
#include <string>
#include <string_view>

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

// Written out in pieces of about this size.
constexpr std::size_t kChunk = 1 << 16;

// A stored text as the station reads it: bytes that are not UTF-8 read as
// Qt reads them (replacement characters).
std::string_view Readable(std::string_view stored, std::string& storage)
{
    if (IsValidUtf8(stored))
        return stored;
    storage = QString::fromUtf8(stored.data(), static_cast<qsizetype>(stored.size())).toStdString();
    return storage;
}

// Details as the station writes them (compact JSON); an older station's
// self-test values are read as today's first.
std::string_view Details(const RawRows& row, std::string& storage)
{
    const std::string_view stored = row.Text(static_cast<int>(EventColumn::Details));
    if (row.Text(static_cast<int>(EventColumn::Kind)) != EventKind::SelfTest)
        return stored.empty() ? std::string_view("{}") : Readable(stored, storage);
    LedgerEvent event;
    event.kind = QString::fromLatin1(EventKind::SelfTest);
    event.details = QJsonDocument::fromJson(QByteArray(stored.data(), static_cast<qsizetype>(stored.size()))).object();
    ReadAsCurrent(event);
    storage = QJsonDocument(event.details).toJson(QJsonDocument::Compact).toStdString();
    return storage;
}

// A spreadsheet runs a cell that starts like a formula; an apostrophe before
// it makes the cell text (a serial number "=HYPERLINK(...)" reads as typed).
void AppendCsvField(std::string& out, std::string_view value)
{
    const bool defuse = !value.empty() && std::string_view("=+-@\t\r").find(value.front()) != std::string_view::npos;
    const bool quote = value.find_first_of(",\"\r\n") != std::string_view::npos;
    if (quote)
        out += '"';
    if (defuse)
        out += '\'';
    if (!quote) {
        out += value;
        return;
    }
    for (const char c : value) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
}

void AppendCsvLine(std::string& out, const RawRows& row)
{
    std::string storage;
    for (const ExportColumn& column : kColumns) {
        if (&column != kColumns)
            out += ',';
        const int at = static_cast<int>(column.column);
        switch (column.kind) {
        case ValueKind::Text: AppendCsvField(out, Readable(row.Text(at), storage)); break;
        case ValueKind::Details: AppendCsvField(out, Details(row, storage)); break;
        case ValueKind::Ok:
            if (!row.IsNull(at))
                out += row.Text(at) != "0" ? '1' : '0';
            break;
        }
    }
    out += "\r\n";
}

void AppendJsonObject(std::string& out, const RawRows& row)
{
    std::string storage;
    out += '{';
    for (const ExportColumn& member : kJsonMembers) {
        if (&member != kJsonMembers.data())
            out += ',';
        out += '"';
        out += member.name;
        out += "\":";
        const int at = static_cast<int>(member.column);
        switch (member.kind) {
        case ValueKind::Text: AppendJsonString(out, Readable(row.Text(at), storage)); break;
        case ValueKind::Details: out += Details(row, storage); break;
        case ValueKind::Ok: out += row.IsNull(at) ? "null" : row.Text(at) != "0" ? "true" : "false"; break;
        }
    }
    out += '}';
}

// Writes what was built to the stream's device as it is (UTF-8), or through
// the stream when it writes into a string. False, with the stream's status
// WriteFailed, when the device took less (a full disk, a closed pipe).
bool Emit(QTextStream& stream, std::string& built)
{
    if (QIODevice* device = stream.device()) {
        stream.flush();
        if (device->write(built.data(), static_cast<qint64>(built.size())) != static_cast<qint64>(built.size()))
            stream.setStatus(QTextStream::WriteFailed);
    } else {
        stream << QString::fromUtf8(built.data(), static_cast<qsizetype>(built.size()));
    }
    built.clear();
    return stream.status() == QTextStream::Ok;
}

} // namespace

bool ExportEvents(QSqlDatabase& db, const EventFilter& filter, ExportFormat format, QTextStream& out, QString* error)
{
    const EventSelection selection = SelectionOf(filter);
    std::vector<QByteArray> values;
    for (const QString& value : selection.values)
        values.push_back(value.toUtf8());
    RawRows rows(db, selection.sql, values);
    std::string built;
    built.reserve(2 * kChunk);
    if (format == ExportFormat::Csv) {
        for (const ExportColumn& column : kColumns)
            built += (&column == kColumns ? "" : ",") + std::string(column.name);
        built += "\r\n";
        while (rows.Next()) {
            AppendCsvLine(built, rows);
            if (built.size() >= kChunk && !Emit(out, built))
                return false;
        }
    } else {
        built += '[';
        bool first = true;
        while (rows.Next()) {
            built += first ? "\n" : ",\n";
            AppendJsonObject(built, rows);
            first = false;
            if (built.size() >= kChunk && !Emit(out, built))
                return false;
        }
        built += "\n]\n";
    }
    if (!Emit(out, built))
        return false;
    if (!rows.Error().isEmpty()) {
        *error = rows.Error();
        return false;
    }
    return true;
}
