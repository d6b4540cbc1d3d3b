#include "os/neighbour_helper.h"

#include <endian.h>
#include <linux/capability.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// The file capabilities of path grant cap_net_admin, effective at once.
bool HoldsNetAdmin(const std::filesystem::path& path)
{
    vfs_ns_cap_data capabilities{};
    const ssize_t size = getxattr(path.c_str(), "security.capability", &capabilities, sizeof capabilities);
    if (size < static_cast<ssize_t>(XATTR_CAPS_SZ_1))
        return false;
    const std::uint32_t magic = le32toh(capabilities.magic_etc);
    const std::uint32_t revision = magic & VFS_CAP_REVISION_MASK;
    if (revision != VFS_CAP_REVISION_1 && revision != VFS_CAP_REVISION_2 && revision != VFS_CAP_REVISION_3)
        return false;
    return (magic & VFS_CAP_FLAGS_EFFECTIVE) != 0 &&
           (le32toh(capabilities.data[CAP_TO_INDEX(CAP_NET_ADMIN)].permitted) & CAP_TO_MASK(CAP_NET_ADMIN)) != 0;
}

} // namespace

std::filesystem::path NeighbourHelperFor(const std::filesystem::path& executable)
{
    return (executable.parent_path() / STB_NEIGHBOUR_HELPER_FROM_BIN).lexically_normal();
}

std::filesystem::path NeighbourHelperPath()
{
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    return NeighbourHelperFor(error ? std::filesystem::path("/usr/bin/stbcfg") : self);
}

std::string NeighbourHelperProblem(const std::filesystem::path& helper)
{
    if (access(helper.c_str(), X_OK) != 0)
        return helper.string() + " cannot be run: " + std::strerror(errno);
    if (geteuid() == 0 || HoldsNetAdmin(helper))
        return {};
    return helper.string() + " lacks the cap_net_admin capability (as root: setcap cap_net_admin=ep " +
           helper.string() + ")";
}
