#include "ini/profile.h"

#include "ini/file_encoding.h"
#include "ini/profile_syntax.h"
#include "safefile/file_lock.h"
#include "safefile/file_replacement.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <string_view>
#include <utility>

namespace {

// Another station's write on a shared folder takes milliseconds; an operator
// waiting on a keystroke would rather see a failed write than a frozen window.
constexpr std::chrono::milliseconds kLockBound{2000};

// New lines follow the file's first line end; CRLF when it has none.
const char* LineEndOf(const std::string& bytes)
{
    const std::size_t at = bytes.find_first_of("\r\n");
    if (at == std::string::npos)
        return "\r\n";
    if (bytes[at] == '\n')
        return "\n";
    return bytes.compare(at, 2, "\r\n") == 0 ? "\r\n" : "\r";
}

std::string HeaderLine(std::string_view section)
{
    std::string line(1, '[');
    line.append(section).push_back(']');
    return line;
}

// A key line is written only in a form that reads back as that key: a key
// starting with '[' and a value ending in ']' would make a section header.
bool ReadsAsEntry(std::string_view line, std::string_view key)
{
    if (line.find_first_of("\r\n") != std::string_view::npos)
        return false;
    const LineSyntax syntax = ParseLine(line);
    return syntax.kind == LineSyntax::Kind::Entry && syntax.name == key;
}

bool IsWritableSection(std::string_view section)
{
    if (section.find_first_of("\r\n") != std::string_view::npos)
        return false;
    const std::string line = HeaderLine(section);
    const LineSyntax syntax = ParseLine(line);
    return syntax.kind == LineSyntax::Kind::Header && syntax.name == section;
}

// The one rule for whether this process may write the file at target, shared
// by the write and by ProfileWriteError.
int WriteBlocker(const std::string& target)
{
    if (const int error = ReplaceBlocker(target))
        return error;
    return FileLock::Blocker(target);
}

ProfileWrite Failure(int error)
{
    errno = error;
    return ProfileWrite::Failed;
}

} // namespace

class ProfileWriter {
public:
    static ProfileWrite Write(const char* section, std::span<const ProfileEntry> entries, const char* path);

private:
    // Bytes [from, to) of the file become text.
    struct Splice {
        std::size_t from = 0;
        std::size_t to = 0;
        std::string text;
    };
    // The one change the call makes; none when the file already says so.
    // False for a name that cannot be written.
    static bool Plan(const ProfileFile& file, const char* section, const char* key, const char* value,
                     std::optional<Splice>& edit);
    // Under the lock: read, change, replace.
    static ProfileWrite Update(const std::string& target, const char* section,
                               std::span<const ProfileEntry> entries);
};

bool ProfileWriter::Plan(const ProfileFile& file, const char* section, const char* key, const char* value,
                         std::optional<Splice>& edit)
{
    const std::string& bytes = file.bytes_;
    const auto& lines = file.lines_;
    const int s = file.FindSection(section);
    if (key == nullptr) {
        if (s >= 0) {
            const std::size_t endLine = file.SectionEnd(s);
            const std::size_t to = endLine < lines.size() ? lines[endLine].begin : bytes.size();
            edit = Splice{lines[file.sectionHeaders_[static_cast<std::size_t>(s)]].begin, to, {}};
        }
        return true;
    }
    const ProfileFile::Line* entry = file.FindEntry(section, key);
    if (value == nullptr) {
        if (entry != nullptr)
            edit = Splice{entry->begin, entry->next, {}};
        return true;
    }
    const std::string text(value, std::strcspn(value, "\r\n"));
    if (entry != nullptr) {
        if (file.ValueOf(*entry) == text)
            return true;
        const std::string line = bytes.substr(entry->begin, entry->valueBegin - entry->begin) + text +
                                 bytes.substr(entry->valueEnd, entry->end - entry->valueEnd);
        if (!ReadsAsEntry(line, entry->name))
            return false;
        edit = Splice{entry->valueBegin, entry->valueEnd, text};
        return true;
    }

    const std::string_view keyName = Trim(key);
    if (!ReadsAsEntry(std::string(keyName) + "=" + text, keyName))
        return false;
    const std::string eol = LineEndOf(bytes);
    const std::string entryLine = std::string(keyName) + "=" + text + eol;
    if (s >= 0) {
        std::size_t last = file.sectionHeaders_[static_cast<std::size_t>(s)];
        for (std::size_t i = last + 1; i < file.SectionEnd(s); ++i) {
            if (lines[i].isEntry)
                last = i;
        }
        const ProfileFile::Line& after = lines[last];
        const bool unterminated = after.next == after.end;
        edit = Splice{after.next, after.next, (unterminated ? eol : std::string()) + entryLine};
        return true;
    }
    const std::string_view sectionName = Trim(section);
    if (!IsWritableSection(sectionName))
        return false;
    const bool unterminated = !lines.empty() && lines.back().next == lines.back().end;
    edit = Splice{bytes.size(), bytes.size(),
                  (unterminated ? eol : std::string()) + HeaderLine(sectionName) + eol + entryLine};
    return true;
}

