// After a configure, the self-test's record image proves what the box holds:
// the page compares it with what it sent, says so beside its status line,
// warns when the box's identity differs, and the ledger keeps the proof.
#include "ledger/repeated_identities.h"
#include "production/serial_number.h"
#include "reports/ledger_duplicates.h"
#include "resources/resource.h"
#include "tests/station/ledgered_cycle.h"

#include <QJsonArray>
#include <QLabel>
#include <QTextStream>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// This is the same serial as in the line tests; the store faults' texts quote the MAC address
// 00:D0:D0:12:34:56 that it makes the page send.
const char* const kSerial = "b400000000000010000000D0D0123456";

std::string VerdictShown(LedgeredCycle& cycle)
{
    // Empty when the label is missing or hidden; the fault test relies on this to see that
    // disconnecting hides the verdict.
    auto* label = cycle.Page().GetSafeHwnd()->findChild<QLabel*>(QStringLiteral("readBackVerdict"));
    return label != nullptr && label->isVisible() ? label->text().toStdString() : std::string();
}

std::vector<LedgerEvent> VerifyEvents(LedgeredCycle& cycle)
{
    // Events() commits the journal first; only Verify events, which the self-test's comparison
    // writes, are kept.
    std::vector<LedgerEvent> verifies;
    for (const LedgerEvent& event : cycle.Events())
        if (event.kind == QLatin1String(EventKind::Verify))
            verifies.push_back(event);
    return verifies;
}

struct Sample {
    const char* file;
    ModelFamily family;
};
// Ten sample files over families 0 to 5; families 2 and 5 appear once per DRM variant, and each
// file is loaded against a box of its own family.
const Sample kSamples[] = {
    {"family0.ini", 0},
    {"family1.ini", 1},
    {"family2_drm_orvik.ini", 2},
    {"family2_drm_irdeto.ini", 2},
    {"family2_drm_verimatrix.ini", 2},
    {"family3.ini", 3},
    {"family4.ini", 4},
    {"family5_drm_none.ini", 5},
    {"family5_drm_irdeto.ini", 5},
    {"family5_drm_verimatrix.ini", 5},
};

TEST(ReadBackTest, EveryFamilysBoxHoldsWhatItWasSent)
{
    for (const Sample& s : kSamples) {
        SCOPED_TRACE(s.file);
        LedgeredCycle cycle(BoxOfFamily(s.family), s.file);
        cycle.Configure(kSerial);
        // Prompts from the configure are dropped so that the empty check below covers only the
        // self-test.
        cycle.w.prompter.Clear();
        cycle.Click(IDC_SELF_TEST);
        EXPECT_TRUE(cycle.w.prompter.Boxes().empty()) << "nothing more to say about a good box";
        EXPECT_EQ(VerdictShown(cycle), "回读校验: 一致");
        const std::vector<LedgerEvent> verifies = VerifyEvents(cycle);
        ASSERT_EQ(verifies.size(), 1u);
        EXPECT_EQ(verifies[0].ok, true);
        // A match is recorded as verdict verified with the serial the box holds, and heldSha256
        // has 64 characters, the length of a SHA-256 digest in hex.
        EXPECT_EQ(verifies[0].details.value(QStringLiteral("verdict")).toString().toStdString(), "verified");
        EXPECT_EQ(verifies[0].productId.toStdString(), kSerial) << "the identity the box holds";
        EXPECT_EQ(verifies[0].details.value(QStringLiteral("heldSha256")).toString().size(), 64);
    }
}

// One row per way the simulated box misstores a configure: the ledger verdict, the label text and
// the prompts that the self-test adds.
struct StoreCase {
    const char* name;
    SimStoreFault fault;
    const char* verdict;
    const char* shown;
    std::vector<std::string> boxes; // what the self-test adds
};

// Identity faults (MAC address, serial) warn with a prompt, while a differing other field only
// changes the label and the ledger and asks nothing.
const StoreCase kStoreCases[] = {
    {"AnotherMac", SimStoreFault::OtherMac, "identity_differs", "回读校验: 身份信息不符!",
     {"机顶盒回读的身份信息与发送的不一致!!!\n    MAC地址: 发送 00:D0:D0:12:34:56, 机顶盒中为 00:D0:D0:12:34:5F\n"
      "该机顶盒不能就此下线, 请重新配置并自检!!!"}},
    {"SerialCutShort", SimStoreFault::CutSerial, "identity_differs", "回读校验: 身份信息不符!",
     // The specified serial check speaks first, then the read-back.
     {"序列号长度有误!!!",
      "机顶盒回读的身份信息与发送的不一致!!!\n    生产序列号: 发送 b400000000000010000000D0D0123456, 机顶盒中为 "
      "b400000000000010\n该机顶盒不能就此下线, 请重新配置并自检!!!"}},
    {"AnotherVolume", SimStoreFault::OtherField, "other_fields_differ", "回读校验: 1项配置不符", {}},
};

class ReadBackFaultTest : public testing::TestWithParam<StoreCase> {};

