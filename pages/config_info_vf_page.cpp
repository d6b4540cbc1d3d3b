#include "pages/config_info_vf_page.h"

#include "config/record_text.h"
#include "dialog/data_exchange.h"
#include "link/station.h"
#include "resources/resource.h"

#include <cstddef>
#include <cstring>
#include <string>

namespace {

constexpr ModelFamily kPhoneFamily = 4;

// A record text into its control, or the control's text back, cut so that the
// field keeps its terminator.
template <std::size_t N>
void ExchangeText(CWnd& page, bool store, int id, char (&field)[N])
{
    if (!store) {
        page.SetDlgItemBytes(id, field);
        return;
    }
    StoreRecordText(field, N, page.GetDlgItemBytes(id, N - 1));
}

// The member from the field, or the field's new value from the member. The
// record is packed, so its numbers cannot be bound by reference: the caller
// assigns the result back (on load, the field's own value).
template <class Member, class Field>
Field ExchangeValue(bool store, Member& member, Field field)
{
    if (store)
        return static_cast<Field>(member);
    member = static_cast<Member>(field);
    return field;
}

// Whether the fields this page stores (btname to the end of the record) still
// hold what it loaded. Anything else may change under the page meanwhile,
// e.g. the production counters advancing MacAddr.
bool VideoPhoneFieldsUnchanged(const StbConfigPhone& loaded, const StbConfigPhone& now)
{
    constexpr std::size_t first = offsetof(StbConfigPhone, btname);
    return std::memcmp(reinterpret_cast<const char*>(&loaded) + first, reinterpret_cast<const char*>(&now) + first,
                       sizeof now - first) == 0;
}

} // namespace

CConfigInfoVFPage::CConfigInfoVFPage(Station& station) : CPropertyPage(IDD_VF_PAGE), m_station(station) {}

bool CConfigInfoVFPage::OnInitDialog()
{
    CPropertyPage::OnInitDialog();
    for (const int id : {IDC_VF_BTNAME, IDC_VF_PIN, IDC_VF_WHITE_BALANCE, IDC_VF_BRIGHTNESS, IDC_VF_CONTRAST,
                         IDC_VF_SATURATION, IDC_VF_PROXY_PORT, IDC_VF_REGISTRAR_PORT, IDC_VF_PROXY_ADDR,
                         IDC_VF_REGISTRAR_ADDR, IDC_VF_NICKNAME, IDC_VF_NUMBER, IDC_VF_PASSWORD, IDC_VF_AUDIO_OUT,
                         IDC_VF_CALL_RATE, IDC_VF_CALL_PORT, IDC_VF_HINT, IDC_VF_SEND_VIDEO, IDC_VF_LINK_TEST,
                         IDC_VF_CALL_IP})
        EnableDlgItem(id, false);
    return true;
}

void CConfigInfoVFPage::DoDataExchange(CDataExchange* dx)
{
    DDX_Text(dx, IDC_VF_WHITE_BALANCE, m_whiteBalance);
    DDX_Text(dx, IDC_VF_BRIGHTNESS, m_brightness);
    DDX_Text(dx, IDC_VF_CONTRAST, m_contrast);
    DDX_Text(dx, IDC_VF_SATURATION, m_saturation);
    DDX_Check(dx, IDC_VF_SEND_VIDEO, m_sendVideo);
    DDX_Check(dx, IDC_VF_LINK_TEST, m_linkTest);
    DDX_Check(dx, IDC_VF_CALL_IP, m_callIp);
    DDX_CBIndex(dx, IDC_VF_AUDIO_OUT, m_audioOut);
    DDX_Text(dx, IDC_VF_CALL_RATE, m_callRate);
    DDX_Text(dx, IDC_VF_CALL_PORT, m_callPort);
    DDX_CBIndex(dx, IDC_VF_HINT, m_hint);
    DDX_Text(dx, IDC_VF_PROXY_PORT, m_proxyPort);
    DDX_Text(dx, IDC_VF_REGISTRAR_PORT, m_registrarPort);
}

bool CConfigInfoVFPage::OnSetActive()
{
    ConfigState& config = m_station.config;
    // Other families have no videophone settings: the page keeps what it showed.
    if (config.CurrentModelFamily == kPhoneFamily) {
        ExchangeWithRecord(config.Family4Record, false);
        m_loaded = config.Family4Record;
    } else {
        m_loaded.reset();
    }
    UpdateData(false);
    return CPropertyPage::OnSetActive();
}

bool CConfigInfoVFPage::OnKillActive()
{
    if (!UpdateData(true))
        return false;
    ConfigState& config = m_station.config;
    // A file loaded through Browse while the page was showing has replaced
    // the values the page shows; they must not overwrite it.
    if (config.CurrentModelFamily == kPhoneFamily && m_loaded &&
        VideoPhoneFieldsUnchanged(*m_loaded, config.Family4Record))
        ExchangeWithRecord(config.Family4Record, true);
    return CPropertyPage::OnKillActive();
}

void CConfigInfoVFPage::ExchangeWithRecord(StbConfigPhone& r, bool store)
{
    // The bluetooth MAC is the unit's own MacAddr: shown, never written from here.
    if (!store)
        SetDlgItemBytes(IDC_VF_BTMAC, r.MacAddr);
    ExchangeText(*this, store, IDC_VF_BTNAME, r.btname);
    ExchangeText(*this, store, IDC_VF_PIN, r.pin);
    // The camera rows pair crosswise with the record, both ways.
    r.brightness = ExchangeValue(store, m_whiteBalance, r.brightness);
    r.whiteness = ExchangeValue(store, m_brightness, r.whiteness);
    r.contrast = ExchangeValue(store, m_contrast, r.contrast);
    r.color = ExchangeValue(store, m_saturation, r.color);
    ExchangeText(*this, store, IDC_VF_NICKNAME, r.username);
    ExchangeText(*this, store, IDC_VF_NUMBER, r.userno);
    ExchangeText(*this, store, IDC_VF_PASSWORD, r.password);
    r.sendvideo = ExchangeValue(store, m_sendVideo, r.sendvideo);
    r.linktest = ExchangeValue(store, m_linkTest, r.linktest);
    r.callip = ExchangeValue(store, m_callIp, r.callip);
    r.audioout = ExchangeValue(store, m_audioOut, r.audioout);
    r.callrate = ExchangeValue(store, m_callRate, r.callrate);
    r.callport = ExchangeValue(store, m_callPort, r.callport);
    r.hint = ExchangeValue(store, m_hint, r.hint);
    ExchangeText(*this, store, IDC_VF_PROXY_ADDR, r.proxysvraddr);
    r.proxysvrport = ExchangeValue(store, m_proxyPort, r.proxysvrport);
    ExchangeText(*this, store, IDC_VF_REGISTRAR_ADDR, r.regsvraddr);
    r.regsvrport = ExchangeValue(store, m_registrarPort, r.regsvrport);
}
