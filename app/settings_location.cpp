#include "app/settings_location.h"

#include <filesystem>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace {

constexpr const char* kStartFolderFile = "./selfinfo.ini";

std::filesystem::path ConfigurationHome()
{
    // A relative XDG_CONFIG_HOME is invalid and ignored.
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg != nullptr && xdg[0] == '/')
        return xdg;
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] == '\0') {
        const passwd* user = getpwuid(getuid());
        home = user != nullptr ? user->pw_dir : "/";
    }
    return std::filesystem::path(home) / ".config";
}

std::filesystem::path UserSettingsFile() { return ConfigurationHome() / "stbcfg" / "selfinfo.ini"; }

} // namespace

std::string SettingsFilePath()
{
    if (access(kStartFolderFile, F_OK) == 0)
        return kStartFolderFile;
    return UserSettingsFile();
}

std::string SettingsFilePathForWriting()
{
    const std::string path = SettingsFilePath();
    if (path != kStartFolderFile) {
        // A failure shows as a failed write, which the station does not report.
        const std::filesystem::path folder = std::filesystem::path(path).parent_path();
        std::error_code ignored;
        std::filesystem::create_directories(folder.parent_path(), ignored);
        mkdir(folder.c_str(), 0700);
    }
    return path;
}
