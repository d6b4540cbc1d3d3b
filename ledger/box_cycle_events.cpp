/*
 * Builds the ledger event for each step of a box cycle. Each builder starts from EventOf with its
 * kind and then sets ok, message, the identity columns and step-specific JSON details. Code page
 * 936 bytes from records, box answers and URLs pass through GbkToUtf8. Page messages are read as
 * UTF-8, and fixed step and state names as Latin-1. Digests are SHA-256 hex of the bytes exactly
 * as given. The builders share no state; each returns a fresh event, and the caller chooses when
 * to record it.
 */
#include "ledger/box_cycle_events.h"

#include "ini/gbk.h"
#include "link/protocol.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>

#include <cstring>

namespace {

// GbkToUtf8 yields UTF-8 bytes, which QString::fromStdString reads as UTF-8.
QString FromGbk(std::string_view bytes)
{
    return QString::fromStdString(GbkToUtf8(bytes));
}

// A record text field: its bytes up to the terminator.
QString FieldText(const char* field, std::size_t capacity)
{
    // strnlen stops at capacity, so a field that fills its whole size with no terminator gives all
    // capacity bytes and nothing beyond.
    return FromGbk(std::string_view(field, strnlen(field, capacity)));
}

// toHex gives lower-case digits, so the digest is always 64 characters.
QString Sha256(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// Only the kind is set here; ok, message and the identity columns keep LedgerEvent's own values
// unless a builder sets them.
LedgerEvent EventOf(const char* kind)
{
    LedgerEvent event;
    event.kind = QString::fromLatin1(kind);
    return event;
}

// NotChecked breaks out to the final return, which also answers for any value the switch does not
// name.
const char* SerialCheckName(SerialCheck check)
{
    switch (check) {
    case SerialCheck::Passed: return "passed";
    case SerialCheck::WrongLength: return "wrong length";
    case SerialCheck::WrongChecksum: return "wrong checksum";
    case SerialCheck::NotChecked: break;
    }
    return "not checked";
}

const char* VerdictName(ReadBackVerdict verdict)
{
    switch (verdict) {
    case ReadBackVerdict::Verified: return "verified";
    case ReadBackVerdict::IdentityDiffers: return "identity_differs";
    case ReadBackVerdict::OtherFieldsDiffer: return "other_fields_differ";
    }
    return "verified";
}

} // namespace

UnitIdentity UnitIdentity::FromGbk(std::string_view productId, std::string_view macAddr, std::string_view ipAddr)
{
    return {::FromGbk(productId), ::FromGbk(macAddr), ::FromGbk(ipAddr)};
}

// Field capacities come from StbConfigCommon, so every record is read through the common layout's
// field sizes.
UnitIdentity UnitIdentity::Of(const RecordRef& record)
{
    return {FieldText(record.ProductID(), sizeof(StbConfigCommon::ProductID)),
            FieldText(record.MacAddr(), sizeof(StbConfigCommon::MacAddr)),
            FieldText(record.IpAddr(), sizeof(StbConfigCommon::IpAddr))};
}

// Model and family are recorded only for an accepted password; a refused login carries ok false
// and no details.
LedgerEvent LoginEvent(std::string_view boxAddress, bool passwordAccepted, std::string_view modelTextGbk,
                       ModelFamily family)
{
    LedgerEvent event = EventOf(EventKind::Login);
    event.ok = passwordAccepted;
    event.boxAddress = FromGbk(boxAddress);
    if (passwordAccepted) {
        event.details[QStringLiteral("model")] = FromGbk(modelTextGbk);
        event.details[QStringLiteral("family")] = family;
    }
    return event;
}

// Built on LoginEvent, so a refused password keeps the Login kind rather than a kind of its own.
LedgerEvent PasswordRefusedEvent(std::string_view boxAddress, const char* message)
{
    LedgerEvent event = LoginEvent(boxAddress, false);
    event.message = QString::fromUtf8(message);
    return event;
}

LedgerEvent RefusalEvent(const char* step, const char* message)
{
    LedgerEvent event = EventOf(EventKind::Refusal);
    event.ok = false;
    event.message = QString::fromUtf8(message);
    event.details[QStringLiteral("step")] = QString::fromLatin1(step);
    return event;
}

// The file is opened when the event is built, so cfgFileSha256 reflects its content at that
// moment. If the open fails, cfgFileError holds the reason instead, and the event is still
// returned.
LedgerEvent ConfigureEvent(const RecordRef& record, const char* cfgFile)
{
    LedgerEvent event = EventOf(EventKind::Configure);
    const UnitIdentity unit = UnitIdentity::Of(record);
    event.productId = unit.productId;
    event.macAddr = unit.macAddr;
    event.ipAddr = unit.ipAddr;
    // The digest covers record.length bytes, the whole variant as it is about to be sent.
    const QByteArray image(reinterpret_cast<const char*>(record.data), static_cast<qsizetype>(record.length));
    event.details[QStringLiteral("recordLength")] = static_cast<qint64>(record.length);
    event.details[QStringLiteral("recordSha256")] = Sha256(image);

    const QString path = QFile::decodeName(cfgFile);
    event.details[QStringLiteral("cfgFile")] = path;
    QFile file(path);
    if (file.open(QIODevice::ReadOnly))
        event.details[QStringLiteral("cfgFileSha256")] = Sha256(file.readAll());
    else
        event.details[QStringLiteral("cfgFileError")] = file.errorString();
    return event;
}

LedgerEvent ConfigureVerdictEvent(bool configured, const char* message)
{
    LedgerEvent event = EventOf(EventKind::ConfigureVerdict);
    event.ok = configured;
    event.message = QString::fromUtf8(message);
    return event;
}

// Assigning into a QJsonObject overwrites, so when two shown values share a name, the later text
// is the one kept.
LedgerEvent SelfTestEvent(bool passed, SerialCheck serialCheck, const std::vector<ShownValue>& shown,
                          const char* message)
{
    LedgerEvent event = EventOf(EventKind::SelfTest);
    event.ok = passed;
    event.message = QString::fromUtf8(message);
    event.details[QStringLiteral("serialCheck")] = QString::fromLatin1(SerialCheckName(serialCheck));
    QJsonObject values;
    for (const ShownValue& value : shown)
        values[QString::fromStdString(value.name)] = QString::fromStdString(value.text);
    event.details[QStringLiteral("shown")] = values;
    return event;
}

// The identity columns come from the held image, not from the record that was sent.
LedgerEvent VerifyEvent(const ReadBack& readBack, std::span<const uint8_t> heldImage)
{
    LedgerEvent event = EventOf(EventKind::Verify);
    const ReadBackVerdict verdict = readBack.Verdict();
    event.ok = verdict == ReadBackVerdict::Verified;
    const UnitIdentity held = UnitIdentity::Of(
        {const_cast<uint8_t*>(heldImage.data()), heldImage.size()});
    event.productId = held.productId;
    event.macAddr = held.macAddr;
    event.ipAddr = held.ipAddr;
    event.details[QStringLiteral("verdict")] = QString::fromLatin1(VerdictName(verdict));
    QJsonArray differences;
    for (const FieldDifference& difference : readBack.differences) {
        QJsonObject field{{QStringLiteral("field"), QString::fromStdString(difference.name)},
                          {QStringLiteral("identity"), difference.identity}};
        // A secret field keeps its name and identity flag but records neither value.
        if (!difference.secret) {
            field[QStringLiteral("sent")] = FromGbk(difference.sent);
            field[QStringLiteral("held")] = FromGbk(difference.held);
        }
        differences.append(field);
    }
    event.details[QStringLiteral("differences")] = differences;
    event.details[QStringLiteral("heldSha256")] = Sha256(
        QByteArray(reinterpret_cast<const char*>(heldImage.data()), static_cast<qsizetype>(heldImage.size())));
    return event;
}

LedgerEvent LineResultEvent(bool good, const char* stoppedAt, const QString& message)
{
    LedgerEvent event = EventOf(EventKind::LineResult);
    event.ok = good;
    event.message = message;
    // stoppedAt is read only for a failed cycle, so a good cycle never touches it.
    if (!good)
        event.details[QStringLiteral("stoppedAt")] = QString::fromLatin1(stoppedAt);
    return event;
}

// Both the switched and the already-in-that-state codes count as ok; every other result code is
// false.
LedgerEvent TelnetEvent(bool start, uint32_t result, const char* message)
{
    LedgerEvent event = EventOf(EventKind::Telnet);
    event.ok = result == kTelnetStarted || result == kTelnetAlreadyRunning || result == kTelnetStopped ||
               result == kTelnetAlreadyStopped;
    event.message = QString::fromUtf8(message);
    event.details[QStringLiteral("request")] = start ? QStringLiteral("start") : QStringLiteral("stop");
    // Widened to qint64 so the full unsigned 32-bit result survives as a JSON number.
    event.details[QStringLiteral("result")] = static_cast<qint64>(result);
    return event;
}

// ok is left as EventOf left it.
LedgerEvent FlashUpgradeEvent(int partition, std::string_view urlGbk)
{
    LedgerEvent event = EventOf(EventKind::FlashUpgrade);
    event.details[QStringLiteral("partition")] = partition;
    event.details[QStringLiteral("url")] = FromGbk(urlGbk);
    return event;
}

LedgerEvent RebootEvent()
{
    return EventOf(EventKind::Reboot);
}

LedgerEvent DisconnectEvent()
{
    return EventOf(EventKind::Disconnect);
}

LedgerEvent LinkFailureEvent(const char* message, LinkFailure failure, const char* pageState)
{
    LedgerEvent event = EventOf(EventKind::LinkFailure);
    event.ok = false;
    event.message = QString::fromUtf8(message);
    event.details[QStringLiteral("failure")] = QString::fromLatin1(LinkFailureName(failure));
    event.details[QStringLiteral("pageState")] = QString::fromLatin1(pageState);
    return event;
}

// Values are checked in the order MacAddr, IpAddr, ProductID, and events come out in that order.
// For example, if only IpAddr changed, the result is one event with key IpAddr; identical
// identities give an empty vector.
std::vector<LedgerEvent> CounterAdvanceEvents(const UnitIdentity& before, const UnitIdentity& after, bool written)
{
    // The members are references into before and after, which outlive this array because it lives
    // only within the call.
    const struct {
        const char* key;
        const QString& old;
        const QString& now;
    } values[] = {
        {"MacAddr", before.macAddr, after.macAddr},
        {"IpAddr", before.ipAddr, after.ipAddr},
        {"ProductID", before.productId, after.productId},
    };
    std::vector<LedgerEvent> events;
    for (const auto& value : values) {
        if (value.old == value.now)
            continue;
        LedgerEvent event = EventOf(EventKind::CounterAdvance);
        event.ok = written;
        event.details[QStringLiteral("key")] = QString::fromLatin1(value.key);
        event.details[QStringLiteral("old")] = value.old;
        event.details[QStringLiteral("new")] = value.now;
        events.push_back(std::move(event));
    }
    return events;
}
