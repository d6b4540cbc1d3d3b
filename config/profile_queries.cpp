#include "config/profile_queries.h"

namespace {

std::string WholeValue(const ProfileFile& file, const char* section, const char* key, const char* def)
{
    std::string buffer(256, '\0');
    for (;;) {
        const unsigned n = file.GetString(section, key, def, buffer.data(), static_cast<unsigned>(buffer.size()));
        if (n + 1 < buffer.size()) {
            buffer.resize(n);
            return buffer;
        }
        buffer.resize(buffer.size() * 4);
    }
}

} // namespace

std::optional<std::string> ValueInFile(const ProfileFile& file, const char* section, const char* key)
{
    // A value may equal one default text, but never two different ones.
    std::string value = WholeValue(file, section, key, "\x01");
    if (value == "\x01" && WholeValue(file, section, key, "\x02") == "\x02")
        return std::nullopt;
    return value;
}

std::vector<std::string> NameList(const ProfileFile& file, const char* section)
{
    // A list that does not fit is cut and its length given as size-2.
    std::string buffer(4096, '\0');
    unsigned n = 0;
    while ((n = file.GetString(section, nullptr, "", buffer.data(), static_cast<unsigned>(buffer.size()))) + 2 >=
           buffer.size())
        buffer.resize(buffer.size() * 4);
    std::vector<std::string> names;
    for (std::size_t at = 0; at < n;) {
        const std::size_t end = buffer.find('\0', at);
        names.push_back(buffer.substr(at, end - at));
        at = end + 1;
    }
    return names;
}
