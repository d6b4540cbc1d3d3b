#include "safefile/file_replacement.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Temporary files are ".NAME.stbtmp-XXXXXX": hidden from file dialogs, and
// plainly not a configuration file an operator should open.
constexpr std::string_view kTemporaryMarker = ".stbtmp-";
constexpr std::size_t kUniqueLength = 6; // the XXXXXX of mkostemp

// As many links as the kernel follows in one path.
constexpr int kMaxLinkHops = 40;

std::string_view NameOf(std::string_view path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

int WriteAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t n = write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        if (n == 0)
            return EIO;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return 0;
}

int SyncFile(int fd)
{
    while (fsync(fd) != 0) {
        if (errno != EINTR)
            return errno;
    }
    return 0;
}

// So that the rename itself survives a power cut.
void SyncFolder(const std::string& folder)
{
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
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
        const mode_t current = umask(022);
        umask(current);
        mask = current;
    }
    return 0666 & ~static_cast<mode_t>(mask);
}

void KeepOwner(int fd, const struct stat& old)
{
    // Only root may give a file away; an ordinary user keeps at least the
    // group when it belongs to it, and otherwise the replacement is its own.
    if (fchown(fd, old.st_uid, old.st_gid) != 0 && fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0) {
    }
}

// Writes bytes to a temporary file beside target and renames it over
// target: the new file takes old's owner, group and mode, or, without old,
// those of a file made anew. 0 or an errno value; on failure target is
// untouched and no temporary file stays.
int ReplaceWith(const std::string& target, std::string_view bytes, const struct stat* old)
{
    std::string temp = HiddenCompanion(target, kTemporaryMarker) + std::string(kUniqueLength, 'X');
    // Close-on-exec: the station runs child commands.
    const int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return errno;
    int error = WriteAll(fd, bytes);
    if (error == 0) {
        if (old != nullptr)
            KeepOwner(fd, *old);
        // After the owner: a change of owner clears the set-id bits.
        if (fchmod(fd, old != nullptr ? old->st_mode & 07777 : NewFileMode()) != 0)
            error = errno;
    }
    if (error == 0)
        error = SyncFile(fd);
    if (close(fd) != 0 && errno != EINTR && error == 0)
        error = errno;
    if (error == 0 && rename(temp.c_str(), target.c_str()) != 0)
        error = errno;
    if (error != 0) {
        unlink(temp.c_str());
        return error;
    }
    SyncFolder(FolderOf(target));
    return 0;
}

// A link is followed only when it belongs to the user or to root: another
// user's link, in a shared line folder as in /tmp, could point a name the
// station writes at a file of the operator's that its maker may not write.
bool MayFollow(const std::string& link)
{
    struct stat linkStat {};
    return lstat(link.c_str(), &linkStat) == 0 && (linkStat.st_uid == geteuid() || linkStat.st_uid == 0);
}

} // namespace

WriteTarget ResolveWriteTarget(const char* path)
{
    WriteTarget target{path, 0};
    if (target.path.empty()) {
        target.error = ENOENT;
        return target;
    }
    for (int hops = 0; hops < kMaxLinkHops; ++hops) {
        char link[PATH_MAX];
        const ssize_t n = readlink(target.path.c_str(), link, sizeof link);
        if (n <= 0)
            return target; // not a link, or missing: the write goes here
        if (static_cast<std::size_t>(n) == sizeof link) {
            target.error = ENAMETOOLONG;
            return target;
        }
        if (!MayFollow(target.path)) {
            target.error = ELOOP;
            return target;
        }
        const std::string to(link, static_cast<std::size_t>(n));
        target.path = to.front() == '/' ? to : FolderOf(target.path) + "/" + to;
    }
    target.error = ELOOP;
    return target;
}

std::string FolderOf(std::string_view path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos)
        return std::string(".");
    return std::string(path.substr(0, slash == 0 ? 1 : slash));
}

