// How a text's bytes stand to code page 936, the encoding the station reads
// and sends.
#pragma once

#include <string_view>

enum class TextEncoding {
    Ascii,   // plain ASCII: the same in every encoding
    Gbk,     // code page 936 with double-byte characters
    Utf8,    // valid UTF-8 with characters beyond ASCII: most likely saved as UTF-8
    Invalid, // byte sequences code page 936 does not have
};

TextEncoding ClassifyText(std::string_view bytes);

// Whether bytes is well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool IsValidUtf8(std::string_view bytes);
