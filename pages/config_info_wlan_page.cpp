/*
 * Fills the WLAN and TR-069 page from the station's configuration each time the page becomes
 * active, choosing the record by model family. Families 1, 3 and 4 have records of their own,
 * families 2 and 5 read the record in use through the DRM layout, and family 0 clears the boxes.
 * ShowWlanBlock writes the text fields straight to the controls and sets the two member values.
 * The final UpdateData(false) then pushes those values into the check box and combo box through
 * DoDataExchange.
 */
#include "pages/config_info_wlan_page.h"

#include "dialog/data_exchange.h"
#include "link/station.h"
#include "resources/resource.h"

CConfigInfoWlanPage::CConfigInfoWlanPage(Station& station) : CPropertyPage(IDD_WLAN_PAGE), m_station(station) {}

bool CConfigInfoWlanPage::OnSetActive()
{
    // The first activation follows the page's initialisation at once, so
    // loading here also covers the first selection.
    LoadFromRecord();
    return CPropertyPage::OnSetActive();
}

void CConfigInfoWlanPage::DoDataExchange(CDataExchange* dx)
{
    DDX_Check(dx, IDC_WLAN_ENABLE, m_usingWlan);
    // The record's EncryptionMethod becomes the combo index unchanged, so its values must follow
    // the order of the list's entries.
    DDX_CBIndex(dx, IDC_WLAN_ENCRYPTION, m_encryption);
}

template <class Record>
void CConfigInfoWlanPage::ShowWlanBlock(const Record& r, bool showAccessPoint)
{
    SetDlgItemBytes(IDC_CFG_VERSION, r.Version);
    if (showAccessPoint)
        SetDlgItemBytes(IDC_WLAN_NETWORK, r.AccessPoint);
    SetDlgItemBytes(IDC_WLAN_KEY, r.EncryptionKey);
    SetDlgItemBytes(IDC_ACS_ADDRESS, r.ACSAddress);
    SetDlgItemBytes(IDC_ACS_USER, r.ACSUserName);
    SetDlgItemBytes(IDC_ACS_PASSWORD, r.ACSPassword);
    m_usingWlan = r.UsingWLAN;
    m_encryption = r.EncryptionMethod;
}

void CConfigInfoWlanPage::LoadFromRecord()
{
    ConfigState& config = m_station.config;
    switch (config.CurrentModelFamily) {
    case 0:
        // Family 0 files have no WLAN or TR-069 keys.
        SetDlgItemText(IDC_CFG_VERSION, QString());
        SetDlgItemText(IDC_WLAN_NETWORK, QString());
        SetDlgItemText(IDC_WLAN_KEY, QString());
        SetDlgItemText(IDC_ACS_ADDRESS, QStringLiteral(" "));
        SetDlgItemText(IDC_ACS_USER, QStringLiteral(" "));
        SetDlgItemText(IDC_ACS_PASSWORD, QStringLiteral(" "));
        m_usingWlan = 0;
        m_encryption = 0;
        break;
    case 1: ShowWlanBlock(config.Family1Record, true); break;
    case 3: ShowWlanBlock(config.Family3Record, true); break;
    case 4: ShowWlanBlock(config.Family4Record, true); break;
    // When RecordInUse gives nothing, the text boxes and both member values keep what the previous
    // activation left.
    case 2:
    case 5:
        // The DRM families leave the network list with the text it had.
        if (const auto record = RecordInUse(config))
            ShowWlanBlock(*reinterpret_cast<const StbConfigDrm*>(record->data), false);
        break;
    // Any other family changes no box, but UpdateData(false) below still pushes the current member
    // values.
    default: break;
    }
    UpdateData(false);
}
