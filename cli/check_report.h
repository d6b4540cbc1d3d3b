// The check's report as the terminal shows it (UTF-8): a refusal first, then
// the keys section by section with their values, each finding after a '!' on
// its line, notes in parentheses, and the number of findings last.
#pragma once

#include "config/config_check.h"

#include <string>

std::string CheckReportText(const std::string& fileName, const ConfigCheck& check);
