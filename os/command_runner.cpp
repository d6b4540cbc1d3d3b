/*
 * Runs the station's external helpers through posix_spawnp, with their stdout and stderr sent to
 * /dev/null. The neighbour helper is waited on for at most kHelperBound and killed after that. The
 * viewer is reaped on a detached thread, so the caller returns at once. A global pointer selects
 * the runner in use, and a null pointer makes it fall back to the built-in instance.
 */
#include "os/command_runner.h"

#include "os/neighbour_helper.h"

#include <cerrno>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <vector>

extern char** environ;

namespace {

// Starts argv with its output discarded; returns the child's pid or -1.
pid_t Spawn(std::vector<const char*> argv)
{
    // argv is taken by value, so adding the terminator that posix_spawnp requires leaves the
    // caller's list untouched.
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    // posix_spawnp searches PATH for argv[0], so "xdg-open" needs no full path. Any nonzero result
    // gives -1.
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, const_cast<char* const*>(argv.data()), environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

void Reap(pid_t pid)
{
    // The pid > 0 test keeps the -1 from a failed Spawn away from waitpid, where -1 would mean any
    // child. The wait is retried only on EINTR.
    while (pid > 0 && waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

// A helper that has not finished by then is stopped: connecting must not hang on it.
constexpr auto kHelperBound = std::chrono::seconds(2);

void ReapWithin(pid_t pid, std::chrono::steady_clock::duration bound)
{
    const auto deadline = std::chrono::steady_clock::now() + bound;
    for (; pid > 0;) {
        // waitpid returns 0 while the child runs; the child's pid, or an error other than EINTR,
        // ends the wait. With a 5 ms poll and a 2 s bound, that is about 400 polls.
        const pid_t done = waitpid(pid, nullptr, WNOHANG);
        if (done != 0 && !(done < 0 && errno == EINTR))
            return;
        if (std::chrono::steady_clock::now() >= deadline) {
            // A killed child must still be reaped; the blocking Reap returns once the kill takes
            // effect.
            kill(pid, SIGKILL);
            Reap(pid);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

CommandRunner g_systemRunner;
CommandRunner* g_runner = &g_systemRunner;

} // namespace

void CommandRunner::ForgetNeighbour(const std::string& address)
{
    const std::string helper = NeighbourHelperPath();
    ReapWithin(Spawn({helper.c_str(), address.c_str()}), kHelperBound);
}

std::string CommandRunner::NeighbourRemovalProblem() { return NeighbourHelperProblem(NeighbourHelperPath()); }

void CommandRunner::OpenInViewer(const std::string& path)
{
    // Reaped on a detached thread: the station does not wait, and no zombie stays.
    const pid_t pid = Spawn({"xdg-open", path.c_str()});
    if (pid > 0)
        std::thread([pid] { Reap(pid); }).detach();
}

CommandRunner& CurrentCommandRunner() { return *g_runner; }

void SetCommandRunner(CommandRunner* runner) { g_runner = runner != nullptr ? runner : &g_systemRunner; }
