#include "ledger/ledger.h"

#include "ledger/event_journal.h"
#include "ledger/event_store.h"
#include "ledger/identity_copy.h"
#include "ledger/ledger_database.h"
#include "ledger/shared_forwarder.h"
#include "ledger/sql_session.h"
#include "ledger/url_passwords.h"

#include <QObject>
#include <QTimer>

#include <algorithm>
#include <exception>

namespace {

constexpr std::chrono::milliseconds kOpenAfterStartUp{300};
// Long enough that a line's boxes, one every few seconds, never wait for it.
constexpr std::chrono::milliseconds kQuietBeforeSync{5000};
// The longest an event waits in the journal before readers find it in the
// database (and the shared ledger takes it).
constexpr std::chrono::milliseconds kLongestInJournal{1000};

bool HoldsKind(const std::vector<LedgerEvent>& events, std::initializer_list<const char*> kinds)
{
    return std::any_of(events.begin(), events.end(), [&](const LedgerEvent& event) {
        return std::any_of(kinds.begin(), kinds.end(), [&](const char* kind) { return event.kind == QLatin1String(kind); });
    });
}

} // namespace

Ledger::Ledger(LedgerSettings settings, LedgerStateCallback onStateChange)
    : settings_(std::move(settings)), onStateChange_(std::move(onStateChange)), cycleId_(NewLedgerId()),
      context_(std::make_unique<QObject>()), quietSync_(std::make_unique<QTimer>()),
      journalDue_(std::make_unique<QTimer>())
{
    quietSync_->setSingleShot(true);
    quietSync_->setInterval(kQuietBeforeSync);
    QObject::connect(quietSync_.get(), &QTimer::timeout, context_.get(), [this] { SyncToDisk(); });
    journalDue_->setSingleShot(true);
    journalDue_->setInterval(kLongestInJournal);
    QObject::connect(journalDue_.get(), &QTimer::timeout, context_.get(), [this] { CommitPending(); });
    // The window shows first: the database opens a moment after start-up (or
    // with an earlier event or question), and one that cannot be opened is
    // told then.
    QTimer::singleShot(kOpenAfterStartUp, context_.get(), [this] {
        if (!local_)
            OpenLocal();
    });
    if (settings_.sharedConnection.isEmpty())
        return;
    sharedConfigured_ = true;
    QString error;
    const std::optional<SharedConnection> shared = SharedConnection::Parse(settings_.sharedConnection, &error);
    if (!shared) {
        SetSharedReachable(false, error);
        return;
    }
    QObject* context = context_.get();
    forwarder_ = std::make_unique<SharedForwarder>(
        settings_.localFile, *shared, settings_.retryInterval,
        [this, context](bool reachable, const QString& message) {
            QMetaObject::invokeMethod(
                context, [this, reachable, message] { SetSharedReachable(reachable, message); }, Qt::QueuedConnection);
        },
        [this, context](const std::vector<DuplicateFinding>& findings) {
            QMetaObject::invokeMethod(
                context,
                [this, findings] {
                    for (const DuplicateFinding& finding : findings) {
                        if (onFinding_)
                            onFinding_(finding);
                    }
                },
                Qt::QueuedConnection);
        });
}

Ledger::~Ledger()
{
    if (!pending_.empty())
        CommitPending();
    SyncToDisk();
}

void Ledger::SyncToDisk()
{
    if (!unsynced_ || !local_)
        return;
    // A checkpoint flushes the write-ahead log before it copies it.
    QString ignored;
    unsynced_ = !ExecSql(local_->Db(), QStringLiteral("PRAGMA wal_checkpoint(PASSIVE)"), &ignored);
}

void Ledger::BeginCycle(const char* mode)
{
    cycleId_ = NewLedgerId();
    cycleMode_ = QString::fromLatin1(mode);
    guard_ = {};
}

bool Ledger::Record(LedgerEvent event)
{
    std::vector<LedgerEvent> events;
    events.push_back(std::move(event));
    return Record(std::move(events));
}

