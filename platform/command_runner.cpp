/*
 * Runs the station's system commands as child processes with their output and errors sent to
 * /dev/null. Spawn looks the program up on PATH and returns its pid; Reap waits for it and retries
 * when interrupted. A global pointer selects the runner CurrentCommandRunner returns, falling back
 * to the built-in one.
 */
#include "platform/command_runner.h"

#include <cerrno>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>
#include <vector>

extern char** environ;

namespace {

// Starts argv with its output discarded; returns the child's pid or -1.
pid_t Spawn(std::vector<const char*> argv)
{
    // posix_spawnp needs a null-terminated array; argv is a by-value copy, so the caller's list is
    // not changed.
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, const_cast<char* const*>(argv.data()), environ);
    posix_spawn_file_actions_destroy(&actions);
    // On failure -1 is returned, which Reap's pid > 0 test and OpenInViewer's check both skip.
    return rc == 0 ? pid : -1;
}

void Reap(pid_t pid)
{
    while (pid > 0 && waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

CommandRunner g_systemRunner;
CommandRunner* g_runner = &g_systemRunner;

} // namespace

void CommandRunner::FlushArpCache()
{
    Reap(Spawn({"ip", "-4", "neigh", "flush", "all"}));
}

void CommandRunner::OpenInViewer(const std::string& path)
{
    // Reaped on a detached thread: the station does not wait, and no zombie stays.
    const pid_t pid = Spawn({"xdg-open", path.c_str()});
    if (pid > 0)
        std::thread([pid] { Reap(pid); }).detach();
}

CommandRunner& CurrentCommandRunner() { return *g_runner; }

void SetCommandRunner(CommandRunner* runner) { g_runner = runner != nullptr ? runner : &g_systemRunner; }
