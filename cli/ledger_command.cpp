#include "cli/ledger_command.h"

#include "ledger/ledger_database.h"
#include "ledger/ledger_settings.h"
#include "ledger/shared_connection.h"
#include "reports/ledger_chart.h"
#include "reports/ledger_export.h"
#include "reports/ledger_summary.h"
#include "safefile/file_error_text.h"
#include "safefile/file_replacement.h"

#include <QBuffer>
#include <QCommandLineParser>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTextStream>

#include <memory>
#include <optional>
#include <string_view>

namespace {

constexpr int kDone = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;

const char kUsageText[] = "usage: stbcfg ledger export --format csv|json [--since DATE] [--station NAME]\n"
                          "       stbcfg ledger summary [--since DATE] [--chart FILE.png]\n";

// A ledger time stamp from an ISO date ("2024-05-01") or date and time
// ("2024-05-01T08:00", "2024-05-01 08:00:00+08:00"); local time unless an
// offset is given.
std::optional<QString> SinceStamp(const QString& text)
{
    const QString iso = text.trimmed().replace(QLatin1Char(' '), QLatin1Char('T'));
    const QDateTime since = iso.contains(QLatin1Char('T')) ? QDateTime::fromString(iso, Qt::ISODate)
                                                           : QDate::fromString(iso, Qt::ISODate).startOfDay();
    if (!since.isValid())
        return std::nullopt;
    return since.toUTC().toString(Qt::ISODateWithMs);
}

// The shared ledger when one is named and answers, else the local one.
std::unique_ptr<LedgerDatabase> OpenLedger(const QString& selfinfoPath, QTextStream& err)
{
    const LedgerSettings settings = StationLedgerSettings(selfinfoPath);
    QString error;
    if (!settings.sharedConnection.isEmpty()) {
        if (const auto shared = SharedConnection::Parse(settings.sharedConnection, &error)) {
            if (auto db = LedgerDatabase::OpenShared(*shared, &error))
                return db;
        }
        err << error << "\nReading this station's local ledger only: " << settings.localFile << '\n';
    }
    if (!QFileInfo::exists(settings.localFile)) {
        err << "No ledger at " << settings.localFile << ": nothing has been recorded on this station.\n";
        return nullptr;
    }
    auto db = LedgerDatabase::OpenLocal(settings.localFile, &error);
    if (!db)
        err << error << '\n';
    return db;
}

int WriteChart(const LedgerSummary& summary, const QString& file, QTextStream& err)
{
    // Text on an image needs the fonts of a graphical application.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) {
        err << "The chart needs a graphical application (QGuiApplication, offscreen will do).\n";
        return kFailed;
    }
    QByteArray png;
    QBuffer buffer(&png);
    if (!buffer.open(QIODevice::WriteOnly) || !DrawHourlyChart(summary).save(&buffer, "PNG")) {
        err << "Cannot draw the chart\n";
        return kFailed;
    }
    // Renamed into place whole: never written through a link or into a pipe
    // planted at the name, never left half-written.
    if (const int error = SaveFile(QFile::encodeName(file).toStdString(),
                                   std::string_view(png.constData(), static_cast<std::size_t>(png.size())))) {
        err << "Cannot write the chart to " << file << ": " << QString::fromStdString(SaveErrorText(error)) << '\n';
        return kFailed;
    }
    return kDone;
}

} // namespace

int RunLedgerCommand(const QStringList& args, const QString& selfinfoPath, QTextStream& out, QTextStream& err)
{
    const QString command = args.value(0);
    if (command == QLatin1String("--help") || command == QLatin1String("-h")) {
        out << kUsageText;
        return kDone;
    }
    QCommandLineParser parser;
    const QCommandLineOption format(QStringLiteral("format"), QStringLiteral("csv or json"), QStringLiteral("format"));
    const QCommandLineOption since(QStringLiteral("since"), QStringLiteral("events from DATE on"), QStringLiteral("DATE"));
    const QCommandLineOption station(QStringLiteral("station"), QStringLiteral("one station's events"), QStringLiteral("NAME"));
    const QCommandLineOption chart(QStringLiteral("chart"), QStringLiteral("draw the hours as PNG"), QStringLiteral("FILE"));
    if (command == QLatin1String("export"))
        parser.addOptions({format, since, station});
    else if (command == QLatin1String("summary"))
        parser.addOptions({since, chart});
    else {
        err << (command.isEmpty() ? QString() : QStringLiteral("Unknown ledger command: %1\n").arg(command)) << kUsageText;
        return kUsage;
    }
    if (!parser.parse(QStringList{QStringLiteral("ledger")} + args.mid(1)) || !parser.positionalArguments().isEmpty()) {
        err << (parser.errorText().isEmpty() ? QStringLiteral("Unexpected argument: %1").arg(parser.positionalArguments().value(0))
                                             : parser.errorText())
            << '\n' << kUsageText;
        return kUsage;
    }

    EventFilter filter;
    if (parser.isSet(since)) {
        const std::optional<QString> stamp = SinceStamp(parser.value(since));
        if (!stamp) {
            err << "Not a date: " << parser.value(since) << " (write 2024-05-01 or 2024-05-01T08:00)\n";
            return kUsage;
        }
        filter.since = *stamp;
    }
    std::optional<ExportFormat> exportFormat;
    if (command == QLatin1String("export")) {
        const QString name = parser.value(format);
        if (name == QLatin1String("csv"))
            exportFormat = ExportFormat::Csv;
        else if (name == QLatin1String("json"))
            exportFormat = ExportFormat::Json;
        else {
            err << "Choose the export format: --format csv or --format json\n";
            return kUsage;
        }
        filter.station = parser.value(station);
    }

    const std::unique_ptr<LedgerDatabase> ledger = OpenLedger(selfinfoPath, err);
    if (!ledger)
        return kFailed;
    QString error;
    if (exportFormat) {
        if (ExportEvents(ledger->Db(), filter, *exportFormat, out, &error))
            return kDone;
        err << "Cannot read the ledger: " << error << '\n';
        return kFailed;
    }
    const std::optional<LedgerSummary> summary = SummarizeLedger(ledger->Db(), filter.since, &error);
    if (!summary) {
        err << "Cannot read the ledger: " << error << '\n';
        return kFailed;
    }
    WriteSummary(*summary, out);
    out.flush();
    return parser.isSet(chart) ? WriteChart(*summary, parser.value(chart), err) : kDone;
}
