// Where a station's ledger lives and what it stamps on every event.
#pragma once

#include <QString>

#include <chrono>

struct LedgerSettings {
    // The station's own SQLite database; with a shared ledger, its spool.
    QString localFile;
    // A libpq key=value connection text ("host=ledger.local dbname=stb user=station");
    // empty when the station keeps its ledger to itself.
    QString sharedConnection;

    QString station;      // host name
    QString operatorName; // login name
    QString version;      // the station's version

    // How often an unreachable shared server is tried again.
    std::chrono::milliseconds retryInterval{5000};
    // How long the duplicate guard waits for the shared server before it
    // answers from the local database alone.
    std::chrono::milliseconds guardWait{2000};
};

// The environment variable that names the shared ledger, over selfinfo.ini.
inline constexpr char kSharedLedgerVariable[] = "STBCFG_LEDGER";

// The station's settings: the shared ledger from STBCFG_LEDGER or else from
// Connection= in the [ledger] section of selfinfoPath; the local file from
// LocalFile= there or else DefaultLocalLedgerFile(); this host, this login
// and version (the build's default when empty).
LedgerSettings StationLedgerSettings(const QString& selfinfoPath, const QString& version = QString());

// $XDG_DATA_HOME/stbcfg/ledger.sqlite, or ~/.local/share/stbcfg/ledger.sqlite.
QString DefaultLocalLedgerFile();
