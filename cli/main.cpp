/*
 * Hands the process's arguments to RunStbcfg and returns its result as the process's exit code.
 */
#include "cli/command_line.h"

int main(int argc, char* argv[]) { return RunStbcfg(argc, argv); }
