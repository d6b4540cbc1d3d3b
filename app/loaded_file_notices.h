// What the operator is told once a configuration file is loaded, beside the
// production page's notice of a file this station cannot write.
#pragma once

#include "config/model_family.h"

class StationsOnFile;

// The addresses of the file that are not of their form, named by key and
// value; nothing when every address is well-formed.
void TellMalformedAddresses(const char* path, ModelFamily family);

// Joins the stations on the file; says so when another running station
// already works from it, and what then catches duplicates between stations.
void JoinStationsOnFile(StationsOnFile& stations, const char* path);
