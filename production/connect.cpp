// Connecting to a box: login with the system password, the model query and
// the model judgement; and disconnecting.
#include "production/config_page.h"

#include "dialog/prompter.h"
#include "dialog/wait_cursor.h"
#include "ini/gbk.h"
#include "ledger/box_cycle_events.h"
#include "link/station.h"
#include "os/command_runner.h"
#include "production/model_judgement.h"
#include "production/page_texts.h"
#include "resources/resource.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

constexpr std::size_t kIpTextMax = 19;
constexpr std::size_t kPasswordMax = 6;

} // namespace

// Connects only with a configuration file loaded and an address that IsTheFilesAddress accepts.
// The address is then handed to the command runner's ForgetNeighbour through the link's Run before
// the login. The model query follows only when Login returns true.
void CConfigPage::OnConnect()
{
    // Without a loaded file the box would be judged against no family and
    // its values written into no file.
    if (!m_station.config.CfgFileLoaded) {
        AfxMessageBox(QString::fromUtf8("请先点击\"浏览\"选择配置文件, 然后再连接机顶盒!!!"));
        return;
    }
    const std::string boxAddress = GetDlgItemBytes(IDC_BOX_IP, kIpTextMax);
    if (!IsTheFilesAddress(m_partlyShownBoxIp, boxAddress))
        return;
    m_link.Run([&boxAddress] { CurrentCommandRunner().ForgetNeighbour(boxAddress); });
    if (Login(LoginMode::WithModelQuery))
        QueryModel();
}

