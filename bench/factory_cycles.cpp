/*
 * Builds the ordered ledger events one station records for one box and one chosen outcome: login,
 * configure, its verdict, the self-test, the read-back, the counter advances, and a closing reboot
 * or disconnect. The list is cut short at the step where the outcome ends the cycle. FactoryUnit
 * derives a box's serial, MAC and IP from a counter. The constructor loads one configuration
 * record from the file, and each Events call overwrites that shared record's identity fields with
 * the current box before building its configure and verify events.
 */
#include "bench/factory_cycles.h"

#include "config/config_readers.h"
#include "link/link_failure.h"

#include <QString>

#include <cstdint>
#include <cstring>
#include <span>

namespace {

constexpr const char* kBoxAddress = "192.168.1.200";
constexpr const char* kModelText = "QMR410(HWDA-QSP-000)";
constexpr const char* kModelRefused = "导入的配置文件中机顶盒型号与实际机顶盒型号不一致!  请确认!  ";

// Zeroes the whole field, then copies at most size - 1 Latin-1 bytes, so the field always ends
// with a terminator and longer text is cut off; size must be at least 1.
void SetField(char* field, std::size_t size, const QString& text)
{
    std::memset(field, 0, size);
    std::strncpy(field, text.toLatin1().constData(), size - 1);
}

// The fields the page shows after a self-test, as a good box answers them.
std::vector<ShownValue> Shown(const UnitIdentity& unit)
{
    return {
        {"MacAddr", unit.macAddr.toStdString()}, {"Usb1", "正常"},           {"Usb2", "正常"},
        {"UsbCount", "2"},                       {"NetType", "DHCP"},         {"IpAddr", unit.ipAddr.toStdString()},
        {"HomePage", "http://iptv.factory.lan/portal"},                       {"ProductID", unit.productId.toStdString()},
        {"Smartcard", "未插入"},                 {"FlashBlockStatus", "正常"}, {"BadBlocks", "0"},
    };
}

} // namespace

UnitIdentity FactoryUnit(long long n)
{
    // Gives the byte of n at shift bits; n = 0x12345 gives byte(16) = 0x01, byte(8) = 0x23 and
    // byte(0) = 0x45.
    const auto byte = [n](int shift) { return static_cast<int>((n >> shift) & 0xff); };
    // The serial ends with n in upper-case hex, padded to six digits. The MAC's last three octets
    // and the IP's last three parts use the same three bytes, so n = 0x12345 gives a serial ending
    // D0D0012345, MAC 00:D0:D0:01:23:45, and IP parts 1, 35 and 69. Bits of n above 24 reach the
    // serial but not the MAC or IP.
    return {QStringLiteral("b400000000000010000000D0D0%1").arg(QString::number(n, 16).toUpper(), 6, QLatin1Char('0')),
            QStringLiteral("00:D0:D0:%1:%2:%3")
                .arg(byte(16), 2, 16, QLatin1Char('0'))
                .arg(byte(8), 2, 16, QLatin1Char('0'))
                .arg(byte(0), 2, 16, QLatin1Char('0'))
                .toUpper(),
            QStringLiteral("10.%1.%2.%3").arg(byte(16)).arg(byte(8)).arg(byte(0))};
}

FactoryCycles::FactoryCycles(std::string cfgFile) : cfgFile_(std::move(cfgFile))
{
    // Loads the base record once; every later Events call edits this same record rather than a
    // fresh copy.
    ReadBasicConfig(cfgFile_.c_str(), &record_, nullptr);
}

std::vector<LedgerEvent> FactoryCycles::Events(const BoxCycleShape& shape)
{
    std::vector<LedgerEvent> events;
    // Adds a line result only in line mode. A null stoppedAt marks a pass; otherwise it names the
    // step where the cycle stopped.
    const auto lineResult = [&](const char* stoppedAt, const char* message) {
        if (shape.lineMode)
            events.push_back(LineResultEvent(stoppedAt == nullptr, stoppedAt, QString::fromUtf8(message)));
    };
    events.push_back(LoginEvent(kBoxAddress, true, kModelText, 0));
    // A wrong model ends right after login, before any record is built or sent.
    if (shape.outcome == CycleOutcome::ModelRefused) {
        events.push_back(RefusalEvent("model", kModelRefused));
        events.push_back(DisconnectEvent());
        lineResult("connect", kModelRefused);
        return events;
    }

    // Only the three identity fields change per box; all other fields keep what the file gave
    // them.
    SetField(record_.ProductID, sizeof record_.ProductID, shape.unit.productId);
    SetField(record_.MacAddr, sizeof record_.MacAddr, shape.unit.macAddr);
    SetField(record_.IpAddr, sizeof record_.IpAddr, shape.unit.ipAddr);
    // A view of record_'s raw bytes, handed to both the configure event and, later, the verify
    // event.
    const RecordRef record{reinterpret_cast<uint8_t*>(&record_), sizeof record_};
    events.push_back(ConfigureEvent(record, cfgFile_.c_str()));
    if (shape.outcome == CycleOutcome::ConfigureFailed) {
        events.push_back(ConfigureVerdictEvent(false, "机顶盒信息配置失败!!!"));
        events.push_back(DisconnectEvent());
        lineResult("configure", "机顶盒信息配置失败!!!");
        return events;
    }
    events.push_back(ConfigureVerdictEvent(true, "机顶盒信息配置成功!!!"));
    // A link failure ends without a disconnect event, unlike the other early exits.
    if (shape.outcome == CycleOutcome::LinkFailed) {
        events.push_back(LinkFailureEvent("自检信息接收失败!!!", LinkFailure::Closed, "connected"));
        lineResult("self_test", "自检信息接收失败!!!");
        return events;
    }

    // Only Good or SelfTestFailed reach here. A failed self-test still goes on through verify and
    // the counter advances, with a wrong-checksum serial check.
    const bool passed = shape.outcome == CycleOutcome::Good;
    events.push_back(SelfTestEvent(passed, passed ? SerialCheck::Passed : SerialCheck::WrongChecksum, Shown(shape.unit),
                                   passed ? "" : "序列号校验失败!!!"));
    events.push_back(VerifyEvent(ReadBack{}, std::span<const uint8_t>(record.data, record.length)));
    for (LedgerEvent& advance : CounterAdvanceEvents(shape.unit, shape.next, true))
        events.push_back(std::move(advance));
    // A reboot happens only when the shape asks for one and the self-test passed; a failed box
    // always ends with a disconnect.
    events.push_back(shape.reboot && passed ? RebootEvent() : DisconnectEvent());
    if (passed)
        lineResult(nullptr, "合格");
    else
        lineResult("self_test", "序列号校验失败!!!");
    return events;
}
