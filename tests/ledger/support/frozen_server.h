// A throwaway server frozen whole: its main process and every process it
// started get SIGSTOP, as a server that stops answering while its
// machine's kernel still acknowledges what is sent to it. Thawed (SIGCONT)
// when it goes, and by itself once longest has passed, so that a test of
// code that waits for it forever fails instead of hanging.
#pragma once

#include "tests/ledger/support/throwaway_postgres.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include <sys/types.h>

class FrozenServer {
public:
    FrozenServer(const ThrowawayPostgres& server, std::chrono::milliseconds longest);
    ~FrozenServer();
    FrozenServer(const FrozenServer&) = delete;
    FrozenServer& operator=(const FrozenServer&) = delete;

    // How many processes were frozen: none when the server was not running.
    std::size_t Frozen() const { return processes_.size(); }
    void Thaw();

private:
    std::vector<pid_t> processes_;
    std::mutex mutex_;
    std::condition_variable thawed_;
    bool thawedAll_ = false;
    std::thread deadline_;
};
