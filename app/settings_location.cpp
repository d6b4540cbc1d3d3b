/*
 * Picks the selfinfo.ini to read or write. It uses the start folder's copy only when
 * StartFolderSettingsDistrust finds nothing against it; otherwise it uses stbcfg/selfinfo.ini
 * under the user's configuration folder. Writing first creates the missing folder and file with
 * owner-only modes.
 */
#include "app/settings_location.h"

#include "safefile/private_mode.h"

#include <fcntl.h>
#include <filesystem>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace {

// This path is relative, so it names the file in the process's current working directory.
constexpr const char* kStartFolderFile = "./selfinfo.ini";

// The order of choice is an absolute XDG_CONFIG_HOME, then HOME/.config, then the password entry's
// home directory, and finally "/" when none of these can be found.
std::filesystem::path ConfigurationHome()
{
    // A relative XDG_CONFIG_HOME is invalid and ignored.
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg != nullptr && xdg[0] == '/')
        return xdg;
    const char* home = std::getenv("HOME");
    // An empty HOME is treated like an unset one.
    if (home == nullptr || home[0] == '\0') {
        const passwd* user = getpwuid(getuid());
        home = user != nullptr ? user->pw_dir : "/";
    }
    return std::filesystem::path(home) / ".config";
}

std::filesystem::path UserSettingsFile() { return ConfigurationHome() / "stbcfg" / "selfinfo.ini"; }

// Root's files count as acceptable beside the effective user's own.
bool OwnedByUserOrRoot(const struct stat& info) { return info.st_uid == geteuid() || info.st_uid == 0; }

// Either the group or the others write bit is enough to report the file or folder.
bool OthersMayWrite(const struct stat& info) { return (info.st_mode & (S_IWGRP | S_IWOTH)) != 0; }

} // namespace

// The checks run in order (file owner, file mode, folder owner, folder mode), and the first
// failure is the answer.
SettingsDistrust StartFolderSettingsDistrust()
{
    struct stat link {};
    // With no file or link of that name there is nothing to distrust.
    if (lstat(kStartFolderFile, &link) != 0)
        return SettingsDistrust::None;
    // A link counts as its owner's, and what it leads to as that file's owner's.
    struct stat file {};
    // A link whose target cannot be stat'ed, such as a dangling one, is reported as another user's
    // file.
    if (!OwnedByUserOrRoot(link) || stat(kStartFolderFile, &file) != 0 || !OwnedByUserOrRoot(file))
        return SettingsDistrust::FileOfAnotherUser;
    if (OthersMayWrite(file))
        return SettingsDistrust::FileOthersMayWrite;
    struct stat folder {};
    // "." is the folder the relative path resolves in, so that folder is the one checked.
    if (stat(".", &folder) != 0 || !OwnedByUserOrRoot(folder))
        return SettingsDistrust::FolderOfAnotherUser;
    if (OthersMayWrite(folder))
        return SettingsDistrust::FolderOthersMayWrite;
    return SettingsDistrust::None;
}

const char* SettingsDistrustText(SettingsDistrust distrust)
{
    switch (distrust) {
    case SettingsDistrust::FileOfAnotherUser: return "it belongs to another user";
    case SettingsDistrust::FileOthersMayWrite: return "another user may write it";
    case SettingsDistrust::FolderOfAnotherUser: return "its folder belongs to another user";
    case SettingsDistrust::FolderOthersMayWrite: return "another user may write its folder";
    case SettingsDistrust::None: break;
    }
    // None, like any value outside the switch, gives an empty text.
    return "";
}

std::string UntrustedSettingsLine()
{
    const SettingsDistrust distrust = StartFolderSettingsDistrust();
    if (distrust == SettingsDistrust::None)
        return {};
    return std::string("stbcfg: ./selfinfo.ini is not used (") + SettingsDistrustText(distrust) + "); reading " +
           UserSettingsFile().string() + " instead\n";
}

std::string SettingsFilePath()
{
    // access follows links, so a dangling link falls through to the user's file.
    if (access(kStartFolderFile, F_OK) == 0 && StartFolderSettingsDistrust() == SettingsDistrust::None)
        return kStartFolderFile;
    return UserSettingsFile();
}

std::string SettingsFilePathForWriting()
{
    const std::string path = SettingsFilePath();
    // Only the per-user file needs its folder made, because the start folder already exists.
    if (path != kStartFolderFile) {
        // A failure shows as a failed write, which the station does not report.
        const std::filesystem::path folder = std::filesystem::path(path).parent_path();
        std::error_code ignored;
        // This creates the configuration home (for example ~/.config) with default modes. Errors
        // are ignored here and the later open or write reveals them.
        std::filesystem::create_directories(folder.parent_path(), ignored);
        // When mkdir fails, typically because the folder already exists, the existing folder is
        // handed to NarrowOwnMode instead.
        if (mkdir(folder.c_str(), 0700) != 0)
            NarrowOwnMode(folder.c_str(), 0700);
    }
    // The settings may name the shared ledger with its password, and the
    // write keeps the file's mode: a new file starts as this user's alone.
    const int made = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    // O_EXCL with O_NOFOLLOW creates the file only if nothing of that name exists. An existing
    // file or link makes the open fail, and that path goes to NarrowOwnMode.
    if (made >= 0)
        close(made);
    else
        NarrowOwnMode(path.c_str(), 0600);
    return path;
}
