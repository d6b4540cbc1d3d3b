// Gives up on a shared ledger's server that stops answering in the middle
// of an exchange: a frozen server, whose machine's kernel still
// acknowledges what is sent, ends no statement (its statement_timeout is
// its own) and trips none of TCP's timeouts, so libpq would wait for it
// forever. Once the server has sent nothing for longer than the bound, the
// connection's socket is shut down: the blocked libpq call then fails as if
// the server had closed the connection, and the connection is no longer
// usable.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

class QSqlDatabase;

class ServerWatchdog {
public:
    explicit ServerWatchdog(std::chrono::milliseconds bound);
    ~ServerWatchdog();
    ServerWatchdog(const ServerWatchdog&) = delete;
    ServerWatchdog& operator=(const ServerWatchdog&) = delete;

    // Runs work, an exchange with db's server, watched (a local database's
    // unwatched); one exchange at a time. work may close db's connection.
    template <typename Work>
    decltype(auto) Watch(const QSqlDatabase& db, Work&& work)
    {
        const Watching watching(*this, db);
        return std::forward<Work>(work)();
    }
    // From now on, the exchange under way too, a server silent for bound is given up.
    void ShortenBound(std::chrono::milliseconds bound);

private:
    class Watching {
    public:
        Watching(ServerWatchdog& watchdog, const QSqlDatabase& db);
        ~Watching();
        Watching(const Watching&) = delete;
        Watching& operator=(const Watching&) = delete;

    private:
        ServerWatchdog& watchdog_;
    };

    void Run();
    // When the watched server last sent something, as far as can be seen:
    // on TCP, when data last arrived; else when the exchange began, or when
    // data it sent was last seen waiting unread.
    std::chrono::steady_clock::time_point LastHeard();

    std::mutex mutex_;
    std::condition_variable changed_;
    std::chrono::milliseconds bound_;
    // The watchdog's own duplicate of the watched connection's socket: it
    // stays open, and so can never name another file, until the exchange
    // ends, whatever libpq does with its own. -1 while none is watched.
    int socket_ = -1;
    std::chrono::steady_clock::time_point heard_;
    bool givenUp_ = false;
    bool stop_ = false;
    std::thread thread_;
};
