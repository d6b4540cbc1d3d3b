/*
 * Turns a decoded self-test reply into the list of control, ledger name and UTF-8 text that the
 * page fills, in a fixed order. The result block is read as one of three layouts chosen by family
 * and longBlock: family 0 gives numeric verdicts, longBlock in a DRM family gives the extended
 * report, and any other case gives the plain report. The record's own fields (MAC, network type,
 * IP, home page, serial) are read at their StbConfigCommon offsets in the image and converted from
 * code page 936.
 */
#include "production/self_test_display.h"

#include "ini/gbk.h"
#include "link/protocol.h"
#include "resources/resource.h"

#include <cstring>

namespace {

// Box texts are code page 936 and need not be terminated within their field.
template <std::size_t N>
std::string Text(const char (&field)[N])
{
    // strnlen stops at N, so a field filled to its last byte without a terminator is read whole
    // and never past its end.
    return GbkToUtf8(std::string_view(field, strnlen(field, N)));
}

// The same bounded read for a field reached by offset into the raw image, with the width given by
// the caller.
std::string TextAt(const uint8_t* image, std::size_t offset, std::size_t width)
{
    const char* field = reinterpret_cast<const char*>(image + offset);
    return GbkToUtf8(std::string_view(field, strnlen(field, width)));
}

// Only family 0's block carries these codes; any code other than 0 or 1 shows as
// "Incomprehension".
const char* VerdictText(int32_t code)
{
    switch (code) {
    case 0: return "Succeed";
    case 1: return "Failed";
    default: return "Incomprehension";
    }
}

std::string UsbCountText(int32_t count)
{
    // -1 is the box saying it could not count USB devices; any other value is shown as the number.
    return count == -1 ? std::string("检测USB设备错误!") : std::to_string(count);
}

const char* ConnectionTypeText(uint8_t netType)
{
    static const char* const kTypes[] = {"PPPOE", "DHCP", "DHCP+", "LAN"};
    // Indexes the four connection names, e.g. 1 gives "DHCP"; 4 and above give "Incomprehension".
    return netType < 4 ? kTypes[netType] : "Incomprehension";
}

} // namespace

std::string SelfTestProductId(const uint8_t* image)
{
    const char* field = reinterpret_cast<const char*>(image + offsetof(StbConfigCommon, ProductID));
    // Kept as raw bytes so CheckSerialNumber judges what the box holds; only the display at the
    // end converts it.
    return std::string(field, strnlen(field, sizeof(StbConfigCommon::ProductID)));
}

std::vector<SelfTestField> SelfTestDisplay(ModelFamily family, bool longBlock, const uint8_t* image,
                                           const uint8_t* block)
{
    const bool verdicts = family == 0;
    // The extended layout also needs a DRM family, so a longBlock box of another family falls back
    // to the plain report.
    const bool extended = longBlock && IsDrmFamily(family);
    const bool smartcard = family >= 2 && family <= 5;

    std::string usb1, usb2, smartcardText, usbCount;
    std::vector<SelfTestField> fields;
    if (verdicts) {
        SelfTestVerdicts v;
        // Copied into a local struct because the block pointer need not be aligned for the struct.
        std::memcpy(&v, block, sizeof v);
        usb1 = VerdictText(v.Usb1);
        usb2 = VerdictText(v.Usb2);
        // Family 0's USB count is a verdict code, not a count.
        usbCount = VerdictText(v.UsbCount);
    } else if (extended) {
        SelfTestReportExt r;
        std::memcpy(&r, block, sizeof r);
        // Pushed before the MAC field, so the extended report's two fields come first in the
        // page's order.
        fields.push_back({IDC_ST_BLOCK_STATUS, "FlashBlockStatus", Text(r.FlashBlockStatus)});
        fields.push_back({IDC_ST_BAD_BLOCKS, "BadBlocks", std::to_string(r.BadBlocks)});
        usb1 = Text(r.Usb1);
        usb2 = Text(r.Usb2);
        smartcardText = Text(r.Smartcard);
        usbCount = UsbCountText(r.UsbCount);
    } else {
        SelfTestReport r;
        std::memcpy(&r, block, sizeof r);
        usb1 = Text(r.Usb1);
        usb2 = Text(r.Usb2);
        smartcardText = Text(r.Smartcard);
        usbCount = UsbCountText(r.UsbCount);
    }

    fields.push_back({IDC_ST_MAC, "MacAddr", TextAt(image, offsetof(StbConfigCommon, MacAddr), 20)});
    fields.push_back({IDC_ST_USB1, "Usb1", usb1});
    fields.push_back({IDC_ST_USB2, "Usb2", usb2});
    if (smartcard)
        fields.push_back({IDC_ST_SMARTCARD, "Smartcard", smartcardText});
    fields.push_back({IDC_ST_USB_COUNT, "UsbCount", usbCount});
    fields.push_back({IDC_ST_NET_TYPE, "NetType", ConnectionTypeText(image[offsetof(StbConfigCommon, NetType)])});
    fields.push_back({IDC_ST_IP, "IpAddr", TextAt(image, offsetof(StbConfigCommon, IpAddr), 20)});
    fields.push_back({IDC_ST_HOME_PAGE, "HomePage", TextAt(image, offsetof(StbConfigCommon, HomePage), 128)});
    // Family 0 shows no serial, as OnSelfTest also skips the serial check for family 0.
    if (!verdicts)
        fields.push_back({IDC_ST_SERIAL, "ProductID", GbkToUtf8(SelfTestProductId(image))});
    return fields;
}
