/*
 * Compares the record image a box returned with the image it was sent, field by field, walking the
 * family's field table from RecordFields in record order. CompareReadBack skips each field that
 * does not lie wholly inside the shorter image, and each field that matches. Every other field
 * becomes a FieldDifference: it is marked as identity for ProductID, MacAddr or IpAddr, and its
 * shown values stay empty when the field is secret. ReadBack's counts and Verdict read only that
 * list, and an identity difference outranks all other differences.
 */
#include "config/read_back.h"

#include "config/record_fields.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace {

bool IsIdentity(std::string_view name) { return name == "ProductID" || name == "MacAddr" || name == "IpAddr"; }

// strnlen is bounded by the field's width, so a text that fills its field without a terminator
// yields at most width characters and never runs into the next field.
std::string_view TextAt(std::span<const uint8_t> image, const RecordField& field)
{
    const char* text = reinterpret_cast<const char*>(image.data() + field.offset);
    return {text, strnlen(text, field.width)};
}

template <class Integer>
long long NumberAt(const uint8_t* at)
{
    Integer value;
    std::memcpy(&value, at, sizeof value);
    return static_cast<long long>(value);
}

// Each element is width/count bytes wide. For example, PortSlot is 8 bytes with count 4, so each
// element is 2 bytes and element 2 lies at offset+4. Any width other than 1 or 2 is read as 4
// bytes.
long long ElementAt(std::span<const uint8_t> image, const RecordField& field, std::size_t index)
{
    const std::size_t width = field.width / field.count;
    const uint8_t* at = image.data() + field.offset + index * width;
    const bool isSigned = field.kind == FieldKind::Signed;
    switch (width) {
    case 1: return isSigned ? NumberAt<int8_t>(at) : NumberAt<uint8_t>(at);
    case 2: return isSigned ? NumberAt<int16_t>(at) : NumberAt<uint16_t>(at);
    default: return isSigned ? NumberAt<int32_t>(at) : NumberAt<uint32_t>(at);
    }
}

std::string ShownValue(std::span<const uint8_t> image, const RecordField& field)
{
    if (field.kind == FieldKind::Text)
        return std::string(TextAt(image, field));
    std::string shown;
    for (std::size_t i = 0; i < field.count; ++i) {
        if (i > 0)
            shown += ',';
        shown += std::to_string(ElementAt(image, field, i));
    }
    return shown;
}

// Texts compare only up to their terminator, so leftover bytes behind it in either image are no
// difference. Numbers compare all their bytes.
bool Same(std::span<const uint8_t> sent, std::span<const uint8_t> held, const RecordField& field)
{
    if (field.kind == FieldKind::Text)
        return TextAt(sent, field) == TextAt(held, field);
    return std::memcmp(sent.data() + field.offset, held.data() + field.offset, field.width) == 0;
}

} // namespace

// An identity difference decides the verdict even when other fields also differ.
ReadBackVerdict ReadBack::Verdict() const
{
    if (IdentityDifferences() > 0)
        return ReadBackVerdict::IdentityDiffers;
    return differences.empty() ? ReadBackVerdict::Verified : ReadBackVerdict::OtherFieldsDiffer;
}

int ReadBack::IdentityDifferences() const
{
    return static_cast<int>(std::count_if(differences.begin(), differences.end(),
                                          [](const FieldDifference& d) { return d.identity; }));
}

int ReadBack::OtherDifferences() const { return static_cast<int>(differences.size()) - IdentityDifferences(); }

ReadBack CompareReadBack(ModelFamily family, std::span<const uint8_t> sent, std::span<const uint8_t> held)
{
    // A field is compared only where both images hold it. For example, a family 2 record sent as
    // 4016 bytes against a 3992-byte image: CA_VCISVRPort ends at 3996, which is past 3992, so it
    // is skipped.
    const std::size_t compared = std::min(sent.size(), held.size());
    ReadBack result;
    for (const RecordField& field : RecordFields(family)) {
        if (field.offset + field.width > compared || Same(sent, held, field))
            continue;
        FieldDifference difference{field.name, {}, {}, IsIdentity(field.name), field.secret};
        if (!field.secret) {
            difference.sent = ShownValue(sent, field);
            difference.held = ShownValue(held, field);
        }
        result.differences.push_back(std::move(difference));
    }
    return result;
}
