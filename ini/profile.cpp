/*
 * Reads INI text in the style of the GetPrivateProfile calls. The constructor splits the decoded
 * bytes into Line records that hold offsets into bytes_, and AddLine classifies each one with
 * ParseLine, noting where the section headers are. Lookups go through FindSection and FindEntry,
 * and in both the first name that matches under Trim and SameName wins. GetString and GetInt copy
 * the results out with the buffer rules of CopyText and CopyList, and the two free functions load
 * the file again on every call.
 */
#include "ini/profile.h"

#include "ini/file_encoding.h"
#include "ini/profile_syntax.h"
#include "safefile/file_replacement.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <utility>

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// size > 0.
unsigned CopyText(std::string_view text, char* buffer, unsigned size)
{
    // Truncates to leave room for the NUL: with a size of 4, "hello" becomes "hel" and the return
    // value is 3.
    const std::size_t n = std::min<std::size_t>(text.size(), size - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return static_cast<unsigned>(n);
}

// list holds NUL-terminated names; one more NUL closes it. size > 0.
unsigned CopyList(const std::string& list, char* buffer, unsigned size)
{
    // The list already ends in a NUL after its last name; this adds the closing one. "ab\0cd\0"
    // needs a size of 7.
    if (list.size() < size) {
        std::memcpy(buffer, list.data(), list.size());
        buffer[list.size()] = '\0';
        return static_cast<unsigned>(list.size());
    }
    if (size < 2) {
        buffer[0] = '\0';
        return 0;
    }
    // Too small: with a size of 5, "ab\0cd\0" is cut to "ab\0" plus two NULs, returning 3. A name
    // can be cut in half, but the list always ends in two NULs.
    std::memcpy(buffer, list.data(), size - 2);
    buffer[size - 2] = '\0';
    buffer[size - 1] = '\0';
    return size - 2;
}

} // namespace

ProfileFile::ProfileFile(std::string text) : bytes_(std::move(text))
{
    // A leading UTF-8 mark is skipped and never becomes part of the first line.
    std::size_t pos = std::string_view(bytes_).starts_with(kUtf8Bom) ? kUtf8Bom.size() : 0;
    while (pos < bytes_.size()) {
        Line line;
        line.begin = pos;
        // A line ends at a CR or LF, or at the end of the bytes when no terminator follows; the
        // terminator stays out of [begin, end).
        line.end = std::min(bytes_.find_first_of("\r\n", pos), bytes_.size());
        line.next = line.end;
        if (line.next < bytes_.size())
            line.next += bytes_.compare(line.next, 2, "\r\n") == 0 ? 2 : 1;
        pos = line.next;
        AddLine(std::move(line));
    }
}

void ProfileFile::AddLine(Line line)
{
    const LineSyntax syntax = ParseLine(std::string_view(bytes_).substr(line.begin, line.end - line.begin));
    line.name = syntax.name;
    if (syntax.kind == LineSyntax::Kind::Header) {
        line.isHeader = true;
        // The header's index in lines_ is recorded before the push, so sectionHeaders_ stays in
        // ascending line order, which SectionEnd relies on.
        sectionHeaders_.push_back(lines_.size());
    } else if (syntax.kind == LineSyntax::Kind::Entry) {
        line.isEntry = true;
        // The offset only holds if ParseLine returns a value that views the text it was handed,
        // which here is a slice of bytes_.
        line.valueBegin = static_cast<std::size_t>(syntax.value.data() - bytes_.data());
        line.valueEnd = line.valueBegin + syntax.value.size();
    }
    lines_.push_back(std::move(line));
}

int ProfileFile::FindSection(const char* section) const
{
    const std::string_view name = Trim(section);
    for (std::size_t s = 0; s < sectionHeaders_.size(); ++s) {
        if (SameName(lines_[sectionHeaders_[s]].name, name))
            return static_cast<int>(s);
    }
    return -1;
}

std::size_t ProfileFile::SectionEnd(int s) const
{
    const auto next = static_cast<std::size_t>(s) + 1;
    return next < sectionHeaders_.size() ? sectionHeaders_[next] : lines_.size();
}

