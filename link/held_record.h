// The read-back on the wire: the record a configure sent, kept as the station
// holds it and as it travelled, against the record image a self-test returns.
#pragma once

#include "config/model_family.h"
#include "config/read_back.h"

#include <cstdint>
#include <span>
#include <vector>

struct SentRecord {
    std::vector<uint8_t> host;
    std::vector<uint8_t> wire;

    // record as configure sends it: its family's length, converted for its family and supplier.
    static SentRecord Of(const RecordRef& record, ModelFamily family, uint16_t supplier);
};

// heldWire is the self-test's record image as it came. A box that returns
// every byte it was sent is verified at the cost of one comparison of bytes;
// otherwise both are compared field by field in host order.
ReadBack CompareHeldRecord(ModelFamily family, const SentRecord& sent, std::span<const uint8_t> heldWire);
