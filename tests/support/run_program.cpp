/*
 * Spawns the program with its input from /dev/null and its output and errors into two pipes. Both
 * pipes are read with poll until each reaches end-of-file or the deadline passes; at the deadline
 * the child is killed. The child is then reaped for its exit status.
 */
#include "tests/support/run_program.h"

#include "tests/support/child_environment.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args,
                      const std::map<std::string, std::optional<std::string>>& env, std::chrono::milliseconds bound)
{
    ProgramRun run;
    int out[2];
    int err[2];
    // O_CLOEXEC keeps the child from inheriting pipe ends other than those duplicated onto its
    // output and errors.
    if (pipe2(out, O_CLOEXEC) != 0)
        return run;
    if (pipe2(err, O_CLOEXEC) != 0) {
        close(out[0]);
        close(out[1]);
        return run;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    // The program path also serves as argv[0].
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> envp = ChildEnvironment(env);
    pid_t pid = -1;
    const int spawned =
        posix_spawn(&pid, program.c_str(), &actions, nullptr, ExecPointers(argv).data(), ExecPointers(envp).data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent closes the write ends so reads see end-of-file when the child exits; otherwise
    // the loop would run until the deadline.
    close(out[1]);
    close(err[1]);

    const auto deadline = std::chrono::steady_clock::now() + bound;
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* sinks[2] = {&run.out, &run.err};
    // A failed spawn skips reading, leaving status at -1.
    int open = spawned == 0 ? 2 : 0;
    while (open > 0) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // With a 30 s bound, once left reaches 0 the child is killed and timedOut set; output read
        // so far is kept.
        if (left.count() <= 0) {
            run.timedOut = true;
            kill(pid, SIGKILL);
            break;
        }
        // After EINTR the loop polls again with a freshly computed remaining time.
        if (poll(fds, 2, static_cast<int>(left.count())) < 0 && errno != EINTR)
            break;
        for (int i = 0; i < 2; ++i) {
            // A stream marked -1 is finished; poll ignores negative descriptors.
            if (fds[i].fd < 0 || fds[i].revents == 0)
                continue;
            char buffer[4096];
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0)
                sinks[i]->append(buffer, static_cast<std::size_t>(n));
            else if (n == 0 || errno != EINTR) {
                fds[i].fd = -1;
                --open;
            }
        }
    }
    close(out[0]);
    close(err[0]);
    int status = 0;
    // Only a normal exit sets status; a signal, including the timeout's SIGKILL, leaves -1.
    if (spawned == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status))
        run.status = WEXITSTATUS(status);
    return run;
}
