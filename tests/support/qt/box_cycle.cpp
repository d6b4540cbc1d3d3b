#include "tests/support/qt/box_cycle.h"

#include "platform/profile.h"
#include "resources/resource.h"
#include "tests/support/loopback.h"

#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>

BoxCycle::BoxCycle(const std::string& sample, SimulatorOptions options)
{
    options.address = UniqueLoopbackAddress();
    box = std::make_unique<StbSimulator>(std::move(options));
    EXPECT_TRUE(box->Start()) << box->Error();
    cfgFile = w.CopySample(sample);
    WritePrivateProfileStringA("Other", "InitIP", box->Address().c_str(), cfgFile.c_str());
    w.Remember(cfgFile);
    w.Open();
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
    if (record.size() <= offset)
        return {};
    const auto* text = reinterpret_cast<const char*>(record.data() + offset);
    return std::string(text, strnlen(text, record.size() - offset));
}

void BoxCycle::PauseAfterEntry() { QTest::qWait(300); }

void BoxCycle::Connect()
{
    Click(IDC_CONNECT);
    w.prompter.Clear();
}
