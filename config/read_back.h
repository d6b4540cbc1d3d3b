// What a box holds after a configure, read back through its self-test,
// against the record it was sent: field by field, by the family's layout.
#pragma once

#include "config/model_family.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

struct FieldDifference {
    std::string name;
    // Texts up to their terminator (code page 936), numbers in decimal
    // (several separated by ','); both empty for a secret field.
    std::string sent;
    std::string held;
    bool identity = false; // ProductID, MacAddr or IpAddr: the box's identity
    bool secret = false;

    bool operator==(const FieldDifference&) const = default;
};

enum class ReadBackVerdict {
    Verified,          // the box holds every field it was sent
    IdentityDiffers,   // it holds another serial number, MAC or IP address
    OtherFieldsDiffer, // its identity is right, some other fields are not
};

struct ReadBack {
    std::vector<FieldDifference> differences; // in record order

    ReadBackVerdict Verdict() const;
    int IdentityDifferences() const;
    int OtherDifferences() const;
};

// sent is the record as it was sent, held the self-test's record image, both
// in host order. Only fields that lie wholly within both are compared: a box
// of family 2 or 5 returns the 3992-byte image whatever its DRM supplier.
// Texts compare up to their terminator, byte for byte.
ReadBack CompareReadBack(ModelFamily family, std::span<const uint8_t> sent, std::span<const uint8_t> held);
