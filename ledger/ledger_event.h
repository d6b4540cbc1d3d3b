// One event of a box cycle as the ledger keeps it: who, when and where, which
// box cycle, what happened, and the identity a configure sent.
#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

// What an event is about, as stored in its kind column.
namespace EventKind {
inline constexpr char Login[] = "login";
inline constexpr char Configure[] = "configure";
inline constexpr char ConfigureVerdict[] = "configure_verdict";
inline constexpr char SelfTest[] = "self_test";
inline constexpr char Verify[] = "verify";
inline constexpr char LineResult[] = "line_result";
inline constexpr char Telnet[] = "telnet";
inline constexpr char FlashUpgrade[] = "flash_upgrade";
inline constexpr char Reboot[] = "reboot";
inline constexpr char Disconnect[] = "disconnect";
inline constexpr char LinkFailure[] = "link_failure";
inline constexpr char CounterAdvance[] = "counter_advance";
inline constexpr char Refusal[] = "refusal";
} // namespace EventKind

// How the station worked a box's cycle, as stored in the mode column.
namespace CycleMode {
inline constexpr char Manual[] = "manual"; // the operator pressed every button
inline constexpr char Line[] = "line";     // one scan ran the whole cycle
} // namespace CycleMode

struct LedgerEvent {
    // Filled by the ledger when the event is recorded.
    qint64 id = 0;           // row number in the database it was read from
    QString eventId;         // unique across every station: a shared ledger takes each event once
    QString occurredAt;      // UTC, ISO 8601 with milliseconds ("2024-05-01T08:15:30.123Z")
    QString station;         // host name
    QString operatorName;    // login name
    QString version;         // the station's version
    QString cycleId;         // ties one box's events together
    QString mode;            // how the station worked the cycle: one of CycleMode

    // What happened.
    QString kind;            // one of EventKind
    std::optional<bool> ok;  // password accepted, configured, passed, written...; none when it has no outcome
    QString message;         // the text the operator was shown; a failure the operator saw carries it
    QString boxAddress;      // the address the station connected to
    QString productId;       // the identity a configure sent
    QString macAddr;
    QString ipAddr;
    QJsonObject details;     // the rest, by kind
};

// The event's time stamp for now.
QString LedgerTimeNow();
// A new identifier for an event or a box cycle.
QString NewLedgerId();
