// stbcfg's command line: the station window, with a configuration file to load
// once it shows, or a command that runs without a display.
#pragma once

// Returns the process's exit status.
int RunStbcfg(int argc, char** argv);