const ProfileFile::Line* ProfileFile::FindEntry(const char* section, const char* key) const
{
    const int s = FindSection(section);
    if (s < 0)
        return nullptr;
    const std::string_view name = Trim(key);
    // Only the lines up to the next header are searched, so the entries of a later header with the
    // same name are never found.
    for (std::size_t i = sectionHeaders_[static_cast<std::size_t>(s)] + 1; i < SectionEnd(s); ++i) {
        if (lines_[i].isEntry && SameName(lines_[i].name, name))
            return &lines_[i];
    }
    return nullptr;
}

std::string ProfileFile::ValueOf(const Line& line) const
{
    return std::string(Unquote(std::string_view(bytes_).substr(line.valueBegin, line.valueEnd - line.valueBegin)));
}

// Each name once, as its first occurrence spells it: later duplicates are
// never reached by a lookup. An empty name would end the list early.
std::string ProfileFile::SectionNames() const
{
    std::string list;
    for (std::size_t s = 0; s < sectionHeaders_.size(); ++s) {
        const std::string& name = lines_[sectionHeaders_[s]].name;
        if (!name.empty() && FindSection(name.c_str()) == static_cast<int>(s))
            list.append(name).push_back('\0');
    }
    return list;
}

std::string ProfileFile::KeyNames(const char* section) const
{
    std::string list;
    const int s = FindSection(section);
    if (s < 0)
        return list;
    const std::size_t first = sectionHeaders_[static_cast<std::size_t>(s)] + 1;
    for (std::size_t i = first; i < SectionEnd(s); ++i) {
        if (!lines_[i].isEntry || lines_[i].name.empty())
            continue;
        bool seen = false;
        // A name counts as a duplicate when an earlier entry in the same section matches it, so
        // each key appears once, spelt as it first occurs.
        for (std::size_t j = first; j < i && !seen; ++j)
            seen = lines_[j].isEntry && SameName(lines_[j].name, lines_[i].name);
        if (!seen)
            list.append(lines_[i].name).push_back('\0');
    }
    return list;
}

ProfileFile ProfileFile::Load(const char* path)
{
    std::string bytes;
    if (path == nullptr || ReadRegularFile(path, bytes) != ReadResult::Read)
        bytes.clear();
    return FromBytes(std::move(bytes));
}

// The detected encoding is discarded; only the 936 text is kept.
ProfileFile ProfileFile::FromBytes(std::string bytes) { return ProfileFile(DecodeFileText(std::move(bytes)).text); }

unsigned ProfileFile::GetString(const char* section, const char* key, const char* def, char* buffer,
                                unsigned size) const
{
    if (buffer == nullptr || size == 0)
        return 0;
    // A null section lists the section names and a null key lists that section's keys, both
    // double-NUL terminated.
    if (section == nullptr)
        return CopyList(SectionNames(), buffer, size);
    if (key == nullptr)
        return CopyList(KeyNames(section), buffer, size);
    if (const Line* entry = FindEntry(section, key))
        return CopyText(ValueOf(*entry), buffer, size);
    // A missing entry yields def with trailing blanks trimmed, or an empty string when def is
    // null.
    return CopyText(TrimEnd(def != nullptr ? def : ""), buffer, size);
}

unsigned ProfileFile::GetInt(const char* section, const char* key, int def) const
{
    // A negative default comes back as its unsigned bit pattern: -1 returns 0xFFFFFFFF.
    const auto fallback = static_cast<unsigned>(def);
    if (section == nullptr || key == nullptr)
        return fallback;
    const Line* entry = FindEntry(section, key);
    if (entry == nullptr)
        return fallback;
    const std::string value = ValueOf(*entry);
    // An entry present with an empty value also yields the default.
    return value.empty() ? fallback : ParseProfileInt(value);
}

unsigned GetPrivateProfileStringA(const char* section, const char* key, const char* def, char* buffer,
                                  unsigned size, const char* path)
{
    return ProfileFile::Load(path).GetString(section, key, def, buffer, size);
}

unsigned GetPrivateProfileIntA(const char* section, const char* key, int def, const char* path)
{
    return ProfileFile::Load(path).GetInt(section, key, def);
}
