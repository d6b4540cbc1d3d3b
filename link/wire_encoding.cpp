/*
 * Converts the multi-byte integer fields of configure bodies and self-test replies between host
 * and network order in place. Each layout is a list of byte offsets and widths; SwapLayoutSets
 * applies the common set, then the sets chosen by family, and the three record entry points differ
 * only in whether they ask for the DRM and Verimatrix sets. The self-test helpers choose the block
 * layout, and the part lengths, from the family and the long-block flag.
 */
#include "link/wire_encoding.h"

#include "link/protocol.h"

#include <arpa/inet.h>

#include <cstring>
#include <initializer_list>

namespace {

// One integer inside a packed record, located by byte offset; Swap treats any width other than 4
// as 2.
struct IntField {
    std::size_t offset;
    std::size_t width; // 2 or 4
};

using FieldSet = std::initializer_list<IntField>;

// Swapping is its own inverse, so one routine serves both directions.
void Swap(uint8_t* buffer, FieldSet set)
{
    // The value is copied out to a local and back, so fields at unaligned packed offsets are never
    // read in place. htonl and htons reverse the same bytes in both directions, and on a
    // big-endian host they change nothing.
    for (const IntField& f : set) {
        if (f.width == 4) {
            uint32_t v;
            std::memcpy(&v, buffer + f.offset, 4);
            v = htonl(v);
            std::memcpy(buffer + f.offset, &v, 4);
        } else {
            uint16_t v;
            std::memcpy(&v, buffer + f.offset, 2);
            v = htons(v);
            std::memcpy(buffer + f.offset, &v, 2);
        }
    }
}

// The width comes from the member's declared size, so a uint16_t member gives width 2.
#define INT_FIELD(T, field) IntField{offsetof(T, field), sizeof(T::field)}

const FieldSet kCommonSet = {
    INT_FIELD(StbConfigCommon, ConTimeout), INT_FIELD(StbConfigCommon, Volume),
    INT_FIELD(StbConfigCommon, TimeZone),   INT_FIELD(StbConfigCommon, dog),
    INT_FIELD(StbConfigCommon, update),     INT_FIELD(StbConfigCommon, fast),
};
const FieldSet kFamily1WlanSet = {
    INT_FIELD(StbConfigWlan, UsingWLAN),
    INT_FIELD(StbConfigWlan, EncryptionMethod),
};
const FieldSet kWlanSet = {
    INT_FIELD(StbConfigCa, UsingWLAN),
    INT_FIELD(StbConfigCa, EncryptionMethod),
};
const FieldSet kCaSet = {
    INT_FIELD(StbConfigCa, DRMSupplier),   INT_FIELD(StbConfigCa, CA_SVRPort),
    INT_FIELD(StbConfigCa, CA_TV_EMMPort), INT_FIELD(StbConfigCa, CA_VOD_EMMPort),
    INT_FIELD(StbConfigCa, CA_Version_SVRPort),
};
// PortSlot is converted as four 16-bit values at 2-byte steps from its start, not as one field.
const FieldSet kDrmSet = {
    INT_FIELD(StbConfigDrm, DRMSupplier),
    {offsetof(StbConfigDrm, PortSlot) + 0, 2},
    {offsetof(StbConfigDrm, PortSlot) + 2, 2},
    {offsetof(StbConfigDrm, PortSlot) + 4, 2},
    {offsetof(StbConfigDrm, PortSlot) + 6, 2},
};
const FieldSet kVerimatrixSet = {INT_FIELD(StbConfigDrm, CA_VCISVRPort)};
const FieldSet kVideophoneSet = {
    INT_FIELD(StbConfigPhone, brightness), INT_FIELD(StbConfigPhone, whiteness),
    INT_FIELD(StbConfigPhone, contrast),   INT_FIELD(StbConfigPhone, color),
    INT_FIELD(StbConfigPhone, sendvideo),  INT_FIELD(StbConfigPhone, audioout),
    INT_FIELD(StbConfigPhone, callport),   INT_FIELD(StbConfigPhone, callrate),
    INT_FIELD(StbConfigPhone, linktest),   INT_FIELD(StbConfigPhone, callip),
    INT_FIELD(StbConfigPhone, hint),       INT_FIELD(StbConfigPhone, proxysvrport),
    INT_FIELD(StbConfigPhone, regsvrport),
};

#undef INT_FIELD

// The layout-specific sets that follow the common set; the DRM set only when
// the caller wants it (configure bodies convert it, self-test images do not).
void SwapLayoutSets(uint8_t* buffer, ModelFamily family, bool withDrmSet, bool withVerimatrix)
{
    Swap(buffer, kCommonSet);
    // Family 1 has its own WLAN offsets and nothing after them. Any family outside 1 to 5, 0
    // included, gets only the common set.
    if (family == 1) {
        Swap(buffer, kFamily1WlanSet);
        return;
    }
    if (family < 2 || family > 5)
        return;
    // Families 2 to 5 share these WLAN offsets. Then 3 adds the CA set, 4 the videophone set, and
    // 2 and 5 the DRM set only when withDrmSet is true.
    Swap(buffer, kWlanSet);
    if (family == 3)
        Swap(buffer, kCaSet);
    else if (family == 4)
        Swap(buffer, kVideophoneSet);
    else if (withDrmSet) {
        Swap(buffer, kDrmSet);
        if (withVerimatrix)
            Swap(buffer, kVerimatrixSet);
    }
}

} // namespace

void ConfigToNetworkOrder(uint8_t* body, ModelFamily family, uint16_t supplier)
{
    // The Verimatrix port is converted only when supplier equals kDrmVerimatrix; other suppliers
    // leave it untouched.
    SwapLayoutSets(body, family, true, supplier == kDrmVerimatrix);
}

void ConfigFromNetworkOrder(uint8_t* image, ModelFamily family)
{
    SwapLayoutSets(image, family, false, false);
}

void HeldRecordFromNetworkOrder(uint8_t* image, ModelFamily family)
{
    // Unlike ConfigFromNetworkOrder, this converts the DRM set of families 2 and 5, but never the
    // Verimatrix port.
    SwapLayoutSets(image, family, true, false);
}

void SelfTestBlockFromNetworkOrder(uint8_t* block, ModelFamily family, bool longBlock)
{
    if (family == 0) {
        // Family 0 answers with three 4-byte values; every other family converts only UsbCount,
        // plus BadBlocks in the long block.
        Swap(block, {{offsetof(SelfTestVerdicts, Usb1), 4},
                     {offsetof(SelfTestVerdicts, Usb2), 4},
                     {offsetof(SelfTestVerdicts, UsbCount), 4}});
    } else if (longBlock && IsDrmFamily(family)) {
        Swap(block, {{offsetof(SelfTestReportExt, UsbCount), 4},
                     {offsetof(SelfTestReportExt, BadBlocks), 4}});
    } else {
        Swap(block, {{offsetof(SelfTestReport, UsbCount), 4}});
    }
}

std::size_t SelfTestImageLength(ModelFamily family)
{
    switch (family) {
    case 3: return kCaLength;
    case 4: return kPhoneLength;
    case 2:
    // Families 2 and 5 always use the supplier-0 length, whatever the supplier.
    case 5: return kDrmSupplier0Length;
    default: return kBasicLength;
    }
}

std::size_t SelfTestBlockLength(ModelFamily family, bool longBlock)
{
    if (family == 0)
        return kSelfTestVerdictsSize;
    if (longBlock && IsDrmFamily(family))
        return kSelfTestReportExtSize;
    return kSelfTestReportSize;
}
