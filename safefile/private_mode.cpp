#include "safefile/private_mode.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

void NarrowOwnMode(const char* path, mode_t mode)
{
    // Opened, not named again: a link put at the name meanwhile is not followed.
    const int fd = open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat info {};
    if (fstat(fd, &info) == 0 && info.st_uid == geteuid() && (info.st_mode & 0777 & ~mode) != 0)
        fchmod(fd, mode);
    close(fd);
}
