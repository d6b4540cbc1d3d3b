// The link's reply handling against any bytes a box may send, through the
// real StbLink over a loopback TCP connection: the same calls the production
// page makes, in any order. The box sends its bytes once the first request
// has arrived; the link drops what an exchange left unread when it sends the
// next request. Every header and body the link returns is exactly the next
// bytes the box sent, a call fails only when those bytes never came (the box
// closed, or went silent past the bound, or they were left to an earlier
// exchange), and no call waits past the exchange's bound.
//
// Input: a byte of flags (bits 0-2: the family, 6 and 7 taken as 0 and 5;
// bit 3: the model text names "R420V5"; bit 4: the box stays silent after
// its bytes instead of closing), a byte with the number of exchanges (0-15),
// one byte per exchange naming it (its value modulo 8), then what the box sends.
#include "fuzz/failure.h"
#include "link/stb_link.h"
#include "link/wire_encoding.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A box that closes is seen at once: the bound then only guards against a
// stall. A silent box costs the bound, so it is short.
constexpr auto kClosedBound = 2000ms;
constexpr auto kSilentBound = 20ms;
// What a loaded machine may add to a bound before a wait counts as hung.
constexpr auto kSlack = 1000ms;
// What the page accepts before treating a reply as lost.
constexpr uint32_t kModelTextMax = 127;
constexpr uint32_t kUpgradeInfoCap = 1u << 20;
constexpr std::size_t kMostSent = 64 * 1024;

