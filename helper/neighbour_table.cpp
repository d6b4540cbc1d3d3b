/*
 * Talks to the kernel over one NETLINK_ROUTE socket opened by the constructor. Each public call
 * builds a zeroed request with RequestOf, may append attributes with AddAttribute, and hands it to
 * Ask together with a Reply. Ask stamps a fresh sequence number, sends the request, and feeds
 * every answering message carrying that number to the Reply's callback until a done or error
 * message ends it. The callbacks filter the messages and append to the caller's vector, so results
 * pile up on top of whatever the vector already held.
 */
#include "helper/neighbour_table.h"

#include <arpa/inet.h>
#include <linux/neighbour.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>

namespace {

// The kernel answers at once; this only bounds a wait that something went wrong with.
constexpr timeval kAnswerBound{1, 0};

template <class Body>
struct Request {
    nlmsghdr header;
    Body body;
    // Spare room after the body for attributes; AddAttribute is passed sizeof the whole Request as
    // its capacity.
    char attributes[64];
};

template <class Body>
Request<Body> RequestOf(unsigned short type)
{
    Request<Body> request{};
    request.header.nlmsg_len = NLMSG_LENGTH(sizeof request.body);
    request.header.nlmsg_type = type;
    return request;
}

void AddAttribute(nlmsghdr& header, std::size_t capacity, unsigned short type, const void* data, std::size_t size)
{
    // An attribute that would not fit is dropped silently, and the request goes out without it.
    if (NLMSG_ALIGN(header.nlmsg_len) + RTA_SPACE(size) > capacity)
        return;
    auto* attribute = reinterpret_cast<rtattr*>(reinterpret_cast<char*>(&header) + NLMSG_ALIGN(header.nlmsg_len));
    attribute->rta_type = type;
    attribute->rta_len = static_cast<unsigned short>(RTA_LENGTH(size));
    std::memcpy(RTA_DATA(attribute), data, size);
    // The message length grows to the aligned end of the new attribute, so that the next attribute
    // and the sendto size both follow on from it.
    header.nlmsg_len = NLMSG_ALIGN(header.nlmsg_len) + RTA_ALIGN(attribute->rta_len);
}

// The IPv4 address an attribute holds, in host byte order.
bool AddressOf(const rtattr* attribute, std::uint32_t& address)
{
    // Only a 4-byte payload is an IPv4 address; for any other size the output is left untouched.
    if (RTA_PAYLOAD(attribute) != sizeof address)
        return false;
    std::uint32_t network = 0;
    std::memcpy(&network, RTA_DATA(attribute), sizeof network);
    address = ntohl(network);
    return true;
}

} // namespace

// What to do with each message of an answer; a dump ends with NLMSG_DONE,
// anything else with the acknowledgement.
struct NeighbourTable::Reply {
    // Chooses between NLM_F_DUMP and NLM_F_ACK in Ask, and so whether NLMSG_DONE or the
    // acknowledgement closes the answer.
    bool dump = false;
    std::function<void(const nlmsghdr&)> each;
};

bool NeighbourEntry::IsStatic() const { return (state & (NUD_PERMANENT | NUD_NOARP)) != 0; }

NeighbourTable::NeighbourTable()
{
    fd_ = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    // Any failure here is kept in openError_, and every later Ask returns it without touching the
    // socket.
    if (fd_ < 0 || setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &kAnswerBound, sizeof kAnswerBound) != 0)
        openError_ = errno;
}

NeighbourTable::~NeighbourTable()
{
    if (fd_ >= 0)
        close(fd_);
}

