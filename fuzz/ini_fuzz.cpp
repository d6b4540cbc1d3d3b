// The INI layer's write against any file and any names: every value written
// reads back as the reading rules give it (or the write fails and the file
// keeps every byte), no other key changes, no temporary file stays, and a
// one-key write changes at most the inside of one line or adds lines.
//
// Input: a byte of flags (bits 0-1: writes - 1; bit 2: all in one call, in
// the first write's section), then section, key and value of each write, each
// ending with a NUL, then the file's bytes.
#include "fuzz/scratch_file.h"
#include "ini/profile.h"
#include "ini/profile_syntax.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

struct Write {
    std::string section;
    std::string key;
    std::string value;
};

struct Input {
    bool oneCall = false;
    std::vector<Write> writes;
    std::string file;
};

std::optional<std::string> NextString(std::string_view& rest)
{
    const std::size_t end = rest.find('\0');
    if (end == std::string_view::npos)
        return std::nullopt;
    std::string text(rest.substr(0, end));
    rest.remove_prefix(end + 1);
    return text;
}

std::optional<Input> Parse(const uint8_t* data, std::size_t size)
{
    if (size == 0)
        return std::nullopt;
    Input input;
    input.oneCall = (data[0] & 4) != 0;
    std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    for (int i = 0; i <= (data[0] & 3); ++i) {
        auto section = NextString(rest);
        auto key = NextString(rest);
        auto value = NextString(rest);
        if (!section || !key || !value)
            return std::nullopt;
        input.writes.push_back({*section, *key, *value});
    }
    input.file.assign(rest);
    return input;
}

// How a written value reads back, by the documented rules written out again
// here: cut at a line end, blanks around it dropped, one pair of matching
// quotes removed.
std::string ReadsAs(const std::string& value)
{
    std::string text = value.substr(0, value.find_first_of("\r\n"));
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.back()))
        text.pop_back();
    std::size_t first = 0;
    while (first < text.size() && blank(text[first]))
        ++first;
    text.erase(0, first);
    if (text.size() >= 2 && (text.front() == '"' || text.front() == '\'') && text.back() == text.front())
        text = text.substr(1, text.size() - 2);
    return text;
}

// A NUL-separated list as the INI layer returns it, growing the buffer until it fits.
std::vector<std::string> List(const ProfileFile& file, const char* section)
{
    for (std::size_t size = 256;; size *= 4) {
        std::vector<char> buffer(size);
        const unsigned n = file.GetString(section, nullptr, "", buffer.data(), static_cast<unsigned>(size));
        if (n + 2 < size) {
            std::vector<std::string> names;
            for (std::size_t at = 0; at < n;) {
                names.emplace_back(buffer.data() + at);
                at += names.back().size() + 1;
            }
            return names;
        }
    }
}

std::optional<std::string> ValueOf(const ProfileFile& file, const std::string& section, const std::string& key,
                                   std::size_t fileSize)
{
    // Two different defaults tell a missing key from one that holds either.
    std::vector<char> buffer(fileSize + 8);
    const auto size = static_cast<unsigned>(buffer.size());
    file.GetString(section.c_str(), key.c_str(), "x", buffer.data(), size);
    const std::string withX = buffer.data();
    file.GetString(section.c_str(), key.c_str(), "y", buffer.data(), size);
    if (withX == "x" && std::string(buffer.data()) == "y")
        return std::nullopt;
    return withX;
}

struct Name {
    std::string section;
    std::string key;
};

// Every key a lookup reaches in either version of the file; the names the
// writes use are looked up too, since an empty name does not show in a list.
std::vector<Name> NamesIn(const std::vector<const ProfileFile*>& files, const std::vector<Write>& writes)
{
    std::vector<Name> names;
    for (const ProfileFile* file : files)
        for (const std::string& section : List(*file, nullptr))
            for (const std::string& key : List(*file, section.c_str()))
                names.push_back({section, key});
    for (const Write& w : writes)
        names.push_back({w.section, w.key});
    return names;
}

