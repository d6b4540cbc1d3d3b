#include "ledger/event_journal.h"

#include "ledger/event_store.h"
#include "ledger/json_text.h"
#include "safefile/file_replacement.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <limits>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kMark = QStringLiteral("-pending-");
const QString kMaking = QStringLiteral("-new");

// The event's texts under their names in a line.
const std::pair<const char*, QString LedgerEvent::*> kTexts[] = {
    {"uid", &LedgerEvent::eventId},       {"at", &LedgerEvent::occurredAt},
    {"station", &LedgerEvent::station},   {"operator", &LedgerEvent::operatorName},
    {"version", &LedgerEvent::version},   {"cycle", &LedgerEvent::cycleId},
    {"mode", &LedgerEvent::mode},         {"kind", &LedgerEvent::kind},
    {"message", &LedgerEvent::message},   {"box", &LedgerEvent::boxAddress},
    {"product", &LedgerEvent::productId}, {"mac", &LedgerEvent::macAddr},
    {"ip", &LedgerEvent::ipAddr}};

// One line of the journal: written by hand, as it is written at every event.
void AppendLine(std::string& out, const LedgerEvent& event)
{
    out += '{';
    for (const auto& [key, text] : kTexts) {
        out += '"';
        out += key;
        out += "\":";
        const QByteArray utf8 = (event.*text).toUtf8();
        AppendJsonString(out, std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
        out += ',';
    }
    if (event.ok)
        out += *event.ok ? "\"ok\":true," : "\"ok\":false,";
    out += "\"details\":";
    const QByteArray details = QJsonDocument(event.details).toJson(QJsonDocument::Compact);
    out.append(details.constData(), static_cast<std::size_t>(details.size()));
    out += "}\n";
}

LedgerEvent EventOf(const QJsonObject& line)
{
    LedgerEvent event;
    for (const auto& [key, text] : kTexts)
        event.*text = line.value(QLatin1String(key)).toString();
    event.details = line.value(QStringLiteral("details")).toObject();
    if (line.value(QStringLiteral("ok")).isBool())
        event.ok = line.value(QStringLiteral("ok")).toBool();
    return event;
}

QString Failure(const QString& what, const QString& path)
{
    return QStringLiteral("%1 %2: %3").arg(what, path, QString::fromLocal8Bit(std::strerror(errno)));
}

// The events of the first line's round, up to the first line that is not
// whole: one cut short by a kill was never reported as recorded, and what
// follows it is left from an earlier round, already committed.
std::vector<LedgerEvent> EventsIn(const QByteArray& text)
{
    std::vector<LedgerEvent> events;
    QByteArray round;
    qsizetype start = 0;
    for (qsizetype end = text.indexOf('\n'); end >= 0; start = end + 1, end = text.indexOf('\n', start)) {
        const QByteArray line = text.mid(start, end - start);
        const qsizetype space = line.indexOf(' ');
        if (space <= 0 || (!round.isEmpty() && line.first(space) != round))
            break;
        const QJsonDocument json = QJsonDocument::fromJson(line.sliced(space + 1));
        if (!json.isObject() || json.object().value(QStringLiteral("uid")).toString().isEmpty())
            break;
        round = line.first(space);
        events.push_back(EventOf(json.object()));
    }
    return events;
}

// What is done with a left journal's events: false, with a message in
// error, when it cannot be.
using LeftEventsUse = std::function<bool(const QString& path, const std::vector<LedgerEvent>& events, QString* error)>;

// Hands use the events of the journal at path unless a live station holds
// it, then removes it when asked to.
bool ReadLeftJournal(const QString& path, const LeftEventsUse& use, bool remove, QString* error)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // Committed by another station meanwhile, or no journal a station made.
        if (errno == ENOENT || errno == ELOOP || errno == EACCES)
            return true;
        *error = Failure(QStringLiteral("cannot open the ledger's journal"), path);
        return false;
    }
    struct stat status {};
    bool done = true;
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_uid == ::geteuid() &&
        ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        std::string text;
        if (const int failed = ReadToEnd(fd, text, std::numeric_limits<std::size_t>::max()); failed != 0) {
            errno = failed;
            *error = Failure(QStringLiteral("cannot read the ledger's journal"), path);
            done = false;
        } else {
            done = use(path, EventsIn(QByteArray::fromStdString(text)), error);
            if (done && remove)
                ::unlink(name.constData());
        }
    }
    ::close(fd);
    return done;
}

