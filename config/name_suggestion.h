// The known name an unknown one was most likely meant to be, for "did you
// mean" hints. Letters compare without regard to case, as INI names do.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The candidate closest to name in edits, when it is close enough to be a
// slip of the keyboard; ties go to the earlier candidate.
std::optional<std::string> NearestName(std::string_view name, const std::vector<std::string>& candidates);
