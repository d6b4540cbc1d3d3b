#include "link/stb_link.h"

#include "link/wire_encoding.h"

#include <arpa/inet.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Resolves a host name first and falls back to the dotted forms inet_addr
// takes; INADDR_NONE when neither works.
in_addr_t ResolveIPv4(const char* host)
{
    addrinfo hints = {};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &found) == 0 && found != nullptr) {
        const in_addr_t address = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr.s_addr;
        freeaddrinfo(found);
        return address;
    }
    return inet_addr(host);
}

using Clock = std::chrono::steady_clock;

// Far more than any reply the box sends.
constexpr std::size_t kMostUnreadDropped = 64 * 1024;

// Waits until the socket is ready, or says why it is not: the deadline
// passed (TimedOut) or poll failed (Local).
LinkFailure WaitReady(int socket, short events, Clock::time_point deadline)
{
    pollfd p = {socket, events, 0};
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return LinkFailure::TimedOut;
        const int n = poll(&p, 1, static_cast<int>(left.count()));
        if (n < 0 && errno == EINTR)
            continue;
        return n > 0 ? LinkFailure::None : n == 0 ? LinkFailure::TimedOut : LinkFailure::Local;
    }
}

// What a failed connect, send or receive says about the box.
LinkFailure FailureOfError(int error)
{
    switch (error) {
    case ECONNREFUSED:
    case EHOSTUNREACH:
    case ENETUNREACH:
    case EHOSTDOWN:
    case ENETDOWN: return LinkFailure::Refused;
    case ETIMEDOUT: return LinkFailure::TimedOut;
    case ECONNRESET:
    case ECONNABORTED:
    case EPIPE:
    case ENOTCONN: return LinkFailure::Closed;
    default: return LinkFailure::Local;
    }
}

} // namespace

StbLink::StbLink(const ConfigState& config) : config_(config) {}

// The shell closes the socket at shut-down; destroying the link does not.
StbLink::~StbLink() = default;

void StbLink::SetTimeouts(std::chrono::milliseconds connect, std::chrono::milliseconds reply)
{
    connectTimeout_ = connect;
    replyTimeout_ = reply;
}

