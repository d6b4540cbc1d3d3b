#include "ledger/shared_forwarder.h"

#include "ledger/event_store.h"
#include "ledger/ledger_database.h"
#include "ledger/spool_position.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>

namespace {

// Large enough to catch up quickly after an outage, small enough that a
// guard question waiting behind a batch is answered in time.
constexpr int kBatchSize = 200;
// Events kept in memory while neither the spool nor the server takes them:
// a day of a busy line; the operator has been told long before.
constexpr std::size_t kMostDirectEvents = 20000;
// While the server is unreachable, a station that goes on recording tries it
// again this soon (an idle one at each retry interval), so that a line's
// events follow within a second of a server that came back.
constexpr std::chrono::milliseconds kRetryWhileRecording{500};
// A closing station waits this long for a server that has gone silent: a
// server that answers finishes the batch under way well within it.
constexpr std::chrono::milliseconds kSilenceAtClose{1000};

} // namespace

SharedForwarder::SharedForwarder(QString localFile, SharedConnection shared, std::chrono::milliseconds retryInterval,
                                 ReachabilitySink sink, FindingSink findings)
    : localFile_(std::move(localFile)), shared_(std::move(shared)), target_(shared_.Target()),
      retryInterval_(retryInterval), sink_(std::move(sink)), findings_(std::move(findings)), watchdog_(kSharedSilence),
      copy_(target_), thread_([this] { Run(); })
{
}

SharedForwarder::~SharedForwarder()
{
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    work_.notify_all();
    watchdog_.ShortenBound(kSilenceAtClose);
    thread_.join();
}

void SharedForwarder::Wake()
{
    {
        std::lock_guard lock(mutex_);
        wake_ = true;
    }
    work_.notify_all();
}

qint64 SharedForwarder::SendDirect(std::vector<LedgerEvent> events, qint64 afterLocalId)
{
    qint64 ticket = 0;
    {
        std::lock_guard lock(mutex_);
        ticket = ++lastTicket_;
        directEvents_ += events.size();
        direct_.push_back({ticket, afterLocalId, std::move(events)});
        while (directEvents_ > kMostDirectEvents && direct_.size() > 1) {
            directEvents_ -= direct_.front().events.size();
            directSentUpTo_ = direct_.front().ticket; // lost, and no longer waited for
            direct_.pop_front();
        }
        wake_ = true;
    }
    work_.notify_all();
    return ticket;
}

bool SharedForwarder::WaitForwarded(qint64 localId, qint64 ticket, std::chrono::milliseconds timeout)
{
    std::unique_lock lock(mutex_);
    return progress_.wait_for(lock, timeout, [&] {
        return (localId == 0 || forwardedUpTo_ >= localId) && directSentUpTo_ >= ticket;
    });
}

std::optional<GuardLookup> SharedForwarder::Ask(const IdentityQuestion& question, std::chrono::milliseconds wait)
{
    auto request = std::make_shared<Question>();
    request->question = question;
    std::future<GuardLookup> answer = request->answer.get_future();
    {
        std::lock_guard lock(mutex_);
        if (reachable_ == false)
            return std::nullopt;
        questions_.push_back(request);
    }
    work_.notify_all();
    if (answer.wait_for(wait) != std::future_status::ready)
        return std::nullopt;
    GuardLookup lookup = answer.get();
    if (!lookup.answered)
        return std::nullopt;
    return lookup;
}

void SharedForwarder::Run()
{
    for (;;) {
        std::deque<std::shared_ptr<Question>> questions;
        {
            std::unique_lock lock(mutex_);
            // While the server is unreachable, new events wait for the next
            // retry, a sooner one once they come.
            const auto since = std::chrono::steady_clock::now();
            const auto ready = [&] { return stop_ || !questions_.empty() || (wake_ && reachable_ != false); };
            while (!ready()) {
                const auto retryAt = since + (wake_ ? std::min(retryInterval_, kRetryWhileRecording) : retryInterval_);
                if (work_.wait_until(lock, retryAt) == std::cv_status::timeout)
                    break;
            }
            if (stop_)
                break;
            questions.swap(questions_);
            wake_ = false;
        }
        for (const auto& question : questions)
            Answer(*question);
        ForwardPending();
        RefreshIdentityCopy();
    }
    DropServer();
    spool_.reset();
}

void SharedForwarder::Answer(Question& question)
{
    GuardLookup lookup;
    // A connection the server dropped since it was last used fails once; a fresh one tells.
    for (int attempt = 0; attempt < 2 && !lookup.answered; ++attempt) {
        if (!ConnectShared())
            break;
        lookup = watchdog_.Watch(server_->Db(), [&] { return FindEarlierCycle(server_->Db(), question.question); });
        if (!lookup.answered)
            DropServer();
    }
    question.answer.set_value(std::move(lookup));
}

bool SharedForwarder::WorkWaiting()
{
    std::lock_guard lock(mutex_);
    return stop_ || !questions_.empty();
}

void SharedForwarder::ForwardPending()
{
    while (!WorkWaiting()) {
        const std::optional<DirectBatch> direct = NextDirectBatch();
        const std::vector<LedgerEvent> batch =
            NextSpoolBatch(direct ? std::optional<qint64>(direct->afterLocalId) : std::nullopt);
        if (!batch.empty()) {
            if (!SendBatch(batch))
                return;
            position_ = batch.back().id;
            StorePosition(spool_->Db(), target_, position_);
            {
                std::lock_guard lock(mutex_);
                forwardedUpTo_ = position_;
            }
        } else if (direct) {
            if (!SendBatch(direct->events))
                return;
            std::lock_guard lock(mutex_);
            directEvents_ -= direct_.front().events.size();
            directSentUpTo_ = direct_.front().ticket;
            direct_.pop_front();
        } else {
            ProbeWhileUnreachable();
            return;
        }
        progress_.notify_all();
    }
    // Come back for the rest once the waiting work is done.
    std::lock_guard lock(mutex_);
    wake_ = true;
}

