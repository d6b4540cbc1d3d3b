#include "config/production_counters.h"

#include "platform/profile.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstring>

namespace {

constexpr std::size_t kMacTextLength = 17;

int WriteUnitValue(const char* file, const char* key, const char* value)
{
    return WritePrivateProfileStringA("StbCfg", key, value, file) ? 0 : -1;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

} // namespace

void NextMacAddr(char* text)
{
    if (std::strlen(text) < kMacTextLength)
        return;
    for (int i = static_cast<int>(kMacTextLength) - 1; i >= 0; --i) {
        if (i % 3 == 2)
            continue; // separator
        char& c = text[i];
        if (c == 'f' || c == 'F') {
            c = '0';
            continue;
        }
        c = c == '9' ? 'a' : static_cast<char>(c + 1);
        return;
    }
}

void NextIpAddr(char* text)
{
    const in_addr_t parsed = inet_addr(text);
    in_addr next{};
    next.s_addr = parsed == INADDR_NONE ? 0 : htonl(ntohl(parsed) + 1);
    std::strcpy(text, inet_ntoa(next));
}

void NextProductID(char* text, std::size_t capacity)
{
    const std::size_t length = std::strlen(text);
    std::size_t runStart = length;
    while (runStart > 0 && IsDigit(text[runStart - 1]))
        --runStart;
    if (runStart == length)
        return;
    for (std::size_t i = length; i > runStart; --i) {
        char& digit = text[i - 1];
        if (digit != '9') {
            ++digit;
            return;
        }
        digit = '0';
    }
    // All nines: "1" followed by as many zeros, one character longer.
    if (length + 2 > capacity) {
        // No room to grow: restore the nines rather than wrap to zeros.
        std::memset(text + runStart, '9', length - runStart);
        return;
    }
    std::memmove(text + runStart + 1, text + runStart, length - runStart + 1);
    text[runStart] = '1';
}

int AdvanceMacAddr(const char* file, char* macAddr)
{
    NextMacAddr(macAddr);
    return WriteUnitValue(file, "MacAddr", macAddr);
}

int AdvanceIpAddr(const char* file, char* ipAddr)
{
    NextIpAddr(ipAddr);
    return WriteUnitValue(file, "IpAddr", ipAddr);
}

int AdvanceProductID(const char* file, char* productId, std::size_t capacity)
{
    NextProductID(productId, capacity);
    return WriteUnitValue(file, "ProductID", productId);
}

bool ApplyPendingAdvance(ConfigState& state, const CounterSwitches& switches)
{
    if (!state.UnitConfigured)
        return true;
    state.UnitConfigured = false;
    const auto record = RecordInUse(state);
    if (!record)
        return true;
    const char* file = state.CurrentCfgFile;
    bool written = true;
    if (switches.Mac)
        written &= AdvanceMacAddr(file, record->MacAddr()) == 0;
    if (switches.Ip)
        written &= AdvanceIpAddr(file, record->IpAddr()) == 0;
    if (switches.Id)
        written &= AdvanceProductID(file, record->ProductID(), sizeof(StbConfigCommon::ProductID)) == 0;
    return written;
}
