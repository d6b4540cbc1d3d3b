// The configuration record of one box in its five byte-exact layouts. The byte
// image of a record is the body of the configure command, so every offset,
// width and reserved area below is part of the wire format.
#pragma once

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)

// Offsets 0 to 1197, the same in every layout; ProxyExcept at 1198 follows,
// with a width that differs by layout.
#define STB_CONFIG_COMMON_FIELDS                                                                   \
    uint8_t TVStandard;                                                                            \
    uint8_t NetType;                                                                               \
    uint8_t Language;                                                                              \
    uint8_t Em10Mode;                                                                              \
    uint32_t ConTimeout;                                                                           \
    char ProductID[64];                                                                            \
    char AucLicence[256];                                                                          \
    char ServiceUser[40];                                                                          \
    char ServicePwd[20];                                                                           \
    char PppoeUser[32];                                                                            \
    char PppoePwd[32];                                                                             \
    char DHCPPUser[32];                                                                            \
    char DHCPPPw[32];                                                                              \
    char IpAddr[20];                                                                               \
    char NetMask[20];                                                                              \
    char GateWay[20];                                                                              \
    char DNS[20];                                                                                  \
    char MacAddr[20];                                                                              \
    uint16_t Volume;                                                                               \
    int16_t TimeZone;                                                                              \
    uint8_t ProxyFlag;                                                                             \
    uint8_t AcceptCookie;                                                                          \
    char HomePage[128];                                                                            \
    char VersionServer[128];                                                                       \
    char ConfigServer[128];                                                                        \
    char TimeServer[128];                                                                          \
    uint16_t dog;                                                                                  \
    uint16_t update;                                                                               \
    uint16_t fast;                                                                                 \
    char ProxySecureIP[18];                                                                        \
    char ProxyHttpIP[20];                                                                          \
    char ProxyFTPIP[20];

// The WLAN and management block of families 2 to 5, at offset 1454.
#define STB_CONFIG_WLAN_FIELDS                                                                     \
    char Version[32];                                                                              \
    uint16_t UsingWLAN;                                                                            \
    uint16_t EncryptionMethod;                                                                     \
    char AccessPoint[32];                                                                          \
    char EncryptionKey[32];                                                                        \
    char ACSAddress[64];                                                                           \
    char ACSUserName[32];                                                                          \
    char ACSPassword[32];

// The common part alone: every layout starts with it, so the per-unit fields
// (MacAddr, IpAddr, ProductID) and the self-test's shown fields lie at these
// offsets in any record.
struct StbConfigCommon {
    STB_CONFIG_COMMON_FIELDS
};

// Family 0.
struct StbConfigBasic {
    STB_CONFIG_COMMON_FIELDS
    char ProxyExcept[256];
    uint8_t Reserved1454[2];
};

// Family 1: a short ProxyExcept, then the WLAN block at 1226.
struct StbConfigWlan {
    STB_CONFIG_COMMON_FIELDS
    char ProxyExcept[28];
    char Version[32];
    uint16_t UsingWLAN;
    uint16_t EncryptionMethod;
    char AccessPoint[32];
    char EncryptionKey[32];
    char ACSAddress[64];
    char ACSUserName[32];
    char ACSPassword[32];
    uint8_t Reserved1454[2];
};

// Family 3.
struct StbConfigCa {
    STB_CONFIG_COMMON_FIELDS
    char ProxyExcept[256];
    STB_CONFIG_WLAN_FIELDS
    uint16_t DRMSupplier;
    uint16_t CA_SVRPort;
    uint16_t CA_TV_EMMPort;
    uint16_t CA_VOD_EMMPort;
    uint16_t CA_Version_SVRPort;
    char CA_SVRAddr[20];
    char CA_TV_EMMAddr[20];
    char CA_VOD_EMMAddr[20];
    char CA_Version_SVRAddr[20];
    uint8_t Reserved1772[500];
};

// Families 2 and 5. One type for the three supplier instances: the supplier-0
// instance is sent as its first 3992 bytes, the supplier-3 instance as its
// first 4016, the supplier-2 instance whole (4080); the Verimatrix fields are
// filled only in the supplier-3 instance.
struct StbConfigDrm {
    STB_CONFIG_COMMON_FIELDS
    char ProxyExcept[256];
    STB_CONFIG_WLAN_FIELDS
    uint8_t Reserved1682[230];
    uint16_t DRMSupplier;
    uint16_t PortSlot[4];
    uint8_t Reserved1922[2070];
    uint8_t Reserved3992[2];
    uint16_t CA_VCISVRPort;
    char CA_VCISVRAddr[20];
    uint8_t Reserved4016[64];
};

// Family 4.
struct StbConfigPhone {
    STB_CONFIG_COMMON_FIELDS
    char ProxyExcept[256];
    STB_CONFIG_WLAN_FIELDS
    uint8_t Reserved1682[2310];
    char btname[32];
    char pin[16];
    int32_t brightness;
    int32_t whiteness;
    int32_t contrast;
    int32_t color;
    char username[32];
    char userno[32];
    char password[16];
    int32_t sendvideo;
    int32_t audioout;
    int32_t callport;
    int32_t callrate;
    int32_t linktest;
    int32_t callip;
    int32_t hint;
    char proxysvraddr[20];
    uint16_t proxysvrport;
    char regsvraddr[20];
    uint16_t regsvrport;
};

#pragma pack(pop)

#undef STB_CONFIG_COMMON_FIELDS
#undef STB_CONFIG_WLAN_FIELDS

// Configure body lengths.
inline constexpr std::size_t kBasicLength = 1456;
inline constexpr std::size_t kWlanLength = 1456;
inline constexpr std::size_t kCaLength = 2272;
inline constexpr std::size_t kDrmSupplier0Length = 3992;
inline constexpr std::size_t kDrmSupplier2Length = 4080;
inline constexpr std::size_t kDrmSupplier3Length = 4016;
inline constexpr std::size_t kPhoneLength = 4208;

// The station-side values of the file's section "Other"; never sent to a box.
struct StationSettings {
    char InitIP[20];
    char SysPwd[8];
    int32_t AutoMac;
    int32_t AutoIp;
    int32_t AutoProID;
    char ProductGroup[4];
};
