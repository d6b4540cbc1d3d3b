// stbcfg-forget-neighbour ADDRESS: removes the neighbour (ARP) entry of one
// IPv4 address. The boxes on a production line all come up at one address,
// each with its own MAC address, so the entry of the last box must go before
// the station connects to the next one.
//
// Installed holding cap_net_admin and nothing more, and run by the operators
// of the station's group, so it trusts nothing it is given and removes only
// what the station needs removed: the learnt (dynamic) entry of a unicast
// address, on an interface whose subnet holds that address. A static entry
// (PERMANENT, such as a gateway's MAC address pinned against ARP spoofing, or
// NOARP) stays. It takes exactly one dotted-quad address and reads no
// environment.
//
// Exit status:
//   0  the entry is gone (or there was none)
//   1  the system refused
//   2  the arguments were refused
//   3  the address is not a unicast address
//   4  no interface's subnet holds the address
//   5  the address's entry is static: left alone
#include "helper/ipv4_address.h"
#include "helper/neighbour_table.h"

#include <net/if.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr int kRemoved = 0;
constexpr int kSystemRefused = 1;
constexpr int kArgumentsRefused = 2;
constexpr int kNotUnicast = 3;
constexpr int kNoSubnetHoldsIt = 4;
constexpr int kStaticEntry = 5;

constexpr const char* kName = "stbcfg-forget-neighbour";
// A refused argument is quoted this far: enough to recognise it, and a huge
// one does not flood the log it goes to.
constexpr std::size_t kQuotedBytes = 64;

// The refused argument as it can be shown: anything but printable ASCII as
// \xNN, at most kQuotedBytes of it.
std::string Shown(std::string_view text)
{
    std::string shown = "\"";
    for (const char c : text.substr(0, kQuotedBytes)) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F && byte != '\\' && byte != '"') {
            shown += c;
        } else {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            shown += escaped;
        }
    }
    shown += '"';
    if (text.size() > kQuotedBytes)
        shown += "... (" + std::to_string(text.size()) + " bytes)";
    return shown;
}

std::string InterfaceName(int index)
{
    char name[IF_NAMESIZE] = {};
    return if_indextoname(static_cast<unsigned>(index), name) != nullptr ? name : "#" + std::to_string(index);
}

int Refuse(int status, const char* address, const std::string& why)
{
    std::fprintf(stderr, "%s: refused %s: %s\n", kName, address, why.c_str());
    return status;
}

int SystemRefused(const char* what, int error)
{
    std::fprintf(stderr, "%s: %s: %s\n", kName, what, std::strerror(error));
    return kSystemRefused;
}

int Forget(const char* text, std::uint32_t address)
{
    if (!IsUnicastAddress(address))
        return Refuse(kNotUnicast, text, "not a unicast address (0.0.0.0/8, multicast or reserved)");
    NeighbourTable table;
    if (table.OpenError() != 0)
        return SystemRefused("cannot ask the kernel", table.OpenError());
    std::vector<InterfaceSubnet> subnets;
    if (const int error = table.Subnets(subnets))
        return SystemRefused("cannot read the interfaces' addresses", error);
    std::vector<int> holding;
    for (const InterfaceSubnet& s : subnets) {
        if (s.subnet.Broadcast() == address)
            return Refuse(kNotUnicast, text, "the broadcast address of the subnet of " + InterfaceName(s.interface));
        if (s.subnet.Holds(address))
            holding.push_back(s.interface);
    }
    if (holding.empty())
        return Refuse(kNoSubnetHoldsIt, text, "no interface's subnet holds it");

    std::vector<NeighbourEntry> entries;
    if (const int error = table.EntriesOf(address, entries))
        return SystemRefused("cannot read the neighbour entries", error);
    int status = kRemoved;
    for (const NeighbourEntry& entry : entries) {
        if (std::find(holding.begin(), holding.end(), entry.interface) == holding.end())
            continue; // an entry the address's own subnets do not explain: not the box's
        if (entry.IsStatic()) {
            status = Refuse(kStaticEntry, text, "its entry on " + InterfaceName(entry.interface) +
                                                    " is static (PERMANENT or NOARP) and stays");
        } else if (const int error = table.Remove(address, entry.interface)) {
            return SystemRefused(("cannot remove the neighbour entry on " + InterfaceName(entry.interface)).c_str(),
                                 error);
        }
    }
    return status;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s ADDRESS (one IPv4 address in dotted-quad form)\n", kName);
        return kArgumentsRefused;
    }
    const auto address = ParseDottedQuad(argv[1]);
    if (!address)
        return Refuse(kArgumentsRefused, Shown(argv[1]).c_str(), "not an IPv4 address in dotted-quad form");
    return Forget(argv[1], *address);
}
