// Ends the process at once through the C library's normal exit; tests install
// a hook that records the status instead.
#pragma once

#include <functional>

void ExitProcess(int status);
// An empty function restores the real exit.
void SetProcessExitHook(std::function<void(int)> hook);
