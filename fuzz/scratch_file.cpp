/*
 * Gives each fuzzing process one file in a folder of its own, made with mkdtemp. The constructor
 * creates the folder and fixes the path. Put truncates and rewrites the file for each input, Bytes
 * and Names read back what the code under test left there, and the destructor deletes the folder
 * and everything in it.
 */
#include "fuzz/scratch_file.h"

#include <algorithm>
#include <cstdlib> // mkdtemp
#include <filesystem>
#include <fstream>
#include <iterator>

ScratchFile::ScratchFile(const std::string& name)
{
    const char* tmp = std::getenv("TMPDIR");
    // An unset or empty TMPDIR both fall back to /tmp; mkdtemp replaces the six X characters in
    // place, which is why the pattern must be a writable buffer.
    std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/stbfuzz-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr)
        Fail("cannot make a scratch folder in " + pattern);
    folder_ = pattern;
    path_ = folder_ + "/" + name;
}

ScratchFile::~ScratchFile()
{
    std::error_code ignored;
    // The error_code overload keeps the destructor from throwing, even when the folder is already
    // gone.
    std::filesystem::remove_all(folder_, ignored);
}

void ScratchFile::Put(std::string_view bytes) const
{
    std::ofstream out(path_, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out.flush())
        Fail("cannot write " + path_);
}

std::string ScratchFile::Bytes() const
{
    std::ifstream in(path_, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> ScratchFile::Names() const
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder_))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}
