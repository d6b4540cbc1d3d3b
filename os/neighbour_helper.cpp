/*
 * Locates the neighbour helper relative to the running program and words why this process could
 * not use it. The check comes in two stages: whether the effective ids can execute the helper,
 * where an EACCES on a group-only file becomes advice naming the group and the user, and then
 * whether the process is root or the helper's file capability grants cap_net_admin, both permitted
 * and effective. Lookups of user and group names fall back to the numeric ids.
 */
#include "os/neighbour_helper.h"

#include <endian.h>
#include <fcntl.h>
#include <grp.h>
#include <linux/capability.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace {

// The file capabilities of path grant cap_net_admin, effective at once.
bool HoldsNetAdmin(const std::filesystem::path& path)
{
    vfs_ns_cap_data capabilities{};
    // An error (-1) or a value shorter than the revision-1 size counts as no capability.
    const ssize_t size = getxattr(path.c_str(), "security.capability", &capabilities, sizeof capabilities);
    if (size < static_cast<ssize_t>(XATTR_CAPS_SZ_1))
        return false;
    // The capability xattr is stored little-endian, so its fields go through le32toh before any
    // bit test.
    const std::uint32_t magic = le32toh(capabilities.magic_etc);
    const std::uint32_t revision = magic & VFS_CAP_REVISION_MASK;
    if (revision != VFS_CAP_REVISION_1 && revision != VFS_CAP_REVISION_2 && revision != VFS_CAP_REVISION_3)
        return false;
    // Both conditions are needed: the effective flag, and the cap_net_admin bit in the permitted
    // word that CAP_TO_INDEX selects.
    return (magic & VFS_CAP_FLAGS_EFFECTIVE) != 0 &&
           (le32toh(capabilities.data[CAP_TO_INDEX(CAP_NET_ADMIN)].permitted) & CAP_TO_MASK(CAP_NET_ADMIN)) != 0;
}

bool InGroup(gid_t group)
{
    // The effective group need not appear in the supplementary list, so it is checked first.
    if (getegid() == group)
        return true;
    const int count = getgroups(0, nullptr);
    // A count of -1 gives an empty vector, not a huge one. If the count changes between the two
    // getgroups calls, the answer is false.
    std::vector<gid_t> groups(static_cast<std::size_t>(std::max(count, 0)));
    return count > 0 && getgroups(count, groups.data()) == count &&
           std::find(groups.begin(), groups.end(), group) != groups.end();
}

std::string GroupName(gid_t id)
{
    const group* entry = getgrgid(id);
    return entry != nullptr ? entry->gr_name : std::to_string(id);
}

std::string UserName()
{
    const passwd* entry = getpwuid(geteuid());
    return entry != nullptr ? entry->pw_name : std::to_string(geteuid());
}

// The package lets only its group run the helper: an operator outside it
// is told which group to join rather than just "permission denied".
std::string RunRefusal(const std::filesystem::path& helper, int error)
{
    struct stat file {};
    // The group advice appears only on EACCES for a file that its group may execute and others may
    // not, when this process is outside that group. Any other case gets the plain strerror text.
    if (error == EACCES && stat(helper.c_str(), &file) == 0 && (file.st_mode & S_IXGRP) != 0 &&
        (file.st_mode & S_IXOTH) == 0 && !InGroup(file.st_gid)) {
        const std::string group = GroupName(file.st_gid);
        const std::string user = UserName();
        return helper.string() + " may be run only by the group " + group + ", and " + user +
               " is not in it (as root: adduser " + user + " " + group + ", then log in again)";
    }
    return helper.string() + " cannot be run: " + std::strerror(error);
}

} // namespace

std::filesystem::path NeighbourHelperFor(const std::filesystem::path& executable)
{
    // lexically_normal folds ".." steps in the relative helper path without touching the disk.
    return (executable.parent_path() / STB_NEIGHBOUR_HELPER_FROM_BIN).lexically_normal();
}

std::filesystem::path NeighbourHelperPath()
{
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    // If /proc/self/exe cannot be read, the fixed /usr/bin/stbcfg stands in as the program's
    // location.
    return NeighbourHelperFor(error ? std::filesystem::path("/usr/bin/stbcfg") : self);
}

std::string NeighbourHelperProblem(const std::filesystem::path& helper)
{
    // The effective ids decide, as they do for running it.
    if (faccessat(AT_FDCWD, helper.c_str(), X_OK, AT_EACCESS) != 0)
        return RunRefusal(helper, errno);
    // Root needs no file capability, so the xattr is read only for other users.
    if (geteuid() == 0 || HoldsNetAdmin(helper))
        return {};
    return helper.string() + " lacks the cap_net_admin capability (as root: setcap cap_net_admin=ep " +
           helper.string() + ")";
}
