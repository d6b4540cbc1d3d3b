/*
 * Reads and writes INI-style profile files with the Windows profile calls' signatures. ProfileFile
 * parses the whole file once into lines, each holding byte offsets, whether it is a section header
 * or a key=value entry, and the section it belongs to; names compare with only ASCII letters
 * folded. Every read loads the file afresh. A write reads the file, has ProfileWriter::Plan
 * describe a single byte splice, applies it to a copy and replaces the file through a synced
 * temporary and a rename; a splice that changes nothing leaves the file untouched.
 */
#include "platform/profile.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The parser skips a leading byte order mark but keeps it in bytes_, so a rewritten file keeps it
// too.
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view text)
{
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

char FoldAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool IsGbkLeadByte(unsigned char c) { return c >= 0x81 && c <= 0xFE; }

// Only ASCII letters fold. The second byte of a double-byte character can
// look like an ASCII letter, so it is compared exactly, like the first.
bool SameName(std::string_view a, std::string_view b)
{
    // Equal lengths first, so every index used below is valid in both strings.
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto c = static_cast<unsigned char>(a[i]);
        if (c < 0x80) {
            if (FoldAscii(a[i]) != FoldAscii(b[i]))
                return false;
            continue;
        }
        if (a[i] != b[i])
            return false;
        // Skipping the trail byte after an exact match keeps it from being folded: without this a
        // trail byte 'A' would match 'a'.
        if (IsGbkLeadByte(c) && i + 1 < a.size()) {
            ++i;
            if (a[i] != b[i])
                return false;
        }
    }
    return true;
}

