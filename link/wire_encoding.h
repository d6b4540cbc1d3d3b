// Byte order of the configure body and of the self-test reply: the record is
// kept in host order and only a copy is put into network order.
#pragma once

#include "config/model_family.h"

#include <cstddef>
#include <cstdint>

// Converts the multi-byte integer fields of a configure body in place, chosen
// by family and, for families 2 and 5, the DRM supplier (0, 2 or 3).
void ConfigToNetworkOrder(uint8_t* body, ModelFamily family, uint16_t supplier);

// Converts a self-test record image in place (families 2 and 5 always use the
// supplier-0 image and leave the DRM set as it came).
void ConfigFromNetworkOrder(uint8_t* image, ModelFamily family);

// Converts a self-test record image wholly in place, the DRM set of families
// 2 and 5 included: the record the box holds, to compare with the one it was
// sent (what the page shows keeps the decoding above).
void HeldRecordFromNetworkOrder(uint8_t* image, ModelFamily family);

// Converts the integers of a self-test result block in place.
void SelfTestBlockFromNetworkOrder(uint8_t* block, ModelFamily family, bool longBlock);

// Sizes of the self-test reply parts for a family; longBlock for boxes whose
// model text contains "R420V5" (families 2 and 5 only).
std::size_t SelfTestImageLength(ModelFamily family);
std::size_t SelfTestBlockLength(ModelFamily family, bool longBlock);