bool Ledger::Record(std::vector<LedgerEvent> events)
{
    if (events.empty())
        return true;
    try {
        for (LedgerEvent& event : events) {
            event.eventId = NewLedgerId();
            event.occurredAt = LedgerTimeNow();
            event.station = settings_.station;
            event.operatorName = settings_.operatorName;
            event.version = settings_.version;
            event.cycleId = cycleId_;
            event.mode = cycleMode_;
            HideUrlPasswords(event);
            if (event.kind == QLatin1String(EventKind::Configure) && !guard_.isEmpty()) {
                event.details[QStringLiteral("guard")] = guard_;
                guard_ = {};
            }
        }
        if (local_ || OpenLocal()) {
            // A configure must be on the disk before its box receives the
            // record; a cycle's end brings its events where readers find them.
            const bool configure = HoldsKind(events, {EventKind::Configure});
            if (configure || HoldsKind(events, {EventKind::Reboot, EventKind::Disconnect}) || !Journal(events))
                return Store(std::move(events), configure);
            return true;
        }
        if (forwarder_)
            lastDirectTicket_ = forwarder_->SendDirect(std::move(events), lastRecorded_);
    } catch (const std::exception& failure) {
        SetLocalProblem(QStringLiteral("cannot record in the ledger: %1").arg(QString::fromLocal8Bit(failure.what())));
    }
    return false;
}

bool Ledger::Journal(const std::vector<LedgerEvent>& events)
{
    if (!journal_ || !journal_->Append(events))
        return false;
    // Left running past a commit: it then finds nothing or newer events,
    // which have waited less.
    if (!journalDue_->isActive())
        journalDue_->start();
    pending_.insert(pending_.end(), events.begin(), events.end());
    return true;
}

bool Ledger::Store(std::vector<LedgerEvent> events, bool durable)
{
    std::vector<LedgerEvent> batch = pending_;
    batch.insert(batch.end(), events.begin(), events.end());
    QString error;
    if (StoreEvents(local_->Db(), batch, &error, &lastRecorded_, durable ? Commit::Durable : Commit::CrashSafe)) {
        pending_.clear();
        pendingSentDirect_ = 0;
        if (journal_)
            journal_->Clear();
        unsynced_ = !durable;
        if (unsynced_)
            quietSync_->start();
        SetLocalProblem(QString());
        if (forwarder_)
            forwarder_->Wake();
        return true;
    }
    SetLocalProblem(QStringLiteral("cannot record in the ledger %1: %2").arg(settings_.localFile, error));
    // Opened again at the next event, in case the file was moved or its disk replaced.
    local_.reset();
    // The journal keeps its events for the database; the shared ledger takes
    // them now, once.
    if (forwarder_) {
        std::vector<LedgerEvent> direct(pending_.begin() + static_cast<std::ptrdiff_t>(pendingSentDirect_),
                                        pending_.end());
        pendingSentDirect_ = pending_.size();
        direct.insert(direct.end(), std::make_move_iterator(events.begin()), std::make_move_iterator(events.end()));
        lastDirectTicket_ = forwarder_->SendDirect(std::move(direct), lastRecorded_);
    }
    return false;
}

bool Ledger::CommitPending()
{
    if (pending_.empty())
        return true;
    return (local_ || OpenLocal()) && Store({}, false);
}

bool Ledger::RecordDurably(LedgerEvent event, const BlockingRunner& runBlocking)
{
    if (Record(std::move(event)))
        return true;
    if (!forwarder_)
        return false;
    bool committed = false;
    const auto wait = [&] { committed = forwarder_->WaitForwarded(lastRecorded_, lastDirectTicket_, settings_.guardWait); };
    if (runBlocking)
        runBlocking(wait);
    else
        wait();
    return committed;
}

