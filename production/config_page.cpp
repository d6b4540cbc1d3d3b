/*
 * Sets up the production page and holds the plumbing its button handlers share. Setup caps the
 * serial edit, builds a row of notes beside the status line, reads the station settings and shows
 * them. Each click passes through OnCommand, which opens an AwaitedLink::Operation so every wait
 * counts from the click, and writes any pending serial entry before the handler runs. Failures,
 * notices and ledger state reach the operator through ReturnToIdle, LinkFailed, Tell and
 * ShowLedgerState, and Tell records each event before showing it. The page keeps no connected
 * flag: State reads it from m_authPending, the Disconnect button and the link.
 */
#include "production/config_page.h"

#include "config/address_format.h"
#include "config/config_readers.h"
#include "ini/gbk.h"
#include "dialog/prompter.h"
#include "ini/profile.h"
#include "link/station.h"
#include "production/ledger_notices.h"
#include "production/link_state.h"
#include "production/page_texts.h"
#include "resources/resource.h"

#include <QHBoxLayout>
#include <QLineEdit>

#include <cmath>

namespace {

// SetConnectedState disables every field listed here and ClearSelfTestFields empties each one, so
// a new self-test field must be added here to be reset with the others.
constexpr int kSelfTestFields[] = {IDC_ST_MAC,       IDC_ST_USB1,     IDC_ST_USB2,
                                   IDC_ST_USB_COUNT, IDC_ST_NET_TYPE, IDC_ST_IP,
                                   IDC_ST_HOME_PAGE, IDC_ST_SERIAL,   IDC_ST_SMARTCARD};

// The serial edit takes no more than ProductID holds.
constexpr int kSerialMaxLength = sizeof(StbConfigCommon::ProductID) - 1;
// What an address control gives: a dotted address.
constexpr std::size_t kAddressTextMax = 19;

} // namespace

// Each change to the link's shown wait goes to ShowTimeWaited, and the deferred serial write
// reports its outcome and file path to m_unitWrites. Both lambdas capture this, and the objects
// holding them are members of the page.
CConfigPage::CConfigPage(Station& station)
    : CPropertyPage(IDD_PRODUCTION_PAGE), m_station(station),
      m_link(station.link, [this](const std::optional<WaitShown>& shown) { ShowTimeWaited(shown); }),
      m_serialWrite([this](ProfileWrite outcome, const char* path) { m_unitWrites.Note(outcome, path); })
{
}

bool CConfigPage::OnInitDialog()
{
    CPropertyPage::OnInitDialog();
    // The limit is ProductID's byte width minus one for its terminator. A control that is not a
    // QLineEdit keeps no limit.
    if (auto* serial = qobject_cast<QLineEdit*>(GetDlgItem(IDC_SERIAL)))
        serial->setMaxLength(kSerialMaxLength);
    if (QWidget* status = GetDlgItem(IDC_STATUS)) {
        // Notes beside the status line, whose own texts stay as they are: a
        // row that gives each note the room its text needs.
        QWidget* group = status->parentWidget();
        auto* notes = new QWidget(group);
        // The row starts 14 pixels right of the status line and ends 8 pixels short of the group's
        // right edge, at the status line's top and height. For example, a status right edge of 300
        // in a 600-wide group gives left 314 and width 278.
        const int left = status->geometry().right() + 14;
        notes->setGeometry(left, status->y(), group->width() - left - 8, status->height());
        auto* row = new QHBoxLayout(notes);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        const auto note = [&](const char* name, const char* accessibleName) {
            auto* label = new QLabel(notes);
            label->setObjectName(QString::fromLatin1(name));
            label->setAccessibleName(QString::fromUtf8(accessibleName));
            row->addWidget(label);
            return label;
        };
        // Every note except the ledger notice starts hidden and is shown only by its own method.
        // The ledger notice is left visible, and an empty text shows nothing.
        m_timeWaited = note("timeWaited", "已等待时间");
        m_timeWaited->hide();
        m_guardReach = note("guardReach", "查重范围");
        m_guardReach->hide();
        m_readBackVerdict = note("readBackVerdict", "回读校验");
        m_readBackVerdict->hide();
        m_ledgerNotice = note("ledgerNotice", "生产记录状态");
        m_lineNote = note("lineNote", "流水线模式");
        m_lineNote->hide();
        row->addStretch();
    }
    // A ledger set before the window existed found no label in ShowLedgerState. This shows its
    // state now that the label exists. m_ledgerTold keeps a trouble that was already told from
    // opening a second box.
    if (m_ledger != nullptr)
        ShowLedgerState(m_ledger->State(), m_ledger->StateMessage());
    SetConnectedState(false);
    SetStatus(kStatusIdle);
    SetDlgItemText(IDC_PARTITION, QString::fromUtf8(kPartitionUnchosen));
    // The settings are read from the current file before ReloadConnectionFields shows them. Flag 0
    // is the only value that makes it show anything.
    ReadWlanConfig(m_station.config.CurrentCfgFile, nullptr, &m_station.config.Settings);
    ReloadConnectionFields(0);
    // A serial number still waiting for the operator's pause is written before
    // the window gives way to another.
    m_serialWrite.FlushWhenDeactivated(GetSafeHwnd()->window());
    return true;
}

