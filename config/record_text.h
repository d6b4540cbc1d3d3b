// Puts a text into a fixed record field: cut to width-1 bytes, terminated,
// the rest of the field cleared.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string_view>

inline void StoreRecordText(char* field, std::size_t width, std::string_view text)
{
    std::memset(field, 0, width);
    std::memcpy(field, text.data(), std::min(text.size(), width - 1));
}
