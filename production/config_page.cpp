#include "production/config_page.h"

#include "config/config_readers.h"
#include "production/ledger_notices.h"
#include "link/station.h"
#include "dialog/prompter.h"
#include "ini/profile.h"
#include "production/link_state.h"
#include "production/page_texts.h"
#include "resources/resource.h"

#include <QLineEdit>

namespace {

constexpr int kSelfTestFields[] = {IDC_ST_MAC,       IDC_ST_USB1,     IDC_ST_USB2,
                                   IDC_ST_USB_COUNT, IDC_ST_NET_TYPE, IDC_ST_IP,
                                   IDC_ST_HOME_PAGE, IDC_ST_SERIAL,   IDC_ST_SMARTCARD};

// The serial edit takes no more than ProductID holds.
constexpr int kSerialMaxLength = sizeof(StbConfigCommon::ProductID) - 1;

} // namespace

CConfigPage::CConfigPage(Station& station)
    : CPropertyPage(IDD_PRODUCTION_PAGE), m_station(station),
      m_link(station.link, [this](std::optional<std::chrono::milliseconds> waited) { ShowTimeWaited(waited); }),
      m_serialWrite([this](ProfileWrite outcome, const char* path) { m_unitWrites.Note(outcome, path); })
{
}

bool CConfigPage::OnInitDialog()
{
    CPropertyPage::OnInitDialog();
    if (auto* serial = qobject_cast<QLineEdit*>(GetDlgItem(IDC_SERIAL)))
        serial->setMaxLength(kSerialMaxLength);
    if (QWidget* status = GetDlgItem(IDC_STATUS)) {
        // Two notes beside the status line, whose own texts stay as they are.
        m_timeWaited = new QLabel(status->parentWidget());
        m_timeWaited->setObjectName(QStringLiteral("timeWaited"));
        m_timeWaited->setAccessibleName(QString::fromUtf8("已等待时间"));
        m_timeWaited->setGeometry(status->geometry().right() + 14, status->y(), 150, status->height());
        m_timeWaited->hide();
        m_ledgerNotice = new QLabel(status->parentWidget());
        m_ledgerNotice->setObjectName(QStringLiteral("ledgerNotice"));
        m_ledgerNotice->setAccessibleName(QString::fromUtf8("生产记录状态"));
        m_ledgerNotice->setGeometry(m_timeWaited->geometry().right() + 4, status->y(), 110, status->height());
        m_guardReach = new QLabel(status->parentWidget());
        m_guardReach->setObjectName(QStringLiteral("guardReach"));
        m_guardReach->setAccessibleName(QString::fromUtf8("查重范围"));
        m_guardReach->setGeometry(m_timeWaited->geometry());
        m_guardReach->hide();
    }
    if (m_ledger != nullptr)
        ShowLedgerState(m_ledger->State(), m_ledger->StateMessage());
    SetConnectedState(false);
    SetStatus(kStatusIdle);
    SetDlgItemText(IDC_PARTITION, QString::fromUtf8(kPartitionUnchosen));
    ReadWlanConfig(m_station.config.CurrentCfgFile, nullptr, &m_station.config.Settings);
    ReloadConnectionFields(0);
    // A serial number still waiting for the operator's pause is written before
    // the window gives way to another.
    m_serialWrite.FlushWhenDeactivated(GetSafeHwnd()->window());
    return true;
}

bool CConfigPage::OnKillActive()
{
    FlushSerialEntry();
    return CPropertyPage::OnKillActive();
}

