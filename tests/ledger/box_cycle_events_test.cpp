/*
 * Checks the functions that turn a box cycle's values into ledger events. A parameterized suite
 * feeds CounterAdvanceEvents a before and an after UnitIdentity plus a write outcome, and compares
 * the keys of the returned events position by position. The remaining tests check four things:
 * LoginEvent and FlashUpgradeEvent convert their texts from code page 936; UnitIdentity::Of stops
 * at a field's end when the field has no terminator; ConfigureEvent explains a missing file
 * digest; VerifyEvent reports a differing password without its values.
 */
#include "ledger/box_cycle_events.h"

#include "tests/ledger/support/ledger_test_support.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>

#include <cstring>

namespace {

// Every CounterAdvance case starts from this identity; each case's after differs from it only in
// the fields named by its keys.
const UnitIdentity kBefore{QStringLiteral("SN0099"), QStringLiteral("00:d0:d0:00:00:0f"), QStringLiteral("10.0.0.255")};

// name becomes the test's name through the generator lambda, written is passed in as the write
// outcome and expected back as each event's ok, and keys holds the expected key of each event in
// order.
struct AdvanceCase {
    const char* name;
    UnitIdentity after;
    bool written;
    std::vector<const char*> keys;
};

// Test names, not bytes, in the listing.
void PrintTo(const AdvanceCase& c, std::ostream* out)
{
    *out << c.name;
}

class CounterAdvance : public testing::TestWithParam<AdvanceCase> {};

TEST_P(CounterAdvance, OneEventPerValueThatMoved)
{
    const AdvanceCase& c = GetParam();
    const std::vector<LedgerEvent> events = CounterAdvanceEvents(kBefore, c.after, c.written);
    // ASSERT rather than EXPECT, so the loop below never indexes past either vector; NothingMoved
    // expects zero events.
    ASSERT_EQ(events.size(), c.keys.size());
    for (std::size_t i = 0; i < events.size(); ++i) {
        EXPECT_EQ(events[i].kind, QLatin1String(EventKind::CounterAdvance));
        EXPECT_EQ(events[i].details[QStringLiteral("key")].toString(), QLatin1String(c.keys[i]));
        // A failed write still yields its events, each marked not ok (the WriteFailed case).
        EXPECT_EQ(events[i].ok, c.written);
        // An event is only made for a value whose old and new differ.
        EXPECT_NE(events[i].details[QStringLiteral("old")], events[i].details[QStringLiteral("new")]);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Moves, CounterAdvance,
    testing::Values(
        AdvanceCase{"IpOnly", {kBefore.productId, kBefore.macAddr, QStringLiteral("10.0.1.0")}, true, {"IpAddr"}},
        AdvanceCase{"AllThreeAtWindowClose",
                    {QStringLiteral("SN0100"), QStringLiteral("00:d0:d0:00:00:10"), QStringLiteral("10.0.1.0")},
                    true,
                    {"MacAddr", "IpAddr", "ProductID"}},
        AdvanceCase{"WriteFailed", {kBefore.productId, kBefore.macAddr, QStringLiteral("10.0.1.0")}, false, {"IpAddr"}},
        AdvanceCase{"NothingMoved", kBefore, true, {}}),
    [](const testing::TestParamInfo<AdvanceCase>& info) { return std::string(info.param.name); });

TEST(BoxCycleEvents, RecordAndBoxTextsAreConvertedFromCodePage936)
{
    // "机顶盒" in code page 936.
    const LedgerEvent login = LoginEvent("127.0.0.2", true, "QMR\xbb\xfa\xb6\xa5\xba\xd0", 2);
    // The converted model is compared with the same text written in UTF-8; family and ok pass
    // through untouched.
    EXPECT_EQ(login.details[QStringLiteral("model")].toString(), QString::fromUtf8("QMR机顶盒"));
    EXPECT_EQ(login.details[QStringLiteral("family")].toInt(), 2);
    EXPECT_EQ(login.ok, true);

    const LedgerEvent upgrade = FlashUpgradeEvent(3, "http://127.0.0.1/\xbb\xfa.jpg");
    // Only the non-ASCII bytes need converting; the ASCII part of the url comes back unchanged.
    EXPECT_EQ(upgrade.details[QStringLiteral("url")].toString(), QString::fromUtf8("http://127.0.0.1/机.jpg"));
}

TEST(BoxCycleEvents, UnitValuesStopAtTheFieldsEndWhenItHoldsNoTerminator)
{
    TestRecord record({QStringLiteral("SN1"), QString(), QStringLiteral("10.0.0.1")});
    RecordRef ref = record.Ref();
    // Every byte of the MAC field becomes 'f' with no NUL, so reading it must be bounded by the
    // field's size.
    std::memset(ref.MacAddr(), 'f', sizeof(StbConfigCommon::MacAddr));
    const UnitIdentity unit = UnitIdentity::Of(ref);
    // Exactly sizeof(MacAddr) characters, and the neighbouring fields below still read intact, so
    // the read did not run on past the field.
    EXPECT_EQ(unit.macAddr, QString(sizeof(StbConfigCommon::MacAddr), QLatin1Char('f')));
    EXPECT_EQ(unit.ipAddr, QStringLiteral("10.0.0.1"));
    EXPECT_EQ(unit.productId, QStringLiteral("SN1"));
}

TEST(BoxCycleEvents, ConfigureWithAnUnreadableFileSaysWhyItHasNoDigest)
{
    TempDir dir;
    TestRecord record({QStringLiteral("SN1"), QStringLiteral("00:d0:d0:00:00:01"), QStringLiteral("10.0.0.1")});
    // Nothing is ever written under this name in the fresh temp dir, so reading the file fails.
    const LedgerEvent configure = ConfigureEvent(record.Ref(), dir.File("gone.ini").c_str());
    EXPECT_FALSE(configure.details.contains(QStringLiteral("cfgFileSha256")));
    EXPECT_FALSE(configure.details[QStringLiteral("cfgFileError")].toString().isEmpty());
    // The record's own digest is still present: 64 characters, the length of a hex SHA-256.
    EXPECT_EQ(configure.details[QStringLiteral("recordSha256")].toString().size(), 64);
}

} // namespace

namespace {

// A read-back names a differing password but never stores its values; the
// identity columns hold what the box holds.
TEST(VerifyEventTest, NamesADifferingSecretWithoutItsValues)
{
    // Zero-initialised, so each strcpy'd string is terminated and every other byte of the struct
    // is zero.
    StbConfigPhone held = {};
    std::strcpy(held.ProductID, "b400000000000010000000D0D0123456");
    std::strcpy(held.MacAddr, "00:D0:D0:12:34:5F");
    ReadBack readBack;
    // The second string of an entry is what was sent and the third what the box holds; the first
    // flag is the one reported as identity.
    readBack.differences = {{"MacAddr", "00:D0:D0:12:34:56", "00:D0:D0:12:34:5F", true, false},
                            {"ServicePwd", "", "", false, true}};
    const LedgerEvent event =
        VerifyEvent(readBack, std::span(reinterpret_cast<const uint8_t*>(&held), sizeof held));
    EXPECT_EQ(event.ok, false);
    // The event's macAddr comes from held (...:5F), not from the value sent.
    EXPECT_EQ(event.macAddr, QStringLiteral("00:D0:D0:12:34:5F"));
    // A differing identity field makes the verdict identity_differs and ok false.
    EXPECT_EQ(event.details[QStringLiteral("verdict")].toString(), QStringLiteral("identity_differs"));
    const QJsonArray differences = event.details[QStringLiteral("differences")].toArray();
    ASSERT_EQ(differences.size(), 2);
    EXPECT_EQ(differences[0].toObject()[QStringLiteral("sent")].toString(), QStringLiteral("00:D0:D0:12:34:56"));
    // Only field and identity are present: no sent or held keys at all, not even empty ones.
    EXPECT_EQ(differences[1].toObject(),
              (QJsonObject{{QStringLiteral("field"), QStringLiteral("ServicePwd")}, {QStringLiteral("identity"), false}}));
}

} // namespace
