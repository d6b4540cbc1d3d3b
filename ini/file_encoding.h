// Text files saved as "Unicode" by Windows editors (UTF-16 with a byte-order
// mark) next to the usual code page 936 files. The INI layer works on code
// page 936 bytes; these functions turn a file's bytes into that form and back.
#pragma once

#include <optional>
#include <string>
#include <string_view>

enum class FileEncoding { CodePage936, Utf16LE, Utf16BE };

struct FileText {
    FileEncoding encoding = FileEncoding::CodePage936;
    std::string text; // code page 936 bytes, without a UTF-16 byte-order mark
};

// A file starting with FF FE (FE FF) is UTF-16LE (BE) and is converted; a
// character code page 936 cannot hold comes out as '?'. Any other file is
// taken as it is.
FileText DecodeFileText(std::string bytes);

// The file bytes for text in encoding, with its byte-order mark. Nothing when
// the result would not decode back to exactly text, so that a write never
// changes what it did not mean to.
std::optional<std::string> EncodeFileText(FileEncoding encoding, std::string_view text);
