#include "config/production_counters.h"

#include "ini/profile.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstring>

namespace {

constexpr std::size_t kMacTextLength = 17;

ProfileWrite WriteUnitValue(const char* file, const char* key, const char* value)
{
    return WriteProfileString("StbCfg", key, value, file);
}

int Result(ProfileWrite write) { return write == ProfileWrite::Failed ? -1 : 0; }

// A failure outweighs a change, a change a value already there.
ProfileWrite Worse(ProfileWrite a, ProfileWrite b)
{
    if (a == ProfileWrite::Failed || b == ProfileWrite::Failed)
        return ProfileWrite::Failed;
    return a == ProfileWrite::Changed || b == ProfileWrite::Changed ? ProfileWrite::Changed : ProfileWrite::Unchanged;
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
    return Result(WriteUnitValue(file, "MacAddr", macAddr));
}

int AdvanceIpAddr(const char* file, char* ipAddr)
{
    NextIpAddr(ipAddr);
    return Result(WriteUnitValue(file, "IpAddr", ipAddr));
}

int AdvanceProductID(const char* file, char* productId, std::size_t capacity)
{
    NextProductID(productId, capacity);
    return Result(WriteUnitValue(file, "ProductID", productId));
}

ProfileWrite ApplyPendingAdvance(ConfigState& state, const CounterSwitches& switches)
{
    ProfileWrite outcome = ProfileWrite::Unchanged;
    if (!state.UnitConfigured)
        return outcome;
    state.UnitConfigured = false;
    const auto record = RecordInUse(state);
    if (!record)
        return outcome;
    const char* file = state.CurrentCfgFile;
    if (switches.Mac) {
        NextMacAddr(record->MacAddr());
        outcome = Worse(outcome, WriteUnitValue(file, "MacAddr", record->MacAddr()));
    }
    if (switches.Ip) {
        NextIpAddr(record->IpAddr());
        outcome = Worse(outcome, WriteUnitValue(file, "IpAddr", record->IpAddr()));
    }
    if (switches.Id) {
        NextProductID(record->ProductID(), sizeof(StbConfigCommon::ProductID));
        outcome = Worse(outcome, WriteUnitValue(file, "ProductID", record->ProductID()));
    }
    return outcome;
}