// A journal's name after the mark: the process and the ledger's number in
// it, and "-new" while it is made (empty, when its station was killed then).
bool IsJournalName(QString name)
{
    if (name.endsWith(kMaking))
        name.chop(kMaking.size());
    const QStringList numbers = name.split(QLatin1Char('.'));
    return numbers.size() == 2 && std::all_of(numbers.begin(), numbers.end(), [](const QString& number) {
               bool numeric = false;
               number.toULongLong(&numeric);
               return numeric;
           });
}

bool ReadLeftJournals(const QString& databaseFile, const LeftEventsUse& use, bool remove, QString* error)
{
    const QFileInfo database(databaseFile);
    const QDir folder = database.absoluteDir();
    const QString prefix = database.fileName() + kMark;
    // Only the names stations give their journals.
    for (const QString& name :
         folder.entryList({prefix + QLatin1Char('*')}, QDir::Files | QDir::System | QDir::Hidden)) {
        if (IsJournalName(name.mid(prefix.size())) && !ReadLeftJournal(folder.filePath(name), use, remove, error))
            return false;
    }
    return true;
}

bool WriteAll(int fd, const std::string& bytes, off_t at)
{
    for (std::size_t written = 0; written < bytes.size();) {
        const ssize_t put =
            ::pwrite(fd, bytes.data() + written, bytes.size() - written, at + static_cast<off_t>(written));
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        written += static_cast<std::size_t>(put);
    }
    return true;
}

} // namespace

EventJournal::EventJournal(int fd, QString path) : fd_(fd), path_(std::move(path)) {}

bool EventJournal::CommitLeft(const QString& databaseFile, QSqlDatabase& db, QString* error)
{
    const auto commit = [&](const QString& path, const std::vector<LedgerEvent>& events, QString* failure) {
        if (events.empty() || StoreEvents(db, events, failure, nullptr, Commit::CrashSafe))
            return true;
        *failure = QStringLiteral("cannot record the events of the journal %1: %2").arg(path, *failure);
        return false;
    };
    return ReadLeftJournals(databaseFile, commit, true, error);
}

qsizetype EventJournal::LeftEvents(const QString& databaseFile)
{
    qsizetype count = 0;
    QString ignored;
    ReadLeftJournals(
        databaseFile,
        [&](const QString&, const std::vector<LedgerEvent>& events, QString*) {
            count += static_cast<qsizetype>(events.size());
            return true;
        },
        false, &ignored);
    return count;
}

std::unique_ptr<EventJournal> EventJournal::Create(const QString& databaseFile)
{
    // One for each ledger of the process.
    static std::atomic<unsigned> next{0};
    const QFileInfo database(databaseFile);
    const QString path = database.absoluteDir().filePath(database.fileName() + kMark +
                                                         QStringLiteral("%1.%2").arg(::getpid()).arg(next++));
    // Made and locked under a name no other station takes for a left
    // journal, then given its own, which it never takes from another.
    const QByteArray making = QFile::encodeName(path + kMaking);
    const int fd = ::open(making.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return nullptr;
    const bool made = ::fchmod(fd, 0600) == 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
                      ::link(making.constData(), QFile::encodeName(path).constData()) == 0;
    ::unlink(making.constData());
    if (!made) {
        ::close(fd);
        return nullptr;
    }
    return std::unique_ptr<EventJournal>(new EventJournal(fd, path));
}

EventJournal::~EventJournal()
{
    if (end_ == 0)
        ::unlink(QFile::encodeName(path_).constData());
    ::close(fd_);
}

bool EventJournal::Append(const std::vector<LedgerEvent>& events)
{
    std::string lines;
    const std::string round = std::to_string(round_) + ' ';
    for (const LedgerEvent& event : events) {
        lines += round;
        AppendLine(lines, event);
    }
    // A part written is overwritten by the next lines, or read as cut short.
    if (!WriteAll(fd_, lines, end_))
        return false;
    end_ += static_cast<qint64>(lines.size());
    return true;
}

void EventJournal::Clear()
{
    // Written over from the start: the lines of the round before are read
    // only up to the first line of the new one.
    ++round_;
    end_ = 0;
}
