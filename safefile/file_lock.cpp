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

constexpr std::string_view kLockSuffix = ".lock";

// Polling, so that the wait is bounded without signals; short pauses first,
// as a write holds the lock for a few milliseconds at most.
constexpr std::chrono::microseconds kFirstPause{200};
constexpr std::chrono::microseconds kLongestPause{4000};

std::string LockPathOf(const std::string& target) { return HiddenCompanion(target, kLockSuffix); }

// Whoever may write the file may open its lock: the lock gets the file's
// read and write bits and, where allowed, its group.
void ShareLikeTheFile(int fd, const std::string& target)
{
    struct stat file {};
    if (stat(target.c_str(), &file) != 0)
        return;
    if (fchown(fd, static_cast<uid_t>(-1), file.st_gid) != 0) {
        // Not one of the writer's groups: the lock keeps the writer's group.
    }
    fchmod(fd, file.st_mode & 0666);
}

// O_CREAT only when the lock file is missing: in a sticky folder the kernel
// may refuse O_CREAT on another user's existing file.
int OpenLockFile(const std::string& lockPath, const std::string& target)
{
    for (;;) {
        int fd = open(lockPath.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
        if (fd >= 0 || errno != ENOENT)
            return fd;
        fd = open(lockPath.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_CREAT | O_EXCL, 0666);
        if (fd >= 0) {
            ShareLikeTheFile(fd, target);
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

FileLock FileLock::Acquire(const std::string& target, std::chrono::milliseconds bound)
{
    const std::string lockPath = LockPathOf(target);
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
    const std::string lockPath = LockPathOf(target);
    struct stat lock {};
    if (lstat(lockPath.c_str(), &lock) != 0)
        return errno == ENOENT ? 0 : errno; // made by the first write
    if (S_ISLNK(lock.st_mode))
        return ELOOP;
    return faccessat(AT_FDCWD, lockPath.c_str(), R_OK | W_OK, AT_EACCESS) == 0 ? 0 : errno;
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
