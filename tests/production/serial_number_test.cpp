/*
 * Checks the serial-number helpers directly, then the page's serial edit and generator through a
 * simulated box. The helper tests pin the MAC derivation, the check-sum results 0, -1 and -2, the
 * MAC text check and serial generation, and feed generated serials back through the check. The
 * entry tests type into the edit and read the configuration file only after PauseAfterEntry, so
 * they rely on the write coming after a pause. One test points CurrentCfgFile at a missing folder
 * to make the writes fail. The generator test calls MakeSerialNumber on the page, because its
 * controls are disabled.
 */
#include "production/serial_number.h"
#include "resources/resource.h"
#include "tests/support/qt/box_cycle.h"

#include <QTest>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(SerialNumberTest, MacAddressComesFromTheLastTwelveCharacters)
{
    // Six pairs come from the last twelve characters: 'ABCDEFGHIJKLMN' drops 'AB' and splits
    // 'CDEFGHIJKLMN' into CD:EF:GH:IJ:KL:MN. Shorter inputs still give six fields, and an empty
    // one gives bare colons.
    const std::pair<const char*, const char*> cases[] = {
        {"b400000000000010000000D0D0123456", "00:D0:D0:12:34:56"},
        {"12345", "12:23:45:12:23:45"},
        {"1", "1:1:1:1:1:1"},
        {"", ":::::"},
        {"ABCDEFGHIJKLMN", "CD:EF:GH:IJ:KL:MN"},
    };
    for (const auto& [serial, mac] : cases)
        EXPECT_EQ(MacFromSerial(serial), mac) << serial;
}

TEST(SerialNumberTest, CheckSumCoversAllSixteenPairs)
{
    // 0 passes, -1 fails the sum, and -2 rejects any length but 32. Changing the first pair from
    // b4 to b5 raises the sum from 0x300 to 0x301 and fails; sums of 0x300, 0x100 and 0 all pass.
    const std::pair<const char*, int> cases[] = {
        {"b400000000000010000000D0D0123456", 0},  // sum 0x300
        {"b500000000000010000000D0D0123456", -1}, // sum 0x301
        {"b400000000000010000000D0D012345", -2},
        {"b400000000000010000000D0D01234567", -2},
        {"", -2},
        // A pair that is no number counts as the pair before it: 0x80 + 0x80.
        {"80zz0000000000000000000000000000", 0},
        {"zz000000000000000000000000000000", 0},
    };
    for (const auto& [serial, result] : cases)
        EXPECT_EQ(CheckSerialNumber(serial), result) << serial;
}

TEST(SerialNumberTest, MacTextCheck)
{
    // An empty text passes, and so do mixed-case hex digits; dashes, a non-hex digit or a short
    // last pair give -1.
    const std::pair<const char*, int> cases[] = {
        {"", 0}, {"00:D0:d0:12:34:56", 0}, {"00-d0-d0-00-00-01", -1}, {"00:d0:d0:00:00:0g", -1}, {"00:d0:d0:00:00:0", -1},
    };
    for (const auto& [mac, result] : cases)
        EXPECT_EQ(CheckMacText(mac), result) << mac;
}

TEST(SerialNumberTest, GeneratedSerialNumbersPassTheCheck)
{
    // A full MAC gives the same 32-character serial the other tests use.
    EXPECT_EQ(MakeSerialNumber("001", "00:D0:D0:12:34:56"), "b400000000000010000000D0D0123456");
    const std::string empty = MakeSerialNumber("001", "");
    EXPECT_EQ(empty.size(), 20u);
    EXPECT_EQ(empty, "f0000000000000100000") << "the check byte covers the batch number alone";
    // Round trip: for each MAC, the generated serial passes CheckSerialNumber with 0.
    for (const char* mac : {"ff:ff:ff:ff:ff:ff", "00:00:00:00:00:00", "12:34:56:78:9a:bc"})
        EXPECT_EQ(CheckSerialNumber(MakeSerialNumber("A7Z", mac)), 0) << mac;
}

// Typing a serial number writes it and its MAC address into the file at once.
TEST(SerialEntryTest, EveryChangeIsWrittenToTheRecordAndTheFile)
{
    struct Case {
        const char* sample;
        ModelFamily family;
        // Family 1 keeps the MacAddr already in the file, although the record in memory still
        // takes the new MAC.
        bool writesMac;
    };
    const Case cases[] = {{"family4.ini", 4, true}, {"family1.ini", 1, false}, {"family5_drm_irdeto.ini", 5, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sample);
        SimulatorOptions options;
        options.family = c.family;
        BoxCycle cycle(c.sample, options);
        cycle.Connect();
        // The file's MAC before typing, to compare against for the family that does not write it.
        const std::string macBefore = cycle.FileValue("MacAddr");
        StationWindow::Type(cycle.Page(), IDC_SERIAL, "b400000000000010000000D0D0123456");
        EXPECT_EQ(cycle.Text(IDC_MAC), "00:D0:D0:12:34:56");
        // The file is checked only after the pause, because the write waits for it while the MAC
        // field follows each key.
        cycle.PauseAfterEntry();
        EXPECT_EQ(cycle.FileValue("ProductID"), "b400000000000010000000D0D0123456");
        EXPECT_EQ(cycle.FileValue("MacAddr"), c.writesMac ? "00:D0:D0:12:34:56" : macBefore);
        const auto record = RecordInUse(cycle.w.station.config);
        EXPECT_STREQ(record->ProductID(), "b400000000000010000000D0D0123456");
        EXPECT_STREQ(record->MacAddr(), "00:D0:D0:12:34:56");
    }
}

