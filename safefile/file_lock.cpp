#include "safefile/file_lock.h"

#include "safefile/file_replacement.h"

#include <algorithm>
#include <cerrno>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Polling, so that the wait is bounded without signals; short pauses first,
// as a write holds the lock for a few milliseconds at most.
constexpr std::chrono::microseconds kFirstPause{200};
constexpr std::chrono::microseconds kLongestPause{4000};


// Only those who may write the file may open its lock, and only for writing:
// a reader who could open it could hold a shared lock and keep every writer
// out. The lock gets the file's write bits (only its writer's while there is
// no file yet) and, where allowed, its group.
void ShareWithTheFilesWriters(int fd, const std::string& target)
{
    struct stat file {};
    if (stat(target.c_str(), &file) != 0) {
        fchmod(fd, S_IWUSR);
        return;
    }
    if (fchown(fd, static_cast<uid_t>(-1), file.st_gid) != 0) {
        // Not one of the writer's groups: the lock keeps the writer's group.
    }
    fchmod(fd, file.st_mode & 0222);
}

// A lock is trusted when it is a regular file of one of the file's writers:
// this user, the file's owner, or, where the file lets its group write, a
// member of that group (the lock has the file's group; the writer who made it
// need not own the file, as a replacement by another writer is that
// writer's). Anything else (a link, a pipe, a file planted by a user who may
// not write the file) is refused, never followed or waited on.
bool Trusted(const struct stat& lock, const std::string& target)
{
    if (!S_ISREG(lock.st_mode))
        return false;
    if (lock.st_uid == geteuid())
        return true;
    struct stat file {};
    if (stat(target.c_str(), &file) != 0)
        return false;
    return lock.st_uid == file.st_uid || (lock.st_gid == file.st_gid && (file.st_mode & S_IWGRP) != 0);
}

// O_CREAT only when the lock file is missing: in a sticky folder the kernel
// may refuse O_CREAT on another user's existing file. O_NONBLOCK: a pipe
// planted at the name is refused, not waited on.
int OpenLockFile(const std::string& lockPath, const std::string& target)
{
    constexpr int kFlags = O_WRONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
    for (;;) {
        int fd = open(lockPath.c_str(), kFlags);
        if (fd >= 0) {
            struct stat lock {};
            if (fstat(fd, &lock) != 0 || !Trusted(lock, target)) {
                close(fd);
                errno = ENOLCK;
                return -1;
            }
            // A lock this user made before may still be open to readers.
            if (lock.st_uid == geteuid())
                ShareWithTheFilesWriters(fd, target);
            return fd;
        }
        if (errno == ELOOP || errno == ENXIO || errno == EISDIR)
            errno = ENOLCK; // a link, a pipe without reader, a folder
        if (errno != ENOENT)
            return -1;
        fd = open(lockPath.c_str(), kFlags | O_CREAT | O_EXCL, S_IWUSR);
        if (fd >= 0) {
            ShareWithTheFilesWriters(fd, target);
            return fd;
        }
        if (errno != EEXIST)
            return -1;
    }
}

// False when someone removed or replaced the lock file after it was opened:
// a lock on the old one would exclude nobody.
bool StillNamed(int fd, const std::string& lockPath)
{
    struct stat opened {};
    struct stat named {};
    return fstat(fd, &opened) == 0 && lstat(lockPath.c_str(), &named) == 0 && opened.st_dev == named.st_dev &&
           opened.st_ino == named.st_ino;
}

} // namespace

FileLock FileLock::Acquire(const std::string& target, std::chrono::milliseconds bound, std::string_view suffix)
{
    const std::string lockPath = HiddenCompanion(target, suffix);
    const auto deadline = std::chrono::steady_clock::now() + bound;
    std::chrono::microseconds pause = kFirstPause;
    int fd = -1;
    for (;;) {
        if (fd < 0) {
            fd = OpenLockFile(lockPath, target);
            if (fd < 0)
                return FileLock(-1, errno);
        }
        // An open-file-description lock: it also keeps out other threads of
        // this process, and it goes with the descriptor, whatever else closes.
        struct flock whole {};
        whole.l_type = F_WRLCK;
        whole.l_whence = SEEK_SET;
        if (fcntl(fd, F_OFD_SETLK, &whole) == 0) {
            if (StillNamed(fd, lockPath))
                return FileLock(fd, 0);
            close(fd);
            fd = -1;
        } else if (errno != EAGAIN && errno != EACCES && errno != EINTR) {
            const int error = errno;
            close(fd);
            return FileLock(-1, error);
        }
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) {
            if (fd >= 0)
                close(fd);
            return FileLock(-1, ETIMEDOUT);
        }
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
        pause = std::min(pause * 2, kLongestPause);
    }
}

int FileLock::Blocker(const std::string& target)
{
    const std::string lockPath = HiddenCompanion(target, kWritersLock);
    struct stat lock {};
    if (lstat(lockPath.c_str(), &lock) != 0)
        return errno == ENOENT ? 0 : errno; // made by the first write
    if (!Trusted(lock, target))
        return ENOLCK;
    return faccessat(AT_FDCWD, lockPath.c_str(), W_OK, AT_EACCESS) == 0 ? 0 : errno;
}

FileLock::FileLock(FileLock&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), error_(other.error_)
{
}

FileLock::~FileLock()
{
    if (fd_ >= 0)
        close(fd_); // releases the lock
}
