// A configuration file as the station would read it, checked before a batch:
// every key the family's readers use with the value the station keeps, and
// what deserves a look: defaults standing in for missing keys, texts cut at
// their bound, numbers their field cannot hold, malformed addresses, keys and
// sections no reader uses, text that is not code page 936. All texts are code
// page 936 bytes, as the file's own values are.
#pragma once

#include "config/model_family.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

struct CheckedKey {
    std::string section;
    std::string key;
    std::string value; // as the station keeps it; texts in double quotes
    std::vector<std::string> findings;
    std::vector<std::string> notes; // worth knowing, nothing wrong
};

struct ConfigCheck {
    ModelFamily family = 0;
    std::string familySource; // how the family was decided
    std::vector<CheckedKey> keys;       // every key read, in reading order
    std::vector<CheckedKey> unreadKeys; // keys of the file that no reader of the family uses
    std::vector<std::string> findings;  // about the file as a whole
    std::vector<std::string> notes;
    // Why the station would not load the file at all; none when it would.
    std::optional<std::string> refusal;

    std::size_t FindingCount() const;
};

struct ConfigCheckResult {
    std::optional<ConfigCheck> check; // none when the file cannot be read
    std::string readError;
};

// Checks the file for the family its StbType names, as Browse decides it, or
// for family when one is given. The file is read once, by the station's own
// reader: a file the station cannot read (no regular file, too large) gives
// readError.
ConfigCheckResult CheckConfigFile(const std::string& path, std::optional<ModelFamily> family);
