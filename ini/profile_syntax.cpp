#include "ini/profile_syntax.h"

namespace {

char FoldAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// 2 where text[i] opens a double-byte character of code page 936 (a lead
// byte and a valid second byte), else 1.
std::size_t CharacterWidth(std::string_view text, std::size_t i)
{
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x81 || lead > 0xFE || i + 1 >= text.size())
        return 1;
    const auto second = static_cast<unsigned char>(text[i + 1]);
    return second >= 0x40 && second <= 0xFE && second != 0x7F ? 2 : 1;
}

// Offset of the last ']' that is a character of its own, not the second
// byte of a double-byte character.
std::size_t LastClosingBracket(std::string_view text)
{
    std::size_t found = std::string_view::npos;
    for (std::size_t i = 0; i < text.size(); i += CharacterWidth(text, i)) {
        if (text[i] == ']')
            found = i;
    }
    return found;
}

int DigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z')
        return c - 'A' + 10;
    return 99;
}

} // namespace

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimEnd(std::string_view text)
{
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

std::string_view Trim(std::string_view text)
{
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    return TrimEnd(text);
}

bool SameName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size();) {
        const std::size_t width = CharacterWidth(a, i);
        if (width == 1 && FoldAscii(a[i]) != FoldAscii(b[i]))
            return false;
        if (width == 2 && a.compare(i, 2, b, i, 2) != 0)
            return false;
        i += width;
    }
    return true;
}

LineSyntax ParseLine(std::string_view text)
{
    text = text.substr(0, text.find('\0')); // a NUL ends the text, as C-string readers saw it
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    if (text.empty() || text.front() == ';')
        return {};
    if (text.front() == '[') {
        // To the last ']', so a ']' inside the name is kept.
        const std::size_t close = LastClosingBracket(text);
        if (close != std::string_view::npos)
            return {LineSyntax::Kind::Header, Trim(text.substr(1, close - 1)), {}};
        // No header without its ']': the line may still be a key.
    }
    const std::size_t eq = text.find('=');
    if (eq == std::string_view::npos)
        return {};
    return {LineSyntax::Kind::Entry, Trim(text.substr(0, eq)), Trim(text.substr(eq + 1))};
}

std::string_view Unquote(std::string_view value)
{
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

std::uint32_t ParseProfileInt(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && IsBlank(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    std::uint32_t base = 10;
    if (text.substr(i, 2) == "0x")
        base = 16;
    else if (text.substr(i, 2) == "0o")
        base = 8;
    else if (text.substr(i, 2) == "0b")
        base = 2;
    if (base != 10)
        i += 2;
    std::uint32_t n = 0;
    for (; i < text.size() && DigitValue(text[i]) < static_cast<int>(base); ++i)
        n = n * base + static_cast<std::uint32_t>(DigitValue(text[i]));
    return negative ? 0u - n : n;
}
