/*
 * Sets up a station window against a started simulated box on its own loopback address, with a
 * copied sample whose InitIP names that box, and offers the steps tests chain: connecting,
 * pausing, requesting an upgrade, and reading back the configuration file and the last record the
 * box received. The box is started before the file is written so its address is known, and InitIP
 * is written before Open so the window reads it at start-up. ExpectNextBoxWorks checks that, after
 * a test's own scenario, a fresh family 4 box on another address still completes a connect,
 * configure and self-test cycle.
 */
#include "tests/support/qt/box_cycle.h"

#include "ini/profile.h"
#include "resources/resource.h"
#include "tests/support/loopback.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>

BoxCycle::BoxCycle(const std::string& sample, SimulatorOptions options)
{
    // Whatever address the caller set is overwritten.
    options.address = UniqueLoopbackAddress();
    box = std::make_unique<StbSimulator>(std::move(options));
    // A failed start is reported, but the setup goes on.
    EXPECT_TRUE(box->Start()) << box->Error();
    cfgFile = w.CopySample(sample);
    WritePrivateProfileStringA("Other", "InitIP", box->Address().c_str(), cfgFile.c_str());
    w.Remember(cfgFile);
    w.Open();
    // Drops the boxes shown while opening, so tests compare only their own.
    w.prompter.Clear();
    // A silent box fails an exchange within half a second instead of fifteen.
    w.station.link.SetTimeouts(std::chrono::milliseconds(500), std::chrono::milliseconds(500));
}

std::string BoxCycle::FileValue(const char* key) const
{
    char value[128] = {};
    GetPrivateProfileStringA("StbCfg", key, "<none>", value, sizeof value, cfgFile.c_str());
    return value;
}

std::string BoxCycle::ReceivedText(std::size_t offset) const
{
    const std::vector<uint8_t> record = box->LastConfigureRecord();
    // An offset at or past the end, such as an offset equal to the size, gives an empty text.
    if (record.size() <= offset)
        return {};
    const auto* text = reinterpret_cast<const char*>(record.data() + offset);
    // strnlen stops at the record's end when the field has no terminating zero: for a 10-byte
    // record, offset 6 and no zero, the text is 4 bytes.
    return std::string(text, strnlen(text, record.size() - offset));
}

// Moving the manual clock on one second rings every alarm due within it.
void BoxCycle::PauseAfterEntry() { w.clock.Advance(std::chrono::seconds(1)); }

void BoxCycle::Connect()
{
    Click(IDC_CONNECT);
    w.prompter.Clear();
}

void BoxCycle::RequestUpgrade()
{
    Page().SetDlgItemText(IDC_PARTITION, QStringLiteral("  1"));
    // The dialog is modal: it is answered from the event loop it runs.
    QTimer::singleShot(0, [] {
        QWidget* dialog = QApplication::activeModalWidget();
        ASSERT_NE(dialog, nullptr);
        auto* edit = dialog->findChild<QLineEdit*>("idc1129");
        ASSERT_NE(edit, nullptr);
        QTest::keyClicks(edit, QStringLiteral("7193"));
        QTest::keyClick(edit, Qt::Key_Return);
    });
    Click(IDC_UPGRADE_MTD);
}

void BoxCycle::ExpectNextBoxWorks()
{
    // Disconnect is clicked only when enabled, since Click reports a disabled button as a failure.
    if (Page().IsDlgItemEnabled(IDC_DISCONNECT))
        Click(IDC_DISCONNECT);
    SimulatorOptions options = BoxOfFamily(4);
    options.address = UniqueLoopbackAddress();
    StbSimulator next(options);
    ASSERT_TRUE(next.Start()) << next.Error();
    // Points the page at the new box, so Connect reaches it rather than the constructor's box.
    Page().SetDlgItemText(IDC_BOX_IP, QString::fromStdString(next.Address()));
    // Cleared first, so Texts holds only this cycle's boxes.
    w.prompter.Clear();
    Click(IDC_CONNECT);
    StationWindow::Type(Page(), IDC_SERIAL, "b400000000000010000000D0D0123456");
    Click(IDC_CONFIGURE);
    Click(IDC_SELF_TEST);
    EXPECT_EQ(w.prompter.Texts(),
              (std::vector<std::string>{"连接的机顶盒型号为: QMR426(HWDT-VX742-000)\n", "机顶盒信息配置成功!!!"}));
    EXPECT_EQ(Text(IDC_STATUS), "忙碌，保持连接.");
    EXPECT_TRUE(w.station.link.IsOpen());
    // A record on the local box shows that configure reached the new box, not the old one.
    EXPECT_EQ(next.LastConfigureRecord().size(), 4208u) << "the next box received its record";
}
