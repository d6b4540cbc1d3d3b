// Reading and crash-safe replacing of small files that other programs and
// people share: a reader sees the old content or the new, never a mix; a link
// stays a link; the owner, group and mode stay; an interrupted write leaves
// only a hidden, recognisable temporary file that the next write removes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Where a write to path really goes: the end of its chain of symbolic links
// (which need not exist yet), each followed only when it belongs to the user
// or to root. error is ELOOP for a chain that never ends or a link that is
// not followed, ENOENT for an empty path.
struct WriteTarget {
    std::string path;
    int error = 0;
};
WriteTarget ResolveWriteTarget(const char* path);

// The folder holding path ("." for a bare name).
std::string FolderOf(std::string_view path);

// The hidden file ".NAME<suffix>" beside the file at path.
std::string HiddenCompanion(std::string_view path, std::string_view suffix);

// 0 when this process may replace the file at target (a resolved path):
// the file, if it exists, is a regular file it may write, and its folder
// takes new files and the rename. Otherwise an errno value. The effective ids
// decide, as they do for the write itself.
int ReplaceBlocker(const std::string& target);

enum class ReadResult { Read, Missing, Failed };

// The largest file ReadRegularFile reads: far above any configuration or
// settings file, far below what would exhaust the station's memory.
inline constexpr std::size_t kReadBound = std::size_t{16} << 20;

// Appends what the open file fd holds from its position to its end, up to
// bound bytes in all: 0, or an errno value (EFBIG when there is more).
int ReadToEnd(int fd, std::string& bytes, std::size_t bound);

// The whole of a regular file of at most kReadBound bytes, the one reader of
// every configuration and settings file. Anything else fails at once, never
// waiting for a writer or reading without end; errno tells why: EISDIR a
// folder, EINVAL a pipe, device or socket, EFBIG a larger file.
ReadResult ReadRegularFile(const char* path, std::string& bytes);

// Removes the temporary files that interrupted replacements of target left.
// Call it only while holding the writers' lock on target, so that no live
// temporary file of another writer goes.
void RemoveLeftoverTemporaries(const std::string& target);

// Replaces the file at target with bytes; 0 or an errno value. On failure
// the old file is untouched and no temporary file stays.
int ReplaceFileContents(const std::string& target, std::string_view bytes);

// Saves bytes as the file at path, for the files the station and its tools
// make (a chart, a box's upgrade information), the same way: a symbolic link
// at path is replaced, never written through; a folder (EISDIR), pipe,
// device or socket (EINVAL) there is refused and left alone. A regular file
// there keeps its mode. 0 or an errno value.
int SaveFile(const std::string& path, std::string_view bytes);
