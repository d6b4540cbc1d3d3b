// Blocking work (a network exchange, a pause) runs on a worker thread while
// the window keeps painting its status and the wait cursor. Meanwhile the
// windows that were open when the wait began take no input: clicks and keys
// are dropped, and a request to close one (or a click on a button that ends
// the program) is held until no wait and no message box is open any more, so
// a handler's steps still run in their order, as if it had blocked, and the
// request is then taken as it would have been without the wait. A window
// opened during the wait (a message box raised by a timer) takes input as
// usual, so it can be answered.
#pragma once

#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

class QAbstractButton;

namespace background_wait {

// Told ten times a second while the wait lasts.
using Progress = std::function<void()>;

// Runs work on a worker thread and returns once it is done.
void RunBlocking(const std::function<void()>& work, const Progress& progress);

// Whether a wait is under way.
bool Active();

// Runs action from the event loop once no wait is under way (posted messages:
// they arrive after the handler that posted them, not inside its next wait).
void Post(std::function<void()> action);

// A click on button during a wait is held, as a close request is, and given
// to the button once the wait is over.
void HoldClicksDuringWaits(QAbstractButton* button);

// Whether the close request being delivered now was held during a wait: the
// operator asked while the station was busy, and may no longer mean it.
bool DeliveringHeldClose();

} // namespace background_wait

// The result of work, computed off the window's thread.
template <class Work>
auto RunInBackground(Work&& work, const background_wait::Progress& progress = {})
{
    using Result = std::invoke_result_t<Work&>;
    if constexpr (std::is_void_v<Result>) {
        background_wait::RunBlocking(work, progress);
    } else {
        std::optional<Result> result;
        background_wait::RunBlocking([&] { result.emplace(work()); }, progress);
        return std::move(*result);
    }
}
