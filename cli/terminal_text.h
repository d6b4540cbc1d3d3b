// Text from a file or the command line as the terminal shows it: control
// bytes (below 0x20, and 0x7F) come out as \xNN, so that a file cannot move
// the cursor or erase lines to hide what the check says about it.
#pragma once

#include <string>
#include <string_view>

std::string EscapeControlBytes(std::string_view text);
