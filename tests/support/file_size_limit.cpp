/*
 * Forks; the child turns off core dumps, caps file size at limit, makes SIGXFSZ kill or be
 * ignored, then exits with body's result, which the parent waits for and returns.
 */
#include "tests/support/file_size_limit.h"

#include <csignal>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

int RunWithFileSizeLimit(std::size_t limit, bool signalKills, const std::function<int()>& body)
{
    const pid_t child = fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        prctl(PR_SET_DUMPABLE, 0); // no core file
        const rlimit bound{limit, limit};
        setrlimit(RLIMIT_FSIZE, &bound);
        std::signal(SIGXFSZ, signalKills ? SIG_DFL : SIG_IGN);
        _exit(body());
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
