#include "bench/timed_command.h"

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

double MonotonicSeconds()
{
    timespec now = {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// The child's environment: this process's, with command's changes.
std::vector<std::string> ChildEnvironment(const Command& command)
{
    std::vector<std::string> env;
    for (char** variable = environ; *variable != nullptr; ++variable) {
        const std::string entry = *variable;
        if (command.env.count(entry.substr(0, entry.find('='))) == 0)
            env.push_back(entry);
    }
    for (const auto& [name, value] : command.env) {
        if (value)
            env.push_back(name + "=" + *value);
    }
    return env;
}

std::vector<char*> Pointers(std::vector<std::string>& texts)
{
    std::vector<char*> pointers;
    for (std::string& text : texts)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

// In the child, which may call only what is safe after a fork: never returns.
[[noreturn]] void StartChild(const Command& command, char** argv, char** envp)
{
    const int out = open(command.output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int nothing = open("/dev/null", O_RDWR | O_CLOEXEC);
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
    std::vector<std::string> env = ChildEnvironment(command);
    std::vector<char*> argv = Pointers(args);
    std::vector<char*> envp = Pointers(env);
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
            wait4(child, &status, 0, &usage);
            return run;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    run.seconds = MonotonicSeconds() - started;
    run.peakRssMb = static_cast<double>(usage.ru_maxrss) / 1024;
    if (waited == child && WIFEXITED(status))
        run.status = WEXITSTATUS(status);
    return run;
}