std::string HiddenCompanion(std::string_view path, std::string_view suffix)
{
    const std::string_view name = NameOf(path);
    std::string companion(path.substr(0, path.size() - name.size()));
    companion += '.';
    companion += name;
    companion += suffix;
    return companion;
}

int ReplaceBlocker(const std::string& target)
{
    struct stat file {};
    const bool exists = stat(target.c_str(), &file) == 0;
    if (!exists && errno != ENOENT)
        return errno;
    if (exists) {
        if (S_ISDIR(file.st_mode))
            return EISDIR;
        if (!S_ISREG(file.st_mode))
            return EINVAL;
        // Read as well: a write changes one line and keeps the rest.
        if (faccessat(AT_FDCWD, target.c_str(), R_OK | W_OK, AT_EACCESS) != 0)
            return errno;
    }
    const std::string folder = FolderOf(target);
    if (faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
        return errno;
    struct stat dir {};
    if (stat(folder.c_str(), &dir) != 0)
        return errno;
    // In a sticky folder such as /tmp only the file's or the folder's owner
    // may replace the file.
    const uid_t self = geteuid();
    if (exists && (dir.st_mode & S_ISVTX) != 0 && self != 0 && file.st_uid != self && dir.st_uid != self)
        return EPERM;
    return 0;
}

int ReadToEnd(int fd, std::string& bytes, std::size_t bound)
{
    char chunk[16384];
    for (;;) {
        const ssize_t n = read(fd, chunk, sizeof chunk);
        if (n > 0 && bytes.size() + static_cast<std::size_t>(n) > bound)
            return EFBIG;
        if (n > 0)
            bytes.append(chunk, static_cast<std::size_t>(n));
        else if (n == 0)
            return 0;
        else if (errno != EINTR)
            return errno;
    }
}

ReadResult ReadRegularFile(const char* path, std::string& bytes)
{
    // O_NONBLOCK: a pipe without writer opens at once; O_NOCTTY: a terminal
    // named by mistake does not become the station's.
    const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return errno == ENOENT ? ReadResult::Missing : ReadResult::Failed;
    struct stat st {};
    int error = fstat(fd, &st) != 0  ? errno
                : S_ISDIR(st.st_mode) ? EISDIR
                : !S_ISREG(st.st_mode) ? EINVAL
                : static_cast<std::uintmax_t>(st.st_size) > kReadBound ? EFBIG
                                                                       : 0;
    if (error == 0) {
        bytes.reserve(static_cast<std::size_t>(st.st_size));
        error = ReadToEnd(fd, bytes, kReadBound); // EFBIG: grew while being read
    }
    close(fd);
    if (error == 0)
        return ReadResult::Read;
    bytes.clear();
    errno = error;
    return ReadResult::Failed;
}

void RemoveLeftoverTemporaries(const std::string& target)
{
    const std::string prefix = HiddenCompanion(NameOf(target), kTemporaryMarker);
    DIR* folder = opendir(FolderOf(target).c_str());
    if (folder == nullptr)
        return;
    while (const dirent* entry = readdir(folder)) {
        const std::string_view name = entry->d_name;
        if (name.size() == prefix.size() + kUniqueLength && name.starts_with(prefix))
            unlinkat(dirfd(folder), entry->d_name, 0);
    }
    closedir(folder);
}

int ReplaceFileContents(const std::string& target, std::string_view bytes)
{
    struct stat old {};
    return ReplaceWith(target, bytes, stat(target.c_str(), &old) == 0 ? &old : nullptr);
}

int SaveFile(const std::string& path, std::string_view bytes)
{
    struct stat old {};
    if (lstat(path.c_str(), &old) != 0)
        return errno == ENOENT ? ReplaceWith(path, bytes, nullptr) : errno;
    if (S_ISLNK(old.st_mode))
        return ReplaceWith(path, bytes, nullptr); // the link goes, its target stays untouched
    if (S_ISDIR(old.st_mode))
        return EISDIR;
    if (!S_ISREG(old.st_mode))
        return EINVAL;
    return ReplaceWith(path, bytes, &old);
}
