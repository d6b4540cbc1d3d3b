// The one place where record and file text (code page 936 bytes) meets the
// window's Unicode text.
#pragma once

#include <string>
#include <string_view>

// Invalid byte sequences come out as U+FFFD rather than being dropped.
std::string GbkToUtf8(std::string_view gbk);
// Characters code page 936 cannot hold come out as '?'.
std::string Utf8ToGbk(std::string_view utf8);
// Cuts gbk to at most maxBytes bytes without splitting a double-byte character.
std::string_view GbkPrefix(std::string_view gbk, std::size_t maxBytes);
