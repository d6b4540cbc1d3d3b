// The link as the production page uses it: each call runs off the window's
// thread, so the window keeps painting its status while the box takes its
// time, and the page can show how long it has waited.
//
// One button's work is one operation: all its waits count on one clock from
// the click, against the latest moment by which its waits so far must be
// over: a connect within the link's connect timeout, an exchange (request and
// whole reply) within its reply timeout from the request, a pause within its
// own length.
#pragma once

#include "link/stb_link.h"
#include "qtsupport/background_wait.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

// What the page shows while an operation waits, both counted from its start.
struct WaitShown {
    std::chrono::milliseconds waited{0};
    std::optional<std::chrono::milliseconds> bound; // none while no wait of the operation had one
};

class AwaitedLink {
public:
    // Told at each wait's start and end and ten times a second in between;
    // nullopt once the operation is over.
    using Display = std::function<void(std::optional<WaitShown>)>;

    AwaitedLink(StbLink& link, Display display) : link_(link), display_(std::move(display)) {}

    // Scopes one operation; an operation begun inside another belongs to it.
    class Operation {
    public:
        explicit Operation(AwaitedLink& link);
        ~Operation();
        Operation(const Operation&) = delete;
        Operation& operator=(const Operation&) = delete;

    private:
        AwaitedLink& link_;
    };

    // Any other blocking step of a handler (a pause, a system command), with
    // the bound it runs against when it has one. A wait outside an operation
    // is an operation of its own.
    template <class Work>
    auto Run(Work&& work, std::optional<std::chrono::milliseconds> bound = std::nullopt)
    {
        const Operation operation(*this);
        if (bound)
            ExtendBound(*bound);
        Show();
        struct ShownAtTheEnd {
            AwaitedLink& link;
            ~ShownAtTheEnd() { link.Show(); }
        } atTheEnd{*this};
        return RunInBackground(std::forward<Work>(work), [this] { Show(); });
    }

    int Connect(const char* host, int port)
    {
        return Noted(Run([&] { return link_.Connect(host, port); }, link_.ConnectTimeout()));
    }
    // Starts an exchange: it and the receives that follow it run against the reply timeout.
    int SendCommand(uint16_t command, uint32_t length, uint8_t* body)
    {
        return Noted(Run([&] { return link_.SendCommand(command, length, body); }, link_.ReplyTimeout()));
    }
    // The reply's header when it carries the expected code; null when none
    // came or it carries another code (a malformed reply).
    const MessageHeader* ReceiveReply(uint16_t expected)
    {
        const MessageHeader* reply = Run([&] { return link_.ReceiveHeader(); });
        failure_ = reply == nullptr ? link_.LastFailure() : LinkFailure::None;
        if (reply != nullptr && reply->Command != expected) {
            failure_ = LinkFailure::Malformed;
            return nullptr;
        }
        return reply;
    }
    int ReceiveBytes(void* buffer, int32_t count)
    {
        return Noted(Run([&] { return link_.ReceiveBytes(buffer, count); }));
    }
    int DiscardBytes(uint32_t count) { return Noted(Run([&] { return link_.DiscardBytes(count); })); }

    // A reply the page cannot take, though the link received it whole.
    void RefuseReply() { failure_ = LinkFailure::Malformed; }
    // Why the last exchange step failed.
    LinkFailure LastFailure() const { return failure_; }

private:
    using Clock = std::chrono::steady_clock;

    int Noted(int result)
    {
        failure_ = result == 0 ? LinkFailure::None : link_.LastFailure();
        return result;
    }
    // A wait of the operation that must be over within bound from now.
    void ExtendBound(std::chrono::milliseconds bound);
    void Show() const;

    StbLink& link_;
    Display display_;
    LinkFailure failure_ = LinkFailure::None;
    int depth_ = 0; // operations open, the outermost first
    Clock::time_point started_;
    std::optional<Clock::time_point> deadline_;
};
