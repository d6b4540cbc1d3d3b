/*
 * Shows the configuration record in use as a page whose controls are all disabled. OnInitDialog
 * disables every control in the basic id range and the feature check boxes, marks the page as
 * initialised and loads. LoadFromRecord returns early until then, and also when no record is in
 * use. It reads the record through its common layout, copies text fields straight into controls,
 * converts the numeric fields into the members DoDataExchange binds, and pushes them with
 * UpdateData(false).
 */
#include "pages/inform_page.h"

#include "dialog/data_exchange.h"
#include "link/station.h"
#include "resources/resource.h"

#include <cstring>

namespace {

// A ConTimeout of exactly this value marks dual stack as on; any other value checks the "dual
// stack off" box.
constexpr uint32_t kDualStackOn = 99;
constexpr unsigned kMaxHiddenValue = 9999;

} // namespace

CInformPage::CInformPage(Station& station) : CPropertyPage(IDD_BASIC_PAGE), m_station(station) {}

bool CInformPage::OnInitDialog()
{
    CPropertyPage::OnInitDialog();
    // Every id from IDC_BASIC_FIRST to IDC_BASIC_LAST inclusive is disabled, so a control placed
    // on this page needs an id inside that range to be covered.
    for (int id = IDC_BASIC_FIRST; id <= IDC_BASIC_LAST; ++id)
        EnableDlgItem(id, false);
    // The feature check boxes show record data too: a view lets none of them be clicked.
    for (int id : {IDC_BASIC_WATCHDOG, IDC_BASIC_BOOT_UPGRADE, IDC_BASIC_FAST_SEND, IDC_BASIC_DUAL_STACK_OFF,
                   IDC_BASIC_DHCP_AUTH})
        EnableDlgItem(id, false);
    // Set before the load, because LoadFromRecord returns at once while this is false.
    m_initialised = true;
    LoadFromRecord();
    return true;
}

void CInformPage::DoDataExchange(CDataExchange* dx)
{
    DDX_CBIndex(dx, IDC_BASIC_OPERATOR, m_operator);
    DDX_CBIndex(dx, IDC_BASIC_LANGUAGE, m_language);
    DDX_CBIndex(dx, IDC_BASIC_TIME_ZONE, m_timeZone);
    DDX_CBIndex(dx, IDC_BASIC_TV_STANDARD, m_videoStandard);
    DDX_Check(dx, IDC_BASIC_PROXY_FLAG, m_proxyFlag);
    DDX_Check(dx, IDC_BASIC_ACCEPT_COOKIE, m_acceptCookie);
    DDX_Text(dx, IDC_BASIC_DOG_VALUE, m_dogValue);
    DDV_MinMaxUInt(dx, IDC_BASIC_DOG_VALUE, m_dogValue, 0, kMaxHiddenValue);
    DDX_Text(dx, IDC_BASIC_UPDATE_VALUE, m_updateValue);
    DDV_MinMaxUInt(dx, IDC_BASIC_UPDATE_VALUE, m_updateValue, 0, kMaxHiddenValue);
    DDX_Text(dx, IDC_BASIC_FAST_VALUE, m_fastValue);
    DDV_MinMaxUInt(dx, IDC_BASIC_FAST_VALUE, m_fastValue, 0, kMaxHiddenValue);
    DDX_Radio(dx, IDC_BASIC_PPPOE, m_netType);
    DDX_Radio(dx, IDC_BASIC_IDLE_NEVER, m_idleTimeout);
    DDX_Check(dx, IDC_BASIC_WATCHDOG, m_watchdog);
    DDX_Check(dx, IDC_BASIC_BOOT_UPGRADE, m_bootUpgrade);
    DDX_Check(dx, IDC_BASIC_FAST_SEND, m_fastSend);
    DDX_Check(dx, IDC_BASIC_DUAL_STACK_OFF, m_dualStackOff);
    DDX_Check(dx, IDC_BASIC_DHCP_AUTH, m_dhcpAuth);
}

