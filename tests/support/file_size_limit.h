// A write cut short the way a full disk or a power cut cuts it: the body runs
// in a child process whose files may not grow past a limit.
#pragma once

#include <cstddef>
#include <functional>

// Runs body in a child process whose files may grow to limit bytes at most.
// Past it a write kills the child with SIGXFSZ (signalKills), as a power cut
// ends a writer, or fails with EFBIG, as on a full disk. Returns the child's
// exit status (body's result), or 128 plus the signal that ended it.
int RunWithFileSizeLimit(std::size_t limit, bool signalKills, const std::function<int()>& body);
