// Which running stations have one configuration file loaded: each holds a
// shared lock on a hidden companion of the file (".NAME.stations") for as long
// as the file stays loaded, so a station loading it can tell whether another
// station already works from it, on this computer or another one sharing the
// folder. A station that cannot open or make the companion takes no part.
#pragma once

#include <string>

class StationsOnFile {
public:
    StationsOnFile() = default;
    StationsOnFile(const StationsOnFile&) = delete;
    StationsOnFile& operator=(const StationsOnFile&) = delete;
    ~StationsOnFile();

    // Leaves the file joined before and joins the file at path; true when
    // another station had it loaded already. Joining the file this station
    // has joined changes nothing and is nothing new: false.
    bool Join(const char* path);

private:
    void Leave();

    int fd_ = -1;
    std::string file_; // with its links resolved
};
