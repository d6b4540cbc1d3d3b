/*
 * Copies text byte by byte, replacing each control byte with a four-character escape. For example,
 * ESC (0x1B) becomes \x1B; the buffer holds those four characters plus snprintf's terminator.
 */
#include "cli/terminal_text.h"

#include <cstdio>

std::string EscapeControlBytes(std::string_view text)
{
    std::string shown;
    shown.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte != 0x7F) {
            shown += c;
            continue;
        }
        char escaped[5];
        std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
        shown += escaped;
    }
    return shown;
}