TEST_P(ReadBackFaultTest, EachMisstoredBoxGetsItsVerdict)
{
    const StoreCase& c = GetParam();
    SimulatorOptions options = BoxOfFamily(4);
    options.storeFault = c.fault;
    LedgeredCycle cycle(options);
    cycle.Configure(kSerial);
    cycle.w.prompter.Clear();
    cycle.Click(IDC_SELF_TEST);
    EXPECT_EQ(cycle.w.prompter.Texts(), c.boxes);
    if (!c.boxes.empty()) {
        // 0xF0 keeps the icon bits of the message-box style, so this checks that the last prompt
        // shows the stop icon.
        EXPECT_EQ(cycle.w.prompter.Boxes().back().style & 0xF0u, static_cast<unsigned>(MB_ICONSTOP));
    }
    EXPECT_EQ(VerdictShown(cycle), c.shown);
    const std::vector<LedgerEvent> verifies = VerifyEvents(cycle);
    ASSERT_EQ(verifies.size(), 1u);
    EXPECT_EQ(verifies[0].ok, false);
    EXPECT_EQ(verifies[0].details.value(QStringLiteral("verdict")).toString().toStdString(), c.verdict);
    // Each fault differs in exactly one field, so exactly one difference is recorded.
    EXPECT_EQ(verifies[0].details.value(QStringLiteral("differences")).toArray().size(), 1);

    cycle.Click(IDC_DISCONNECT);
    EXPECT_EQ(VerdictShown(cycle), "") << "the verdict lasts until the cycle ends";
}

INSTANTIATE_TEST_SUITE_P(StoreFaults, ReadBackFaultTest, testing::ValuesIn(kStoreCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ReadBackTest, ASelfTestWithoutAConfigureComparesNothing)
{
    LedgeredCycle cycle(BoxOfFamily(4));
    // Connecting without configuring leaves the self-test nothing sent to compare with.
    cycle.Connect();
    cycle.Click(IDC_SELF_TEST);
    EXPECT_EQ(VerdictShown(cycle), "");
    EXPECT_TRUE(VerifyEvents(cycle).empty());

    // Nor does one after the configure of an earlier cycle.
    cycle.Click(IDC_DISCONNECT);
    // This configure belongs to the cycle that the next disconnect ends, so the self-test in the
    // following cycle must not compare against it.
    cycle.Configure(kSerial);
    cycle.Click(IDC_DISCONNECT);
    cycle.Connect();
    cycle.Click(IDC_SELF_TEST);
    EXPECT_EQ(VerdictShown(cycle), "");
    EXPECT_TRUE(VerifyEvents(cycle).empty());
}

// A box that keeps another MAC address left with that one: the guard and
// "ledger duplicates" know it by what it holds, and name what it was sent too.
TEST(ReadBackTest, TheGuardKnowsTheIdentityABoxHolds)
{
    SimulatorOptions misstoring = BoxOfFamily(4);
    // The first box keeps 00:D0:D0:12:34:5F although it is sent 00:D0:D0:12:34:56, and it leaves
    // the line holding that address.
    misstoring.storeFault = SimStoreFault::OtherMac;
    LedgeredCycle cycle(misstoring);
    cycle.Configure(kSerial);
    cycle.Click(IDC_SELF_TEST);
    cycle.Click(IDC_DISCONNECT);

    // The next box's serial number names the MAC address the first one holds.
    const std::string serial = MakeSerialNumber("001", "00:D0:D0:12:34:5F");
    SimulatorOptions good = BoxOfFamily(4);
    // The same address as the first box, so the page reaches the new box as it did the old one.
    good.address = cycle.box->Address();
    cycle.box.reset();
    cycle.box = std::make_unique<StbSimulator>(good);
    ASSERT_TRUE(cycle.box->Start());
    cycle.w.prompter.Clear();
    cycle.w.prompter.AnswerNext(IDOK); // the model
    cycle.w.prompter.AnswerNext(IDYES); // configure it anyway
    cycle.Configure(serial.c_str());
    const std::vector<std::string> shown = cycle.w.prompter.Texts();
    ASSERT_GE(shown.size(), 2u);
    // The second prompt is the guard's question; it must name the held MAC address and what the
    // first box was sent.
    const std::string& asked = shown[1];
    EXPECT_NE(asked.find("MAC地址 00:D0:D0:12:34:5F 已于"), std::string::npos) << asked;
    EXPECT_NE(asked.find("发送 序列号 b400000000000010000000D0D0123456、MAC地址 00:D0:D0:12:34:56, 机顶盒中为"),
              std::string::npos)
        << asked;
    cycle.Click(IDC_SELF_TEST);
    cycle.Click(IDC_DISCONNECT);

    const auto db = cycle.Database();
    QString error;
    // The ledger is read after both cycles; error receives the reason when no value comes back.
    const auto repeated = RepeatedIdentities(db->Db(), QString(), &error);
    ASSERT_TRUE(repeated.has_value()) << error.toStdString();
    // Exactly one identity repeats, the held address ending 5F, over two cycles, the first of
    // which was sent the address ending 56.
    ASSERT_EQ(repeated->size(), 1u);
    EXPECT_EQ(repeated->front().unit.macAddr.toStdString(), "00:D0:D0:12:34:5F");
    ASSERT_EQ(repeated->front().cycles.size(), 2u);
    EXPECT_EQ(repeated->front().cycles[0].sent.macAddr.toStdString(), "00:D0:D0:12:34:56");
    QString listed;
    QTextStream out(&listed);
    // The report written to a string must name both the held and the sent identity of the first
    // cycle.
    WriteRepeatedIdentities(*repeated, out);
    out.flush();
    EXPECT_TRUE(listed.contains(QStringLiteral("held ProductID b400000000000010000000D0D0123456 MacAddr "
                                               "00:D0:D0:12:34:5F, sent ProductID b400000000000010000000D0D0123456 "
                                               "MacAddr 00:D0:D0:12:34:56")))
        << listed.toStdString();
}

} // namespace
