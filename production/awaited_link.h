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

    int Connect(const char* host, int port) { return Run([&] { return link_.Connect(host, port); }); }
    int SendCommand(uint16_t command, uint32_t length, uint8_t* body)
    {
        return Run([&] { return link_.SendCommand(command, length, body); });
    }
    MessageHeader* ReceiveHeader() { return Run([&] { return link_.ReceiveHeader(); }); }
    int ReceiveBytes(void* buffer, int32_t count) { return Run([&] { return link_.ReceiveBytes(buffer, count); }); }
    int DiscardBytes(uint32_t count) { return Run([&] { return link_.DiscardBytes(count); }); }

private:
    StbLink& link_;
    background_wait::Progress progress_;
};
