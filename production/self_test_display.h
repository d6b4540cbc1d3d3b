// What the production page shows of a box's self-test reply: the record the
// box now holds and its result block, decoded to host order.
#pragma once

#include "config/model_family.h"

#include <cstdint>
#include <string>
#include <vector>

struct SelfTestField {
    int controlId;
    const char* name; // the record's or the result block's field name, as the ledger keeps it
    std::string text; // UTF-8
};

// The fields in the order the page fills them. image and block are the two
// parts of the reply body after decoding; longBlock for R420V5 boxes.
std::vector<SelfTestField> SelfTestDisplay(ModelFamily family, bool longBlock, const uint8_t* image,
                                           const uint8_t* block);

// The box's ProductID as its reply carries it (code page 936 bytes).
std::string SelfTestProductId(const uint8_t* image);
