// The station's process-wide state: the loaded configuration, the one link to
// a box and the model text the connected box reported. The station creates
// one; each test creates its own.
#pragma once

#include "config/model_family.h"
#include "link/stb_link.h"

inline constexpr std::size_t kModelTextSize = 128;

struct Station {
    ConfigState config;
    StbLink link{config};
    char StbModelText[kModelTextSize] = {};
};
