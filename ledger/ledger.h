// The production ledger: records every event of every box cycle in the
// station's own SQLite database, and forwards them to a shared PostgreSQL
// ledger when one is configured. Every event survives the station being
// killed the moment it is recorded: in the database, or in the journal
// beside it until the next commit. A configure, which must be on the disk
// before its box receives the record, is committed and flushed at once with
// every event waiting before it; a reboot or a disconnect, ending the
// cycle, is committed with the events waiting before it; any other event
// waits in the journal, at most a second. The disk is flushed again after a
// few quiet seconds or when the ledger closes: two commits and one disk
// flush a box. Recording never throws and never changes what the station
// does: problems are told through the state callback, on the thread that
// created the ledger, once per change.
//
// A ledger is used from the thread that created it (the window's thread);
// the forwarding runs on a thread of its own.
//
//   Ledger ledger(StationLedgerSettings("selfinfo.ini"), ShowLedgerState);
//   ledger.BeginCycle();                                   // Connect clicked
//   ledger.Record(LoginEvent(address, true, model, family));
//   if (auto answer = ledger.FindDuplicate(unit, ipCounterOn); answer.earlier) ...
//   ledger.Record(ConfigureEvent(record, cfgFile));
#pragma once

#include "ledger/box_cycle_events.h"
#include "ledger/duplicate_guard.h"
#include "ledger/ledger_settings.h"

#include <QJsonObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class EventJournal;
class LedgerDatabase;
class SharedForwarder;
class QObject;
class QTimer;

enum class LedgerState {
    Recording,  // events are recorded in the station's own database
    Online,     // ...and the shared ledger takes them
    Offline,    // the shared ledger cannot be reached: events wait in the local spool
    SharedOnly, // events cannot be recorded here (the message says why): they go straight to the shared ledger
    Failed,     // events cannot be recorded, here or on a shared ledger (the message says why)
};
using LedgerStateCallback = std::function<void(LedgerState state, const QString& message)>;

struct DuplicateAnswer {
    // The latest earlier cycle that holds one of the values; none when the values are free.
    std::optional<LeftCycle> earlier;
    // The shared ledger could not be asked: this station's own records were
    // searched, and its copy of the identities that left other stations.
    bool localOnly = false;
    // With localOnly, when that copy was last current (a ledger time stamp):
    // what left other stations since is unknown. Empty: the copy never was.
    QString othersKnownUntil;
    // Neither database could be searched.
    bool unanswered = false;
};
// A finding of the shared ledger's, once this station's cycles reached it.
using FindingCallback = std::function<void(const DuplicateFinding& finding)>;

class Ledger {
public:
    explicit Ledger(LedgerSettings settings, LedgerStateCallback onStateChange = {});
    ~Ledger();
    Ledger(const Ledger&) = delete;
    Ledger& operator=(const Ledger&) = delete;

    // A new box cycle: the events recorded from now on belong to it.
    void BeginCycle(const char* mode = CycleMode::Manual);
    const QString& CycleId() const { return cycleId_; }

    // Stamps the events, hides their URLs' passwords (url_passwords.h) and
    // keeps them here: a configure, with the events waiting in the journal,
    // in one transaction on the disk before it returns; a reboot or a
    // disconnect, ending the cycle, in one transaction with the waiting
    // events; any other in the journal (see ledger_bench).
    // False when they could not be kept here; the state says why, and with
    // a shared ledger they are sent there straight away.
    bool Record(LedgerEvent event);
    bool Record(std::vector<LedgerEvent> events);
    // Records the event and returns true once it is durable: on disk here,
    // or, when that fails, committed by the shared ledger (waited for at most
    // settings.guardWait, through runBlocking when given).
    using BlockingRunner = std::function<void(const std::function<void()>& wait)>;
    bool RecordDurably(LedgerEvent event, const BlockingRunner& runBlocking = {});

    // The duplicate guard: the latest earlier cycle, at this or any station,
    // that ended normally holding unit's ProductID or MacAddr (or IpAddr when
    // checkIp). Waits for the shared ledger at most settings.guardWait, through
    // runBlocking when given (a window runs the wait off its thread); without
    // it, answers from this station's records and its copy of the others'.
    // The cycle's next configure event keeps what the guard knew ("guard":
    // {"shared": false} when the shared ledger could not be asked), so that
    // once it reaches the shared ledger, another box that left with the same
    // identity meanwhile is found (see SetFindingCallback).
    DuplicateAnswer FindDuplicate(const UnitIdentity& unit, bool checkIp, const BlockingRunner& runBlocking = {});
    // The operator chose to send the values that earlier's box left with:
    // the configure event says so ("guard": {"repeatOf": CYCLE}), and no
    // finding is made of it.
    void ConfirmRepeat(const LeftCycle& earlier);

    // Commits the events waiting in the journal now (the ledger does it by
    // itself within a second of the first, and when it closes). False when
    // they could not be committed; the state says why.
    bool CommitPending();

    // Waits until the shared ledger holds every event recorded so far; true
    // at once without a shared ledger.
    bool WaitForwarded(std::chrono::milliseconds timeout);

    // Who is told of state changes from now on, in place of the one before.
    void SetStateCallback(LedgerStateCallback onStateChange) { onStateChange_ = std::move(onStateChange); }
    // Who is told, on the ledger's thread, of each identity that left with
    // one of this station's boxes and another box too.
    void SetFindingCallback(FindingCallback onFinding) { onFinding_ = std::move(onFinding); }

    LedgerState State() const { return state_; }
    const QString& StateMessage() const { return stateMessage_; }
    const LedgerSettings& Settings() const { return settings_; }

private:
    bool OpenLocal();
    // Appends the events to the journal; false when it cannot take them.
    bool Journal(const std::vector<LedgerEvent>& events);
    // Commits the waiting events, then events, in one local transaction (on
    // the disk before it returns when durable); when that fails, sends to
    // the shared ledger what it has not had yet.
    bool Store(std::vector<LedgerEvent> events, bool durable);
    void SetLocalProblem(const QString& problem);
    void SetSharedReachable(bool reachable, const QString& message);
    void PublishState();
    // Brings what was recorded to the disk, if anything waits to reach it.
    void SyncToDisk();

    LedgerSettings settings_;
    LedgerStateCallback onStateChange_;
    FindingCallback onFinding_;
    QString cycleId_;
    QString cycleMode_ = QString::fromLatin1(CycleMode::Manual);
    // What the guard knew for the current cycle, for its next configure event.
    QJsonObject guard_;

    std::unique_ptr<LedgerDatabase> local_;
    // Events recorded since the last commit, also in the journal; the first
    // pendingSentDirect_ of them already went to the shared ledger.
    std::unique_ptr<EventJournal> journal_;
    std::vector<LedgerEvent> pending_;
    std::size_t pendingSentDirect_ = 0;
    qint64 lastRecorded_ = 0;
    qint64 lastDirectTicket_ = 0;
    QString localProblem_;
    std::optional<bool> sharedReachable_;
    QString sharedMessage_;
    bool sharedConfigured_ = false;

    LedgerState state_ = LedgerState::Recording;
    QString stateMessage_;

    // Lives on the ledger's thread: state changes are delivered through it.
    std::unique_ptr<QObject> context_;
    // Runs SyncToDisk once recording has been quiet for a moment.
    std::unique_ptr<QTimer> quietSync_;
    // Runs CommitPending once the first waiting event waited long enough.
    std::unique_ptr<QTimer> journalDue_;
    bool unsynced_ = false;
    std::unique_ptr<SharedForwarder> forwarder_;
};
