// A line of stations on one shared ledger: each station a Ledger of its own,
// set up from a selfinfo.ini's [ledger] section as the station reads it, on a
// thread of its own, recording a box cycle every period the way the
// production page records it (the guard asked before each configure, the
// configure made durable), while the server is stopped and started again
// once. Then what each station's local ledger holds is looked up on the
// server. Shared by the line benchmark and its shortened run in the suite,
// so it needs neither Google Benchmark nor GoogleTest.
#pragma once

#include <QString>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

struct LinePlan {
    QString folder;           // each station's selfinfo.ini and local ledger go in a folder of their own here
    QString sharedConnection; // the line's server
    std::string cfgFile;      // the family 0 configuration file every configure is filled from
    int stations = 20;
    std::chrono::milliseconds duration{120000};
    std::chrono::milliseconds cyclePeriod{1000};
    // When the server is stopped, counted from the start, and for how long.
    std::chrono::milliseconds stopAt{60000};
    std::chrono::milliseconds downFor{5000};
    // How long each station waits at the end for its events to reach the server.
    std::chrono::milliseconds forwardWait{60000};
};

struct ServerControl {
    std::function<bool()> stop;
    std::function<bool()> start;
};

// One call of the station's into its ledger: how many events it recorded and
// when the call returned (wall clock, microseconds since the epoch).
struct RecordingCall {
    int events = 0;
    long long returnedAtUs = 0;
};

struct StationRun {
    QString station;
    QString localFile;
    std::vector<RecordingCall> calls;
    bool forwarded = false; // the ledger said every event reached the server in time
    QString problem;        // a call the local ledger did not take, or a settings mistake
};

struct LineRun {
    QString problem; // the server could not be stopped or started
    long long stoppedAtUs = 0;
    long long backAtUs = 0; // the server answered again
    std::vector<StationRun> stations;
};

LineRun RunStationLine(const LinePlan& plan, const ServerControl& server);

// One event of a station's local ledger as the server holds it.
struct DeliveredEvent {
    long long recordedUs = 0;
    // From the server's commit time stamps; -1 when it does not keep them
    // (track_commit_timestamp off).
    long long sharedCommitUs = -1;
};

struct LineCheck {
    QString problem;            // a ledger could not be read, or the calls do not match a local ledger
    long long localEvents = 0;  // in every station's local ledger
    long long missing = 0;      // local events the server lacks
    long long twice = 0;        // extra copies on the server
    long long strangers = 0;    // events of the line's stations the server holds but no local ledger does
    int stationsOutOfOrder = 0; // stations whose events the server stored in another order
    std::vector<DeliveredEvent> delivered;
};

LineCheck CheckSharedLedger(const LineRun& run, const QString& sharedConnection);
