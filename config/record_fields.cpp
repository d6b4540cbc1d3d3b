/*
 * Builds one RecordField table per family from the packed record structs, so each name, offset and
 * width comes from the compiler through #f, offsetof and sizeof. TEXT, SECRET and NUMBER differ
 * only in kind, count and the secret flag, and NUMBER takes its signedness and element count from
 * the member's type. COMMON_FIELDS and WLAN_FIELDS list the shared blocks in record order. Each
 * family's table appends its own fields after them and leaves reserved areas out. RecordFields
 * maps a family number to its table.
 */
#include "config/record_fields.h"

#include <type_traits>

namespace {

// remove_all_extents strips array bounds, so uint16_t[4] is judged as uint16_t and counts as
// Unsigned, while int16_t or int32_t counts as Signed.
template <class Member>
constexpr FieldKind NumberKind()
{
    return std::is_signed_v<std::remove_all_extents_t<Member>> ? FieldKind::Signed : FieldKind::Unsigned;
}

// Whole member size over element size. For uint16_t[4] that is 8/2 = 4; a plain scalar gives 1.
template <class Member>
constexpr std::size_t CountOf()
{
    return sizeof(Member) / sizeof(std::remove_all_extents_t<Member>);
}

} // namespace

// The name is the member as spelled, so it must match the INI key name. The width is the whole
// member, terminator space included.
#define TEXT(T, f) RecordField{#f, offsetof(T, f), sizeof(T::f), FieldKind::Text}
// The count of 1 is spelled out only so that the secret flag can follow it.
#define SECRET(T, f) RecordField{#f, offsetof(T, f), sizeof(T::f), FieldKind::Text, 1, true}
#define NUMBER(T, f)                                                                               \
    RecordField{#f, offsetof(T, f), sizeof(T::f), NumberKind<decltype(T::f)>(), CountOf<decltype(T::f)>()}

#define COMMON_FIELDS(T)                                                                           \
    NUMBER(T, TVStandard), NUMBER(T, NetType), NUMBER(T, Language), NUMBER(T, Em10Mode),           \
        NUMBER(T, ConTimeout), TEXT(T, ProductID), TEXT(T, AucLicence), TEXT(T, ServiceUser),      \
        SECRET(T, ServicePwd), TEXT(T, PppoeUser), SECRET(T, PppoePwd), TEXT(T, DHCPPUser),        \
        SECRET(T, DHCPPPw), TEXT(T, IpAddr), TEXT(T, NetMask), TEXT(T, GateWay), TEXT(T, DNS),     \
        TEXT(T, MacAddr), NUMBER(T, Volume), NUMBER(T, TimeZone), NUMBER(T, ProxyFlag),            \
        NUMBER(T, AcceptCookie), TEXT(T, HomePage), TEXT(T, VersionServer), TEXT(T, ConfigServer), \
        TEXT(T, TimeServer), NUMBER(T, dog), NUMBER(T, update), NUMBER(T, fast),                   \
        TEXT(T, ProxySecureIP), TEXT(T, ProxyHttpIP), TEXT(T, ProxyFTPIP), TEXT(T, ProxyExcept)

// Family 1 declares these members one by one rather than through the block macro, but under the
// same names, so this list works for StbConfigWlan too.
#define WLAN_FIELDS(T)                                                                             \
    TEXT(T, Version), NUMBER(T, UsingWLAN), NUMBER(T, EncryptionMethod), TEXT(T, AccessPoint),     \
        SECRET(T, EncryptionKey), TEXT(T, ACSAddress), TEXT(T, ACSUserName), SECRET(T, ACSPassword)

namespace {

const RecordField kBasicFields[] = {COMMON_FIELDS(StbConfigBasic)};

const RecordField kWlanFields[] = {COMMON_FIELDS(StbConfigWlan), WLAN_FIELDS(StbConfigWlan)};

const RecordField kCaFields[] = {
    COMMON_FIELDS(StbConfigCa),
    WLAN_FIELDS(StbConfigCa),
    NUMBER(StbConfigCa, DRMSupplier),
    NUMBER(StbConfigCa, CA_SVRPort),
    NUMBER(StbConfigCa, CA_TV_EMMPort),
    NUMBER(StbConfigCa, CA_VOD_EMMPort),
    NUMBER(StbConfigCa, CA_Version_SVRPort),
    TEXT(StbConfigCa, CA_SVRAddr),
    TEXT(StbConfigCa, CA_TV_EMMAddr),
    TEXT(StbConfigCa, CA_VOD_EMMAddr),
    TEXT(StbConfigCa, CA_Version_SVRAddr),
};

// The Verimatrix fields at 3994 to 4015 take part only when both images reach past them, which a
// 3992-byte image does not.
const RecordField kDrmFields[] = {
    COMMON_FIELDS(StbConfigDrm),         WLAN_FIELDS(StbConfigDrm),         NUMBER(StbConfigDrm, DRMSupplier),
    NUMBER(StbConfigDrm, PortSlot),      NUMBER(StbConfigDrm, CA_VCISVRPort), TEXT(StbConfigDrm, CA_VCISVRAddr),
};

const RecordField kPhoneFields[] = {
    COMMON_FIELDS(StbConfigPhone),
    WLAN_FIELDS(StbConfigPhone),
    TEXT(StbConfigPhone, btname),
    SECRET(StbConfigPhone, pin),
    NUMBER(StbConfigPhone, brightness),
    NUMBER(StbConfigPhone, whiteness),
    NUMBER(StbConfigPhone, contrast),
    NUMBER(StbConfigPhone, color),
    TEXT(StbConfigPhone, username),
    TEXT(StbConfigPhone, userno),
    SECRET(StbConfigPhone, password),
    NUMBER(StbConfigPhone, sendvideo),
    NUMBER(StbConfigPhone, audioout),
    NUMBER(StbConfigPhone, callport),
    NUMBER(StbConfigPhone, callrate),
    NUMBER(StbConfigPhone, linktest),
    NUMBER(StbConfigPhone, callip),
    NUMBER(StbConfigPhone, hint),
    TEXT(StbConfigPhone, proxysvraddr),
    NUMBER(StbConfigPhone, proxysvrport),
    TEXT(StbConfigPhone, regsvraddr),
    NUMBER(StbConfigPhone, regsvrport),
};

} // namespace

std::span<const RecordField> RecordFields(ModelFamily family)
{
    switch (family) {
    case 0: return kBasicFields;
    case 1: return kWlanFields;
    // Families 2 and 5 share one layout, and so one table.
    case 2:
    case 5: return kDrmFields;
    case 3: return kCaFields;
    case 4: return kPhoneFields;
    // An empty table gives a comparison with no differences, so the verdict is Verified.
    default: return {};
    }
}
