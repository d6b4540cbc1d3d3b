// The version of this build: the project's release and the git revision the
// build was configured from, e.g. "5.1.4 (git 99cd33a)".
#pragma once

const char* BuildVersion();