bool CConfigPage::OnKillActive()
{
    // Writing the pending serial here means leaving the page cannot drop an entry that is still
    // waiting for the pause.
    FlushSerialEntry();
    return CPropertyPage::OnKillActive();
}

void CConfigPage::OnCommand(int id, int code)
{
    // Serial edit notifications are handled here and never reach the button dispatch below.
    if (id == IDC_SERIAL) {
        // A line cycle keeps the serial it was scanned for.
        if (code == EN_SETFOCUS && !m_lineCycle) {
            SetDlgItemText(IDC_SERIAL, QString());
            EnableDlgItem(IDC_SERIAL, true);
        } else if (code == EN_CHANGE) {
            OnSerialChanged();
        }
        return;
    }
    // Any notification other than a click, from any other control, is ignored.
    if (code != BN_CLICKED)
        return;
    // Every wait of the button's work counts from the click.
    const AwaitedLink::Operation operation(m_link);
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
    // The MAC and IP edits accept typing only while their counter is off. SetConnectedState
    // applies the same rule.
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

// Any nonzero flag, or a page without its window yet, leaves the fields untouched. The result is 0
// on every path.
int CConfigPage::ReloadConnectionFields(int flag)
{
    if (flag != 0 || !IsCreated())
        return 0;
    const StationSettings& settings = m_station.config.Settings;
    // A malformed InitIP is remembered with what the control made of it, so Connect can refuse
    // that text later.
    m_partlyShownBoxIp = ShowFileAddress(IDC_BOX_IP, "InitIP", settings.InitIP);
    SetDlgItemBytes(IDC_PASSWORD, settings.SysPwd);
    CheckDlgButton(IDC_AUTO_MAC, settings.AutoMac);
    m_autoMac = settings.AutoMac != 0;
    CheckDlgButton(IDC_AUTO_IP, settings.AutoIp);
    m_autoIp = settings.AutoIp != 0;
    CheckDlgButton(IDC_AUTO_ID, settings.AutoProID);
    // The ID checkbox mirrors the file, but the page's ID counter is always reset to off here.
    m_autoProductId = false;
    SetDlgItemText(IDC_UPGRADE_URL, QStringLiteral("http://"));
    // The unit's IP and batch come from the record in use, and the self-test fields are emptied
    // for the new settings.
    ShowUnitValues(false);
    ClearSelfTestFields();
    return 0;
}

// Connected decides most controls. The MAC and IP edits also need their counter off. AUTO_ID, the
// self-test fields, batch, make-serial and the block fields are disabled in both states.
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
        // The unit IP edit is now empty, so no partly shown file address can match it.
        m_partlyShownUnitIp.reset();
        return;
    }
    ShowUnitIp();
    SetDlgItemBytes(IDC_BATCH, m_station.config.Settings.ProductGroup);
}

void CConfigPage::ShowUnitIp()
{
    // Resetting first means a missing record leaves no stale malformed address behind.
    m_partlyShownUnitIp.reset();
    if (const auto record = RecordInUse(m_station.config))
        m_partlyShownUnitIp = ShowFileAddress(IDC_UNIT_IP, "IpAddr", record->IpAddr());
}

std::optional<CConfigPage::PartlyShownAddress> CConfigPage::ShowFileAddress(int id, const char* key,
                                                                            const char* given)
{
    // The file's bytes go into the control. Only when they fail the IPv4 check does the page read
    // back up to kAddressTextMax bytes of what the control shows, and keep that. A well-formed
    // address gives nullopt.
    SetDlgItemBytes(id, given);
    if (!AddressFault(AddressKind::Ipv4, given))
        return std::nullopt;
    return PartlyShownAddress{key, given, GetDlgItemBytes(id, kAddressTextMax)};
}

