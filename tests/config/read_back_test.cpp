// A record against what a box says it holds: every field of the family's
// layout is compared, reserved bytes are not, and the box's identity is told
// apart from its other fields.
#include "config/read_back.h"

#include "config/record_fields.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

// gtest uses a PrintTo it can find for a type when a check fails, so mismatched difference lists
// show each field's name, both values in quotes and its identity and secret flags, not raw bytes.
void PrintTo(const FieldDifference& d, std::ostream* os)
{
    *os << d.name << " sent \"" << d.sent << "\" held \"" << d.held << "\"" << (d.identity ? " identity" : "")
        << (d.secret ? " secret" : "");
}

namespace {

using Bytes = std::vector<uint8_t>;

// Copies the record's whole object representation, sizeof record bytes, so padding and reserved
// areas are carried as they stand. The records are built from "= {}" so that those bytes start out
// equal in both images.
template <class Record>
Bytes ImageOf(const Record& record)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(&record);
    return Bytes(bytes, bytes + sizeof record);
}

// Zero-fills the whole field first and then copies at most width - 1 characters, so the text
// always ends in a NUL and every byte after it is zero. Width must be at least 1, or width - 1
// wraps around.
void Put(char* field, std::size_t width, const char* text)
{
    std::memset(field, 0, width);
    std::strncpy(field, text, width - 1);
}

// One value of each kind the comparison handles: texts, a negative number, one element of a number
// array, and supplier 3.
StbConfigDrm SentDrmRecord()
{
    // Value-initialisation zeroes every byte, reserved ones included, so a copy differs from this
    // record only where a case changes it.
    StbConfigDrm record = {};
    Put(record.ProductID, sizeof record.ProductID, "b400000000000010000000D0D0123456");
    Put(record.MacAddr, sizeof record.MacAddr, "00:D0:D0:12:34:56");
    Put(record.IpAddr, sizeof record.IpAddr, "192.168.10.101");
    Put(record.HomePage, sizeof record.HomePage, "http://127.0.0.1/portal");
    Put(record.ServicePwd, sizeof record.ServicePwd, "s3cret");
    record.Volume = 30;
    record.TimeZone = -5;
    record.PortSlot[2] = 8080;
    record.DRMSupplier = 3;
    Put(record.CA_VCISVRAddr, sizeof record.CA_VCISVRAddr, "127.0.0.9");
    return record;
}

// A change made to a copy of the sent record, with the verdict and the exact list of differences
// that comparing the two images must give.
struct HeldCase {
    const char* name;
    // Applied to the held copy only, so the record built by SentDrmRecord stands for what was
    // sent.
    std::function<void(StbConfigDrm&)> change; // what the box keeps differently
    ReadBackVerdict verdict;
    std::vector<FieldDifference> differences;
};

// IpAndVolume expects IdentityDiffers because IpAddr is marked as identity. SerialCutShort ends
// the held text at index 16, so only its first 16 characters are held. PortSlot shows the whole
// array as comma-joined values. ServicePwd is reported with empty values and the secret flag. A
// changed reserved byte, or a byte after a text's NUL, still gives Verified.
const HeldCase kHeldCases[] = {
    {"TheSame", [](StbConfigDrm&) {}, ReadBackVerdict::Verified, {}},
    {"AnotherMac", [](StbConfigDrm& r) { Put(r.MacAddr, sizeof r.MacAddr, "00:D0:D0:12:34:57"); },
     ReadBackVerdict::IdentityDiffers, {{"MacAddr", "00:D0:D0:12:34:56", "00:D0:D0:12:34:57", true, false}}},
    {"SerialCutShort", [](StbConfigDrm& r) { r.ProductID[16] = '\0'; }, ReadBackVerdict::IdentityDiffers,
     {{"ProductID", "b400000000000010000000D0D0123456", "b400000000000010", true, false}}},
    {"IpAndVolume",
     [](StbConfigDrm& r) {
         Put(r.IpAddr, sizeof r.IpAddr, "192.168.10.0");
         r.Volume = 31;
     },
     ReadBackVerdict::IdentityDiffers,
     {{"IpAddr", "192.168.10.101", "192.168.10.0", true, false}, {"Volume", "30", "31", false, false}}},
    {"SignedNumber", [](StbConfigDrm& r) { r.TimeZone = 8; }, ReadBackVerdict::OtherFieldsDiffer,
     {{"TimeZone", "-5", "8", false, false}}},
    {"OneOfSeveralNumbers", [](StbConfigDrm& r) { r.PortSlot[2] = 8081; }, ReadBackVerdict::OtherFieldsDiffer,
     {{"PortSlot", "0,0,8080,0", "0,0,8081,0", false, false}}},
    {"APasswordIsComparedButNeverShown", [](StbConfigDrm& r) { Put(r.ServicePwd, sizeof r.ServicePwd, "other"); },
     ReadBackVerdict::OtherFieldsDiffer, {{"ServicePwd", "", "", false, true}}},
    {"ReservedBytesAreNotCompared", [](StbConfigDrm& r) { r.Reserved1922[100] = 0x5a; }, ReadBackVerdict::Verified,
     {}},
    {"BytesAfterATextsEndAreNotCompared", [](StbConfigDrm& r) { r.HomePage[100] = 'x'; },
     ReadBackVerdict::Verified, {}},
};

