// stbcfg-forget-neighbour ADDRESS: removes the neighbour (ARP) entry of one
// IPv4 address. The boxes on a production line all come up at one address,
// each with its own MAC address, so the entry of the last box must go before
// the station connects to the next one.
//
// Installed holding cap_net_admin and nothing more, so it trusts nothing it is
// given: it takes exactly one dotted-quad address (four decimal numbers 0 to
// 255, no leading zeros, no blanks) and reads no environment.
// Exit status: 0 the entry is gone (or there was none), 1 the system refused,
// 2 the arguments were refused.
#include <arpa/inet.h>
#include <net/if_arp.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>

namespace {

constexpr int kRemoved = 0;
constexpr int kSystemRefused = 1;
constexpr int kArgumentsRefused = 2;

constexpr const char* kName = "stbcfg-forget-neighbour";

// The address in network byte order. A leading zero is refused, as other
// parsers read such a part as octal and would name another address.
std::optional<in_addr_t> ParseDottedQuad(std::string_view text)
{
    std::uint32_t address = 0;
    std::size_t at = 0;
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (at >= text.size() || text[at] != '.')
                return std::nullopt;
            ++at;
        }
        const std::size_t first = at;
        unsigned value = 0;
        while (at < text.size() && at - first < 3 && text[at] >= '0' && text[at] <= '9')
            value = value * 10 + static_cast<unsigned>(text[at++] - '0');
        const std::size_t digits = at - first;
        if (digits == 0 || value > 255 || (digits > 1 && text[first] == '0'))
            return std::nullopt;
        address = address << 8 | value;
    }
    if (at != text.size())
        return std::nullopt;
    return htonl(address);
}

// The refused argument as it can be shown: anything but printable ASCII as \xNN.
void PrintShown(std::string_view text)
{
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F && byte != '\\')
            std::fputc(byte, stderr);
        else
            std::fprintf(stderr, "\\x%02X", byte);
    }
}

int RemoveEntry(in_addr_t address)
{
    const int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (s < 0) {
        std::fprintf(stderr, "%s: socket: %s\n", kName, std::strerror(errno));
        return kSystemRefused;
    }
    // Without a device name the kernel takes the interface its route to the address uses.
    arpreq request{};
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_addr.s_addr = address;
    std::memcpy(&request.arp_pa, &target, sizeof target);
    const int rc = ioctl(s, SIOCDARP, &request);
    const int error = errno;
    close(s);
    if (rc == 0 || error == ENXIO) // ENXIO: no entry to remove
        return kRemoved;
    std::fprintf(stderr, "%s: cannot remove the neighbour entry: %s\n", kName, std::strerror(error));
    return kSystemRefused;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s ADDRESS (one IPv4 address in dotted-quad form)\n", kName);
        return kArgumentsRefused;
    }
    const auto address = ParseDottedQuad(argv[1]);
    if (!address) {
        std::fprintf(stderr, "%s: refused \"", kName);
        PrintShown(argv[1]);
        std::fputs("\": not an IPv4 address in dotted-quad form\n", stderr);
        return kArgumentsRefused;
    }
    return RemoveEntry(*address);
}
