/*
 * Runs a command in a forked child and measures it. RunTimed builds the argument and environment
 * arrays before the fork, so the child only opens its files, redirects its output, changes folder
 * and executes the program in StartChild. The parent polls wait4 against a monotonic clock and
 * kills the child with SIGKILL once the bound passes. It takes the peak resident memory from the
 * rusage that wait4 fills in.
 */
#include "bench/timed_command.h"

#include "tests/support/child_environment.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <thread>

namespace {

// Seconds from a clock that never steps back, so a change of wall-clock time cannot shorten or
// stretch a run.
double MonotonicSeconds()
{
    timespec now = {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// In the child, which may call only what is safe after a fork: never returns.
[[noreturn]] void StartChild(const Command& command, char** argv, char** envp)
{
    // O_CLOEXEC keeps these descriptors from the program; the copies dup2 makes on 0 and 1 do not
    // carry the flag, so they survive execve.
    const int out = open(command.output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int nothing = open("/dev/null", O_RDWR | O_CLOEXEC);
    // Status 126 marks a failed setup, apart from 127, which follows only when execve itself
    // returns.
    if (out < 0 || nothing < 0 || dup2(out, STDOUT_FILENO) < 0 || dup2(nothing, STDIN_FILENO) < 0 ||
        chdir(command.folder.c_str()) != 0)
        _exit(126);
    execve(argv[0], argv, envp);
    _exit(127);
}

} // namespace

CommandRun RunTimed(const Command& command, std::chrono::seconds bound)
{
    CommandRun run;
    std::vector<std::string> args = command.argv;
    std::vector<std::string> env = ChildEnvironment(command.env);
    std::vector<char*> argv = ExecPointers(args);
    std::vector<char*> envp = ExecPointers(env);
    const double started = MonotonicSeconds();
    const pid_t child = fork();
    if (child < 0)
        return run;
    if (child == 0)
        StartChild(command, argv.data(), envp.data());
    int status = 0;
    rusage usage = {};
    pid_t waited = 0;
    // Polled, so that a child that hangs is ended rather than waited for forever.
    while ((waited = wait4(child, &status, WNOHANG, &usage)) == 0) {
        if (MonotonicSeconds() - started > static_cast<double>(bound.count())) {
            kill(child, SIGKILL);
            // Reaped after the kill so that no zombie stays; the run keeps status -1 and zero
            // seconds and memory.
            wait4(child, &status, 0, &usage);
            return run;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    run.seconds = MonotonicSeconds() - started;
    // ru_maxrss is taken as kilobytes here: 2048 becomes 2.0 MB.
    run.peakRssMb = static_cast<double>(usage.ru_maxrss) / 1024;
    if (waited == child && WIFEXITED(status))
        run.status = WEXITSTATUS(status);
    return run;
}
