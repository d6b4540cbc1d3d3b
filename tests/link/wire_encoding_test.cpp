#include "link/wire_encoding.h"

#include "link/protocol.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

std::vector<uint8_t> Bytes(const void* record, std::size_t length)
{
    const auto* p = static_cast<const uint8_t*>(record);
    return {p, p + length};
}

// The bytes at offset, as hex pairs, for readable failures.
std::string At(const std::vector<uint8_t>& body, std::size_t offset, std::size_t count)
{
    std::string hex;
    char pair[4];
    for (std::size_t i = 0; i < count; ++i) {
        std::snprintf(pair, sizeof pair, i ? " %02x" : "%02x", body.at(offset + i));
        hex += pair;
    }
    return hex;
}

template <class Rec>
void FillCommon(Rec& r)
{
    r.TVStandard = 1;
    r.NetType = 3;
    r.Language = 2;
    r.Em10Mode = 4;
    r.ConTimeout = 30;
    r.Volume = 50;
    r.TimeZone = 8;
    r.dog = 1;
    r.update = 0;
    r.fast = 0x0102;
    std::strcpy(r.MacAddr, "00:d0:d0:00:00:01");
}

void ExpectCommonInWireOrder(const std::vector<uint8_t>& body)
{
    EXPECT_EQ(At(body, 0, 4), "01 03 02 04") << "8-bit fields travel as they are";
    EXPECT_EQ(At(body, 4, 4), "00 00 00 1e");
    EXPECT_EQ(At(body, 616, 2), "00 32");
    EXPECT_EQ(At(body, 618, 2), "00 08");
    EXPECT_EQ(At(body, 1134, 2), "00 01");
    EXPECT_EQ(At(body, 1136, 2), "00 00");
    EXPECT_EQ(At(body, 1138, 2), "01 02");
    EXPECT_EQ(At(body, 596, 3), "30 30 3a") << "texts travel as they are";
}

TEST(WireEncodingTest, FamilyZeroConvertsOnlyTheCommonSet)
{
    StbConfigBasic r = {};
    FillCommon(r);
    r.Reserved1454[0] = 0; // reserved bytes stay zero
    auto body = Bytes(&r, kBasicLength);
    ConfigToNetworkOrder(body.data(), 0, 0);
    ExpectCommonInWireOrder(body);
    EXPECT_EQ(At(body, 1454, 2), "00 00");
}

TEST(WireEncodingTest, FamilyOneWlanFieldsSitAfterTheShortProxyList)
{
    StbConfigWlan r = {};
    FillCommon(r);
    r.UsingWLAN = 1;
    r.EncryptionMethod = 0x0203;
    auto body = Bytes(&r, kWlanLength);
    ConfigToNetworkOrder(body.data(), 1, 0);
    ExpectCommonInWireOrder(body);
    EXPECT_EQ(At(body, 1258, 2), "00 01");
    EXPECT_EQ(At(body, 1260, 2), "02 03");
}

TEST(WireEncodingTest, FamilyThreeConvertsTheWlanAndCaSets)
{
    StbConfigCa r = {};
    FillCommon(r);
    r.UsingWLAN = 1;
    r.DRMSupplier = 2;
    r.CA_SVRPort = 8000;
    r.CA_Version_SVRPort = 0x1234;
    auto body = Bytes(&r, kCaLength);
    ConfigToNetworkOrder(body.data(), 3, 0);
    ExpectCommonInWireOrder(body);
    EXPECT_EQ(At(body, 1486, 2), "00 01");
    EXPECT_EQ(At(body, 1682, 2), "00 02");
    EXPECT_EQ(At(body, 1684, 2), "1f 40");
    EXPECT_EQ(At(body, 1690, 2), "12 34");
}

TEST(WireEncodingTest, DrmFamiliesConvertTheVerimatrixPortOnlyForSupplierThree)
{
    struct Case {
        ModelFamily family;
        uint16_t supplier;
        const char* port;
    };
    const Case cases[] = {
        {5, 3, "31 8e"}, {2, 3, "31 8e"}, {5, 2, "8e 31"}, {2, 0, "8e 31"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "family " << c.family << " supplier " << c.supplier);
        StbConfigDrm r = {};
        FillCommon(r);
        r.UsingWLAN = 1;
        r.DRMSupplier = c.supplier;
        r.PortSlot[3] = 0x0a0b;
        r.CA_VCISVRPort = 12686;
        std::strcpy(r.CA_VCISVRAddr, "10.1.2.3");
        auto body = Bytes(&r, kDrmSupplier2Length);
        ConfigToNetworkOrder(body.data(), c.family, c.supplier);
        ExpectCommonInWireOrder(body);
        EXPECT_EQ(At(body, 1486, 2), "00 01");
        EXPECT_EQ(At(body, 1912, 2), "00 0" + std::to_string(c.supplier));
        EXPECT_EQ(At(body, 1920, 2), "0a 0b");
        EXPECT_EQ(At(body, 3994, 2), c.port);
        EXPECT_EQ(At(body, 3996, 3), "31 30 2e");
    }
}