int StbLink::Connect(const char* host, int port)
{
    if (host == nullptr)
        return Fail(LinkFailure::Local);
    Close(); // a forgotten earlier connection would hold the box's only session
    exchangeDeadline_.reset();
    socket_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket_ < 0)
        return Fail(LinkFailure::Local);
    const int on = 1;
    if (setsockopt(socket_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0)
        return Fail(LinkFailure::Local);
    const in_addr_t address = ResolveIPv4(host);
    if (address == INADDR_NONE)
        return Fail(LinkFailure::Local);

    sockaddr_in peer = {};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(static_cast<uint16_t>(port));
    peer.sin_addr.s_addr = address;

    // Requests are small and each waits for its reply: none may sit waiting
    // for the box's delayed acknowledgement.
    setsockopt(socket_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    // Non-blocking from here on: the connect and every later wait are bounded by poll.
    if (fcntl(socket_, F_SETFL, fcntl(socket_, F_GETFL) | O_NONBLOCK) != 0)
        return Fail(LinkFailure::Local);
    failure_ = LinkFailure::None;
    if (::connect(socket_, reinterpret_cast<sockaddr*>(&peer), sizeof peer) == 0)
        return 0;
    if (errno != EINPROGRESS && errno != EINTR)
        return Fail(FailureOfError(errno));
    if (const LinkFailure waited = WaitReady(socket_, POLLOUT, Clock::now() + connectTimeout_);
        waited != LinkFailure::None)
        return Fail(waited);
    int error = 0;
    socklen_t size = sizeof error;
    if (getsockopt(socket_, SOL_SOCKET, SO_ERROR, &error, &size) != 0)
        return Fail(LinkFailure::Local);
    if (error != 0)
        return Fail(FailureOfError(error));
    return 0;
}

int StbLink::Fail(LinkFailure failure)
{
    failure_ = failure;
    return -1;
}

void StbLink::Close()
{
    if (socket_ >= 0) {
        ::close(socket_);
        socket_ = -1;
    }
}

void StbLink::DropUnreadBytes()
{
    if (socket_ < 0)
        return;
    // A box that streams without end leaves the rest to fail the reply.
    uint8_t scratch[4096];
    for (std::size_t dropped = 0; dropped < kMostUnreadDropped;) {
        const ssize_t n = ::recv(socket_, scratch, sizeof scratch, MSG_DONTWAIT);
        if (n <= 0)
            return; // nothing more now, or the box closed: the exchange tells
        dropped += static_cast<std::size_t>(n);
    }
}

int StbLink::SendCommand(uint16_t command, uint32_t length, uint8_t* body)
{
    DropUnreadBytes();
    exchangeDeadline_ = Clock::now() + replyTimeout_;
    header_.Command = htons(command);
    header_.Length = htonl(length);
    if (length == 0 || body == nullptr)
        return SendBytes(&header_, sizeof header_);
    if (command == CmdConfigure)
        ConfigToNetworkOrder(body, config_.CurrentModelFamily, config_.CurrentDrmSupplier);
    // Header and body in one send: one segment, one system call.
    message_.resize(sizeof header_ + length);
    std::memcpy(message_.data(), &header_, sizeof header_);
    std::memcpy(message_.data() + sizeof header_, body, length);
    return SendBytes(message_.data(), static_cast<int32_t>(message_.size()));
}

MessageHeader* StbLink::ReceiveHeader()
{
    if (ReceiveBytes(&header_, sizeof header_) != 0)
        return nullptr;
    header_.Command = ntohs(header_.Command);
    header_.Length = ntohl(header_.Length);
    return &header_;
}

int StbLink::SendBytes(const void* data, int32_t count)
{
    return Transfer(Direction::Send, static_cast<uint8_t*>(const_cast<void*>(data)), count);
}

int StbLink::ReceiveBytes(void* buffer, int32_t count)
{
    return Transfer(Direction::Receive, static_cast<uint8_t*>(buffer), count);
}

int StbLink::DiscardBytes(uint32_t count)
{
    uint8_t scratch[4096];
    while (count > 0) {
        const auto chunk = static_cast<int32_t>(std::min<uint32_t>(count, sizeof scratch));
        if (ReceiveBytes(scratch, chunk) != 0)
            return -1;
        count -= static_cast<uint32_t>(chunk);
    }
    return 0;
}

Clock::time_point StbLink::ExchangeDeadline()
{
    if (!exchangeDeadline_)
        exchangeDeadline_ = Clock::now() + replyTimeout_;
    return *exchangeDeadline_;
}

int StbLink::Transfer(Direction direction, uint8_t* data, int32_t count)
{
    if (count <= 0) {
        failure_ = LinkFailure::None;
        return 0;
    }
    if (socket_ < 0)
        return Fail(LinkFailure::Local);
    const bool sending = direction == Direction::Send;
    const Clock::time_point deadline = ExchangeDeadline();
    int32_t remaining = count;
    while (remaining > 0) {
        if (Clock::now() >= deadline)
            return Fail(LinkFailure::TimedOut); // a box that keeps sending does not stretch the bound either
        uint8_t* at = data + (count - remaining);
        // MSG_NOSIGNAL: a box that has gone away must not kill the station with SIGPIPE.
        const ssize_t n = sending ? ::send(socket_, at, static_cast<size_t>(remaining), MSG_NOSIGNAL)
                                  : ::recv(socket_, at, static_cast<size_t>(remaining), 0);
        if (n < 0) {
            // Waits only when the socket is not ready, and never past the exchange's bound.
            if (errno == EINTR)
                continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK)
                return Fail(FailureOfError(errno));
            if (const LinkFailure waited = WaitReady(socket_, sending ? POLLOUT : POLLIN, deadline);
                waited != LinkFailure::None)
                return Fail(waited);
            continue;
        }
        if (n == 0 && !sending)
            return Fail(LinkFailure::Closed);
        remaining -= static_cast<int32_t>(n);
    }
    failure_ = LinkFailure::None;
    return 0;
}
