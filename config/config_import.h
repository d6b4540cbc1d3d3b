// Import of a configuration file: the "[StbCfg]" test, the model family from
// "StbType", and the family's reader. The window owns the dialogs and the
// messages; these operations only report what happened.
#pragma once

#include "config/model_family.h"

#include <string_view>

enum class ImportStatus {
    Accepted,
    NoFile,        // no path remembered
    CannotOpen,    // the file cannot be read: missing, no permission, or no regular file
    TooLarge,      // larger than any configuration file (kReadBound)
    NotConfigFile, // "[StbCfg]" is not within the first 100 bytes
    PathTooLong,   // does not fit CurrentCfgFile
};

struct ImportOutcome {
    ImportStatus status = ImportStatus::NoFile;
    // Family 3 at start-up: the window shows "R420G !".
    bool r420gNotice = false;
};

// The start-up load of the remembered CurrentCfgFile; section "Other" is not
// read here. CurrentCfgFile keeps its path whatever happens.
ImportOutcome ImportAtStartUp(ConfigState& state);

// The operator's choice of a file; on acceptance CurrentCfgFile takes the path
// and section "Other" is read into the settings. Otherwise nothing changes.
ImportOutcome ImportChosenFile(ConfigState& state, const char* path);

// Whether "[StbCfg]" occurs in the first 100 bytes of a file's bytes, read
// as text that ends at the first NUL: the station takes only such files.
bool HasStbCfgMark(std::string_view bytes);