// Digits up to the first non-digit; wraps to 32 bits like the original did.
std::uint32_t ParseInt(std::string_view text)
{
    // Leading blanks are skipped and anything after the digits ignored: "12abc" gives 12 and "abc"
    // gives 0.
    std::size_t i = 0;
    while (i < text.size() && IsBlank(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    std::uint32_t n = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        n = n * 10u + static_cast<std::uint32_t>(text[i] - '0');
    // A minus sign negates in unsigned arithmetic, so "-1" gives 4294967295; digits past 32 bits
    // wrap modulo 2^32.
    return negative ? 0u - n : n;
}

// size > 0.
unsigned CopyText(std::string_view text, char* buffer, unsigned size)
{
    // Cuts to size - 1 bytes and terminates; "hello" into size 4 gives "hel" and returns 3.
    const std::size_t n = std::min<std::size_t>(text.size(), size - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return static_cast<unsigned>(n);
}

// list holds NUL-terminated names; one more NUL closes it. size > 0.
unsigned CopyList(const std::string& list, char* buffer, unsigned size)
{
    // The list already ends in a NUL after each name, so it fits when one more byte remains:
    // "a\0b\0" needs size 5.
    if (list.size() < size) {
        std::memcpy(buffer, list.data(), list.size());
        buffer[list.size()] = '\0';
        return static_cast<unsigned>(list.size());
    }
    // A list that does not fit is cut to size - 2 bytes, possibly mid-name, and closed with two
    // NULs; size 1 holds only one NUL.
    if (size < 2) {
        buffer[0] = '\0';
        return 0;
    }
    std::memcpy(buffer, list.data(), size - 2);
    buffer[size - 2] = '\0';
    buffer[size - 1] = '\0';
    return size - 2;
}

enum class ReadResult { Read, Missing, Failed };

ReadResult ReadWholeFile(const char* path, std::string& bytes, mode_t& mode)
{
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    // ENOENT is told apart from other errors so a write can create the file while any other
    // failure stops it.
    if (fd < 0)
        return errno == ENOENT ? ReadResult::Missing : ReadResult::Failed;
    struct stat st {};
    // Only regular files are read; a directory or device gives Failed.
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (ok) {
        // The permission bits are kept so the replacement file gets the same mode.
        mode = st.st_mode & 07777;
        bytes.reserve(static_cast<std::size_t>(st.st_size));
    }
    char chunk[16384];
    while (ok) {
        const ssize_t n = read(fd, chunk, sizeof chunk);
        if (n > 0)
            bytes.append(chunk, static_cast<std::size_t>(n));
        else if (n == 0)
            break;
        else if (errno != EINTR)
            ok = false;
    }
    close(fd);
    return ok ? ReadResult::Read : ReadResult::Failed;
}

bool WriteAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t n = write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        // A write of zero bytes counts as failure rather than looping forever.
        if (n <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

bool SyncFile(int fd)
{
    while (fsync(fd) != 0) {
        if (errno != EINTR)
            return false;
    }
    return true;
}

// The mode a new file gets from fopen: 0666 less the umask.
mode_t NewFileMode()
{
    // umask() can only be read by setting it, which races with other threads
    // creating files; the kernel reports it here as well.
    unsigned mask = 0;
    bool found = false;
    if (std::FILE* status = std::fopen("/proc/self/status", "re")) {
        char line[256];
        while (!found && std::fgets(line, sizeof line, status) != nullptr)
            found = std::sscanf(line, "Umask: %o", &mask) == 1;
        std::fclose(status);
    }
    if (!found) {
        // The 022 is set only for the moment between the two calls; the old mask goes straight
        // back.
        const mode_t current = umask(022);
        umask(current);
        mask = current;
    }
    return 0666 & ~static_cast<mode_t>(mask);
}

// So that the rename itself survives a power cut.
void SyncDirectoryOf(const char* path)
{
    std::string dir(path);
    const std::size_t slash = dir.rfind('/');
    if (slash == std::string::npos)
        dir = ".";
    else
        dir.resize(slash == 0 ? 1 : slash);
    const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        // A failed directory sync is ignored, since the rename has already taken place.
        fsync(fd);
        close(fd);
    }
}

// A reader sees the old file or the new one, never a part-written one.
bool ReplaceFile(const char* path, std::string_view bytes, mode_t mode)
{
    // The temporary sits in the target's directory, so the rename stays on one file system.
    std::string temp = std::string(path) + ".XXXXXX";
    // Close-on-exec: the station runs child commands.
    const int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    // The mode is set before the rename, so the file never appears under the temporary's own
    // permissions.
    bool ok = WriteAll(fd, bytes) && fchmod(fd, mode) == 0 && SyncFile(fd);
    // A close interrupted by a signal is still counted as done.
    if (close(fd) != 0 && errno != EINTR)
        ok = false;
    if (ok && rename(temp.c_str(), path) == 0) {
        SyncDirectoryOf(path);
        return true;
    }
    // Any failure removes the temporary, leaving the original file as it was.
    unlink(temp.c_str());
    return false;
}

// New lines follow the file's first line end; CRLF when it has none.
const char* LineEndOf(const std::string& bytes)
{
    // "a\r\nb" gives CRLF, "a\nb" LF, and a CR followed by anything other than LF gives CR alone.
    const std::size_t at = bytes.find_first_of("\r\n");
    if (at == std::string::npos)
        return "\r\n";
    if (bytes[at] == '\n')
        return "\n";
    return bytes.compare(at, 2, "\r\n") == 0 ? "\r\n" : "\r";
}

// Names that would read back as something else are refused.
bool IsWritableKey(std::string_view key)
{
    // A key starting with ';' would read back as a comment, one starting with '[' as a header, and
    // '=' or a line break would split it.
    return !key.empty() && key.front() != ';' && key.front() != '[' &&
           key.find_first_of("=\r\n") == std::string_view::npos;
}

// A ']' inside a section name is allowed, because the parser takes the name up to the last ']' on
// the line.
bool IsWritableSection(std::string_view section) { return section.find_first_of("\r\n") == std::string_view::npos; }

} // namespace

class ProfileWriter {
public:
    static ProfileWrite Write(const char* section, const char* key, const char* value, const char* path);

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
};

bool ProfileWriter::Plan(const ProfileFile& file, const char* section, const char* key, const char* value,
                         std::optional<Splice>& edit)
{
    const std::string& bytes = file.bytes_;
    const auto& lines = file.lines_;
    const int s = file.FindSection(section);
    // A null key deletes the first matching section from its header to the start of the next
    // header or the end of the file; later sections with the same name stay.
    if (key == nullptr) {
        if (s >= 0) {
            const std::size_t endLine = file.SectionEnd(s);
            const std::size_t to = endLine < lines.size() ? lines[endLine].begin : bytes.size();
            edit = Splice{lines[file.sectionHeaders_[static_cast<std::size_t>(s)]].begin, to, {}};
        }
        return true;
    }
    const ProfileFile::Line* entry = file.FindEntry(section, key);
    // A null value deletes the entry's whole line, line end included.
    if (value == nullptr) {
        if (entry != nullptr)
            edit = Splice{entry->begin, entry->next, {}};
        return true;
    }
    // The value stops at its first CR or LF, so "a\nb" is written as "a" and cannot add lines.
    const std::string text(value, std::strcspn(value, "\r\n"));
    if (entry != nullptr) {
        // ValueOf strips surrounding quotes, so writing x over "x" is Unchanged, while a different
        // value replaces the quotes as well.
        if (file.ValueOf(*entry) != text)
            edit = Splice{entry->valueBegin, entry->valueEnd, text};
        return true;
    }

    const std::string_view keyName = Trim(key);
    if (!IsWritableKey(keyName))
        return false;
    const std::string eol = LineEndOf(bytes);
    const std::string entryLine = std::string(keyName) + "=" + text + eol;
    if (s >= 0) {
        // The new entry goes after the section's last entry, or right after its header when it has
        // none, so comments and blank lines trailing the section stay after it.
        std::size_t last = file.sectionHeaders_[static_cast<std::size_t>(s)];
        for (std::size_t i = last + 1; i < file.SectionEnd(s); ++i) {
            if (lines[i].isEntry)
                last = i;
        }
        const ProfileFile::Line& after = lines[last];
        // When that line is the file's last and has no line end, one is added first so the entry
        // starts its own line.
        const bool unterminated = after.next == after.end;
        edit = Splice{after.next, after.next, (unterminated ? eol : std::string()) + entryLine};
        return true;
    }
    const std::string_view sectionName = Trim(section);
    if (!IsWritableSection(sectionName))
        return false;
    // A missing section is appended at the end of the file with its header and the entry.
    const bool unterminated = !lines.empty() && lines.back().next == lines.back().end;
    edit = Splice{bytes.size(), bytes.size(),
                  (unterminated ? eol : std::string()) + "[" + std::string(sectionName) + "]" + eol + entryLine};
    return true;
}

ProfileWrite ProfileWriter::Write(const char* section, const char* key, const char* value, const char* path)
{
    if (section == nullptr || path == nullptr)
        return ProfileWrite::Failed;
    std::string bytes;
    mode_t mode = 0;
    const ReadResult read = ReadWholeFile(path, bytes, mode);
    // Missing carries on with empty bytes, so the write creates the file.
    if (read == ReadResult::Failed)
        return ProfileWrite::Failed; // never replace what could not be read
    const ProfileFile file(std::move(bytes));
    std::optional<Splice> edit;
    if (!Plan(file, section, key, value, edit))
        return ProfileWrite::Failed;
    if (!edit)
        return ProfileWrite::Unchanged; // untouched, not even rewritten
    // The access check comes only once a change is planned, so a write that changes nothing
    // succeeds even on a file the user may not write.
    if (ProfileWriteError(path) != 0)
        return ProfileWrite::Failed; // a file the user may not write is left alone
    if (read == ReadResult::Missing)
        mode = NewFileMode();
    // A copy is spliced because file is const; its line offsets all refer to these original bytes.
    std::string updated = file.bytes_;
    updated.replace(edit->from, edit->to - edit->from, edit->text);
    return ReplaceFile(path, updated, mode) ? ProfileWrite::Changed : ProfileWrite::Failed;
}

ProfileFile::ProfileFile(std::string bytes) : bytes_(std::move(bytes))
{
    std::size_t pos = std::string_view(bytes_).starts_with(kUtf8Bom) ? kUtf8Bom.size() : 0;
    while (pos < bytes_.size()) {
        Line line;
        line.begin = pos;
        line.end = std::min(bytes_.find_first_of("\r\n", pos), bytes_.size());
        line.next = line.end;
        if (line.next < bytes_.size())
            line.next += bytes_.compare(line.next, 2, "\r\n") == 0 ? 2 : 1;
        ParseLine(line);
        pos = line.next;
        lines_.push_back(std::move(line));
    }
}

void ProfileFile::ParseLine(Line& line)
{
    // Lines before the first header get section -1, which no lookup reaches.
    line.section = static_cast<int>(sectionHeaders_.size()) - 1;
    std::string_view text(bytes_.data() + line.begin, line.end - line.begin);
    text = text.substr(0, text.find('\0')); // a NUL ends the text, as C-string readers saw it
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    if (text.empty() || text.front() == ';')
        return;
    if (text.front() == '[') {
        // To the last ']': the second byte of a double-byte character may be ']'.
        const std::size_t close = text.rfind(']');
        // With no ']' the name runs to the line's end; "[ Main ]" gives "Main".
        line.name = Trim(text.substr(1, close == std::string_view::npos ? close : close - 1));
        line.isHeader = true;
        line.section = static_cast<int>(sectionHeaders_.size());
        // lines_.size() is the index this line gets, since the constructor appends it only after
        // ParseLine returns.
        sectionHeaders_.push_back(lines_.size());
        return;
    }
    // The first '=' splits the line, so "a=b=c" has key "a" and value "b=c".
    const std::size_t eq = text.find('=');
    if (eq == std::string_view::npos)
        return;
    const std::string_view key = Trim(text.substr(0, eq));
    // A line such as "=x" has an empty key and counts as neither entry nor header.
    if (key.empty())
        return;
    const std::string_view value = Trim(text.substr(eq + 1));
    line.isEntry = true;
    line.name = key;
    // The value's offsets come from the view's position in bytes_, so a write can replace exactly
    // those bytes.
    line.valueBegin = static_cast<std::size_t>(value.data() - bytes_.data());
    line.valueEnd = line.valueBegin + value.size();
}

int ProfileFile::FindSection(const char* section) const
{
    const std::string_view name = Trim(section);
    // The first section with a matching name wins, so a repeated section is never found.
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
    for (std::size_t i = sectionHeaders_[static_cast<std::size_t>(s)] + 1; i < SectionEnd(s); ++i) {
        if (lines_[i].isEntry && SameName(lines_[i].name, name))
            return &lines_[i];
    }
    return nullptr;
}

std::string ProfileFile::ValueOf(const Line& line) const
{
    std::string_view value(bytes_.data() + line.valueBegin, line.valueEnd - line.valueBegin);
    // "\"x y\"" reads as x y; a single '"' has size 1 and stays.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        value = value.substr(1, value.size() - 2);
    return std::string(value);
}

// Each name once, as its first occurrence spells it: later duplicates are
// never reached by a lookup.
std::string ProfileFile::SectionNames() const
{
    std::string list;
    for (std::size_t s = 0; s < sectionHeaders_.size(); ++s) {
        const std::string& name = lines_[sectionHeaders_[s]].name;
        // Empty names are left out, and FindSection returning this index proves this is the name's
        // first occurrence.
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
        if (!lines_[i].isEntry)
            continue;
        bool seen = false;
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
    mode_t mode = 0;
    // Any read failure leaves an empty file, so reads fall back to their defaults.
    if (path == nullptr || ReadWholeFile(path, bytes, mode) != ReadResult::Read)
        bytes.clear();
    return ProfileFile(std::move(bytes));
}

ProfileFile ProfileFile::FromBytes(std::string bytes) { return ProfileFile(std::move(bytes)); }

unsigned ProfileFile::GetString(const char* section, const char* key, const char* def, char* buffer,
                                unsigned size) const
{
    // With no buffer or no room nothing is written and 0 is returned.
    if (buffer == nullptr || size == 0)
        return 0;
    if (section == nullptr)
        return CopyList(SectionNames(), buffer, size);
    if (key == nullptr)
        return CopyList(KeyNames(section), buffer, size);
    if (const Line* entry = FindEntry(section, key))
        return CopyText(ValueOf(*entry), buffer, size);
    return CopyText(def != nullptr ? def : "", buffer, size);
}

unsigned ProfileFile::GetInt(const char* section, const char* key, int def) const
{
    // A negative default returns as its unsigned value: -1 gives 4294967295.
    const auto fallback = static_cast<unsigned>(def);
    if (section == nullptr || key == nullptr)
        return fallback;
    const Line* entry = FindEntry(section, key);
    if (entry == nullptr)
        return fallback;
    const std::string value = ValueOf(*entry);
    // Only an empty value falls back to the default; "abc" gives 0.
    return value.empty() ? fallback : ParseInt(value);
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

bool WritePrivateProfileStringA(const char* section, const char* key, const char* value, const char* path)
{
    // Unchanged counts as success, like Changed.
    return WriteProfileString(section, key, value, path) != ProfileWrite::Failed;
}

ProfileWrite WriteProfileString(const char* section, const char* key, const char* value, const char* path)
{
    return ProfileWriter::Write(section, key, value, path);
}

int ProfileWriteError(const char* path)
{
    if (path == nullptr || *path == '\0')
        return ENOENT;
    // The effective ids decide, as they do for the write itself.
    if (faccessat(AT_FDCWD, path, W_OK, AT_EACCESS) == 0)
        return 0;
    // Any error other than a missing file is reported as it is.
    if (errno != ENOENT)
        return errno;
    std::string dir(path);
    const std::size_t slash = dir.rfind('/');
    // For a missing file the directory must be writable and searchable for the file to be created
    // there.
    dir = slash == std::string::npos ? "." : dir.substr(0, slash == 0 ? 1 : slash);
    return faccessat(AT_FDCWD, dir.c_str(), W_OK | X_OK, AT_EACCESS) == 0 ? 0 : errno;
}