std::optional<SharedForwarder::DirectBatch> SharedForwarder::NextDirectBatch()
{
    std::lock_guard lock(mutex_);
    if (direct_.empty())
        return std::nullopt;
    return direct_.front();
}

std::vector<LedgerEvent> SharedForwarder::NextSpoolBatch(const std::optional<qint64>& upTo)
{
    // A spool that cannot be opened or read holds nothing to wait for: the
    // direct batches go on without it.
    if (!OpenSpool())
        return {};
    QString error;
    std::optional<std::vector<LedgerEvent>> batch = EventsAfter(spool_->Db(), position_, kBatchSize, &error);
    if (!batch) {
        spool_.reset();
        return {};
    }
    if (upTo)
        std::erase_if(*batch, [&](const LedgerEvent& event) { return event.id > *upTo; });
    return std::move(*batch);
}

bool SharedForwarder::SendBatch(const std::vector<LedgerEvent>& batch)
{
    QString error;
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!ConnectShared())
            return false;
        if (watchdog_.Watch(server_->Db(), [&] { return StoreEvents(server_->Db(), batch, &error); })) {
            SetReachable(true, QString());
            watchdog_.Watch(server_->Db(), [&] { CheckEndedCycles(batch); });
            return true;
        }
        DropServer();
    }
    SetReachable(false, shared_.Scrubbed(QStringLiteral("the shared ledger (%1) refused events: %2").arg(target_, error)));
    return false;
}

void SharedForwarder::CheckEndedCycles(const std::vector<LedgerEvent>& batch)
{
    QStringList ended;
    for (const LedgerEvent& event : batch) {
        if (event.kind == QLatin1String(EventKind::Disconnect) || event.kind == QLatin1String(EventKind::Reboot))
            ended << event.cycleId;
    }
    QString error;
    const std::optional<std::vector<LeftCycle>> left =
        ended.isEmpty() || !findings_ ? std::nullopt : CyclesThatLeft(server_->Db(), ended, &error);
    std::vector<DuplicateFinding> findings;
    for (const LeftCycle& cycle : left.value_or(std::vector<LeftCycle>{})) {
        // The guard saw the whole factory, or the operator chose to repeat what it showed.
        if (cycle.guard.value(QStringLiteral("shared")).toBool(true) || cycle.guard.contains(QStringLiteral("repeatOf")))
            continue;
        // Serial numbers and MAC addresses: whether IP addresses were counted is not known here.
        const IdentityQuestion question{{cycle.unit.productId, cycle.unit.macAddr, QString()}, false, cycle.cycleId};
        for (LeftCycle& other : CyclesHolding(server_->Db(), question, &error).value_or(std::vector<LeftCycle>{}))
            findings.push_back({cycle, std::move(other)});
    }
    if (!findings.empty())
        findings_(findings);
}

void SharedForwarder::RefreshIdentityCopy()
{
    // Once per retry interval, not at every event recorded.
    const auto now = std::chrono::steady_clock::now();
    if (now - lastRefresh_ < retryInterval_)
        return;
    lastRefresh_ = now;
    bool more = true;
    while (more && !WorkWaiting()) {
        {
            std::lock_guard lock(mutex_);
            if (reachable_ != true)
                return;
        }
        if (!spool_ || !ConnectShared())
            return;
        QString error;
        if (!watchdog_.Watch(server_->Db(),
                             [&] { return copy_.Refresh(server_->Db(), spool_->Db(), &more, &error); })) {
            // A server that went away is found unreachable here, with nothing to send.
            DropServer();
            ConnectShared();
            return;
        }
        std::lock_guard lock(mutex_);
        othersKnownUntil_ = copy_.CurrentAt();
    }
}

QString SharedForwarder::OthersKnownUntil()
{
    std::lock_guard lock(mutex_);
    return othersKnownUntil_;
}

void SharedForwarder::ProbeWhileUnreachable()
{
    {
        std::lock_guard lock(mutex_);
        if (reachable_ == true)
            return;
    }
    if (ConnectShared())
        SetReachable(true, QString());
}

bool SharedForwarder::ConnectShared()
{
    if (server_)
        return true;
    {
        // A closing station sends nothing more: what waits stays in the spool.
        std::lock_guard lock(mutex_);
        if (stop_)
            return false;
    }
    QString error;
    server_ = LedgerDatabase::OpenShared(shared_, &error, LedgerAccess::Write, &watchdog_);
    if (!server_)
        SetReachable(false, error);
    return server_ != nullptr;
}

void SharedForwarder::DropServer()
{
    if (server_)
        watchdog_.Watch(server_->Db(), [&] { server_.reset(); });
}

bool SharedForwarder::OpenSpool()
{
    if (spool_)
        return true;
    QString error;
    spool_ = LedgerDatabase::OpenLocal(localFile_, &error);
    if (!spool_)
        return false; // the station's own writes report this
    position_ = StoredPosition(spool_->Db(), target_);
    copy_.Open(spool_->Db(), &error);
    {
        std::lock_guard lock(mutex_);
        forwardedUpTo_ = position_;
        othersKnownUntil_ = copy_.CurrentAt();
    }
    progress_.notify_all();
    return true;
}

void SharedForwarder::SetReachable(bool reachable, const QString& message)
{
    {
        std::lock_guard lock(mutex_);
        if (reachable_ == reachable)
            return;
        reachable_ = reachable;
    }
    sink_(reachable, message);
}