TEST(WireEncodingTest, FamilyFourConvertsTheVideophoneSet)
{
    StbConfigPhone r = {};
    FillCommon(r);
    r.audioout = 1;
    r.brightness = -2;
    r.hint = 2;
    r.proxysvrport = 0x1234;
    r.regsvrport = 5060;
    auto body = Bytes(&r, kPhoneLength);
    ConfigToNetworkOrder(body.data(), 4, 0);
    ExpectCommonInWireOrder(body);
    EXPECT_EQ(At(body, 4140, 4), "00 00 00 01");
    EXPECT_EQ(At(body, 4040, 4), "ff ff ff fe");
    EXPECT_EQ(At(body, 4160, 4), "00 00 00 02");
    EXPECT_EQ(At(body, 4184, 2), "12 34");
    EXPECT_EQ(At(body, 4206, 2), "13 c4");
}

TEST(WireEncodingTest, SelfTestImageLeavesTheDrmSetAsItCame)
{
    StbConfigDrm r = {};
    FillCommon(r);
    r.UsingWLAN = 1;
    r.DRMSupplier = 3;
    auto wire = Bytes(&r, kDrmSupplier0Length);
    ConfigToNetworkOrder(wire.data(), 5, 0);
    ConfigFromNetworkOrder(wire.data(), 5);
    StbConfigDrm decoded;
    std::memcpy(&decoded, wire.data(), kDrmSupplier0Length);
    EXPECT_EQ(decoded.ConTimeout, 30u);
    EXPECT_EQ(decoded.fast, 0x0102);
    EXPECT_EQ(decoded.UsingWLAN, 1);
    EXPECT_EQ(decoded.DRMSupplier, 0x0300) << "the DRM set is not converted back";
}

TEST(WireEncodingTest, RoundTripRestoresEveryLayoutButTheDrmSet)
{
    for (ModelFamily family : {0, 1, 3, 4}) {
        SCOPED_TRACE(family);
        std::vector<uint8_t> record(kPhoneLength);
        for (std::size_t i = 0; i < record.size(); ++i)
            record[i] = static_cast<uint8_t>(i * 7 + 3);
        auto wire = record;
        ConfigToNetworkOrder(wire.data(), family, 0);
        EXPECT_NE(wire, record);
        ConfigFromNetworkOrder(wire.data(), family);
        EXPECT_EQ(wire, record);
    }
}

TEST(WireEncodingTest, SelfTestBlocksConvertOnlyTheirIntegers)
{
    SelfTestVerdicts verdicts = {static_cast<int32_t>(htonl(0)), static_cast<int32_t>(htonl(1)),
                                 static_cast<int32_t>(htonl(7))};
    SelfTestBlockFromNetworkOrder(reinterpret_cast<uint8_t*>(&verdicts), 0, false);
    EXPECT_EQ(verdicts.Usb1, 0);
    EXPECT_EQ(verdicts.Usb2, 1);
    EXPECT_EQ(verdicts.UsbCount, 7);

    SelfTestReport report = {};
    std::strcpy(report.Usb1, "USB1 OK");
    report.UsbCount = static_cast<int32_t>(htonl(static_cast<uint32_t>(-1)));
    SelfTestBlockFromNetworkOrder(reinterpret_cast<uint8_t*>(&report), 2, false);
    EXPECT_EQ(report.UsbCount, -1);
    EXPECT_STREQ(report.Usb1, "USB1 OK");

    SelfTestReportExt ext = {};
    ext.UsbCount = static_cast<int32_t>(htonl(2));
    ext.BadBlocks = static_cast<int32_t>(htonl(5));
    SelfTestBlockFromNetworkOrder(reinterpret_cast<uint8_t*>(&ext), 5, true);
    EXPECT_EQ(ext.UsbCount, 2);
    EXPECT_EQ(ext.BadBlocks, 5);
}

TEST(WireEncodingTest, SelfTestReplySizesByFamily)
{
    struct Case {
        ModelFamily family;
        bool r420v5;
        std::size_t body;
    };
    const Case cases[] = {
        {0, false, 1468}, {0, true, 1468}, {1, false, 1844}, {1, true, 1844}, {2, true, 4416},
        {2, false, 4380}, {5, true, 4416}, {5, false, 4380}, {3, false, 2660}, {4, true, 4596},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SelfTestImageLength(c.family) + SelfTestBlockLength(c.family, c.r420v5), c.body)
            << "family " << c.family << (c.r420v5 ? " R420V5" : "");
}

} // namespace
