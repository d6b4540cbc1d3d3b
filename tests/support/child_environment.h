// What a child process is started with: this process's environment with
// some variables set or removed, and the null-ended pointer arrays that
// execve and posix_spawn take.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

// changes: variables to set, or (without a value) to unset.
std::vector<std::string> ChildEnvironment(const std::map<std::string, std::optional<std::string>>& changes);

// Pointers into texts, which must outlive them, ended by a null pointer.
std::vector<char*> ExecPointers(std::vector<std::string>& texts);