ProfileWrite ProfileWriter::Update(const std::string& target, const char* section,
                                   std::span<const ProfileEntry> entries)
{
    std::string bytes;
    if (ReadRegularFile(target.c_str(), bytes) == ReadResult::Failed)
        return Failure(errno); // never replace what could not be read
    FileText original = DecodeFileText(bytes);
    // A UTF-16 file holding a character code page 936 lacks would lose it.
    if (original.encoding != FileEncoding::CodePage936 && EncodeFileText(original.encoding, original.text) != bytes)
        return Failure(EILSEQ);
    std::string updated = std::move(original.text);
    bool changed = false;
    for (const ProfileEntry& entry : entries) {
        const ProfileFile file(updated);
        std::optional<Splice> edit;
        if (!Plan(file, section, entry.key, entry.value, edit))
            return Failure(EINVAL);
        // A value may be new to the reader and still be the bytes already
        // there ('x' reads as x): then nothing changes.
        if (edit && std::string_view(updated).substr(edit->from, edit->to - edit->from) != edit->text) {
            updated.replace(edit->from, edit->to - edit->from, edit->text);
            changed = true;
        }
    }
    if (!changed)
        return ProfileWrite::Unchanged; // untouched, not even rewritten
    const std::optional<std::string> encoded = EncodeFileText(original.encoding, updated);
    if (!encoded)
        return Failure(EILSEQ);
    if (const int error = ReplaceFileContents(target, *encoded))
        return Failure(error);
    return ProfileWrite::Changed;
}

ProfileWrite ProfileWriter::Write(const char* section, std::span<const ProfileEntry> entries, const char* path)
{
    if (section == nullptr || path == nullptr)
        return Failure(EINVAL);
    const WriteTarget target = ResolveWriteTarget(path);
    if (target.error != 0)
        return Failure(target.error);
    if (const int error = WriteBlocker(target.path))
        return Failure(error);
    const FileLock lock = FileLock::Acquire(target.path, kLockBound);
    if (!lock.Held())
        return Failure(lock.Error());
    RemoveLeftoverTemporaries(target.path);
    return Update(target.path, section, entries);
}

bool WritePrivateProfileStringA(const char* section, const char* key, const char* value, const char* path)
{
    return WriteProfileString(section, key, value, path) != ProfileWrite::Failed;
}

ProfileWrite WriteProfileString(const char* section, const char* key, const char* value, const char* path)
{
    const ProfileEntry entry{key, value};
    return ProfileWriter::Write(section, {&entry, 1}, path);
}

ProfileWrite WriteProfileStrings(const char* section, std::span<const ProfileEntry> entries, const char* path)
{
    return ProfileWriter::Write(section, entries, path);
}

int ProfileWriteError(const char* path)
{
    if (path == nullptr)
        return ENOENT;
    const WriteTarget target = ResolveWriteTarget(path);
    return target.error != 0 ? target.error : WriteBlocker(target.path);
}