int NeighbourTable::Ask(void* request, std::uint32_t size, const Reply& reply)
{
    if (openError_ != 0)
        return openError_;
    auto& header = *static_cast<nlmsghdr*>(request);
    // A fresh number on every request lets the loop below skip late answers to an earlier request
    // that timed out.
    header.nlmsg_seq = ++sequence_;
    header.nlmsg_flags |= NLM_F_REQUEST | (reply.dump ? NLM_F_DUMP : NLM_F_ACK);
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    // A zeroed sockaddr_nl has nl_pid 0, which addresses the kernel.
    if (sendto(fd_, request, size, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) < 0)
        return errno;
    alignas(nlmsghdr) char buffer[32768];
    for (;;) {
        const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno == EAGAIN || errno == EWOULDBLOCK ? ETIMEDOUT : errno;
        auto length = static_cast<unsigned>(n);
        for (auto* message = reinterpret_cast<nlmsghdr*>(buffer); NLMSG_OK(message, length);
             message = NLMSG_NEXT(message, length)) {
            if (message->nlmsg_seq != sequence_)
                continue; // an answer to an earlier request
            if (message->nlmsg_type == NLMSG_DONE)
                return 0;
            if (message->nlmsg_type == NLMSG_ERROR) {
                const auto* error = static_cast<const nlmsgerr*>(NLMSG_DATA(message));
                // The kernel reports a negative errno, so negating it yields the positive errno
                // that callers expect.
                return -error->error; // 0: the acknowledgement
            }
            reply.each(*message);
        }
    }
}

int NeighbourTable::Subnets(std::vector<InterfaceSubnet>& subnets)
{
    auto request = RequestOf<ifaddrmsg>(RTM_GETADDR);
    request.body.ifa_family = AF_INET;
    // The kernel dumps every IPv4 address; only the messages of the RTM_NEWADDR type whose family
    // is AF_INET are kept.
    return Ask(&request, request.header.nlmsg_len, {true, [&](const nlmsghdr& message) {
        if (message.nlmsg_type != RTM_NEWADDR)
            return;
        const auto* address = static_cast<const ifaddrmsg*>(NLMSG_DATA(&message));
        if (address->ifa_family != AF_INET)
            return;
        InterfaceSubnet found{static_cast<int>(address->ifa_index), {0, address->ifa_prefixlen}};
        bool known = false;
        int length = static_cast<int>(IFA_PAYLOAD(&message));
        for (const rtattr* attribute = IFA_RTA(address); RTA_OK(attribute, length);
             attribute = RTA_NEXT(attribute, length)) {
            // IFA_ADDRESS is the prefix's address, the peer's on a point-to-point link.
            if (attribute->rta_type == IFA_ADDRESS)
                known = AddressOf(attribute, found.subnet.address);
        }
        // An address message that carries no 4-byte IFA_ADDRESS attribute is left out of the list.
        if (known)
            subnets.push_back(found);
    }});
}

int NeighbourTable::EntriesOf(std::uint32_t address, std::vector<NeighbourEntry>& entries)
{
    auto request = RequestOf<ndmsg>(RTM_GETNEIGH);
    request.body.ndm_family = AF_INET;
    return Ask(&request, request.header.nlmsg_len, {true, [&](const nlmsghdr& message) {
        if (message.nlmsg_type != RTM_NEWNEIGH)
            return;
        const auto* entry = static_cast<const ndmsg*>(NLMSG_DATA(&message));
        if (entry->ndm_family != AF_INET)
            return;
        // The attributes follow the aligned ndmsg, so whatever remains of the message after that
        // header is what RTM_OK may walk.
        int length = static_cast<int>(message.nlmsg_len - NLMSG_LENGTH(sizeof *entry));
        for (auto* attribute = reinterpret_cast<const rtattr*>(reinterpret_cast<const char*>(entry) +
                                                               NLMSG_ALIGN(sizeof *entry));
             RTA_OK(attribute, length); attribute = RTA_NEXT(attribute, length)) {
            std::uint32_t destination = 0;
            // The dump lists every IPv4 neighbour, so matching on the destination is done here;
            // each interface with an entry for address yields one NeighbourEntry.
            if (attribute->rta_type == NDA_DST && AddressOf(attribute, destination) && destination == address)
                entries.push_back({entry->ndm_ifindex, entry->ndm_state});
        }
    }});
}

int NeighbourTable::Remove(std::uint32_t address, int interface)
{
    auto request = RequestOf<ndmsg>(RTM_DELNEIGH);
    request.body.ndm_family = AF_INET;
    request.body.ndm_ifindex = interface;
    const std::uint32_t network = htonl(address);
    // The netlink attribute carries the address in network byte order, hence the htonl just above.
    AddAttribute(request.header, sizeof request, NDA_DST, &network, sizeof network);
    const int error = Ask(&request, request.header.nlmsg_len, {false, [](const nlmsghdr&) {}});
    // ENOENT, meaning no such entry, becomes success, so removing an entry that is already gone is
    // not an error.
    return error == ENOENT ? 0 : error;
}