// A barcode scanner ends each serial number with Enter: it presses no button.
TEST(SerialEntryTest, ScannersEnterPressesNothing)
{
    BoxCycle cycle("family4.ini", BoxOfFamily(4));
    cycle.Connect();
    // Baseline count of exchanges; pressing Enter must add none.
    const std::size_t exchanges = cycle.box->Exchanges().size();
    QWidget* serial = cycle.Page().GetDlgItem(IDC_SERIAL);
    QTest::keyClicks(serial, QStringLiteral("b400000000000010000000D0D0123456"));
    QTest::keyClick(serial, Qt::Key_Return);
    // Return and the keypad's Enter are separate keys, so both are sent.
    QTest::keyClick(serial, Qt::Key_Enter);
    StationWindow::Settle();
    EXPECT_TRUE(cycle.w.prompter.Boxes().empty());
    EXPECT_EQ(cycle.box->Exchanges().size(), exchanges);
    EXPECT_EQ(cycle.Text(IDC_STATUS), "忙碌，保持连接.");
    EXPECT_EQ(cycle.Text(IDC_SERIAL), "b400000000000010000000D0D0123456");
}

TEST(SerialEntryTest, SerialEditHoldsNoMoreThanTheRecord)
{
    BoxCycle cycle("family3.ini", BoxOfFamily(3));
    cycle.Connect();
    // 70 characters go into an edit capped at 63: the extra seven are lost in both the edit and
    // the file.
    StationWindow::Type(cycle.Page(), IDC_SERIAL, std::string(70, '7'));
    cycle.PauseAfterEntry();
    EXPECT_EQ(cycle.Text(IDC_SERIAL).size(), 63u);
    EXPECT_EQ(cycle.FileValue("ProductID"), std::string(63, '7'));
}

TEST(SerialEntryTest, FailedWritesAreReportedOncePerFailure)
{
    BoxCycle cycle("family4.ini", BoxOfFamily(4));
    cycle.Connect();
    const std::string realFile = cycle.w.station.config.CurrentCfgFile;
    // Points the file path into a folder that does not exist, so every write of the typed serial
    // fails.
    std::strcpy(cycle.w.station.config.CurrentCfgFile, cycle.w.dir.File("gone/cfg.ini").c_str());
    StationWindow::Type(cycle.Page(), IDC_SERIAL, "1234");
    cycle.PauseAfterEntry();
    EXPECT_EQ(cycle.w.prompter.Boxes().size(), 1u) << "not once per keystroke";
    std::strcpy(cycle.w.station.config.CurrentCfgFile, realFile.c_str());
    // One more key after restoring the path; the file then gets the whole text 12345, the four
    // earlier keys included.
    StationWindow::Type(cycle.Page(), IDC_SERIAL, "5");
    cycle.PauseAfterEntry();
    EXPECT_EQ(cycle.FileValue("ProductID"), "12345") << "writing works again";
    std::strcpy(cycle.w.station.config.CurrentCfgFile, cycle.w.dir.File("gone/cfg.ini").c_str());
    StationWindow::Type(cycle.Page(), IDC_SERIAL, "6");
    cycle.PauseAfterEntry();
    // A second box appears only because a write succeeded in between.
    EXPECT_EQ(cycle.w.prompter.Boxes().size(), 2u) << "a new failure is told again";
}

} // namespace

namespace {

// The generator's controls stay disabled on the page; the generator itself works.
TEST(SerialGeneratorTest, ChecksItsInputsThenEntersTheSerialNumber)
{
    struct Case {
        const char* mac;
        const char* batch;
        const char* message; // null: a serial number is made
        // The control expected to hold the focus after the message box.
        int focus;
    };
    const Case cases[] = {
        {"00-d0-d0-00-00-01", "001", "MAC地址格式有误!!!", IDC_MAC},
        {"00:D0:D0:12:34:56", "01", "生产批次填写有误!!!", IDC_BATCH},
        {"00:D0:D0:12:34:56", "001", nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.batch);
        SimulatorOptions options;
        options.family = 4;
        BoxCycle cycle("family4.ini", options);
        cycle.Connect();
        // The raw file before the attempt, for a byte-for-byte comparison on failure.
        const std::string before = cycle.w.dir.Read("cfg.ini");
        cycle.Page().SetDlgItemText(IDC_MAC, QString::fromLatin1(c.mac));
        cycle.Page().SetDlgItemText(IDC_BATCH, QString::fromLatin1(c.batch));
        cycle.Page().MakeSerialNumber();
        if (c.message != nullptr) {
            EXPECT_EQ(cycle.w.prompter.Texts(), std::vector<std::string>{c.message});
            // The generator's disabled controls cannot take the focus, so either outcome is
            // accepted.
            EXPECT_TRUE(cycle.Page().GetDlgItem(c.focus)->hasFocus() || !cycle.Page().IsDlgItemEnabled(c.focus));
            EXPECT_EQ(cycle.w.dir.Read("cfg.ini"), before) << "nothing is written";
            continue;
        }
        EXPECT_TRUE(cycle.w.prompter.Boxes().empty());
        EXPECT_EQ(cycle.Text(IDC_SERIAL), "b400000000000010000000D0D0123456");
        EXPECT_EQ(cycle.FileValue("ProductID"), "b400000000000010000000D0D0123456");
        EXPECT_EQ(cycle.FileValue("MacAddr"), "00:D0:D0:12:34:56");
        // The batch text is kept in Settings as the product group.
        EXPECT_STREQ(cycle.w.station.config.Settings.ProductGroup, "001");
    }
}

} // namespace
