#include "production/config_page.h"

#include "config/config_readers.h"
#include "link/station.h"
#include "production/link_state.h"
#include "production/status_texts.h"
#include "resources/resource.h"

namespace {

constexpr int kSelfTestFields[] = {IDC_ST_MAC,      IDC_ST_USB1,     IDC_ST_USB2,   IDC_ST_USB_COUNT,
                                   IDC_ST_NET_TYPE, IDC_ST_IP,       IDC_ST_HOME_PAGE, IDC_ST_SERIAL,
                                   IDC_ST_SMARTCARD};

} // namespace

CConfigPage::CConfigPage(Station& station) : CPropertyPage(IDD_PRODUCTION_PAGE), m_station(station) {}

bool CConfigPage::OnInitDialog()
{
    CPropertyPage::OnInitDialog();
    SetConnectedState(false);
    SetStatus(kStatusIdle);
    SetDlgItemText(IDC_PARTITION, QString::fromUtf8("选择"));
    ReadWlanConfig(m_station.config.CurrentCfgFile, nullptr, &m_station.config.Settings);
    ReloadConnectionFields(0);
    return true;
}

int CConfigPage::ReloadConnectionFields(int flag)
{
    if (flag != 0 || !IsCreated())
        return 0;
    const StationSettings& settings = m_station.config.Settings;
    SetDlgItemBytes(IDC_BOX_IP, settings.InitIP);
    SetDlgItemBytes(IDC_PASSWORD, settings.SysPwd);
    CheckDlgButton(IDC_AUTO_MAC, settings.AutoMac);
    m_autoMac = settings.AutoMac != 0;
    CheckDlgButton(IDC_AUTO_IP, settings.AutoIp);
    m_autoIp = settings.AutoIp != 0;
    CheckDlgButton(IDC_AUTO_ID, settings.AutoProID);
    m_autoProductId = false;
    SetDlgItemText(IDC_UPGRADE_URL, QStringLiteral("http://"));
    ShowUnitValues(false);
    ClearSelfTestFields();
    return 0;
}

void CConfigPage::SetConnectedState(bool connected)
{
    EnableDlgItem(IDC_CONNECT, !connected);
    EnableDlgItem(IDC_BOX_IP, !connected);
    EnableDlgItem(IDC_PASSWORD, !connected);
    EnableDlgItem(IDC_DISCONNECT, connected);
    EnableDlgItem(IDC_TELNET, connected);
    EnableDlgItem(IDC_MAC, connected && !m_autoMac);
    EnableDlgItem(IDC_UNIT_IP, connected && !m_autoIp);
    EnableDlgItem(IDC_AUTO_MAC, connected);
    EnableDlgItem(IDC_AUTO_IP, connected);
    EnableDlgItem(IDC_AUTO_ID, false);
    for (int id : {IDC_CONFIGURE, IDC_REBOOT, IDC_SELF_TEST, IDC_UPGRADE_MTD, IDC_UPGRADE_URL, IDC_PARTITION})
        EnableDlgItem(id, connected);
    for (int id : kSelfTestFields)
        EnableDlgItem(id, false);
    for (int id : {IDC_BATCH, IDC_MAKE_SERIAL, IDC_ST_BLOCK_STATUS, IDC_ST_BAD_BLOCKS})
        EnableDlgItem(id, false);
}

void CConfigPage::ShowUnitValues(bool clear)
{
    if (clear) {
        for (int id : {IDC_MAC, IDC_UNIT_IP, IDC_SERIAL, IDC_BATCH})
            SetDlgItemText(id, QString());
        return;
    }
    if (const auto record = RecordInUse(m_station.config))
        SetDlgItemBytes(IDC_UNIT_IP, record->IpAddr());
    SetDlgItemBytes(IDC_BATCH, m_station.config.Settings.ProductGroup);
}

void CConfigPage::ClearSelfTestFields()
{
    for (int id : kSelfTestFields)
        SetDlgItemText(id, QString());
}

void CConfigPage::SetStatus(const char* text) { SetDlgItemText(IDC_STATUS, QString::fromUtf8(text)); }

void CConfigPage::PostLinkState(WPARAM browseAllowed, LPARAM reloadBasicPage)
{
    if (m_linkStateTarget != nullptr)
        PostMessage(m_linkStateTarget, WM_LINK_STATE, browseAllowed, reloadBasicPage);
}

void CConfigPage::OnCommand(int id, int code)
{
    if (code != BN_CLICKED)
        return;
    if (id == IDC_AUTO_MAC) {
        m_autoMac = IsDlgButtonChecked(IDC_AUTO_MAC) != 0;
        EnableDlgItem(IDC_MAC, !m_autoMac);
    } else if (id == IDC_AUTO_IP) {
        m_autoIp = IsDlgButtonChecked(IDC_AUTO_IP) != 0;
        EnableDlgItem(IDC_UNIT_IP, !m_autoIp);
    }
}