bool CConfigPage::IsTheFilesAddress(const std::optional<PartlyShownAddress>& partly, const std::string& ip)
{
    if (!partly || ip != partly->shown)
        return true;
    // The message names the file's key and its raw text, converted from GBK for display.
    AfxMessageBox(QString::fromUtf8("配置文件中的%1 \"%2\" 不是有效的IP地址, 请修正配置文件后重新加载!!!")
                      .arg(QString::fromLatin1(partly->key), QString::fromStdString(GbkToUtf8(partly->given))));
    return false;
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
    // This line is reached only for a value outside the enumerators, which is also named "idle".
    return "idle";
}

PageState CConfigPage::State() const
{
    // A pending password is checked first, so it wins even while Disconnect is enabled.
    if (m_authPending)
        return PageState::PasswordPending;
    // The page has no connected flag of its own: its controls say it.
    if (!IsDlgItemEnabled(IDC_DISCONNECT))
        return PageState::Idle;
    // When Disconnect is enabled but the link is closed, the state is ConnectedWithoutLink.
    return m_station.link.IsOpen() ? PageState::Connected : PageState::ConnectedWithoutLink;
}

void CConfigPage::ReturnToIdle(const IdleReturn& how)
{
    // The link closes and read-back ends before the controls are reset. The notice appears once
    // the page is idle, and the sheet is told last, with browsing allowed.
    CloseLink();
    EndReadBack();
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
    // During a line cycle, the notice goes into the line note instead of a modal box, so no box
    // waits for the operator.
    if (how.notice != nullptr && m_lineCycle)
        ShowLineNote(QString::fromUtf8(how.notice));
    else if (how.notice != nullptr)
        AfxMessageBox(QString::fromUtf8(how.notice));
    PostLinkState(1, how.reloadBasicPage);
}

void CConfigPage::LinkFailed(const IdleReturn& how, const char* message)
{
    // The event is built before ReturnToIdle. Closing the link and disabling Disconnect would
    // change both the link's last failure and State(), so the recorded state is where the page
    // stood when the step failed.
    LedgerEvent failure = LinkFailureNow(message);
    ReturnToIdle(how);
    Tell(std::move(failure));
}

LedgerEvent CConfigPage::LinkFailureNow(const char* message) const
{
    return LinkFailureEvent(message, m_link.LastFailure(), PageStateName(State()));
}

void CConfigPage::ApplyCounters(const ::CounterSwitches& switches, std::optional<LedgerEvent> cycleEnd)
{
    ConfigState& config = m_station.config;
    const auto record = RecordInUse(config);
    // The identity is read before the advance and again after it, through the same record. This
    // happens only when a configured unit waits and a record is in use.
    const bool pending = config.UnitConfigured && record.has_value();
    const UnitIdentity before = pending ? UnitIdentity::Of(*record) : UnitIdentity{};
    const ProfileWrite written = ::ApplyPendingAdvance(config, switches);
    std::vector<LedgerEvent> events;
    // The advance events learn whether the file write succeeded, meaning anything but Failed.
    if (pending)
        events = CounterAdvanceEvents(before, UnitIdentity::Of(*record), written != ProfileWrite::Failed);
    if (cycleEnd)
        events.push_back(std::move(*cycleEnd));
    // The counter events and the cycle-ending event, which comes last, go to the ledger in one
    // call. The write outcome is noted even when no unit was pending.
    Record(std::move(events));
    m_unitWrites.Note(written, config.CurrentCfgFile);
}

// Detaching in the destructor keeps the ledger from calling back into a destroyed page.
CConfigPage::~CConfigPage() { SetLedger(nullptr); }

void CConfigPage::SetLedger(Ledger* ledger)
{
    // The previous ledger's callbacks are cleared first, so SetLedger(nullptr) only detaches.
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
    // The new ledger's current state is shown at once rather than at its next change.
    ShowLedgerState(m_ledger->State(), m_ledger->StateMessage());
}

