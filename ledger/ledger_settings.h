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

    QString station;      // the station's name: STBCFG_STATION, Station= or the host name
    QString operatorName; // login name
    QString version;      // the station's version
    // 配置 sends nothing while its event cannot be recorded durably.
    bool required = false;

    // How often an unreachable shared server is tried again (within half a
    // second while the station records).
    std::chrono::milliseconds retryInterval{5000};
    // How long the duplicate guard waits for the shared server before it
    // answers from the local database alone.
    std::chrono::milliseconds guardWait{2000};
};

// The environment variables that name the shared ledger and the station, over selfinfo.ini.
inline constexpr char kSharedLedgerVariable[] = "STBCFG_LEDGER";
inline constexpr char kStationVariable[] = "STBCFG_STATION";

// The station's settings: the shared ledger from STBCFG_LEDGER or else from
// Connection= in the [ledger] section of selfinfoPath; the local file from
// LocalFile= there or else DefaultLocalLedgerFile(); the station's name from
// STBCFG_STATION, else Station= there, else the host name (two stations on
// one PC tell themselves apart by it); Required=1 there makes the ledger
// required; this login and version (the build's default when empty).
LedgerSettings StationLedgerSettings(const QString& selfinfoPath, const QString& version = QString());

// $XDG_DATA_HOME/stbcfg/ledger.sqlite, or ~/.local/share/stbcfg/ledger.sqlite.
QString DefaultLocalLedgerFile();
