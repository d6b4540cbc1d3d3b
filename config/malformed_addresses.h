// The addresses of a configuration file that are not of their form, as the
// station reads the file for a family: a box would get them as they are, and
// an address control shows them only in part.
#pragma once

#include "config/model_family.h"

#include <string>
#include <vector>

struct MalformedAddress {
    std::string key;
    std::string value; // as the station keeps it, code page 936
};

std::vector<MalformedAddress> MalformedAddresses(const char* path, ModelFamily family);
