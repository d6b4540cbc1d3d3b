// Questions about a parsed INI file beyond single reads, asked through the
// INI layer's own lookups so that the answers follow its rules.
#pragma once

#include "ini/profile.h"

#include <optional>
#include <string>
#include <vector>

// The whole value as the INI layer reads it, or nothing when the key is missing.
std::optional<std::string> ValueInFile(const ProfileFile& file, const char* section, const char* key);

// The section names of the file (section null) or the key names of a section,
// as the INI layer lists them.
std::vector<std::string> NameList(const ProfileFile& file, const char* section);
