#include "config/stations_on_file.h"

#include "safefile/file_replacement.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Anyone who may read the file may join: a shared lock needs only reading.
constexpr mode_t kCompanionMode = 0644;

// Never through a link another user planted; O_CREAT only when missing, as a
// sticky folder may refuse it on another user's existing file.
int OpenCompanion(const std::string& path)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd >= 0 || errno != ENOENT)
        return fd;
    const int made = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_CREAT | O_EXCL, kCompanionMode);
    if (made >= 0 || errno != EEXIST)
        return made;
    return open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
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
