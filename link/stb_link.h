// The one TCP link to a box: framing of requests and replies. Returns 0 or -1
// (a header or none) and never shows anything; callers decide and report.
// LastFailure tells why the last call failed.
#pragma once

#include "config/model_family.h"
#include "link/link_failure.h"
#include "link/protocol.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

// Every wait of the link is bounded, so a silent box cannot hang the station:
// the connect, and each exchange as a whole (the request and the whole reply,
// header and body), however slowly a live box trickles it.
inline constexpr std::chrono::milliseconds kConnectTimeout{5000};
inline constexpr std::chrono::milliseconds kReplyTimeout{15000};

class StbLink {
public:
    // config tells SendCommand how to convert a configure body.
    explicit StbLink(const ConfigState& config);
    virtual ~StbLink();
    StbLink(const StbLink&) = delete;
    StbLink& operator=(const StbLink&) = delete;

    int Connect(const char* host, int port);
    void Close();
    // Starts an exchange. For CmdConfigure the body is converted to wire order
    // in place, after the header went out: callers pass a copy of the record.
    int SendCommand(uint16_t command, uint32_t length, uint8_t* body);
    // The header in host order, valid until the next SendCommand or ReceiveHeader.
    MessageHeader* ReceiveHeader();
    int SendBytes(const void* data, int32_t count);
    int ReceiveBytes(void* buffer, int32_t count);
    // Reads and drops the part of a reply that the caller does not use, so
    // that it cannot be taken for the next reply.
    int DiscardBytes(uint32_t count);

    bool IsOpen() const { return socket_ >= 0; }
    // Why the last call that failed did; None after a call that succeeded.
    LinkFailure LastFailure() const { return failure_; }
    // Shorter bounds for tests.
    void SetTimeouts(std::chrono::milliseconds connect, std::chrono::milliseconds reply);
    // The bounds of a connect, and of an exchange from its request to the end of its reply.
    std::chrono::milliseconds ConnectTimeout() const { return connectTimeout_; }
    std::chrono::milliseconds ReplyTimeout() const { return replyTimeout_; }

private:
    enum class Direction { Send, Receive };
    int Transfer(Direction direction, uint8_t* data, int32_t count);
    // Records why the call fails and returns its -1.
    int Fail(LinkFailure failure);
    // Drops what the box sent beyond its earlier replies: no request asked
    // for it, and left there it would be read as the next reply.
    void DropUnreadBytes();
    // When the exchange under way must be over; starts one if none is.
    std::chrono::steady_clock::time_point ExchangeDeadline();

    const ConfigState& config_;
    int socket_ = -1;
    LinkFailure failure_ = LinkFailure::None;
    MessageHeader header_ = {};
    std::optional<std::chrono::steady_clock::time_point> exchangeDeadline_;
    std::vector<uint8_t> message_; // a request with a body, as it goes out
    std::chrono::milliseconds connectTimeout_ = kConnectTimeout;
    std::chrono::milliseconds replyTimeout_ = kReplyTimeout;
};
