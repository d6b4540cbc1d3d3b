// Compile-time proof of the record layouts: the record image is the wire
// format, so a shifted field would configure every box wrongly.
#include "config/stb_config.h"

#include <type_traits>

// The message names the type and the field, so a failed build says which field moved.
#define AT(T, field, offset) static_assert(offsetof(T, field) == (offset), #T "::" #field)
// Checks the offset in the common struct and in all five layouts. The shared macro block must land
// at the same offset in every struct.
#define COMMON_AT(field, offset)                                                                   \
    AT(StbConfigCommon, field, offset);                                                            \
    AT(StbConfigBasic, field, offset);                                                             \
    AT(StbConfigWlan, field, offset);                                                              \
    AT(StbConfigCa, field, offset);                                                                \
    AT(StbConfigDrm, field, offset);                                                               \
    AT(StbConfigPhone, field, offset)
// Families 2 to 5 put a 256-byte ProxyExcept before the block, at 1454. Family 1 is checked
// separately because its 28-byte ProxyExcept puts the block at 1226.
#define WLAN_BLOCK_AT(field, offset)                                                               \
    AT(StbConfigCa, field, offset);                                                                \
    AT(StbConfigDrm, field, offset);                                                               \
    AT(StbConfigPhone, field, offset)

// offsetof is defined only for standard-layout types, so this assertion keeps the checks below
// meaningful.
static_assert(std::is_standard_layout_v<StbConfigBasic> && std::is_standard_layout_v<StbConfigWlan> &&
              std::is_standard_layout_v<StbConfigCa> && std::is_standard_layout_v<StbConfigDrm> &&
              std::is_standard_layout_v<StbConfigPhone>);

COMMON_AT(TVStandard, 0);
COMMON_AT(NetType, 1);
COMMON_AT(Language, 2);
COMMON_AT(Em10Mode, 3);
COMMON_AT(ConTimeout, 4);
// Four single bytes, then a 4-byte ConTimeout with no padding under pack(1): 4 + 4 = 8.
COMMON_AT(ProductID, 8);
COMMON_AT(AucLicence, 72);
COMMON_AT(ServiceUser, 328);
COMMON_AT(ServicePwd, 368);
COMMON_AT(PppoeUser, 388);
COMMON_AT(PppoePwd, 420);
COMMON_AT(DHCPPUser, 452);
COMMON_AT(DHCPPPw, 484);
COMMON_AT(IpAddr, 516);
COMMON_AT(NetMask, 536);
COMMON_AT(GateWay, 556);
COMMON_AT(DNS, 576);
COMMON_AT(MacAddr, 596);
// MacAddr at 596 plus its 20 bytes gives 616.
COMMON_AT(Volume, 616);
COMMON_AT(TimeZone, 618);
COMMON_AT(ProxyFlag, 620);
COMMON_AT(AcceptCookie, 621);
COMMON_AT(HomePage, 622);
COMMON_AT(VersionServer, 750);
COMMON_AT(ConfigServer, 878);
COMMON_AT(TimeServer, 1006);
COMMON_AT(dog, 1134);
COMMON_AT(update, 1136);
COMMON_AT(fast, 1138);
COMMON_AT(ProxySecureIP, 1140);
COMMON_AT(ProxyHttpIP, 1158);
COMMON_AT(ProxyFTPIP, 1178);
// ProxyFTPIP at 1178 plus 20 gives 1198, where each layout's ProxyExcept starts.
static_assert(sizeof(StbConfigCommon) == 1198);

AT(StbConfigBasic, ProxyExcept, 1198);
AT(StbConfigBasic, Reserved1454, 1454);
// 1198 + 256 + 2 reserved = 1456.
static_assert(sizeof(StbConfigBasic) == kBasicLength);

AT(StbConfigWlan, ProxyExcept, 1198);
AT(StbConfigWlan, Version, 1226);
AT(StbConfigWlan, UsingWLAN, 1258);
AT(StbConfigWlan, EncryptionMethod, 1260);
AT(StbConfigWlan, AccessPoint, 1262);
AT(StbConfigWlan, EncryptionKey, 1294);
AT(StbConfigWlan, ACSAddress, 1326);
AT(StbConfigWlan, ACSUserName, 1390);
AT(StbConfigWlan, ACSPassword, 1422);
AT(StbConfigWlan, Reserved1454, 1454);
// 1198 + 28 = 1226 for Version, and ACSPassword ends at 1422 + 32 = 1454. With 2 reserved bytes
// that makes 1456, the same length as family 0.
static_assert(sizeof(StbConfigWlan) == kWlanLength);

