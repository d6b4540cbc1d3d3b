// Where the station keeps selfinfo.ini, the file that remembers the last
// configuration file: in the folder the station was started from when the
// file is there (stations set up that way keep working), otherwise in the
// user's configuration folder ($XDG_CONFIG_HOME, else ~/.config; subfolder
// stbcfg), so that a station started from the desktop menu remembers too.
#pragma once

#include <string>

// The file to read.
std::string SettingsFilePath();
// The same file, with its folder created when it is missing, for a write.
std::string SettingsFilePathForWriting();