// Empty parameterised fixture: each HeldCase becomes one instance of the test below.
class ReadBackTest : public testing::TestWithParam<HeldCase> {};

TEST_P(ReadBackTest, ListsWhatTheBoxHoldsDifferently)
{
    const StbConfigDrm sent = SentDrmRecord();
    // The held record starts as an exact copy, so only the case's change can set the two apart.
    StbConfigDrm held = sent;
    GetParam().change(held);
    // Family 2 takes the StbConfigDrm layout, as the layouts table in RecordFieldsTest pairs them.
    const ReadBack result = CompareReadBack(2, ImageOf(sent), ImageOf(held));
    EXPECT_EQ(result.Verdict(), GetParam().verdict);
    EXPECT_EQ(result.differences, GetParam().differences);
}

// Names each instance after its case. gtest accepts only letters, digits and underscores there, so
// case names must keep to those.
INSTANTIATE_TEST_SUITE_P(Held, ReadBackTest, testing::ValuesIn(kHeldCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Family 5 also uses the StbConfigDrm layout. The held image is cut to kDrmSupplier0Length,
// shorter than the sent one, and CA_VCISVRAddr is expected to lie past that cut. So the differing
// address still gives Verified, which shows nothing beyond the returned length is compared.
TEST(ReadBackTest, OnlyWhatTheSelfTestReturnsIsCompared)
{
    // A Verimatrix box is sent 4016 bytes and returns the 3992-byte image.
    const StbConfigDrm sent = SentDrmRecord();
    StbConfigDrm held = sent;
    Put(held.CA_VCISVRAddr, sizeof held.CA_VCISVRAddr, "127.0.0.10");
    Bytes sentImage = ImageOf(sent);
    sentImage.resize(kDrmSupplier3Length);
    Bytes heldImage = ImageOf(held);
    heldImage.resize(kDrmSupplier0Length);
    EXPECT_EQ(CompareReadBack(5, sentImage, heldImage).Verdict(), ReadBackVerdict::Verified);
}

// Every byte of every layout belongs to one named field or to a reserved
// area: a field left out of the table would never be compared.
TEST(RecordFieldsTest, CoverEveryLayoutButItsReservedBytes)
{
    // For each family, the record's size and how many of its bytes are reserved. Families 2 and 5
    // share the DRM record.
    const struct {
        ModelFamily family;
        std::size_t size;
        std::size_t reserved;
    } layouts[] = {
        {0, sizeof(StbConfigBasic), 2},   {1, sizeof(StbConfigWlan), 2},          {2, sizeof(StbConfigDrm), 2366},
        {3, sizeof(StbConfigCa), 500},    {4, sizeof(StbConfigPhone), 2310},      {5, sizeof(StbConfigDrm), 2366},
    };
    // Fields must come in rising offset order with no overlap. With no overlap, widths plus
    // reserved bytes adding up to the size means each byte outside the reserved areas lies in
    // exactly one field.
    for (const auto& layout : layouts) {
        SCOPED_TRACE(layout.family);
        std::size_t covered = 0;
        std::size_t end = 0;
        for (const RecordField& field : RecordFields(layout.family)) {
            EXPECT_GE(field.offset, end) << field.name << " overlaps the field before it";
            // A field of several values, such as PortSlot, is count elements of equal width, so
            // its width must divide evenly by the count.
            EXPECT_EQ(field.width % field.count, 0u) << field.name;
            end = field.offset + field.width;
            covered += field.width;
        }
        EXPECT_LE(end, layout.size);
        EXPECT_EQ(covered + layout.reserved, layout.size);
    }
    // 6 names no family, so its table is empty.
    EXPECT_TRUE(RecordFields(6).empty());
}

} // namespace
