#include "link/held_record.h"

#include "link/wire_encoding.h"

#include <algorithm>
#include <cstring>

SentRecord SentRecord::Of(const RecordRef& record, ModelFamily family, uint16_t supplier)
{
    SentRecord sent{{record.data, record.data + record.length}, {record.data, record.data + record.length}};
    ConfigToNetworkOrder(sent.wire.data(), family, supplier);
    return sent;
}

ReadBack CompareHeldRecord(ModelFamily family, const SentRecord& sent, std::span<const uint8_t> heldWire)
{
    const std::size_t compared = std::min(sent.wire.size(), heldWire.size());
    if (std::memcmp(sent.wire.data(), heldWire.data(), compared) == 0)
        return {};
    std::vector<uint8_t> held(heldWire.begin(), heldWire.end());
    HeldRecordFromNetworkOrder(held.data(), family);
    return CompareReadBack(family, sent.host, held);
}
