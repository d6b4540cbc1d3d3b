// One file per fuzzing process in a folder of its own, rewritten for every
// input: the code under test reads and writes files by path.
#pragma once

#include "fuzz/failure.h"

#include <string>
#include <string_view>
#include <vector>

class ScratchFile {
public:
    // A fresh folder under $TMPDIR (or /tmp) holding the file name.
    explicit ScratchFile(const std::string& name);
    ~ScratchFile();
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

    const std::string& Path() const { return path_; }
    void Put(std::string_view bytes) const;
    std::string Bytes() const;
    // Everything in the folder, hidden files included.
    std::vector<std::string> Names() const;

private:
    std::string folder_;
    std::string path_;
};
