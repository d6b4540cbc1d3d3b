#include "config/production_counters.h"

#include "config/address_format.h"
#include "config/record_text.h"
#include "ini/profile.h"
#include "safefile/file_lock.h"
#include "safefile/file_replacement.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <chrono>
#include <cstring>
#include <optional>
#include <string>

namespace {

constexpr std::size_t kMacTextLength = 17;
constexpr std::size_t kIpTextSize = sizeof(StbConfigCommon::IpAddr);
// As long as the INI layer waits for the file's own lock: another station's
// step takes milliseconds.
constexpr std::chrono::milliseconds kCounterLockBound{2000};

ProfileWrite WriteUnitValue(const char* file, const char* key, const char* value)
{
    return WriteProfileString("StbCfg", key, value, file);
}

// The INI layer locks the file for each of its writes, so a step holding
// that lock around a write would keep the write waiting for itself. The
// stations' counter steps take turns under a lock of their own beside the
// file (".NAME.counters.lock"); none when it cannot be had in time.
std::optional<FileLock> LockCounters(const char* file)
{
    const WriteTarget target = ResolveWriteTarget(file);
    if (target.error != 0)
        return std::nullopt;
    FileLock lock = FileLock::Acquire(target.path, kCounterLockBound, ".counters.lock");
    if (!lock.Held())
        return std::nullopt;
    return lock;
}

// The value as the file holds it now, whatever this station read before.
std::string FileValue(const char* file, const char* key)
{
    char value[64] = {};
    GetPrivateProfileStringA("StbCfg", key, "", value, sizeof value, file);
    return value;
}

// Whether held lies beyond value in the counter's order; a text that is not
// an address lies nowhere.
template <class Parse>
bool IsFurther(const std::string& held, const char* value, Parse parse)
{
    const auto a = parse(held);
    const auto b = parse(value);
    return a && b && *a > *b;
}

// The advance of one counter under the counter lock: the file keeps a later
// value another station wrote.
template <class Parse>
ProfileWrite WriteUnlessFurther(const std::optional<FileLock>& lock, const char* file, const char* key,
                                const char* value, Parse parse)
{
    if (!lock)
        return ProfileWrite::Failed;
    if (IsFurther(FileValue(file, key), value, parse))
        return ProfileWrite::Unchanged;
    return WriteUnitValue(file, key, value);
}

std::string NextIpText(const char* ip)
{
    char next[kIpTextSize] = {};
    std::strncpy(next, ip, sizeof next - 1);
    NextIpAddr(next);
    return next;
}

// ReturnUnitIp's step, under the counter lock (none: it could not be had).
ProfileWrite ReturnTakenIp(ConfigState& state, const std::optional<FileLock>& lock)
{
    if (!state.UnitIpTaken)
        return ProfileWrite::Unchanged;
    state.UnitIpTaken = false;
    const auto record = RecordInUse(state);
    if (!record)
        return ProfileWrite::Unchanged;
    if (!lock)
        return ProfileWrite::Failed;
    // Only the very value this station wrote goes back: a later one is another station's.
    const char* file = state.CurrentCfgFile;
    if (FileValue(file, "IpAddr") != NextIpText(record->IpAddr()))
        return ProfileWrite::Unchanged;
    return WriteUnitValue(file, "IpAddr", record->IpAddr());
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
    if (!state.UnitConfigured)
        return ReturnUnitIp(state);
    state.UnitConfigured = false;
    state.UnitIpTaken = false;
    const auto record = RecordInUse(state);
    if (!record)
        return ProfileWrite::Unchanged;
    const char* file = state.CurrentCfgFile;
    const auto lock = switches.Mac || switches.Ip ? LockCounters(file) : std::nullopt;
    ProfileWrite outcome = ProfileWrite::Unchanged;
    if (switches.Mac) {
        NextMacAddr(record->MacAddr());
        outcome = Worse(outcome, WriteUnlessFurther(lock, file, "MacAddr", record->MacAddr(), ParseMac));
    }
    if (switches.Ip) {
        NextIpAddr(record->IpAddr());
        outcome = Worse(outcome, WriteUnlessFurther(lock, file, "IpAddr", record->IpAddr(), ParseIpv4));
    }
    if (switches.Id) {
        NextProductID(record->ProductID(), sizeof(StbConfigCommon::ProductID));
        outcome = Worse(outcome, WriteUnitValue(file, "ProductID", record->ProductID()));
    }
    return outcome;
}

ProfileWrite TakeFileValuesAtLogin(ConfigState& state, bool ipCounter)
{
    state.UnitConfigured = false;
    if (!ipCounter && !state.UnitIpTaken)
        return ProfileWrite::Unchanged;
    // Under the lock: no other station's take is half done when the file is read.
    const auto lock = LockCounters(state.CurrentCfgFile);
    const ProfileWrite returned = ReturnTakenIp(state, lock);
    const auto record = RecordInUse(state);
    if (!ipCounter || !record)
        return returned;
    const std::string offered = FileValue(state.CurrentCfgFile, "IpAddr");
    if (ParseIpv4(offered) && !IsFurther(record->IpAddr(), offered.c_str(), ParseIpv4))
        StoreRecordText(record->IpAddr(), kIpTextSize, offered);
    return returned;
}

UnitIpTake TakeUnitIp(ConfigState& state, const char* ip)
{
    const auto record = RecordInUse(state);
    if (!record || (state.UnitIpTaken && std::strcmp(record->IpAddr(), ip) == 0))
        return {};
    const char* file = state.CurrentCfgFile;
    const auto lock = LockCounters(file);
    if (!lock)
        return {false, ProfileWrite::Failed};
    const std::string offered = FileValue(file, "IpAddr");
    if (IsFurther(offered, ip, ParseIpv4)) {
        StoreRecordText(record->IpAddr(), kIpTextSize, offered);
        return {true, ProfileWrite::Unchanged};
    }
    const ProfileWrite written = WriteUnitValue(file, "IpAddr", NextIpText(ip).c_str());
    state.UnitIpTaken = written != ProfileWrite::Failed;
    return {false, written};
}

ProfileWrite ReturnUnitIp(ConfigState& state)
{
    if (!state.UnitIpTaken)
        return ProfileWrite::Unchanged;
    return ReturnTakenIp(state, LockCounters(state.CurrentCfgFile));
}