WLAN_BLOCK_AT(ProxyExcept, 1198);
// ProxyExcept at 1198 plus 256 gives 1454.
WLAN_BLOCK_AT(Version, 1454);
WLAN_BLOCK_AT(UsingWLAN, 1486);
WLAN_BLOCK_AT(EncryptionMethod, 1488);
WLAN_BLOCK_AT(AccessPoint, 1490);
WLAN_BLOCK_AT(EncryptionKey, 1522);
WLAN_BLOCK_AT(ACSAddress, 1554);
WLAN_BLOCK_AT(ACSUserName, 1618);
WLAN_BLOCK_AT(ACSPassword, 1650);

// ACSPassword at 1650 plus 32 gives 1682, where each family's own part begins.
AT(StbConfigCa, DRMSupplier, 1682);
AT(StbConfigCa, CA_SVRPort, 1684);
AT(StbConfigCa, CA_TV_EMMPort, 1686);
AT(StbConfigCa, CA_VOD_EMMPort, 1688);
AT(StbConfigCa, CA_Version_SVRPort, 1690);
AT(StbConfigCa, CA_SVRAddr, 1692);
AT(StbConfigCa, CA_TV_EMMAddr, 1712);
AT(StbConfigCa, CA_VOD_EMMAddr, 1732);
AT(StbConfigCa, CA_Version_SVRAddr, 1752);
AT(StbConfigCa, Reserved1772, 1772);
// Reserved1772 at 1772 plus 500 gives 2272.
static_assert(sizeof(StbConfigCa) == kCaLength);

AT(StbConfigDrm, Reserved1682, 1682);
// Reserved1682 at 1682 plus 230 gives 1912.
AT(StbConfigDrm, DRMSupplier, 1912);
AT(StbConfigDrm, PortSlot, 1914);
AT(StbConfigDrm, Reserved1922, 1922);
// 1922 + 2070 = 3992, the supplier-0 body length. Adding 2 + 2 + 20 reaches 4016 for supplier 3,
// and the last 64 bytes reach 4080.
AT(StbConfigDrm, Reserved3992, kDrmSupplier0Length);
AT(StbConfigDrm, CA_VCISVRPort, 3994);
AT(StbConfigDrm, CA_VCISVRAddr, 3996);
AT(StbConfigDrm, Reserved4016, kDrmSupplier3Length);
static_assert(sizeof(StbConfigDrm) == kDrmSupplier2Length);

AT(StbConfigPhone, Reserved1682, 1682);
// 1682 + 2310 = 3992, so the phone fields start where a supplier-0 DRM body ends.
AT(StbConfigPhone, btname, 3992);
AT(StbConfigPhone, pin, 4024);
AT(StbConfigPhone, brightness, 4040);
AT(StbConfigPhone, whiteness, 4044);
AT(StbConfigPhone, contrast, 4048);
AT(StbConfigPhone, color, 4052);
AT(StbConfigPhone, username, 4056);
AT(StbConfigPhone, userno, 4088);
AT(StbConfigPhone, password, 4120);
AT(StbConfigPhone, sendvideo, 4136);
AT(StbConfigPhone, audioout, 4140);
AT(StbConfigPhone, callport, 4144);
AT(StbConfigPhone, callrate, 4148);
AT(StbConfigPhone, linktest, 4152);
AT(StbConfigPhone, callip, 4156);
AT(StbConfigPhone, hint, 4160);
AT(StbConfigPhone, proxysvraddr, 4164);
AT(StbConfigPhone, proxysvrport, 4184);
AT(StbConfigPhone, regsvraddr, 4186);
AT(StbConfigPhone, regsvrport, 4206);
// regsvrport at 4206 plus 2 gives 4208.
static_assert(sizeof(StbConfigPhone) == kPhoneLength);
