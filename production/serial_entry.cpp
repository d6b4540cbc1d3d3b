// Serial numbers on the production page: every change of the serial edit
// derives the MAC address and writes both into the record and the file.
#include "production/config_page.h"

#include "config/record_text.h"
#include "dialog/prompter.h"
#include "ini/profile.h"
#include "link/station.h"
#include "production/serial_number.h"
#include "resources/resource.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

// Upper bound on the bytes read from the serial and batch edits.
constexpr std::size_t kSerialTextMax = 1024;
// Six pairs of digits and five colons.
constexpr std::size_t kMacTextMax = 17;
// The batch must be exactly three characters, which keeps the generated serial at 32 characters.
constexpr std::size_t kBatchLength = 3;

} // namespace

void CConfigPage::OnSerialChanged()
{
    const std::string serial = GetDlgItemBytes(IDC_SERIAL, kSerialTextMax);
    // The MAC is derived on every change, even with no record in use, so the MAC edit always
    // follows the serial edit.
    const std::string mac = MacFromSerial(serial);
    SetDlgItemBytes(IDC_MAC, mac);
    const auto record = RecordInUse(m_station.config);
    // With no record in use only the MAC edit changes; nothing is stored or written.
    if (!record)
        return;
    StoreRecordText(record->ProductID(), sizeof(StbConfigCommon::ProductID), serial);
    StoreRecordText(record->MacAddr(), sizeof(StbConfigCommon::MacAddr), mac);
    std::vector<std::pair<std::string, std::string>> values = {{"ProductID", record->ProductID()}};
    // Family 1 writes only ProductID to the file, though the MAC is still stored in the record
    // above.
    if (m_station.config.CurrentModelFamily != 1)
        values.emplace_back("MacAddr", record->MacAddr());
    m_serialWrite.Set(m_station.config.CurrentCfgFile, std::move(values));
}

void CConfigPage::MakeSerialNumber()
{
    const std::string mac = GetDlgItemBytes(IDC_MAC, kMacTextMax);
    // CheckMacText accepts an empty text, so an empty MAC passes and the serial then carries no
    // MAC digits.
    if (CheckMacText(mac) != 0) {
        AfxMessageBox(QString::fromUtf8("MAC地址格式有误!!!"));
        GotoDlgCtrl(IDC_MAC);
        return;
    }
    const std::string batch = GetDlgItemBytes(IDC_BATCH, kSerialTextMax);
    if (batch.size() != kBatchLength) {
        AfxMessageBox(QString::fromUtf8("生产批次填写有误!!!"));
        GotoDlgCtrl(IDC_BATCH);
        return;
    }
    ConfigState& config = m_station.config;
    // The batch is saved to the settings and the file before the serial is built from it.
    StoreRecordText(config.Settings.ProductGroup, sizeof config.Settings.ProductGroup, batch);
    WritePrivateProfileStringA("Other", "ProductGroup", config.Settings.ProductGroup, config.CurrentCfgFile);

    const std::string serial = ::MakeSerialNumber(batch, mac);
    SetDlgItemBytes(IDC_SERIAL, serial);
    if (const auto record = RecordInUse(config))
        StoreRecordText(record->ProductID(), sizeof(StbConfigCommon::ProductID), serial);
    FlushSerialEntry();
}