// Checks the address and the password before any network step; a password such as "12a4" is
// refused because every character must be a digit. When m_authPending is set, an earlier attempt
// already holds an open link whose password was refused, so the TCP connect and the new ledger
// cycle are skipped and only the password is sent again. Returns true only when the password reply
// has length zero.
bool CConfigPage::Login(LoginMode mode)
{
    const std::string ip = GetDlgItemBytes(IDC_BOX_IP, kIpTextMax);
    // The all-zero address is refused before a connection is tried.
    if (ip == "0.0.0.0") {
        AfxMessageBox(QString::fromUtf8("请输入有效IP地址!"));
        return false;
    }
    std::string password = GetDlgItemBytes(IDC_PASSWORD, kPasswordMax);
    if (password.empty()) {
        AfxMessageBox(QString::fromUtf8("请填写系统密码!!!"));
        return false;
    }
    if (!std::all_of(password.begin(), password.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        AfxMessageBox(QString::fromUtf8("系统密码皆为数字!!!"));
        return false;
    }

    AwaitedLink& link = m_link;
    CWaitCursor wait;
    if (!m_authPending) {
        // A new connection starts a new box cycle in the ledger.
        if (m_ledger != nullptr)
            m_ledger->BeginCycle(m_lineCycle ? CycleMode::Line : CycleMode::Manual);
        m_boxAddress = ip;
        SetStatus(kStatusConnecting);
        // A nonzero result from Connect is a failure; LoginOnly mode gets the shorter text in an
        // application box, while the model-query mode gets the longer hint in a box that stops the
        // page.
        if (link.Connect(ip.c_str(), kStbPort) != 0) {
            const LedgerEvent failure =
                LinkFailureNow(mode == LoginMode::LoginOnly
                                   ? "TCP连接失败!!!"
                                   : "机顶盒TCP连接失败, 请您确定输入的IP是否存在或机顶盒是否上电!!!   ");
            SetStatus(kStatusIdle);
            CloseLink();
            Tell(failure, mode == LoginMode::LoginOnly ? Box::Application : Box::PageStop);
            return false;
        }
    }

    // Both ways out of a failed login end the pending password state.
    auto failLogin = [&](const char* message) {
        // The failure event is built first; the caption, the address edit, the status and the link
        // are reset before it is told.
        const LedgerEvent failure = LinkFailureNow(message);
        SetCaption(IDC_CONNECT, kCaptionConnect);
        EnableDlgItem(IDC_BOX_IP, true);
        PostLinkState(1, 0);
        SetStatus(kStatusIdle);
        CloseLink();
        Tell(failure);
        m_authPending = false;
        return false;
    };

    SetStatus(kStatusSendingPassword);
    // The digits go out as raw bytes with their count as the length, without a terminating zero.
    if (link.SendCommand(CmdPassword, static_cast<uint32_t>(password.size()),
                         reinterpret_cast<uint8_t*>(password.data())) != 0)
        return failLogin("系统密码发送失败!!!");
    SetStatus(kStatusAwaitingAuth);
    const MessageHeader* reply = link.ReceiveReply(RspPassword);
    if (reply == nullptr)
        return failLogin("系统命令接收失败!!!");
    // A nonzero reply length means the box refused the password: the link stays open, the address
    // edit is locked and the button caption asks for the password, so the next Login sends only
    // the password again.
    if (reply->Length != 0) {
        SetCaption(IDC_CONNECT, kCaptionSendPassword);
        EnableDlgItem(IDC_BOX_IP, false);
        PostLinkState(0, 0);
        SetStatus(kStatusAwaitingAuth);
        Tell(PasswordRefusedEvent(ip, "系统密码未通过认证!!!"));
        m_authPending = true;
        return false;
    }

    SetStatus(kStatusConnected);
    SetCaption(IDC_CONNECT, kCaptionConnect);
    m_authPending = false;
    // The next box gets what the file offers now, which other stations may have moved on.
    m_unitWrites.Note(TakeFileValuesAtLogin(m_station.config, m_autoIp), m_station.config.CurrentCfgFile);
    EndReadBack();
    SetConnectedState(true);
    PostLinkState(0, 1);
    ShowUnitValues(false);
    ClearSelfTestFields();
    // With the model query, the login is recorded once the model is known.
    if (mode == LoginMode::LoginOnly)
        Record(LoginEvent(ip, true));
    return true;
}

// Sends the model query without a payload and handles three kinds of reply: none at all, an empty
// reply, or a model text that is read and judged. Only an accepted model keeps the link open.
void CConfigPage::QueryModel()
{
    AwaitedLink& link = m_link;
    ConfigState& config = m_station.config;
    CWaitCursor wait;
    auto linkFailed = [this](const char* message, Box box) {
        const LedgerEvent failure = LinkFailureNow(message);
        CloseLink();
        Record(LoginEvent(m_boxAddress, true));
        Tell(failure, box);
    };
    if (link.SendCommand(CmdModelQuery, 0, nullptr) != 0)
        return linkFailed("机顶盒型号信息命令发送失败!!!  ", Box::PageStop);
    const MessageHeader* reply = link.ReceiveReply(RspModelQuery);
    if (reply == nullptr) {
        Record(LoginEvent(m_boxAddress, true));
        PageBox(QString::fromUtf8("      机顶盒型号信息命令接受失败,  连接的机顶盒型号未知, "
                                  "系统默认为QMR410老版本(102058以前的版本)!  对该机顶盒的配置信息写操作请慎重!   "),
                MB_ICONEXCLAMATION);
        // Only with a file family of 0 does the page reconnect in login-only mode; any other
        // family refuses the box with the mismatch text and disconnects.
        if (config.CurrentModelFamily == 0) {
            // Old boxes do not know the model query: log in again without it.
            CloseLink();
            OnDisconnect();
            LoginOnly();
            // Set after the new login, because OnDisconnect clears the model field through
            // ReturnToIdle.
            SetDlgItemText(IDC_MODEL, QString::fromUtf8("未知, 默认为QMR410老版本(102058以前的版本)型号! "
                                                        "对该机顶盒的配置信息读写操作请慎重! "));
        } else {
            Tell(RefusalEvent("model", kModelMismatchText), Box::PageStop);
            CloseLink();
            OnDisconnect();
        }
        return;
    }
    if (reply->Length == 0) {
        PageBox(QString::fromUtf8("      机顶盒型号信息文件读取失败, 该文件可能不存在, 连接的机顶盒型号未知, "
                                  "系统默认为QMR410新版本!  对该机顶盒的配置信息读写操作请慎重!    "),
                MB_ICONEXCLAMATION);
        SetDlgItemText(IDC_MODEL, QString::fromUtf8("未知, 默认为QMR410新版本型号! 对该机顶盒的配置信息读写操作请慎重! "));
        // For this box's link only: the next box is judged against the file again.
        if (!m_fileFamily)
            m_fileFamily = config.CurrentModelFamily;
        config.CurrentModelFamily = 1;
        Record(LoginEvent(m_boxAddress, true, {}, config.CurrentModelFamily));
        return;
    }

    // A longer text would not fit the model buffer: treated as a failed receive.
    char text[kModelTextSize] = {};
    // The buffer is zero-filled and only lengths below kModelTextSize are read, so at least the
    // last byte stays zero and text is always a terminated string for the judgement and for
    // FamilyOfModelText.
    const uint32_t length = reply->Length;
    if (length >= kModelTextSize)
        link.RefuseReply();
    if (length >= kModelTextSize || link.ReceiveBytes(text, static_cast<int32_t>(length)) != 0) {
        linkFailed("机顶盒型号信息接收失败, 系统默认为QMR410老版本(102058以前的版本)!  ", Box::PageWarning);
        SetDlgItemText(IDC_MODEL, QString::fromUtf8("未知, 默认为QMR410 老版本型号!   "));
        return;
    }
    std::memcpy(m_station.StbModelText, text, sizeof text);
    // A text that names no family is recorded with family -1.
    Record(LoginEvent(m_boxAddress, true, text, FamilyOfModelText(text, true).value_or(-1)));

    const ModelVerdict verdict = JudgeModel(text, config.CurrentModelFamily);
    switch (verdict.kind) {
    case ModelVerdict::Accepted:
        // In line mode the confirmation goes to the note, not to a box: the line cycle counts any
        // shown box without Yes/No as a trouble and would stop at the connect step.
        if (m_lineCycle)
            ShowLineNote(QString::fromUtf8(verdict.message).trimmed());
        else
            PageBox(QString::fromUtf8(verdict.message), 0);
        SetDlgItemText(IDC_MODEL, QString::fromStdString(GbkToUtf8(text) + "\n"));
        GotoDlgCtrl(IDC_SERIAL);
        return;
    case ModelVerdict::Mismatch: Tell(RefusalEvent("model", verdict.message.c_str()), Box::PageStop); break;
    case ModelVerdict::NoGroup: Tell(RefusalEvent("model", verdict.message.c_str()), Box::Page); break;
    // Records the refusal with an empty text and shows nothing, but still disconnects below.
    case ModelVerdict::SilentReject: Record(RefusalEvent("model", "")); break;
    }
    CloseLink();
    OnDisconnect();
}

// Applies the counters with a disconnect event, then returns the page to idle, resetting both
// captions and clearing the model field.
void CConfigPage::OnDisconnect()
{
    ApplyCounters({false, m_autoIp, false}, DisconnectEvent());
    ReturnToIdle({.resetTelnetCaption = true, .resetUpgradeCaption = true, .clearModel = true, .reloadBasicPage = 1});
}
