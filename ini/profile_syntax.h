// The line grammar of private-profile (INI) files, on code page 936 bytes:
// what a line is, where its names and value lie, how names compare and how
// values read as integers.
#pragma once

#include <cstdint>
#include <string_view>

bool IsBlank(char c);
std::string_view Trim(std::string_view text);
std::string_view TrimEnd(std::string_view text);

// ASCII letters compare without case; every byte of a double-byte character
// compares exactly, as its second byte may look like a letter.
bool SameName(std::string_view a, std::string_view b);

struct LineSyntax {
    enum class Kind { Other, Header, Entry };
    Kind kind = Kind::Other;
    std::string_view name;  // header: the section name; entry: the key name; trimmed
    std::string_view value; // entry: the trimmed value as written, quotes included
};

// text is one line without its line end.
LineSyntax ParseLine(std::string_view text);

// A value as it reads: one pair of matching double or single quotes removed.
std::string_view Unquote(std::string_view value);

// Optional blanks, an optional sign, then 0x, 0o or 0b (lower case) for
// hexadecimal, octal or binary digits, else decimal digits, up to the first
// that does not belong; wraps to 32 bits.
std::uint32_t ParseProfileInt(std::string_view text);