// The box's end: a listening socket on 127.0.0.1, made once per process.
class BoxEnd {
public:
    BoxEnd()
    {
        listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (listen_ < 0 || ::bind(listen_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
            ::listen(listen_, 4) != 0 || getsockname(listen_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            Fail("cannot listen on 127.0.0.1");
        port_ = ntohs(address.sin_port);
    }

    int Port() const { return port_; }

    // The connection the link just opened.
    int Accept() const
    {
        const int connection = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0)
            Fail("accept failed");
        return connection;
    }

private:
    int listen_ = -1;
    int port_ = 0;
};

void SendAll(int socket, const uint8_t* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::send(socket, data, size, MSG_NOSIGNAL);
        if (n <= 0)
            Fail("the box could not send its bytes");
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

// Closing with unread requests resets the connection: no TIME_WAIT piles up.
void Reset(int socket)
{
    const linger now = {1, 0};
    setsockopt(socket, SOL_SOCKET, SO_LINGER, &now, sizeof now);
    ::close(socket);
}

// The link under test, and what the box sent, read in step with it.
class Exchanges {
public:
    // answer: the box sending its bytes, called once the first request went out.
    Exchanges(StbLink& link, const uint8_t* sent, std::size_t size, std::chrono::milliseconds bound,
              std::function<void()> answer)
        : link_(link), sent_(sent), size_(size), bound_(bound), answer_(std::move(answer))
    {
    }

    // False once a call failed or the reply was refused, as the page then
    // closes the link.
    bool Run(uint8_t which, ConfigState& config, bool longBlock)
    {
        switch (which % 8) {
        case 0: {
            uint8_t password[] = {'1', '2', '3', '4', '5', '6'};
            return Send(CmdPassword, sizeof password, password) && Header(RspPassword);
        }
        case 1: {
            if (!Send(CmdModelQuery, 0, nullptr) || !Header(RspModelQuery))
                return false;
            const uint32_t length = header_.Length;
            return length == 0 || (length <= kModelTextMax && Body(length));
        }
        case 2: {
            const std::optional<RecordRef> record = RecordInUse(config);
            std::vector<uint8_t> copy(record->data, record->data + record->length);
            return Send(CmdConfigure, static_cast<uint32_t>(copy.size()), copy.data()) && Header(RspConfigure);
        }
        case 3: return Send(CmdReboot, 0, nullptr) && Header(RspReboot);
        case 4: {
            const ModelFamily family = config.CurrentModelFamily;
            const std::size_t image = SelfTestImageLength(family);
            const std::size_t size = image + SelfTestBlockLength(family, longBlock);
            if (!Send(CmdSelfTest, kSelfTestRequestLength, nullptr) || !Header(RspSelfTest))
                return false;
            const uint32_t announced = header_.Length;
            if (!Body(size) || (announced > size && !Discard(announced - static_cast<uint32_t>(size))))
                return false;
            ConfigFromNetworkOrder(body_.data(), family);
            SelfTestBlockFromNetworkOrder(body_.data() + image, family, longBlock);
            return true;
        }
        case 5: return Send(CmdTelnet, kTelnetStop, nullptr) && Header(RspTelnet);
        case 6: {
            MtdUpgradeRequest request = {};
            std::memcpy(request.Url, "http://127.0.0.1/all.jpg", 24);
            request.Partition = 1;
            return Send(CmdMtdUpgrade, sizeof request, reinterpret_cast<uint8_t*>(&request)) &&
                   Header(RspMtdUpgrade) && Discard(header_.Length);
        }
        default: {
            if (!Send(CmdUpgradeInfo, 0, nullptr) || !Header(RspUpgradeInfo))
                return false;
            const uint32_t length = header_.Length;
            return length == 0 || (length <= kUpgradeInfoCap && Body(length));
        }
        }
    }

private:
    bool Send(uint16_t command, uint32_t length, uint8_t* body)
    {
        // All the box sent is there by now (loopback, less than the sockets
        // hold): what the last exchange left, the link drops.
        if (answered_)
            read_ = size_;
        start_ = Clock::now();
        const bool sent = link_.SendCommand(command, length, body) == 0;
        if (!answered_) {
            answer_();
            answered_ = true;
        }
        if (sent)
            return true;
        // The box's socket takes every request (they are small and few), so
        // only the bound may stop one.
        if (Clock::now() - start_ < bound_)
            Fail("a request could not be sent");
        return false;
    }

    // The next header; false when it is missing or has another code than expected.
    bool Header(uint16_t expected)
    {
        MessageHeader* header = link_.ReceiveHeader();
        if (!Judge(header != nullptr, sizeof(MessageHeader)))
            return false;
        MessageHeader wire;
        std::memcpy(&wire, sent_ + read_, sizeof wire);
        if (header->Command != ntohs(wire.Command) || header->Length != ntohl(wire.Length) ||
            std::memcmp(header->Reserved, wire.Reserved, sizeof wire.Reserved) != 0)
            Fail("the header is not the box's next 8 bytes");
        header_ = *header;
        read_ += sizeof wire;
        return header_.Command == expected;
    }

    bool Body(std::size_t count)
    {
        body_.assign(count, 0);
        if (!Judge(link_.ReceiveBytes(body_.data(), static_cast<int32_t>(count)) == 0, count))
            return false;
        if (std::memcmp(body_.data(), sent_ + read_, count) != 0)
            Fail("the body is not the box's next bytes");
        read_ += count;
        return true;
    }

    bool Discard(uint32_t count)
    {
        if (!Judge(link_.DiscardBytes(count) == 0, count))
            return false;
        read_ += count;
        return true;
    }

    // Whether a call that wanted count more bytes did what the box allowed.
    bool Judge(bool succeeded, std::size_t count)
    {
        const auto took = Clock::now() - start_;
        if (took > bound_ + kSlack)
            Fail("an exchange took " + std::to_string(took / 1ms) + " ms against a bound of " +
                 std::to_string(bound_ / 1ms) + " ms");
        const bool available = count <= size_ - read_;
        if (succeeded && !available)
            Fail("the link returned bytes the box never sent");
        if (!succeeded && available && took < bound_)
            Fail("the link failed before its bound with the bytes there");
        return succeeded;
    }

    StbLink& link_;
    const uint8_t* sent_;
    std::size_t size_;
    std::size_t read_ = 0;
    std::chrono::milliseconds bound_;
    std::function<void()> answer_;
    bool answered_ = false;
    Clock::time_point start_;
    MessageHeader header_ = {};
    std::vector<uint8_t> body_;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    static const BoxEnd box;
    if (size < 2)
        return -1;
    const uint8_t flags = data[0];
    const std::size_t count = data[1] % 16;
    // More than the sockets hold would block the box before the link reads.
    if (size < 2 + count || size > kMostSent)
        return -1;
    const uint8_t* script = data + 2;
    const uint8_t* sent = script + count;
    const std::size_t sentSize = size - 2 - count;

    ConfigState config;
    config.CurrentModelFamily = std::min(flags & 7, 5);
    const bool longBlock = (flags & 8) != 0;
    const bool silent = (flags & 16) != 0;
    const auto bound = silent ? kSilentBound : kClosedBound;

    StbLink link(config);
    link.SetTimeouts(bound, bound);
    if (link.Connect("127.0.0.1", box.Port()) != 0)
        Fail("cannot connect to the box's end");
    const int boxSocket = box.Accept();
    Exchanges exchanges(link, sent, sentSize, bound, [&] {
        SendAll(boxSocket, sent, sentSize);
        if (!silent)
            ::shutdown(boxSocket, SHUT_WR);
    });
    for (std::size_t i = 0; i < count && exchanges.Run(script[i], config, longBlock); ++i) {
    }
    Reset(boxSocket);
    link.Close();
    return 0;
}
