// The forms of the addresses a configuration file gives a box: its IPv4
// addresses and netmask are four decimal numbers from 0 to 255 joined by
// dots, as the address controls show them; its MAC address is six pairs of
// hexadecimal digits joined by ':'. Texts are code page 936 bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

enum class AddressKind { Ipv4, Netmask, Mac };

// What a MAC field holds while no serial number is entered: the separators alone.
inline constexpr std::string_view kNoMacText = ":::::";

// The kind of address [section] key holds; none for a key that holds no address.
std::optional<AddressKind> AddressKindOf(std::string_view section, std::string_view key);

// The address as a number (IPv4 in host order, MAC as 48 bits); none when
// text is not of the form.
std::optional<uint32_t> ParseIpv4(std::string_view text);
std::optional<uint64_t> ParseMac(std::string_view text);

// Why text is not an address of kind; none when it is one. An empty text,
// and a MAC field without its serial number, are unset, not malformed.
std::optional<std::string> AddressFault(AddressKind kind, std::string_view text);
