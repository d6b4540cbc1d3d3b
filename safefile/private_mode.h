// Files and folders that hold records or settings are their user's alone.
#pragma once

#include <sys/types.h>

// Narrows the file or folder at path to mode when it is this user's and
// others may use it more; a link, another user's file, or a missing one is
// left as it is.
void NarrowOwnMode(const char* path, mode_t mode);
