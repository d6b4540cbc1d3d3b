/*
 * Creates a unique directory under /tmp and makes it the current directory, remembering the
 * previous one. The destructor goes back there and removes the whole tree. Write and Read address
 * files inside the directory.
 */
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

TempDir::TempDir()
{
    char pattern[] = "/tmp/stbcfg-test-XXXXXX";
    if (mkdtemp(pattern) == nullptr)
        ADD_FAILURE() << "cannot create a temporary directory";
    path_ = pattern;
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof cwd) != nullptr)
        previousDir_ = cwd;
    if (chdir(path_.c_str()) != 0)
        ADD_FAILURE() << "cannot enter " << path_;
}

TempDir::~TempDir()
{
    if (!previousDir_.empty() && chdir(previousDir_.c_str()) != 0)
        ADD_FAILURE() << "cannot return to " << previousDir_;
    std::error_code ignored;
    // Removal errors are ignored, so teardown never fails on them.
    std::filesystem::remove_all(path_, ignored);
}

void TempDir::Write(const std::string& name, const std::string& bytes) const
{
    // Truncates, so an existing file is replaced whole rather than partly overwritten.
    std::ofstream out(File(name), std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::string TempDir::Read(const std::string& name) const
{
    std::ifstream in(File(name), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
