/*
 * Gives each benchmark a private folder under /tmp and removes it with everything inside when the
 * object ends. CopySample places sample configuration files there.
 */
#include "bench/bench_folder.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

BenchFolder::BenchFolder()
{
    // On the same kind of disk as the station's files, never in the source tree.
    char pattern[] = "/tmp/stbcfg-bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr)
        throw std::runtime_error("cannot create a folder in /tmp");
    path_ = pattern;
}

BenchFolder::~BenchFolder()
{
    // Errors are swallowed so the destructor never throws.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string BenchFolder::CopySample(const std::string& sample, const std::string& name) const
{
    const std::string target = File(name);
    // Overwriting lets one name be copied to again.
    std::filesystem::copy_file(SamplePath(sample), target, std::filesystem::copy_options::overwrite_existing);
    return target;
}

// The sample folder is STB_SAMPLES_DIR, joined to the name with a slash.
std::string SamplePath(const std::string& sample) { return std::string(STB_SAMPLES_DIR) + "/" + sample; }
