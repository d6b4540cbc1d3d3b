// Sends the local spool's events to the shared ledger on a thread of its own,
// in order and exactly once: the server takes an event id once, and the
// spool's position advances only after the server committed. Events the
// spool could not take are sent straight on, in their place among the
// spool's. Also puts the duplicate guard's question to the shared ledger for
// the station's thread.
#pragma once

#include "ledger/duplicate_guard.h"
#include "ledger/identity_copy.h"
#include "ledger/server_watchdog.h"
#include "ledger/shared_connection.h"

#include <QString>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

class LedgerDatabase;

class SharedForwarder {
public:
    // Called on the forwarder's thread when the server becomes reachable or
    // unreachable (not at every failed attempt).
    using ReachabilitySink = std::function<void(bool reachable, const QString& message)>;
    // Called on the forwarder's thread when cycles it sent left with an
    // identity that another box left with too, and the guard could not see
    // that box when it let theirs go (the shared ledger could not be asked).
    using FindingSink = std::function<void(const std::vector<DuplicateFinding>& findings)>;

    SharedForwarder(QString localFile, SharedConnection shared, std::chrono::milliseconds retryInterval,
                    ReachabilitySink sink, FindingSink findings = {});
    // Stops the thread without waiting for a server that does not answer:
    // what it has not committed stays in the spool.
    ~SharedForwarder();
    SharedForwarder(const SharedForwarder&) = delete;
    SharedForwarder& operator=(const SharedForwarder&) = delete;

    // Events were added to the spool.
    void Wake();
    // Events the spool could not take, to follow the spool's events up to
    // afterLocalId. They wait in memory (the oldest go beyond a bound) until
    // the server takes them. Returns their ticket for WaitForwarded.
    qint64 SendDirect(std::vector<LedgerEvent> events, qint64 afterLocalId);
    // True once the server committed every spool event up to localId and
    // every direct batch up to ticket.
    bool WaitForwarded(qint64 localId, qint64 ticket, std::chrono::milliseconds timeout);
    // The shared ledger's answer, or nullopt when the server is known to be
    // unreachable or does not answer within wait.
    std::optional<GuardLookup> Ask(const IdentityQuestion& question, std::chrono::milliseconds wait);
    // When the station's copy of the identities that left other stations
    // (see IdentityCopy) was last known to be current: a ledger time stamp,
    // empty when never.
    QString OthersKnownUntil();

private:
    struct Question {
        IdentityQuestion question;
        std::promise<GuardLookup> answer;
    };
    struct DirectBatch {
        qint64 ticket;
        qint64 afterLocalId;
        std::vector<LedgerEvent> events;
    };

    void Run();
    void Answer(Question& question);
    // Sends batches until the spool and the direct batches are sent, the
    // server fails or work waits.
    void ForwardPending();
    // The spool's next events up to the next direct batch; none when the
    // spool cannot be read.
    std::vector<LedgerEvent> NextSpoolBatch(const std::optional<qint64>& upTo);
    std::optional<DirectBatch> NextDirectBatch();
    bool SendBatch(const std::vector<LedgerEvent>& batch);
    // Looks for other boxes holding the identities of the cycles batch ended.
    void CheckEndedCycles(const std::vector<LedgerEvent>& batch);
    // Brings the identity copy up to date while the server answers and no work waits.
    void RefreshIdentityCopy();
    // With nothing to send, a server not known to be reachable is still
    // tried at the start and at each retry, so the guard and the status area
    // learn whether it is there.
    void ProbeWhileUnreachable();
    bool ConnectShared();
    // Closes the connection, watched: closing still speaks to the server
    // (Qt frees its prepared statements there).
    void DropServer();
    bool OpenSpool();
    void SetReachable(bool reachable, const QString& message);
    bool WorkWaiting();

    const QString localFile_;
    const SharedConnection shared_;
    const QString target_;
    const std::chrono::milliseconds retryInterval_;
    const ReachabilitySink sink_;
    const FindingSink findings_;

    std::mutex mutex_;
    std::condition_variable work_;
    std::condition_variable progress_;
    bool stop_ = false;
    bool wake_ = true; // the spool may hold events from an earlier run
    std::optional<bool> reachable_;
    qint64 forwardedUpTo_ = -1; // unknown until the spool's position is read
    std::deque<std::shared_ptr<Question>> questions_;
    std::deque<DirectBatch> direct_;
    std::size_t directEvents_ = 0;
    qint64 lastTicket_ = 0;
    qint64 directSentUpTo_ = 0;
    QString othersKnownUntil_;

    // Ends each exchange with a server that stopped answering.
    ServerWatchdog watchdog_;
    // Used on the forwarder's thread only.
    std::unique_ptr<LedgerDatabase> spool_;
    std::unique_ptr<LedgerDatabase> server_;
    qint64 position_ = 0;
    IdentityCopy copy_;
    std::chrono::steady_clock::time_point lastRefresh_;

    std::thread thread_;
};
