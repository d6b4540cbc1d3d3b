// Every field of a family's record by name: where it lies, how wide it is
// and how to read it, for comparing a record with what a box holds.
#pragma once

#include "config/model_family.h"

#include <cstddef>
#include <span>

enum class FieldKind {
    Text,     // NUL-terminated code page 936 text
    Unsigned, // count integers of width/count bytes each, host order
    Signed,
};

struct RecordField {
    const char* name; // the INI key's name, as the field carries it
    std::size_t offset;
    std::size_t width;
    FieldKind kind;
    std::size_t count = 1;
    // A password or key: compared like any other, never shown or stored.
    bool secret = false;
};

// The fields of a family's layout in record order, reserved bytes left out;
// empty for a family outside 0 to 5.
std::span<const RecordField> RecordFields(ModelFamily family);
