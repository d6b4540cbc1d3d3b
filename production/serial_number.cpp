/*
 * Builds and checks 32-character hexadecimal serial numbers whose sixteen byte pairs sum to a
 * multiple of 256, and derives a MAC text from a serial's last twelve characters. Checking and
 * making both add pairs through SumOfPairs, which reads them the way sscanf "%2x" does, so a check
 * byte made here always passes the check.
 */
#include "production/serial_number.h"

#include "config/address_format.h"

#include <cstdio>
#include <iterator>

namespace {

constexpr std::size_t kSerialLength = 32;

std::string_view First(std::string_view text, std::size_t n) { return text.substr(0, n); }

std::string_view Last(std::string_view text, std::size_t n)
{
    // A text shorter than n is returned whole, which is why short serials give short MAC parts.
    return text.size() <= n ? text : text.substr(text.size() - n);
}

// Adds the pairs as sscanf("%2x") reads them; a pair that does not read as
// a number counts with the value of the pair before it.
unsigned SumOfPairs(std::string_view text, std::size_t pairs)
{
    unsigned sum = 0;
    unsigned value = 0;
    for (std::size_t i = 0; i < pairs; ++i) {
        // A pair beyond the end stays empty, so sscanf fails and the previous pair's value is
        // counted again.
        char pair[3] = {};
        if (2 * i < text.size())
            pair[0] = text[2 * i];
        if (2 * i + 1 < text.size())
            pair[1] = text[2 * i + 1];
        unsigned read = 0;
        if (std::sscanf(pair, "%2x", &read) == 1)
            value = read;
        sum += value;
    }
    return sum;
}

} // namespace

std::string MacFromSerial(std::string_view serial)
{
    // E.g. a serial ending in "AABBCCDDEEFF" gives "AA:BB:CC:DD:EE:FF".
    const std::string_view t = Last(serial, 12);
    const std::string_view a = First(t, 6);
    const std::string_view b = Last(t, 6);
    const std::string_view parts[] = {First(a, 2), First(Last(a, 4), 2), Last(a, 2),
                                      First(b, 2), First(Last(b, 4), 2), Last(b, 2)};
    std::string mac(parts[0]);
    for (std::size_t i = 1; i < std::size(parts); ++i) {
        mac += ':';
        mac += parts[i];
    }
    return mac;
}

int CheckSerialNumber(std::string_view serial)
{
    if (serial.size() != kSerialLength)
        return kSerialWrongLength;
    return SumOfPairs(serial, kSerialLength / 2) % 256 == 0 ? 0 : kSerialCheckByteWrong;
}

int CheckMacText(std::string_view mac) { return mac.empty() || ParseMac(mac) ? 0 : -1; }

std::string MakeSerialNumber(std::string_view batch, std::string_view mac)
{
    // With a three-character batch and a full MAC the body is 10+3+1+4+12 = 30 characters, 15
    // pairs; the two check digits make 32.
    std::string body = "0000000000";
    body += batch;
    body += "0";
    body += "0000";
    for (const char c : mac)
        if (c != ':')
            body += c;
    char check[16];
    // The last two hex digits of 0x10000 minus the sum complete it to a multiple of 256: sum 0x1A3
    // gives 0xFE5D, check "5d", and 0x5D+0xA3 = 0x100.
    std::snprintf(check, sizeof check, "%x", 0x10000u - SumOfPairs(body, 15));
    return std::string(Last(check, 2)) + body;
}
