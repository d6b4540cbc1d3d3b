// The box's configuration protocol: an 8-byte big-endian header, optionally
// followed by a raw body. A reply carries its request's code shifted left by one.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr uint16_t kStbPort = 10042;

enum StbCommand : uint16_t {
    CmdPassword = 0x0001,
    RspPassword = 0x0002,
    CmdConfigure = 0x0004,
    RspConfigure = 0x0008,
    CmdReboot = 0x0010,
    RspReboot = 0x0020,
    CmdSelfTest = 0x0040,
    RspSelfTest = 0x0080,
    CmdTelnet = 0x0100,
    RspTelnet = 0x0200,
    CmdModelQuery = 0x0400,
    RspModelQuery = 0x0800,
    CmdMtdUpgrade = 0x1000,
    RspMtdUpgrade = 0x2000,
    CmdUpgradeInfo = 0x4000,
    RspUpgradeInfo = 0x8000,
};

#pragma pack(push, 1)
struct MessageHeader {
    uint16_t Command;    // big-endian on the wire
    uint8_t Reserved[2]; // never set or read: goes out as the last receive left it
    uint32_t Length;     // big-endian on the wire: body size, or a value for bodiless messages
};
#pragma pack(pop)
static_assert(sizeof(MessageHeader) == 8);

// Telnet requests (the Length of CmdTelnet) and results (the Length of RspTelnet).
enum TelnetRequest : uint32_t { kTelnetStart = 0, kTelnetStop = 1 };
enum TelnetResult : uint32_t {
    kTelnetStarted = 0,
    kTelnetStartFailed = 1,
    kTelnetAlreadyRunning = 2,
    kTelnetStopped = 3,
    kTelnetStopFailed = 4,
    kTelnetAlreadyStopped = 5,
};

// Body of CmdMtdUpgrade.
inline constexpr std::size_t kMtdUrlSize = 256;
inline constexpr std::size_t kMtdUpgradeRequestSize = 388;
#pragma pack(push, 1)
struct MtdUpgradeRequest {
    char Url[kMtdUrlSize];     // NUL-padded
    int32_t Partition;         // the station's own (little-endian) order, not converted
    uint8_t Reserved260[128];
};
#pragma pack(pop)
static_assert(sizeof(MtdUpgradeRequest) == kMtdUpgradeRequestSize);

// Self-test reply: the family's record image in wire form, then a result block.
inline constexpr std::size_t kSelfTestVerdictsSize = 12;
inline constexpr std::size_t kSelfTestReportSize = 388;
inline constexpr std::size_t kSelfTestReportExtSize = 424;
inline constexpr uint32_t kSelfTestRequestLength = 2;

#pragma pack(push, 1)
// Family 0: three verdict codes, 0 succeed, 1 failed.
struct SelfTestVerdicts {
    int32_t Usb1;
    int32_t Usb2;
    int32_t UsbCount;
};
struct SelfTestReport {
    char Usb1[128];
    char Usb2[128];
    char Smartcard[128];
    int32_t UsbCount; // -1: detection failed
};
// Boxes whose model text contains "R420V5".
struct SelfTestReportExt {
    char Usb1[128];
    char Usb2[128];
    char Smartcard[128];
    char FlashBlockStatus[32];
    int32_t UsbCount;
    int32_t BadBlocks;
};
#pragma pack(pop)
static_assert(sizeof(SelfTestVerdicts) == kSelfTestVerdictsSize);
static_assert(sizeof(SelfTestReport) == kSelfTestReportSize);
static_assert(sizeof(SelfTestReportExt) == kSelfTestReportExtSize);
