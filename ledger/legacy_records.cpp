#include "ledger/legacy_records.h"

namespace {

// The self-test fields' control ids that older stations used as keys, frozen
// here: the window's ids may change, what the old records mean may not.
constexpr struct {
    const char* controlId;
    const char* name;
} kSelfTestKeys[] = {
    {"1025", "MacAddr"},  {"1026", "Usb1"},     {"1027", "Usb2"},      {"1028", "UsbCount"},
    {"1029", "NetType"},  {"1030", "IpAddr"},   {"1031", "HomePage"},  {"1099", "ProductID"},
    {"1102", "Smartcard"}, {"1145", "FlashBlockStatus"}, {"1146", "BadBlocks"},
};

} // namespace

void ReadAsCurrent(LedgerEvent& event)
{
    if (event.kind != QLatin1String(EventKind::SelfTest))
        return;
    const QString shownKey = QStringLiteral("shown");
    QJsonObject shown = event.details.value(shownKey).toObject();
    bool renamed = false;
    for (const auto& key : kSelfTestKeys) {
        const QString old = QString::fromLatin1(key.controlId);
        if (!shown.contains(old))
            continue;
        shown.insert(QString::fromLatin1(key.name), shown.take(old));
        renamed = true;
    }
    if (renamed)
        event.details.insert(shownKey, shown);
}
