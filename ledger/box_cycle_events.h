// The events of a box cycle, built from what the production page holds:
// record, box and file texts are code page 936 bytes; messages are the page's
// own UTF-8 texts, exactly as shown.
#pragma once

#include "config/model_family.h"
#include "config/read_back.h"
#include "ledger/ledger_event.h"
#include "link/link_failure.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The per-unit values one box receives.
struct UnitIdentity {
    QString productId;
    QString macAddr;
    QString ipAddr;

    static UnitIdentity FromGbk(std::string_view productId, std::string_view macAddr, std::string_view ipAddr);
    static UnitIdentity Of(const RecordRef& record);
    bool operator==(const UnitIdentity&) const = default;
};

// The password exchange, and once accepted the model the box reported.
LedgerEvent LoginEvent(std::string_view boxAddress, bool passwordAccepted, std::string_view modelTextGbk = {},
                       ModelFamily family = -1);
// The box refused the password, and what the operator was told.
LedgerEvent PasswordRefusedEvent(std::string_view boxAddress, const char* message);
// The station refused a step (step: "model", "configure", "upgrade_info")
// and told the operator message (empty when it refuses without a word).
LedgerEvent RefusalEvent(const char* step, const char* message);

// The record as it is about to be sent (host order, the whole variant) and
// the configuration file it was filled from.
LedgerEvent ConfigureEvent(const RecordRef& record, const char* cfgFile);
LedgerEvent ConfigureVerdictEvent(bool configured, const char* message);

enum class SerialCheck { NotChecked, Passed, WrongLength, WrongChecksum };
// One field of the self-test result as the page showed it, under its field
// name ("MacAddr", "UsbCount").
struct ShownValue {
    std::string name;
    std::string text; // UTF-8
};
LedgerEvent SelfTestEvent(bool passed, SerialCheck serialCheck, const std::vector<ShownValue>& shown,
                          const char* message = "");

// The read-back after a self-test: the verdict, every differing field with
// the values sent and held (secrets only by name), a digest of the held
// image as it came, and in the identity columns the identity the box holds.
LedgerEvent VerifyEvent(const ReadBack& readBack, std::span<const uint8_t> heldImage);

// How a line-mode cycle ended: good, or stopped at a step ("configure") with
// the message that stopped it.
LedgerEvent LineResultEvent(bool good, const char* stoppedAt, const QString& message);

// Ok unless the box says the service could not be switched or answers what it should not.
LedgerEvent TelnetEvent(bool start, uint32_t result, const char* message);
LedgerEvent FlashUpgradeEvent(int partition, std::string_view urlGbk);
// The operator's reboot, recorded once the counters ran and before the
// command goes out: it ends the cycle even if the command then fails.
LedgerEvent RebootEvent();
LedgerEvent DisconnectEvent();
// A failed exchange step: the message shown, why the link failed, and the
// page's state when it failed ("connected").
LedgerEvent LinkFailureEvent(const char* message, LinkFailure failure, const char* pageState);

// One event for each per-unit value that changed between before and after a
// run of the counters; written tells whether the configuration file took them.
std::vector<LedgerEvent> CounterAdvanceEvents(const UnitIdentity& before, const UnitIdentity& after, bool written);
