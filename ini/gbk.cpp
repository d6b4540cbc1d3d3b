#include "ini/gbk.h"

#include <cerrno>
#include <iconv.h>

namespace {

// Length of the input unit iconv could not convert at `at`.
using BadUnitLength = std::size_t (*)(const char* at, std::size_t left);

std::size_t OneByte(const char*, std::size_t) { return 1; }

// Both encodings spell the ASCII range as ASCII.
bool IsAscii(std::string_view text)
{
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

std::size_t Utf8Sequence(const char* at, std::size_t left)
{
    std::size_t n = 1;
    while (n < left && (static_cast<unsigned char>(at[n]) & 0xC0) == 0x80)
        ++n;
    return n;
}

// iconv, putting `replacement` in place of each unit it cannot convert.
std::string Convert(const char* to, const char* from, std::string_view in, std::string_view replacement,
                    BadUnitLength badUnit)
{
    // Most texts are addresses and numbers: no conversion to look up and open.
    if (IsAscii(in))
        return std::string(in);
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return std::string(in);
    std::string out;
    char buffer[256];
    char* src = const_cast<char*>(in.data());
    std::size_t srcLeft = in.size();
    while (srcLeft > 0) {
        char* dst = buffer;
        std::size_t dstLeft = sizeof buffer;
        const std::size_t rc = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        out.append(buffer, sizeof buffer - dstLeft);
        if (rc != static_cast<std::size_t>(-1) || errno == E2BIG)
            continue;
        out.append(replacement);
        const std::size_t skip = errno == EINVAL ? srcLeft : badUnit(src, srcLeft);
        src += skip;
        srcLeft -= skip;
    }
    iconv_close(cd);
    return out;
}

} // namespace

std::string GbkToUtf8(std::string_view gbk)
{
    return Convert("UTF-8", "GBK", gbk, "\xEF\xBF\xBD", OneByte);
}

std::string Utf8ToGbk(std::string_view utf8)
{
    return Convert("GBK", "UTF-8", utf8, "?", Utf8Sequence);
}

std::string_view GbkPrefix(std::string_view gbk, std::size_t maxBytes)
{
    std::size_t i = 0;
    while (i < gbk.size()) {
        const bool lead = static_cast<unsigned char>(gbk[i]) >= 0x81 && i + 1 < gbk.size();
        const std::size_t width = lead ? 2 : 1;
        if (i + width > maxBytes)
            break;
        i += width;
    }
    return gbk.substr(0, i);
}
