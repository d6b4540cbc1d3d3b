// The privileged helper that removes one neighbour (ARP) entry for the
// station: where it lies and whether it can do its work for this process.
#pragma once

#include <filesystem>
#include <string>

// The helper that belongs to the program at executable: the installed one
// under libexec, or the build tree's copy, which lies the same way.
std::filesystem::path NeighbourHelperFor(const std::filesystem::path& executable);
// The helper of the running program.
std::filesystem::path NeighbourHelperPath();

// Why running helper from this process cannot remove an entry (it is
// missing or cannot be run, naming the group to join when only its group may
// run it, or this process is not root and the helper does not hold
// cap_net_admin), or an empty text when it can.
std::string NeighbourHelperProblem(const std::filesystem::path& helper);
