// Per-unit values (MAC, IP, serial) that cannot be written back would give the
// next box the same identity, so the operator is told, and told once per
// failure episode: a write that only finds its value already there proves
// nothing, and nothing the window does on its own repeats the message.
#pragma once

#include "ini/profile.h"

class UnitWriteWatch {
public:
    // After a file was loaded: one that this station cannot write is told at
    // once, with the reason; that notice opens the failure episode.
    void CheckLoadedFile(const char* path);
    // The outcome of a per-unit write; only a write that changed the file ends an episode.
    void Note(ProfileWrite outcome, const char* path);

private:
    bool failing_ = false;
};
