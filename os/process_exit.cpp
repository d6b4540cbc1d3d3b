/*
 * Sends process exit through an optional hook; with none set, std::exit ends the process with the
 * status.
 */
#include "os/process_exit.h"

#include <cstdlib>

namespace {
std::function<void(int)> g_hook;
} // namespace

void ExitProcess(int status)
{
    if (g_hook)
        g_hook(status);
    else
        std::exit(status);
}

void SetProcessExitHook(std::function<void(int)> hook) { g_hook = std::move(hook); }
