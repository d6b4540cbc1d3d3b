/*
 * Parses and classifies IPv4 addresses held as host-order 32-bit integers; the Ipv4Subnet methods
 * turn the prefix length into a mask with MaskOf and compare or set host bits through it.
 */
#include "helper/ipv4_address.h"

namespace {

std::uint32_t MaskOf(int prefixLength)
{
    // Prefix 24 gives 0xFFFFFF00; the clamps keep the shift below 32, since shifting a 32-bit
    // value by 32 is undefined in C++.
    return prefixLength <= 0 ? 0 : prefixLength >= 32 ? 0xFFFFFFFFu : ~(0xFFFFFFFFu >> prefixLength);
}

} // namespace

std::optional<std::uint32_t> ParseDottedQuad(std::string_view text)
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
        // At most three digits are taken per part, so "1234.0.0.0" reads 123 and then fails on '4'
        // where a dot must be; "01" fails the leading-zero test while "0" passes.
        if (digits == 0 || value > 255 || (digits > 1 && text[first] == '0'))
            return std::nullopt;
        address = address << 8 | value;
    }
    if (at != text.size())
        return std::nullopt;
    return address;
}

bool IsUnicastAddress(std::uint32_t address)
{
    const std::uint32_t first = address >> 24;
    return first != 0 && first < 224;
}

bool Ipv4Subnet::Holds(std::uint32_t other) const
{
    const std::uint32_t mask = MaskOf(prefixLength);
    return (other & mask) == (address & mask);
}

std::optional<std::uint32_t> Ipv4Subnet::Broadcast() const
{
    if (prefixLength >= 31)
        return std::nullopt;
    return address | ~MaskOf(prefixLength);
}
