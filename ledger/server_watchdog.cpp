#include "ledger/server_watchdog.h"

#include "ledger/native_handle.h"

#include <algorithm>

#include <fcntl.h>
#include <libpq-fe.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

ServerWatchdog::ServerWatchdog(std::chrono::milliseconds bound) : bound_(bound), thread_([this] { Run(); }) {}

ServerWatchdog::~ServerWatchdog()
{
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void ServerWatchdog::ShortenBound(std::chrono::milliseconds bound)
{
    {
        std::lock_guard lock(mutex_);
        bound_ = std::min(bound_, bound);
    }
    changed_.notify_all();
}

ServerWatchdog::Watching::Watching(ServerWatchdog& watchdog, const QSqlDatabase& db) : watchdog_(watchdog)
{
    PGconn* connection = NativeHandle<PGconn>(db, {"PGconn*", "pg_conn*"});
    const int socket = connection != nullptr ? PQsocket(connection) : -1;
    const int own = socket >= 0 ? fcntl(socket, F_DUPFD_CLOEXEC, 0) : -1;
    {
        std::lock_guard lock(watchdog_.mutex_);
        watchdog_.socket_ = own;
        watchdog_.heard_ = std::chrono::steady_clock::now();
        watchdog_.givenUp_ = false;
    }
    watchdog_.changed_.notify_all();
}

ServerWatchdog::Watching::~Watching()
{
    std::lock_guard lock(watchdog_.mutex_);
    if (watchdog_.socket_ >= 0)
        close(watchdog_.socket_);
    watchdog_.socket_ = -1;
}

std::chrono::steady_clock::time_point ServerWatchdog::LastHeard()
{
    const auto now = std::chrono::steady_clock::now();
    // What the server sent and this side has not read yet: the exchange
    // waits on its reader (an export into a pipe nobody reads), not on the server.
    int unread = 0;
    if (ioctl(socket_, FIONREAD, &unread) == 0 && unread > 0)
        heard_ = now;
    tcp_info info = {};
    socklen_t length = sizeof info;
    if (getsockopt(socket_, IPPROTO_TCP, TCP_INFO, &info, &length) != 0)
        return heard_;
    return std::max(heard_, now - std::chrono::milliseconds(info.tcpi_last_data_recv));
}

void ServerWatchdog::Run()
{
    std::unique_lock lock(mutex_);
    while (!stop_) {
        if (socket_ < 0 || givenUp_) {
            changed_.wait(lock);
            continue;
        }
        const auto now = std::chrono::steady_clock::now();
        const auto deadline = LastHeard() + bound_;
        if (now < deadline) {
            // Looks again before the deadline: unread data seen meanwhile puts it off.
            changed_.wait_until(lock, std::min(deadline, now + bound_ / 4));
            continue;
        }
        // Wakes libpq's wait on the socket, which then reads the end of the connection.
        shutdown(socket_, SHUT_RDWR);
        givenUp_ = true;
    }
}
