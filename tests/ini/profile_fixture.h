// A fresh folder per INI test, with the files the test puts there and reads
// back.
#pragma once

#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

class ProfileTest : public testing::Test {
protected:
    std::string Path(const std::string& name = "cfg.ini") const { return dir_.File(name); }
    void Put(const std::string& bytes, const std::string& name = "cfg.ini") const { dir_.Write(name, bytes); }
    std::string Bytes(const std::string& name = "cfg.ini") const { return dir_.Read(name); }

    // Everything in a folder (the test's own by default) but the writers'
    // lock files, which stay: a temporary file left behind shows.
    std::vector<std::string> Names(const std::string& folder = "") const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(Path(folder))) {
            const std::string name = entry.path().filename().string();
            if (!(name.starts_with(".") && name.ends_with(".lock")))
                names.push_back(name);
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    TempDir dir_;
};

// The bytes of a file saved as "Unicode" (UTF-16LE with its mark), or as
// UTF-16BE.
inline std::string Utf16File(std::u16string_view text, bool bigEndian = false)
{
    std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (const char16_t unit : text) {
        const char high = static_cast<char>(unit >> 8);
        const char low = static_cast<char>(unit & 0xFF);
        bytes.push_back(bigEndian ? high : low);
        bytes.push_back(bigEndian ? low : high);
    }
    return bytes;
}
