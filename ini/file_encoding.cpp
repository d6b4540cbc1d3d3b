/*
 * Converts file bytes between UTF-16, selected by a byte-order mark, and the code page 936 text
 * that the INI layer uses, passing through UTF-8 in both directions. Decoding reads 16-bit units
 * with Utf16Units, joins surrogate pairs, writes UTF-8 with AppendUtf8 and hands the result to
 * Utf8ToGbk. Encoding runs the reverse path through GbkToUtf8, NextUtf8 and AppendUnit, then
 * decodes its own output again to check that the round trip is exact.
 */
#include "ini/file_encoding.h"

#include "ini/gbk.h"

#include <cstdint>

namespace {

constexpr char32_t kReplacement = 0xFFFD;

constexpr std::string_view kUtf16LEMark = "\xFF\xFE";
constexpr std::string_view kUtf16BEMark = "\xFE\xFF";

bool IsHighSurrogate(char32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLowSurrogate(char32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

void AppendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        // For example, U+00E9 becomes C3 A9: 0xE9 >> 6 is 3, giving 0xC3, and 0xE9 & 0x3F is 0x29,
        // giving 0xA9.
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// Reads one character of well-formed UTF-8 (what the code page 936 conversion
// produces); anything else counts as one replacement character per byte.
char32_t NextUtf8(std::string_view text, std::size_t& i)
{
    const auto lead = static_cast<unsigned char>(text[i++]);
    if (lead < 0x80)
        return lead;
    // The lead byte says how many continuation bytes follow: F0 and up take 3, E0 and up take 2,
    // C0 and up take 1, and a bare continuation byte takes 0, which gets a replacement.
    const std::size_t extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
    if (extra == 0 || i + extra > text.size())
        return kReplacement;
    // The lead keeps 7 minus extra bits of payload: the mask is 0x1F for two-byte sequences, 0x0F
    // for three-byte ones and 0x07 for four-byte ones.
    char32_t c = lead & (0x3F >> extra);
    for (std::size_t k = 0; k < extra; ++k) {
        const auto next = static_cast<unsigned char>(text[i + k]);
        // On a bad continuation byte, i has only moved past the lead byte, so the bytes that
        // follow are read again as leads of their own.
        if ((next & 0xC0) != 0x80)
            return kReplacement;
        c = (c << 6) | (next & 0x3F);
    }
    i += extra;
    return c;
}

class Utf16Units {
public:
    Utf16Units(std::string_view bytes, bool bigEndian) : bytes_(bytes), bigEndian_(bigEndian) {}
    // Needs two bytes left, so a trailing odd byte is never read as a unit.
    bool More() const { return at_ + 1 < bytes_.size(); }
    char32_t Peek() const
    {
        const auto first = static_cast<unsigned char>(bytes_[at_]);
        const auto second = static_cast<unsigned char>(bytes_[at_ + 1]);
        return static_cast<char32_t>(bigEndian_ ? (first << 8 | second) : (second << 8 | first));
    }
    void Skip() { at_ += 2; }

private:
    std::string_view bytes_;
    bool bigEndian_;
    std::size_t at_ = 0;
};

std::string Utf16ToUtf8(std::string_view bytes, bool bigEndian)
{
    std::string out;
    out.reserve(bytes.size());
    Utf16Units units(bytes, bigEndian);
    while (units.More()) {
        char32_t c = units.Peek();
        units.Skip();
        if (IsHighSurrogate(c) && units.More() && IsLowSurrogate(units.Peek())) {
            // D83D followed by DE00 gives 0x10000 + (0x3D << 10) + 0x200, which is U+1F600.
            c = 0x10000 + ((c - 0xD800) << 10) + (units.Peek() - 0xDC00);
            units.Skip();
        } else if (IsHighSurrogate(c) || IsLowSurrogate(c)) {
            c = kReplacement;
        }
        AppendUtf8(out, c);
    }
    if (bytes.size() % 2 != 0)
        AppendUtf8(out, kReplacement); // a half unit at the end
    return out;
}

void AppendUnit(std::string& out, std::uint16_t unit, bool bigEndian)
{
    const auto high = static_cast<char>(unit >> 8);
    const auto low = static_cast<char>(unit & 0xFF);
    // High byte first for big-endian and low byte first for little-endian; the byte-order mark is
    // written separately, by EncodeFileText.
    out.push_back(bigEndian ? high : low);
    out.push_back(bigEndian ? low : high);
}

std::string Utf8ToUtf16(std::string_view text, bool bigEndian)
{
    std::string out;
    out.reserve(text.size() * 2);
    for (std::size_t i = 0; i < text.size();) {
        const char32_t c = NextUtf8(text, i);
        if (c < 0x10000) {
            AppendUnit(out, static_cast<std::uint16_t>(c), bigEndian);
            continue;
        }
        // The reverse of the join above: 0x1F600 - 0x10000 is 0xF600, and shifting right by 10
        // gives 0x3D, so D83D; the low ten bits, 0x200, give DE00.
        AppendUnit(out, static_cast<std::uint16_t>(0xD800 + ((c - 0x10000) >> 10)), bigEndian);
        AppendUnit(out, static_cast<std::uint16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)), bigEndian);
    }
    return out;
}

} // namespace

FileText DecodeFileText(std::string bytes)
{
    const std::string_view view(bytes);
    if (view.starts_with(kUtf16LEMark))
        return {FileEncoding::Utf16LE, Utf8ToGbk(Utf16ToUtf8(view.substr(kUtf16LEMark.size()), false))};
    if (view.starts_with(kUtf16BEMark))
        return {FileEncoding::Utf16BE, Utf8ToGbk(Utf16ToUtf8(view.substr(kUtf16BEMark.size()), true))};
    // Without a UTF-16 mark the bytes are returned unchanged, and any UTF-8 mark is left in them
    // as well.
    return {FileEncoding::CodePage936, std::move(bytes)};
}

std::optional<std::string> EncodeFileText(FileEncoding encoding, std::string_view text)
{
    if (encoding == FileEncoding::CodePage936)
        return std::string(text);
    const bool bigEndian = encoding == FileEncoding::Utf16BE;
    std::string bytes(bigEndian ? kUtf16BEMark : kUtf16LEMark);
    bytes += Utf8ToUtf16(GbkToUtf8(text), bigEndian);
    // Text whose 936 bytes are invalid turns into U+FFFD on the way out and into '?' on the way
    // back, so it fails this comparison and no bytes are returned.
    if (DecodeFileText(bytes).text != text)
        return std::nullopt;
    return bytes;
}
