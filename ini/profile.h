// Private-profile (INI) functions with the contract of the Windows service the
// station was designed on. Byte-oriented: code page 936 names and values pass
// through unchanged.
#pragma once

#include <span>
#include <string>
#include <vector>

// Copies the value of [section] key into buffer (at most size-1 bytes plus a
// terminator) and returns the number of bytes copied. A missing file, section
// or key yields def without its trailing blanks (nullptr reads as ""). A file
// saved as UTF-16 reads converted to code page 936. A null section lists the section
// names, a null key the key names of section, each NUL-terminated with a
// second NUL at the end (size-2 is returned when the list does not fit).
unsigned GetPrivateProfileStringA(const char* section, const char* key, const char* def,
                                  char* buffer, unsigned size, const char* path);

// Reads [section] key as an integer: optional blanks, an optional sign, then
// decimal digits, or hexadecimal, octal or binary ones after 0x, 0o or 0b, up
// to the first that does not belong, wrapping to 32 bits. A missing key or an
// empty value yields def.
unsigned GetPrivateProfileIntA(const char* section, const char* key, int def, const char* path);

// Sets [section] key = value, changing no other byte of the file. A null value
// deletes the key, a null key deletes the section. A symbolic link is written
// through to its target when it belongs to the user or to root; another
// user's link is refused (ELOOP). Writers of one file take turns under
// an advisory lock, waiting a short while at most; the file is replaced
// atomically (temporary file beside it, flushed, renamed) keeping its owner,
// group and mode, so a reader sees either the old or the new content. A file
// saved as UTF-16 stays UTF-16. Returns false on failure, with errno telling why
// (ETIMEDOUT: another writer held the file; ENOLCK: the lock file beside it
// is not a regular file of one of the file's writers; EILSEQ: a
// UTF-16 file would not keep its text).
bool WritePrivateProfileStringA(const char* section, const char* key, const char* value,
                                const char* path);

// The same write, telling a write that changed the file from one that found
// the value already there. A file this process may not write fails either way.
enum class ProfileWrite { Changed, Unchanged, Failed };
ProfileWrite WriteProfileString(const char* section, const char* key, const char* value, const char* path);

// Several keys of one section in one read-modify-write: one replacement of the
// file, so readers see all of them changed or none.
struct ProfileEntry {
    const char* key;
    const char* value;
};
ProfileWrite WriteProfileStrings(const char* section, std::span<const ProfileEntry> entries, const char* path);

// Why this process could not write the file at path: 0 when it can (a missing
// file counts as writable when its folder takes new files), otherwise an errno
// value such as EACCES or EROFS. Symbolic links are followed as the write
// follows them. The write refuses exactly the files this reports.
int ProfileWriteError(const char* path);

// One INI file parsed once, for readers that fetch many keys: every lookup
// gives the result GetPrivateProfile*A would give for the same file.
class ProfileFile {
public:
    // A file that cannot be read behaves as an empty one.
    static ProfileFile Load(const char* path);
    // bytes as a file holds them (UTF-16 included).
    static ProfileFile FromBytes(std::string bytes);

    unsigned GetString(const char* section, const char* key, const char* def, char* buffer,
                       unsigned size) const;
    unsigned GetInt(const char* section, const char* key, int def) const;

private:
    struct Line {
        std::size_t begin = 0;      // offset of the first byte of the line
        std::size_t end = 0;        // offset just past the last byte before the line end
        std::size_t next = 0;       // offset of the next line
        bool isHeader = false;
        bool isEntry = false;       // a key=value line
        std::string name;           // header: section name; entry: key name (trimmed)
        std::size_t valueBegin = 0; // entry: trimmed raw value, quotes included
        std::size_t valueEnd = 0;
    };
    friend class ProfileWriter;

    // text: code page 936 bytes.
    explicit ProfileFile(std::string text);
    void AddLine(Line line);
    int FindSection(const char* section) const;
    // Index of the line just past section s: the next header's line, or the end.
    std::size_t SectionEnd(int s) const;
    const Line* FindEntry(const char* section, const char* key) const;
    std::string ValueOf(const Line& line) const;
    std::string SectionNames() const;
    std::string KeyNames(const char* section) const;

    std::string bytes_;
    std::vector<Line> lines_;
    std::vector<std::size_t> sectionHeaders_; // line index of each section header, in file order
};
