// Where the station keeps selfinfo.ini, the file that remembers the last
// configuration file and names the shared ledger: in the folder the station
// was started from when the file is there and may be trusted (stations set
// up that way keep working), otherwise in the user's configuration folder
// ($XDG_CONFIG_HOME, else ~/.config; subfolder stbcfg), so that a station
// started from the desktop menu remembers too.
//
// A start folder's file is trusted only when it and the folder belong to
// this user (or root) and no other user may write them: a file planted in a
// shared line folder or on a USB stick would otherwise decide which server
// receives the operator's ledger password.
#pragma once

#include <string>

// The file to read.
std::string SettingsFilePath();
// The same file, for a write: the folder (0700) and the file (0600) are made
// when missing, and narrowed to those modes when this user's and wider.
std::string SettingsFilePathForWriting();

// Why the start folder's selfinfo.ini is not used.
enum class SettingsDistrust {
    None, // there is none, or it is used
    FileOfAnotherUser,
    FileOthersMayWrite,
    FolderOfAnotherUser,
    FolderOthersMayWrite,
};
SettingsDistrust StartFolderSettingsDistrust();
// The reason in a few English words ("another user may write its folder").
const char* SettingsDistrustText(SettingsDistrust distrust);
// One line for standard error that says the start folder's file is not used,
// why, and which file is read instead; empty when there is nothing to say.
std::string UntrustedSettingsLine();
