// Sending the configuration record with the unit's values, and rebooting the box.
#include "production/config_page.h"

#include "config/production_counters.h"
#include "config/record_text.h"
#include "ini/gbk.h"
#include "dialog/prompter.h"
#include "dialog/wait_cursor.h"
#include "link/station.h"
#include "os/sleeper.h"
#include "production/ledger_notices.h"
#include "production/page_texts.h"
#include "production/serial_number.h"
#include "resources/resource.h"

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// This is the byte limit for reading the MAC and IP edits.
constexpr std::size_t kUnitTextMax = 19;
// The pause runs through the link with the same value as its bound, so the time waited shows
// against 3 seconds before success is told.
constexpr unsigned kPauseBeforeSuccessMs = 3000;

} // namespace

void CConfigPage::OnConfigure()
{
    // A box of unknown model on another family's file is refused before anything is read or
    // stored.
    if (UnknownBoxOnForeignFile()) {
        Tell(RefusalEvent("configure", "连接的机顶盒型号未知(系统默认为QMR410新版本), 而导入的配置文件属于其它型号, "
                                       "不能向该机顶盒发送配置信息!!!\n请确认机顶盒型号后重新连接."));
        return;
    }
    const auto record = RecordInUse(m_station.config);
    if (!record)
        return;
    // The address is checked before anything is stored, so a refused click
    // cannot leave "0.0.0.0" in the record for the IP counter to advance.
    const std::string ip = GetDlgItemBytes(IDC_UNIT_IP, kUnitTextMax);
    if (ip.empty() || ip == "0.0.0.0") {
        AfxMessageBox(QString::fromUtf8("IP地址不能为空！"));
        return;
    }
    // The serial is read at most ProductID's width minus one, the same limit as the edit's.
    const std::size_t serialWidth = sizeof(StbConfigCommon::ProductID);
    const std::string mac = GetDlgItemBytes(IDC_MAC, kUnitTextMax);
    const std::string serial = GetDlgItemBytes(IDC_SERIAL, serialWidth - 1);
    // The two checks come before the IP take because they write nothing. With the IP counter on,
    // UnitIpTakenForThisBox writes the take to the file.
    if (!IsTheFilesAddress(m_partlyShownUnitIp, ip) || !SerialPassesItsCheck(serial) || !UnitIpTakenForThisBox(ip))
        return;
    if (!IdentityMayBeSent(serial, mac, ip)) {
        // If the operator declines a duplicate, the IP just taken goes back to the file and that
        // write is noted.
        m_unitWrites.Note(ReturnUnitIp(m_station.config), m_station.config.CurrentCfgFile);
        return;
    }
    // The values are stored in the record, and the configure event is recorded from it before any
    // byte goes out.
    StoreRecordText(record->MacAddr(), sizeof(StbConfigCommon::MacAddr), mac);
    StoreRecordText(record->IpAddr(), sizeof(StbConfigCommon::IpAddr), ip);
    StoreRecordText(record->ProductID(), serialWidth, serial);
    if (!RecordConfigure(ConfigureEvent(*record, m_station.config.CurrentCfgFile)))
        return;

    AwaitedLink& link = m_link;
    {
        CWaitCursor wait;
        std::vector<uint8_t> copy(record->data, record->data + record->length);
        if (link.SendCommand(CmdConfigure, static_cast<uint32_t>(copy.size()), copy.data()) != 0)
            return LinkFailed({}, "配置信息发送失败!!!");
        const MessageHeader* reply = link.ReceiveReply(RspConfigure);
        if (reply == nullptr)
            return LinkFailed({}, "系统命令接收失败!!!");
        // A reply with any body counts as a refusal. It is told without returning to idle, so the
        // link stays open.
        if (reply->Length != 0)
            return Tell(ConfigureVerdictEvent(false, "机顶盒信息配置失败!!!"));
        link.Run([] { CurrentSleeper().Sleep(kPauseBeforeSuccessMs); }, std::chrono::milliseconds(kPauseBeforeSuccessMs));
    }
    // The sent record is kept only after success, for read-back comparison. UnitConfigured lets
    // the counters advance later.
    m_sentRecord = SentRecord::Of(*record, m_station.config.CurrentModelFamily, m_station.config.CurrentDrmSupplier);
    Tell(ConfigureVerdictEvent(true, "机顶盒信息配置成功!!!"));
    m_station.config.UnitConfigured = true;
}

bool CConfigPage::SerialPassesItsCheck(const std::string& serial)
{
    // As the self-test checks it: family 0 boxes are not.
    if (m_station.config.CurrentModelFamily == 0 || CheckSerialNumber(serial) != kSerialCheckByteWrong)
        return true;
    AfxMessageBox(QString::fromUtf8(kSerialCheckFailedText));
    return false;
}

bool CConfigPage::UnitIpTakenForThisBox(const std::string& ip)
{
    if (!m_autoIp)
        return true;
    ConfigState& config = m_station.config;
    const UnitIpTake take = TakeUnitIp(config, ip.c_str());
    m_unitWrites.Note(take.written, config.CurrentCfgFile);
    if (!take.takenElsewhere)
        return true;
    ShowUnitIp();
    AfxMessageBox(QString::fromUtf8("IP地址 %1 已被另一个工位取用, 现改为配置文件中的下一个地址 %2.\n请再次点击\"配置\".")
                      .arg(QString::fromStdString(GbkToUtf8(ip)), GetDlgItemText(IDC_UNIT_IP)));
    return false;
}

bool CConfigPage::IdentityMayBeSent(const std::string& serial, const std::string& mac, const std::string& ip)
{
    if (m_ledger == nullptr)
        return true;
    const DuplicateAnswer answer = m_ledger->FindDuplicate(
        UnitIdentity::FromGbk(serial, mac, ip), m_autoIp,
        [this](const std::function<void()>& wait) { m_link.Run(wait); });
    ShowGuardReach(answer);
    if (!answer.earlier)
        return true;
    if (AfxMessageBox(DuplicateQuestion(answer), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
        return false;
    m_ledger->ConfirmRepeat(*answer.earlier);
    return true;
}

void CConfigPage::OnReboot()
{
    // Only the IP counter advances, and the reboot event ends the cycle in the same commit, before
    // the command is sent, even if sending fails.
    ApplyCounters({false, m_autoIp, false}, RebootEvent());
    AwaitedLink& link = m_link;
    CWaitCursor wait;
    if (link.SendCommand(CmdReboot, 0, nullptr) != 0)
        return LinkFailed({}, "重启命令发送失败!!!");
    // A missing reply is told, but the page still returns to idle with the reboot notice.
    if (link.ReceiveReply(RspReboot) == nullptr)
        Tell(LinkFailureNow("系统命令接收失败!!!"));
    // The model and the upgrade caption stay for the operator to read.
    ReturnToIdle({.resetTelnetCaption = true, .reloadBasicPage = 1, .notice = "远端STB已经重启!!!"});
}