void CConfigPage::ShowLedgerState(LedgerState state, const QString& detail)
{
    // The trouble box does not depend on the label existing. Online also clears the guard reach
    // with an empty answer.
    TellLedgerTrouble(state, detail);
    if (state == LedgerState::Online)
        ShowGuardReach(DuplicateAnswer{});
    if (m_ledgerNotice == nullptr)
        return;
    // Recording and Online leave the text empty, which gives no notice and no tooltip. Only
    // SharedOnly and Failed turn red; Offline keeps the default colour.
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
    // The guard reach is shown only when it has text and no wait is on screen. ShowTimeWaited
    // hides it and restores it as waits come and go.
    m_guardReach->setVisible(!m_guardReach->text().isEmpty() && (m_timeWaited == nullptr || !m_timeWaited->isVisible()));
}

void CConfigPage::TellLedgerTrouble(LedgerState state, const QString& detail)
{
    // Failed is told unless Failed was the last trouble told. SharedOnly is told only if nothing
    // has been told in this episode, and any other state ends the episode. For example,
    // SharedOnly, SharedOnly, Failed, Failed, Online, SharedOnly opens boxes at the first, third
    // and sixth.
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
    // Without a ledger, or when it is not required, configure always proceeds. A required ledger's
    // durable write waits through m_link.Run, like an exchange. If that write fails, the refusal
    // is told and configure stops.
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
    // The message and the success flag are taken before the event is moved into Record. Only an ok
    // equal to true counts as a success.
    const QString text = event.message;
    // A line cycle shows its successes beside the status line, not in a box.
    const bool success = event.ok == true;
    Record(std::move(event));
    if (success && m_lineCycle) {
        ShowLineNote(text);
        return;
    }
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
    // The loaded file's family, displaced while an unknown box was taken for family 1, is restored
    // and forgotten.
    if (m_fileFamily) {
        m_station.config.CurrentModelFamily = *m_fileFamily;
        m_fileFamily.reset();
    }
}

// This is true only while an unknown box stands in as family 1 and the file's family is not 1.
bool CConfigPage::UnknownBoxOnForeignFile() const { return m_fileFamily.has_value() && *m_fileFamily != 1; }

void CConfigPage::ShowTimeWaited(const std::optional<WaitShown>& shown)
{
    if (m_timeWaited == nullptr)
        return;
    // The guard reach gives way to the wait and returns afterwards if it has text.
    if (m_guardReach != nullptr)
        m_guardReach->setVisible(!shown && !m_guardReach->text().isEmpty());
    if (!shown) {
        m_timeWaited->hide();
        return;
    }
    // The waited time always shows one decimal: 500 ms gives "0.5". The bound is rounded to a
    // tenth, so 15200 ms gives 15.2 and 15000 ms gives "15".
    const auto seconds = [](std::chrono::milliseconds time) { return static_cast<double>(time.count()) / 1000.0; };
    const QString waited = QString::number(seconds(shown->waited), 'f', 1);
    // The bound to a tenth, without a trailing ".0": "15", "15.2".
    m_timeWaited->setText(
        shown->bound ? QString::fromUtf8("已等待 %1 / %2 秒")
                           .arg(waited, QString::number(std::round(seconds(*shown->bound) * 10.0) / 10.0))
                     : QString::fromUtf8("已等待 %1 秒").arg(waited));
    m_timeWaited->show();
}

void CConfigPage::SetStatus(const char* text) { SetDlgItemText(IDC_STATUS, QString::fromUtf8(text)); }

void CConfigPage::SetCaption(int id, const char* text) { SetDlgItemText(id, QString::fromUtf8(text)); }

int CConfigPage::PageBox(const QString& text, unsigned icon)
{
    // The page's titled box always has OK. An icon of 0 adds none.
    return MessageBox(text, QString::fromUtf8("信息提示"), MB_OK | icon);
}

void CConfigPage::PostLinkState(WPARAM browseAllowed, LPARAM reloadBasicPage)
{
    // Before SetLinkStateTarget is called, the message goes nowhere. browseAllowed and
    // reloadBasicPage travel as wParam and lParam.
    if (m_linkStateTarget != nullptr)
        PostMessage(m_linkStateTarget, WM_LINK_STATE, browseAllowed, reloadBasicPage);
    // In line mode the scanner's next keys must find the serial edit, empty,
    // however the page came back to idle.
    if (browseAllowed != 0 && m_lineEnd && !m_lineCycle)
        GotoDlgCtrl(IDC_SERIAL);
}
