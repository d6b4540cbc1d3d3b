// What a configuration reader did with each key it read, for tools that show
// what a file gives the station. The station's own loads observe nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct KeyReading {
    enum class Kind { Text, Integer };

    const char* section = "";
    const char* key = "";
    Kind kind = Kind::Text;
    std::string defaultValue; // an integer's default in decimal
    // Text: the most bytes the read stores, terminator included.
    // Integer: the width of the record field in bytes.
    std::size_t limit = 0;
    bool present = false;
    std::string fileValue; // as the INI layer reads it; empty when the key is missing

    std::string storedText; // text: the field after the read

    std::uint32_t number = 0;  // integer: what the INI layer's integer read gave
    bool ruleApplied = false;  // integer: a reader rule changed it (TVStandard 0 means 1)
    bool signedField = false;  // integer
    std::int64_t storedNumber = 0; // integer: the field after the read
};

class ConfigReadObserver {
public:
    virtual ~ConfigReadObserver() = default;
    // Called for every key, in the order the reader reads them.
    virtual void OnKeyRead(const KeyReading& reading) = 0;
};
