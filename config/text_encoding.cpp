/*
 * Sorts a text's bytes into plain ASCII, UTF-8 or code page 936, or finds them invalid, with the
 * cheapest test first. ClassifyText checks ASCII, then strict UTF-8, and only then converts
 * through GbkToUtf8 to look for bytes that code page 936 cannot map.
 */
#include "config/text_encoding.h"

#include "ini/gbk.h"

#include <algorithm>

namespace {

bool IsAscii(std::string_view bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

} // namespace

bool IsValidUtf8(std::string_view bytes)
{
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        std::size_t length = 1;
        unsigned char low = 0x80; // bounds of the byte after the lead
        unsigned char high = 0xBF;
        if (lead < 0x80) {
            ++i;
            continue;
        }
        // Leads 0x80 to 0xC1 fall to the final else: 0x80 to 0xBF are lone continuation bytes, and
        // 0xC0 and 0xC1 could only start overlong two-byte forms.
        if (lead >= 0xC2 && lead <= 0xDF)
            length = 2;
        else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            // Only the byte right after the lead has tighter limits. After 0xE0 it must be at
            // least 0xA0, which shuts out overlong forms, and after 0xED at most 0x9F, which shuts
            // out surrogates.
            low = lead == 0xE0 ? 0xA0 : 0x80;
            high = lead == 0xED ? 0x9F : 0xBF;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            low = lead == 0xF0 ? 0x90 : 0x80;
            high = lead == 0xF4 ? 0x8F : 0xBF;
        } else
            return false;
        // This is checked before any continuation byte is read, so a sequence cut off at the end
        // is rejected without reading past the view.
        if (i + length > bytes.size())
            return false;
        const auto second = static_cast<unsigned char>(bytes[i + 1]);
        if (second < low || second > high)
            return false;
        for (std::size_t k = 2; k < length; ++k)
            if (!IsContinuation(static_cast<unsigned char>(bytes[i + k])))
                return false;
        i += length;
    }
    return true;
}

TextEncoding ClassifyText(std::string_view bytes)
{
    // Pure ASCII is also valid UTF-8 and valid code page 936, so it must be tested first to come
    // out as Ascii.
    if (IsAscii(bytes))
        return TextEncoding::Ascii;
    if (IsValidUtf8(bytes))
        return TextEncoding::Utf8;
    // The conversion marks every sequence code page 936 lacks with U+FFFD,
    // which no code page 936 character turns into.
    if (GbkToUtf8(bytes).find("\xEF\xBF\xBD") != std::string::npos)
        return TextEncoding::Invalid;
    return TextEncoding::Gbk;
}