void CInformPage::LoadFromRecord()
{
    if (!m_initialised)
        return;
    const auto record = RecordInUse(m_station.config);
    if (!record)
        return;
    const ModelFamily family = m_station.config.CurrentModelFamily;
    auto& r = *reinterpret_cast<StbConfigCommon*>(record->data);
    // The proxy exception list is read as a C string that starts right after the common block in
    // the record's data, so the record must hold it there, terminated.
    const char* proxyExcept = reinterpret_cast<const char*>(record->data + sizeof(StbConfigCommon));

    SetDlgItemBytes(IDC_BASIC_MAC, r.MacAddr);
    SetDlgItemBytes(IDC_BASIC_PPPOE_USER, r.PppoeUser);
    SetDlgItemBytes(IDC_BASIC_PPPOE_PASSWORD, r.PppoePwd);
    SetDlgItemBytes(IDC_BASIC_DHCPP_USER, r.DHCPPUser);
    SetDlgItemBytes(IDC_BASIC_DHCPP_PASSWORD, r.DHCPPPw);
    SetDlgItemBytes(IDC_BASIC_IP, r.IpAddr);
    SetDlgItemBytes(IDC_BASIC_NETMASK, r.NetMask);
    SetDlgItemBytes(IDC_BASIC_GATEWAY, r.GateWay);
    SetDlgItemBytes(IDC_BASIC_DNS, r.DNS);
    SetDlgItemBytes(IDC_BASIC_HOME_PAGE, r.HomePage);
    SetDlgItemBytes(IDC_BASIC_VERSION_SERVER, r.VersionServer);
    SetDlgItemBytes(IDC_BASIC_CONFIG_SERVER, r.ConfigServer);
    SetDlgItemBytes(IDC_BASIC_TIME_SERVER, r.TimeServer);
    SetDlgItemBytes(IDC_BASIC_PROXY_HTTP_IP, r.ProxyHttpIP);
    SetDlgItemBytes(IDC_BASIC_PROXY_FTP_IP, r.ProxyFTPIP);
    SetDlgItemBytes(IDC_BASIC_PROXY_SECURE_IP, r.ProxySecureIP);
    SetDlgItemBytes(IDC_BASIC_PROXY_EXCEPT, proxyExcept);
    SetDlgItemBytes(IDC_BASIC_PRODUCT_ID, r.ProductID);
    SetDlgItemBytes(IDC_BASIC_AUC_LICENCE, r.AucLicence);
    SetDlgItemBytes(IDC_BASIC_SERVICE_USER, r.ServiceUser);
    SetDlgItemBytes(IDC_BASIC_SERVICE_PASSWORD, r.ServicePwd);

    m_netType = r.NetType;
    const uint32_t conTimeout = r.ConTimeout;
    // The radio index is ConTimeout / 15 capped at 4: 0 to 14 gives 0, 30 gives 2, and 60 or more
    // gives 4, including the dual-stack value 99.
    m_idleTimeout = static_cast<int>(conTimeout / 15 < 4 ? conTimeout / 15 : 4);
    // TimeZone 8 selects the first entry and 0 the second; any other value leaves m_timeZone as
    // the previous load set it.
    if (r.TimeZone == 8)
        m_timeZone = 0;
    else if (r.TimeZone == 0)
        m_timeZone = 1;
    m_proxyFlag = r.ProxyFlag;
    // DRM families store 99 for cookies accepted and anything else counts as off; other families
    // use the stored value as the check state directly.
    m_acceptCookie = IsDrmFamily(family) ? (r.AcceptCookie == 99 ? 1 : 0) : r.AcceptCookie;
    // The feature boxes are checked only for a value of exactly 1, while the edit boxes below show
    // the raw numbers.
    m_watchdog = r.dog == 1;
    m_bootUpgrade = r.update == 1;
    m_fastSend = r.fast == 1;
    m_dualStackOff = conTimeout != kDualStackOn;
    m_dhcpAuth = std::strcmp(proxyExcept, "dhcpauth") == 0;
    // For family 0 the three value boxes keep their previous numbers, which start at 0.
    if (family != 0) {
        m_dogValue = r.dog;
        m_updateValue = r.update;
        m_fastValue = r.fast;
    }
    // This writes into the record's data, since r refers to it, so the change outlives the page.
    if ((family == 0 || family == 1) && r.Language == 1)
        r.Language = 0;
    m_language = r.Language;
    // DRM families store the video standard one above the combo index: a stored 1 selects the
    // first entry.
    m_videoStandard = IsDrmFamily(family) ? r.TVStandard - 1 : r.TVStandard;
    m_operator = r.Em10Mode;
    UpdateData(false);
}
