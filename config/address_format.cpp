/*
 * Decides which settings keys hold addresses and whether their texts have the right form.
 * AddressKindOf looks a section and key up in a fixed table with SameName. ParseIpv4 and ParseMac
 * turn texts into numbers. AddressFault uses both parsers to give a one-line reason for a
 * malformed value.
 */
#include "config/address_format.h"

#include "ini/profile_syntax.h"

#include <array>

namespace {

struct AddressKey {
    const char* section;
    const char* key;
    AddressKind kind;
};

// The keys whose values the station shows in address controls or sends as
// the box's own addresses. Server addresses that may be host names are not here.
constexpr std::array kAddressKeys = {
    AddressKey{"StbCfg", "MacAddr", AddressKind::Mac},
    AddressKey{"StbCfg", "IpAddr", AddressKind::Ipv4},
    AddressKey{"StbCfg", "NetMask", AddressKind::Netmask},
    AddressKey{"StbCfg", "GateWay", AddressKind::Ipv4},
    AddressKey{"StbCfg", "DNS", AddressKind::Ipv4},
    AddressKey{"StbCfg", "ProxyHttpIP", AddressKind::Ipv4},
    AddressKey{"StbCfg", "ProxyFTPIP", AddressKind::Ipv4},
    AddressKey{"StbCfg", "ProxySecureIP", AddressKind::Ipv4},
    AddressKey{"VideoPhone", "proxysvraddr", AddressKind::Ipv4},
    AddressKey{"VideoPhone", "regsvraddr", AddressKind::Ipv4},
    AddressKey{"Other", "InitIP", AddressKind::Ipv4},
};

// Six pairs of hexadecimal digits and five colons: 6*2 + 5 = 17.
constexpr std::size_t kMacLength = 17;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::optional<unsigned> HexDigit(char c)
{
    if (IsDigit(c))
        return static_cast<unsigned>(c - '0');
    if (c >= 'a' && c <= 'f')
        return static_cast<unsigned>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F')
        return static_cast<unsigned>(c - 'A' + 10);
    return std::nullopt;
}

// A netmask's ones run from the left without a gap.
bool IsContiguousMask(uint32_t mask) { return (~mask & (~mask + 1)) == 0; }

std::string Quoted(std::string_view text)
{
    std::string quoted(1, '"');
    quoted.append(text).push_back('"');
    return quoted;
}

} // namespace

std::optional<AddressKind> AddressKindOf(std::string_view section, std::string_view key)
{
    for (const AddressKey& known : kAddressKeys)
        if (SameName(known.section, section) && SameName(known.key, key))
            return known.kind;
    return std::nullopt;
}

std::optional<uint32_t> ParseIpv4(std::string_view text)
{
    uint32_t address = 0;
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (text.empty() || text.front() != '.')
                return std::nullopt;
            text.remove_prefix(1);
        }
        std::size_t digits = 0;
        unsigned value = 0;
        // With the three-digit cap, a fourth digit is left for the dot check, which then fails: in
        // 1000.0.0.0 the part stops at 100 and meets '0' where a dot is required.
        while (digits < text.size() && IsDigit(text[digits]) && digits < 3)
            value = value * 10 + static_cast<unsigned>(text[digits++] - '0');
        // Rejects an empty part and 256 to 999; a leading zero is read as decimal, so 010 counts
        // as 10.
        if (digits == 0 || value > 255)
            return std::nullopt;
        text.remove_prefix(digits);
        address = address << 8 | value;
    }
    // Any text after the fourth part, such as a fifth part or a trailing space, rejects the whole
    // text.
    if (!text.empty())
        return std::nullopt;
    return address;
}

std::optional<uint64_t> ParseMac(std::string_view text)
{
    // Fixing the length first lets positions decide the layout: indexes 2, 5, 8, 11 and 14 must be
    // colons and every other byte a hexadecimal digit.
    if (text.size() != kMacLength)
        return std::nullopt;
    uint64_t address = 0;
    for (std::size_t i = 0; i < kMacLength; ++i) {
        if (i % 3 == 2) {
            if (text[i] != ':')
                return std::nullopt;
            continue;
        }
        const auto digit = HexDigit(text[i]);
        if (!digit)
            return std::nullopt;
        // Each digit adds four bits, so twelve digits fill 48 bits: 00:1A:2B:3C:4D:5E gives
        // 0x001A2B3C4D5E.
        address = address << 4 | *digit;
    }
    return address;
}

std::optional<std::string> AddressFault(AddressKind kind, std::string_view text)
{
    // An empty text means unset for every kind, so it is never reported.
    if (text.empty())
        return std::nullopt;
    // MAC is settled inside the switch; both IPv4 kinds fall through to the shared dotted-quad
    // parse below.
    switch (kind) {
    case AddressKind::Mac:
        if (text == kNoMacText || ParseMac(text))
            return std::nullopt;
        return Quoted(text) + " is not a MAC address (six hexadecimal pairs, hh:hh:hh:hh:hh:hh)";
    case AddressKind::Ipv4:
    case AddressKind::Netmask:
        break;
    }
    const auto address = ParseIpv4(text);
    if (!address)
        return Quoted(text) + " is not an IPv4 address (four numbers from 0 to 255 joined by dots)";
    if (kind == AddressKind::Netmask && !IsContiguousMask(*address))
        return Quoted(text) + " is not a netmask: its ones do not run from the left without a gap";
    return std::nullopt;
}
