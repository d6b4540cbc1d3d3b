#include "config/stations_on_file.h"

#include "safefile/file_replacement.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Anyone who may read the file may join: a shared lock needs only reading.
constexpr mode_t kCompanionMode = 0644;

// Never through a link another user planted; O_CREAT only when missing, as a
// sticky folder may refuse it on another user's existing file. O_NONBLOCK: a
// pipe planted at the name is opened at once and refused, never waited on.
int OpenCompanion(const std::string& path)
{
    constexpr int kFlags = O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
    int fd = open(path.c_str(), kFlags);
    if (fd < 0 && errno == ENOENT) {
        fd = open(path.c_str(), kFlags | O_CREAT | O_EXCL, kCompanionMode);
        if (fd < 0 && errno == EEXIST)
            fd = open(path.c_str(), kFlags);
    }
    struct stat info {};
    if (fd >= 0 && (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))) {
        close(fd);
        return -1;
    }
    return fd;
}

struct flock WholeFile(short type)
{
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    return lock;
}

} // namespace

bool StationsOnFile::Join(const char* path)
{
    const WriteTarget target = ResolveWriteTarget(path);
    if (target.error == 0 && fd_ >= 0 && target.path == file_)
        return false;
    Leave();
    if (target.error != 0)
        return false;
    const int fd = OpenCompanion(HiddenCompanion(target.path, ".stations"));
    if (fd < 0)
        return false;
    // Open-file-description locks: two windows of one process count as two stations.
    struct flock probe = WholeFile(F_WRLCK);
    struct flock shared = WholeFile(F_RDLCK);
    if (fcntl(fd, F_OFD_GETLK, &probe) != 0 || fcntl(fd, F_OFD_SETLK, &shared) != 0) {
        close(fd);
        return false;
    }
    fd_ = fd;
    file_ = target.path;
    return probe.l_type != F_UNLCK;
}

StationsOnFile::~StationsOnFile() { Leave(); }

void StationsOnFile::Leave()
{
    if (fd_ >= 0)
        close(fd_); // releases the shared lock
    fd_ = -1;
    file_.clear();
}