void CheckFolder(const ScratchFile& file)
{
    for (const std::string& name : file.Names())
        if (name != "cfg.ini" && name != ".cfg.ini.lock")
            Fail("left in the folder: " + name);
}

bool IsUtf16(const std::string& bytes) { return bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF"); }

// The bytes of before that after lacks, once their common start and end are set aside.
std::string_view Removed(const std::string& before, const std::string& after)
{
    std::size_t head = 0;
    while (head < before.size() && head < after.size() && before[head] == after[head])
        ++head;
    std::size_t tail = 0;
    while (tail < before.size() - head && tail < after.size() - head &&
           before[before.size() - 1 - tail] == after[after.size() - 1 - tail])
        ++tail;
    return std::string_view(before).substr(head, before.size() - head - tail);
}

// Runs writes as one call (or a single write) and checks what it did to the file.
void Check(const ScratchFile& file, const std::vector<Write>& writes)
{
    const std::string before = file.Bytes();
    std::vector<ProfileEntry> entries;
    for (const Write& w : writes)
        entries.push_back({w.key.c_str(), w.value.c_str()});
    const std::string& section = writes.front().section;
    errno = 0;
    const ProfileWrite result = WriteProfileStrings(section.c_str(), entries, file.Path().c_str());
    const int error = errno;
    const std::string after = file.Bytes();
    CheckFolder(file);

    if (result == ProfileWrite::Failed) {
        if (error != EINVAL && error != EILSEQ)
            Fail("write failed with errno " + std::to_string(error));
        if (after != before)
            Fail("a failed write changed the file");
        return;
    }
    if ((result == ProfileWrite::Unchanged) != (after == before))
        Fail(std::string(result == ProfileWrite::Unchanged ? "unchanged" : "changed") + " said of a write that " +
             (after == before ? "left the file as it was" : "changed the file"));

    const std::size_t longest = std::max(before.size(), after.size());
    const ProfileFile old = ProfileFile::FromBytes(before);
    const ProfileFile now = ProfileFile::FromBytes(after);
    // The last write of a key decides its value.
    for (std::size_t i = 0; i < writes.size(); ++i) {
        bool overridden = false;
        for (std::size_t j = i + 1; j < writes.size(); ++j)
            overridden = overridden || SameName(Trim(writes[i].key), Trim(writes[j].key));
        if (overridden)
            continue;
        const auto read = ValueOf(now, section, writes[i].key, longest);
        if (read != ReadsAs(writes[i].value))
            Fail("[" + section + "] " + writes[i].key + " reads back as '" + read.value_or("<missing>") + "', not '" +
                 ReadsAs(writes[i].value) + "'");
    }

    for (const Name& name : NamesIn({&old, &now}, writes)) {
        bool written = false;
        for (const Write& w : writes)
            written = written || (SameName(Trim(name.section), Trim(section)) && SameName(Trim(name.key), Trim(w.key)));
        if (written)
            continue;
        const auto was = ValueOf(old, name.section, name.key, longest);
        const auto is = ValueOf(now, name.section, name.key, longest);
        if (was != is)
            Fail("[" + name.section + "] " + name.key + " changed from '" + was.value_or("<missing>") + "' to '" +
                 is.value_or("<missing>") + "'");
    }

    if (writes.size() == 1 && !IsUtf16(before) && Removed(before, after).find_first_of("\r\n") != std::string::npos)
        Fail("a one-key write removed a line end");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    static const ScratchFile file("cfg.ini");
    const std::optional<Input> input = Parse(data, size);
    if (!input)
        return -1; // not an input of this format: keep it out of the corpus
    file.Put(input->file);
    if (input->oneCall) {
        Check(file, input->writes);
    } else {
        for (const Write& w : input->writes)
            Check(file, {w});
    }
    return 0;
}
