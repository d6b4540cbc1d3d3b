/*
 * Tracks the time of nested operations on the link: the outermost Operation resets the start and
 * deadline, and the last to end tells the display nullopt. ExtendBound only ever moves the
 * deadline later, and Show reports elapsed time and deadline as offsets from the start.
 */
#include "production/awaited_link.h"

#include <algorithm>

namespace {

std::chrono::milliseconds Since(std::chrono::steady_clock::time_point start, std::chrono::steady_clock::time_point t)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(t - start);
}

} // namespace

AwaitedLink::Operation::Operation(AwaitedLink& link) : link_(link)
{
    if (link_.depth_++ == 0) {
        link_.started_ = Clock::now();
        link_.deadline_.reset();
    }
}

AwaitedLink::Operation::~Operation()
{
    if (--link_.depth_ == 0 && link_.display_)
        link_.display_(std::nullopt);
}

void AwaitedLink::ExtendBound(std::chrono::milliseconds bound)
{
    const Clock::time_point deadline = Clock::now() + bound;
    deadline_ = deadline_ ? std::max(*deadline_, deadline) : deadline;
}

void AwaitedLink::Show() const
{
    if (!display_)
        return;
    WaitShown shown{Since(started_, Clock::now()), std::nullopt};
    if (deadline_)
        shown.bound = Since(started_, *deadline_);
    display_(shown);
}
