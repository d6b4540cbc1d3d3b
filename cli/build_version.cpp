/*
 * Adjacent string literals join at compile time into one static text.
 */
#include "cli/build_version.h"

const char* BuildVersion() { return STB_RELEASE " (" STB_REVISION ")"; }
