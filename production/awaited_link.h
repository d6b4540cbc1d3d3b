// The link as the production page uses it: each call runs off the window's
// thread, so the window keeps painting its status while the box takes its
// time, and the page can show how long it has waited.
#pragma once

#include "link/stb_link.h"
#include "qtsupport/background_wait.h"

#include <chrono>
#include <cstdint>
#include <utility>

class AwaitedLink {
public:
    AwaitedLink(StbLink& link, background_wait::Progress progress) : link_(link), progress_(std::move(progress)) {}

    // Any other blocking step of a handler (a pause, a system command).
    template <class Work>
    auto Run(Work&& work)
    {
        return RunInBackground(std::forward<Work>(work), progress_);
    }

    int Connect(const char* host, int port) { return Noted(Run([&] { return link_.Connect(host, port); })); }
    int SendCommand(uint16_t command, uint32_t length, uint8_t* body)
    {
        return Noted(Run([&] { return link_.SendCommand(command, length, body); }));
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
    int Noted(int result)
    {
        failure_ = result == 0 ? LinkFailure::None : link_.LastFailure();
        return result;
    }

    StbLink& link_;
    background_wait::Progress progress_;
    LinkFailure failure_ = LinkFailure::None;
};
