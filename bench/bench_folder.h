// A throwaway folder for one benchmark's files, removed with everything in it.
#pragma once

#include <string>

class BenchFolder {
public:
    BenchFolder();
    ~BenchFolder();
    BenchFolder(const BenchFolder&) = delete;
    BenchFolder& operator=(const BenchFolder&) = delete;

    const std::string& Path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }
    // Copies a sample configuration file into the folder; returns the copy's path.
    std::string CopySample(const std::string& sample, const std::string& name) const;

private:
    std::string path_;
};

// Where the sample configuration files lie.
std::string SamplePath(const std::string& sample);
