// The station's string table. Texts are UTF-8, exactly as the station shows them.
#pragma once

#include "resource.h"

// Shown when the socket library cannot be started.
inline constexpr const char* STR_SOCKETS_FAILED = "/";

// The text of string resource id, or nullptr for an id the table lacks.
constexpr const char* LoadResourceString(int id)
{
    switch (id) {
    case IDS_SOCKETS_FAILED: return STR_SOCKETS_FAILED;
    default: return nullptr;
    }
}