void CConfigPage::OnCommand(int id, int code)
{
    if (id == IDC_SERIAL) {
        if (code == EN_SETFOCUS) {
            SetDlgItemText(IDC_SERIAL, QString());
            EnableDlgItem(IDC_SERIAL, true);
        } else if (code == EN_CHANGE) {
            OnSerialChanged();
        }
        return;
    }
    if (code != BN_CLICKED)
        return;
    // The file holds the serial shown before any exchange starts.
    FlushSerialEntry();
    switch (id) {
    case IDC_CONNECT: OnConnect(); break;
    case IDC_DISCONNECT: OnDisconnect(); break;
    case IDC_CONFIGURE: OnConfigure(); break;
    case IDC_REBOOT: OnReboot(); break;
    case IDC_SELF_TEST: OnSelfTest(); break;
    case IDC_TELNET: OnTelnet(); break;
    case IDC_UPGRADE_MTD: OnUpgradeMtd(); break;
    case IDC_MAKE_SERIAL: MakeSerialNumber(); break;
    case IDC_AUTO_MAC:
        m_autoMac = IsDlgButtonChecked(IDC_AUTO_MAC) != 0;
        EnableDlgItem(IDC_MAC, !m_autoMac);
        break;
    case IDC_AUTO_IP:
        m_autoIp = IsDlgButtonChecked(IDC_AUTO_IP) != 0;
        EnableDlgItem(IDC_UNIT_IP, !m_autoIp);
        break;
    default: break;
    }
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
        // Emptying the serial edit runs the serial entry, which fills the MAC edit.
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

const char* PageStateName(PageState state)
{
    switch (state) {
    case PageState::Idle: return "idle";
    case PageState::PasswordPending: return "password_pending";
    case PageState::Connected: return "connected";
    case PageState::ConnectedWithoutLink: return "connected_without_link";
    }
    return "idle";
}

PageState CConfigPage::State() const
{
    if (m_authPending)
        return PageState::PasswordPending;
    // The page has no connected flag of its own: its controls say it.
    if (!IsDlgItemEnabled(IDC_DISCONNECT))
        return PageState::Idle;
    return m_station.link.IsOpen() ? PageState::Connected : PageState::ConnectedWithoutLink;
}

void CConfigPage::ReturnToIdle(const IdleReturn& how)
{
    CloseLink();
    if (how.resetTelnetCaption)
        SetCaption(IDC_TELNET, kCaptionTelnetStart);
    if (how.resetUpgradeCaption)
        SetCaption(IDC_UPGRADE_MTD, kCaptionUpgrade);
    if (how.clearModel)
        SetDlgItemText(IDC_MODEL, QString());
    SetStatus(kStatusIdle);
    SetConnectedState(false);
    ShowUnitValues(true);
    ClearSelfTestFields();
    if (how.notice != nullptr)
        AfxMessageBox(QString::fromUtf8(how.notice));
    PostLinkState(1, how.reloadBasicPage);
}

void CConfigPage::LinkFailed(const IdleReturn& how, const char* message)
{
    LedgerEvent failure = LinkFailureNow(message);
    ReturnToIdle(how);
    Tell(std::move(failure));
}

LedgerEvent CConfigPage::LinkFailureNow(const char* message) const
{
    return LinkFailureEvent(message, m_link.LastFailure(), PageStateName(State()));
}

void CConfigPage::ApplyCounters(const ::CounterSwitches& switches)
{
    ConfigState& config = m_station.config;
    const auto record = RecordInUse(config);
    const bool pending = config.UnitConfigured && record.has_value();
    const UnitIdentity before = pending ? UnitIdentity::Of(*record) : UnitIdentity{};
    const ProfileWrite written = ::ApplyPendingAdvance(config, switches);
    if (pending)
        Record(CounterAdvanceEvents(before, UnitIdentity::Of(*record), written != ProfileWrite::Failed));
    m_unitWrites.Note(written, config.CurrentCfgFile);
}

CConfigPage::~CConfigPage() { SetLedger(nullptr); }

void CConfigPage::SetLedger(Ledger* ledger)
{
    if (m_ledger != nullptr) {
        m_ledger->SetStateCallback({});
        m_ledger->SetFindingCallback({});
    }
    m_ledger = ledger;
    if (m_ledger == nullptr)
        return;
    m_ledger->SetStateCallback([this](LedgerState state, const QString& detail) { ShowLedgerState(state, detail); });
    m_ledger->SetFindingCallback(
        [this](const DuplicateFinding& finding) { AfxMessageBox(DuplicateFindingMessage(finding), MB_ICONSTOP); });
    ShowLedgerState(m_ledger->State(), m_ledger->StateMessage());
}

void CConfigPage::ShowLedgerState(LedgerState state, const QString& detail)
{
    TellLedgerTrouble(state, detail);
    if (state == LedgerState::Online)
        ShowGuardReach(DuplicateAnswer{});
    if (m_ledgerNotice == nullptr)
        return;
    const char* text = "";
    switch (state) {
    case LedgerState::Offline: text = "记录库离线"; break;
    case LedgerState::SharedOnly: text = "本机记录失败"; break;
    case LedgerState::Failed: text = "记录失败!"; break;
    case LedgerState::Recording:
    case LedgerState::Online: break;
    }
    const bool unrecorded = state == LedgerState::SharedOnly || state == LedgerState::Failed;
    m_ledgerNotice->setText(QString::fromUtf8(text));
    m_ledgerNotice->setStyleSheet(unrecorded ? QStringLiteral("color: red") : QString());
    m_ledgerNotice->setToolTip(*text != '\0' ? LedgerStateNotice(state) + QLatin1Char('\n') + detail : QString());
}

void CConfigPage::ShowGuardReach(const DuplicateAnswer& answer)
{
    if (m_guardReach == nullptr)
        return;
    m_guardReach->setText(GuardReachNotice(answer));
    m_guardReach->setToolTip(GuardReachDetail(answer));
    m_guardReach->setVisible(!m_guardReach->text().isEmpty() && (m_timeWaited == nullptr || !m_timeWaited->isVisible()));
}

void CConfigPage::TellLedgerTrouble(LedgerState state, const QString& detail)
{
    const bool tell = (state == LedgerState::Failed && m_ledgerTold != LedgerState::Failed) ||
                      (state == LedgerState::SharedOnly && !m_ledgerTold);
    if (state == LedgerState::Failed || state == LedgerState::SharedOnly)
        m_ledgerTold = state;
    else
        m_ledgerTold.reset();
    if (tell)
        AfxMessageBox(LedgerTroubleMessage(state, m_ledger->Settings().localFile, detail), MB_ICONSTOP);
}

bool CConfigPage::RecordConfigure(LedgerEvent event)
{
    if (m_ledger == nullptr)
        return true;
    if (!m_ledger->Settings().required) {
        m_ledger->Record(std::move(event));
        return true;
    }
    if (m_ledger->RecordDurably(std::move(event), [this](const std::function<void()>& wait) { m_link.Run(wait); }))
        return true;
    Tell(RefusalEvent("configure", UnrecordedConfigureRefusal(m_ledger->StateMessage()).toUtf8().constData()));
    return false;
}

void CConfigPage::Record(LedgerEvent event)
{
    if (m_ledger != nullptr)
        m_ledger->Record(std::move(event));
}

void CConfigPage::Record(std::vector<LedgerEvent> events)
{
    if (m_ledger != nullptr && !events.empty())
        m_ledger->Record(std::move(events));
}

void CConfigPage::Tell(LedgerEvent event, Box box)
{
    const QString text = event.message;
    Record(std::move(event));
    switch (box) {
    case Box::Application: AfxMessageBox(text); return;
    case Box::Page: PageBox(text, 0); return;
    case Box::PageWarning: PageBox(text, MB_ICONEXCLAMATION); return;
    case Box::PageStop: PageBox(text, MB_ICONSTOP); return;
    }
}

void CConfigPage::CloseLink()
{
    m_station.link.Close();
    if (m_fileFamily) {
        m_station.config.CurrentModelFamily = *m_fileFamily;
        m_fileFamily.reset();
    }
}

bool CConfigPage::UnknownBoxOnForeignFile() const { return m_fileFamily.has_value() && *m_fileFamily != 1; }

void CConfigPage::ShowTimeWaited(std::optional<std::chrono::milliseconds> waited)
{
    if (m_timeWaited == nullptr)
        return;
    if (m_guardReach != nullptr)
        m_guardReach->setVisible(!waited && !m_guardReach->text().isEmpty());
    if (!waited) {
        m_timeWaited->hide();
        return;
    }
    m_timeWaited->setText(
        QString::fromUtf8("已等待 %1 秒").arg(static_cast<double>(waited->count()) / 1000.0, 0, 'f', 1));
    m_timeWaited->show();
}

void CConfigPage::SetStatus(const char* text) { SetDlgItemText(IDC_STATUS, QString::fromUtf8(text)); }

void CConfigPage::SetCaption(int id, const char* text) { SetDlgItemText(id, QString::fromUtf8(text)); }

int CConfigPage::PageBox(const QString& text, unsigned icon)
{
    return MessageBox(text, QString::fromUtf8("信息提示"), MB_OK | icon);
}

void CConfigPage::PostLinkState(WPARAM browseAllowed, LPARAM reloadBasicPage)
{
    if (m_linkStateTarget != nullptr)
        PostMessage(m_linkStateTarget, WM_LINK_STATE, browseAllowed, reloadBasicPage);
}
