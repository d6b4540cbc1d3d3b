// IPv4 addresses as the helper accepts them: the dotted-quad form only, and
// only addresses a single box can hold.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// The address in host byte order. Four decimal numbers 0 to 255, no leading
// zeros (other parsers read those as octal and would name another address),
// no blanks, nothing else.
std::optional<std::uint32_t> ParseDottedQuad(std::string_view text);

// False for addresses no single host holds: "this network" (0.0.0.0/8),
// multicast (224.0.0.0/4) and the reserved block with the broadcast address
// (240.0.0.0/4).
bool IsUnicastAddress(std::uint32_t address);

// An interface's IPv4 subnet.
struct Ipv4Subnet {
    std::uint32_t address = 0; // host byte order
    int prefixLength = 0;

    bool Holds(std::uint32_t other) const;
    // The subnet's own broadcast address (all host bits set); none for /31 and /32.
    std::optional<std::uint32_t> Broadcast() const;
};
