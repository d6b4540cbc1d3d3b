#include "cli/ledger_command.h"

#include "ledger/event_journal.h"
#include "ledger/ledger_database.h"
#include "ledger/ledger_settings.h"
#include "ledger/server_watchdog.h"
#include "ledger/shared_connection.h"
#include "reports/ledger_chart.h"
#include "reports/ledger_duplicates.h"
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
// export, summary: the ledger could not be read or the chart not written.
constexpr int kFailed = 1;
// duplicates: an identity left with more than one box.
constexpr int kFound = 1;
// A usage error, or no whole answer: the shared ledger cannot be reached
// (duplicates: or any ledger cannot be read).
constexpr int kNoAnswer = 2;

const char kUsageText[] = "usage: stbcfg ledger export --format csv|json [--since DATE] [--station NAME] [--local]\n"
                          "       stbcfg ledger summary [--since DATE] [--chart FILE.png] [--local]\n"
                          "       stbcfg ledger duplicates [--since DATE] [--local]\n";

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

// The shared ledger when one is named, else (or when --local asks for it)
// the local one, read as it is. A shared ledger that cannot be reached gives
// no answer: the local file alone would pass for the whole factory's.
// watchdog ends the setting up of a shared ledger that stops answering.
std::unique_ptr<LedgerDatabase> OpenForReading(const QString& selfinfoPath, bool localOnly, QTextStream& err,
                                               int unreadable, int* status, ServerWatchdog& watchdog)
{
    const LedgerSettings settings = StationLedgerSettings(selfinfoPath);
    if (const qsizetype left = EventJournal::LeftEvents(settings.localFile); left > 0)
        err << left << " events wait in a journal beside " << settings.localFile
            << ", left by a station that was stopped: they are not in this answer, and reach the ledger when a "
               "station opens it again.\n";
    QString error;
    if (!settings.sharedConnection.isEmpty() && !localOnly) {
        std::unique_ptr<LedgerDatabase> db;
        if (const auto shared = SharedConnection::Parse(settings.sharedConnection, &error))
            db = LedgerDatabase::OpenShared(*shared, &error, LedgerAccess::Read, &watchdog);
        if (!db) {
            err << error << "\nThe shared ledger cannot be read, and this station's own ledger alone is no whole "
                   "answer; --local reads it (" << settings.localFile << ").\n";
            *status = kNoAnswer;
        }
        return db;
    }
    if (localOnly)
        err << "Reading this station's local ledger only: " << settings.localFile << '\n';
    if (!QFileInfo::exists(settings.localFile))
        err << "No ledger at " << settings.localFile << " yet: nothing has been recorded on this station.\n";
    auto db = LedgerDatabase::OpenLocal(settings.localFile, &error, LedgerAccess::Read);
    if (!db) {
        err << error << '\n';
        *status = unreadable;
    }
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

// Whether all that was written to out reached its file: a full disk or a
// closed pipe must not pass for a whole answer. Empty when it did, else why not.
std::optional<QString> Undelivered(QTextStream& out)
{
    out.flush();
    auto* file = qobject_cast<QFileDevice*>(out.device());
    if (file != nullptr && !file->flush())
        out.setStatus(QTextStream::WriteFailed);
    if (out.status() == QTextStream::Ok)
        return std::nullopt;
    return file != nullptr ? file->errorString() : QStringLiteral("the output took less than was written");
}

int Answer(const QStringList& args, const QString& selfinfoPath, QTextStream& out, QTextStream& err)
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
    const QCommandLineOption local(QStringLiteral("local"), QStringLiteral("this station's local ledger alone"));
    if (command == QLatin1String("export"))
        parser.addOptions({format, since, station, local});
    else if (command == QLatin1String("summary"))
        parser.addOptions({since, chart, local});
    else if (command == QLatin1String("duplicates"))
        parser.addOptions({since, local});
    else {
        err << (command.isEmpty() ? QString() : QStringLiteral("Unknown ledger command: %1\n").arg(command)) << kUsageText;
        return kNoAnswer;
    }
    if (!parser.parse(QStringList{QStringLiteral("ledger")} + args.mid(1)) || !parser.positionalArguments().isEmpty()) {
        err << (parser.errorText().isEmpty() ? QStringLiteral("Unexpected argument: %1").arg(parser.positionalArguments().value(0))
                                             : parser.errorText())
            << '\n' << kUsageText;
        return kNoAnswer;
    }

    EventFilter filter;
    if (parser.isSet(since)) {
        const std::optional<QString> stamp = SinceStamp(parser.value(since));
        if (!stamp) {
            err << "Not a date: " << parser.value(since) << " (write 2024-05-01 or 2024-05-01T08:00)\n";
            return kNoAnswer;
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
            return kNoAnswer;
        }
        filter.station = parser.value(station);
    }

    const bool duplicates = command == QLatin1String("duplicates");
    const int unreadable = duplicates ? kNoAnswer : kFailed;
    int unread = kDone;
    // A shared ledger that stops answering mid-read gives no answer instead of holding the command.
    ServerWatchdog watchdog(kSharedSilence);
    const std::unique_ptr<LedgerDatabase> ledger =
        OpenForReading(selfinfoPath, parser.isSet(local), err, unreadable, &unread, watchdog);
    if (!ledger)
        return unread;
    QSqlDatabase& db = ledger->Db();
    QString error;
    if (duplicates) {
        const std::optional<std::vector<RepeatedIdentity>> repeated =
            watchdog.Watch(db, [&] { return RepeatedIdentities(db, filter.since, &error); });
        if (!repeated) {
            err << "Cannot read the ledger: " << error << '\n';
            return kNoAnswer;
        }
        WriteRepeatedIdentities(*repeated, out);
        return repeated->empty() ? kDone : kFound;
    }
    if (exportFormat) {
        if (watchdog.Watch(db, [&] { return ExportEvents(db, filter, *exportFormat, out, &error); }))
            return kDone;
        if (out.status() == QTextStream::Ok) // else the answer could not be written, as told below
            err << "Cannot read the ledger: " << error << '\n';
        return kFailed;
    }
    const std::optional<LedgerSummary> summary =
        watchdog.Watch(db, [&] { return SummarizeLedger(db, filter.since, &error); });
    if (!summary) {
        err << "Cannot read the ledger: " << error << '\n';
        return kFailed;
    }
    WriteSummary(*summary, out);
    out.flush();
    return parser.isSet(chart) ? WriteChart(*summary, parser.value(chart), err) : kDone;
}

} // namespace

int RunLedgerCommand(const QStringList& args, const QString& selfinfoPath, QTextStream& out, QTextStream& err)
{
    const int status = Answer(args, selfinfoPath, out, err);
    const std::optional<QString> undelivered = Undelivered(out);
    if (!undelivered)
        return status;
    err << "Cannot write the answer: " << *undelivered << '\n';
    return args.value(0) == QLatin1String("duplicates") ? kNoAnswer : kFailed;
}