DuplicateAnswer Ledger::FindDuplicate(const UnitIdentity& unit, bool checkIp, const BlockingRunner& runBlocking)
{
    const IdentityQuestion question{unit, checkIp, cycleId_};
    std::optional<GuardLookup> shared;
    if (forwarder_) {
        const auto ask = [&] { shared = forwarder_->Ask(question, settings_.guardWait); };
        if (runBlocking)
            runBlocking(ask);
        else
            ask();
    }
    DuplicateAnswer answer;
    answer.localOnly = sharedConfigured_ && !shared;
    std::vector<LeftCycle> found;
    if (shared && shared->earlier)
        found.push_back(*shared->earlier);
    // This station's latest cycles may not have reached the shared ledger yet.
    bool localAnswered = false;
    if (local_ || OpenLocal()) {
        QString error;
        if (std::optional<std::vector<LeftCycle>> own = CyclesHolding(local_->Db(), question, &error)) {
            localAnswered = true;
            found.insert(found.end(), own->begin(), own->end());
        }
        if (answer.localOnly) {
            if (std::optional<std::vector<LeftCycle>> copied = CopiedCyclesHolding(local_->Db(), question, &error))
                found.insert(found.end(), copied->begin(), copied->end());
            answer.othersKnownUntil = forwarder_ ? forwarder_->OthersKnownUntil() : QString();
        }
    }
    answer.unanswered = !shared && !localAnswered;
    answer.earlier = Latest(std::move(found));
    guard_ = {};
    if (sharedConfigured_)
        guard_[QStringLiteral("shared")] = !answer.localOnly;
    return answer;
}

void Ledger::ConfirmRepeat(const LeftCycle& earlier)
{
    guard_[QStringLiteral("repeatOf")] = earlier.cycleId;
}

bool Ledger::WaitForwarded(std::chrono::milliseconds timeout)
{
    if (!sharedConfigured_)
        return true;
    CommitPending();
    return forwarder_ && forwarder_->WaitForwarded(lastRecorded_, lastDirectTicket_, timeout);
}

bool Ledger::OpenLocal()
{
    QString error;
    local_ = LedgerDatabase::OpenLocal(settings_.localFile, &error);
    // What a killed station left in its journal goes in before anything new.
    if (local_ && !EventJournal::CommitLeft(settings_.localFile, local_->Db(), &error))
        local_.reset();
    if (local_ && !journal_)
        journal_ = EventJournal::Create(settings_.localFile);
    SetLocalProblem(local_ ? QString() : error);
    return local_ != nullptr;
}

void Ledger::SetLocalProblem(const QString& problem)
{
    localProblem_ = problem;
    PublishState();
}

void Ledger::SetSharedReachable(bool reachable, const QString& message)
{
    sharedReachable_ = reachable;
    sharedMessage_ = message;
    PublishState();
}

void Ledger::PublishState()
{
    LedgerState state = LedgerState::Recording;
    QString message;
    if (!localProblem_.isEmpty()) {
        // Whether the events are lost waits for the shared ledger's first answer.
        if (sharedConfigured_ && !sharedReachable_)
            return;
        state = sharedConfigured_ && *sharedReachable_ ? LedgerState::SharedOnly : LedgerState::Failed;
        message = sharedConfigured_ && state == LedgerState::Failed ? localProblem_ + QLatin1Char('\n') + sharedMessage_
                                                                      : localProblem_;
    } else if (sharedConfigured_ && sharedReachable_) {
        state = *sharedReachable_ ? LedgerState::Online : LedgerState::Offline;
        message = sharedMessage_;
    }
    // Once per change: a station writing into a full disk is told once, not per event.
    if (state == state_)
        return;
    state_ = state;
    stateMessage_ = message;
    // Whoever listens when the news arrives is told (the context goes with the ledger).
    QMetaObject::invokeMethod(
        context_.get(),
        [this, state, message] {
            if (onStateChange_)
                onStateChange_(state, message);
        },
        Qt::QueuedConnection);
}
