// Switching the box's telnet service: the button's caption is the page's
// only record of the service's state.
#include "production/config_page.h"

#include "ledger/box_cycle_events.h"
#include "link/station.h"
#include "dialog/prompter.h"
#include "dialog/wait_cursor.h"
#include "resources/resource.h"

namespace {

constexpr const char* kStartCaption = "启动INETD";
constexpr const char* kStopCaption = "关闭INETD";

const char* TelnetResultText(uint32_t result)
{
    switch (result) {
    case kTelnetStarted: return "TELNET 成功启动!!!";
    case kTelnetStartFailed: return "TELNET 启动失败!!!";
    case kTelnetAlreadyRunning: return "TELNET 早已启动!!!";
    case kTelnetStopped: return "TELNET 成功关闭!!!";
    case kTelnetStopFailed: return "TELNET 关闭失败!!!";
    case kTelnetAlreadyStopped: return "TELNET 早已关闭!!!";
    default: return "TELNET 确认参数不识别!!!";
    }
}

} // namespace

void CConfigPage::OnTelnet()
{
    const QString caption = GetDlgItemText(IDC_TELNET).left(19);
    uint32_t request = kTelnetStart;
    if (caption == QString::fromUtf8(kStartCaption)) {
        SetCaption(IDC_TELNET, kStopCaption);
        request = kTelnetStart;
    } else if (caption == QString::fromUtf8(kStopCaption)) {
        SetCaption(IDC_TELNET, kStartCaption);
        request = kTelnetStop;
    }

    AwaitedLink& link = m_link;
    const IdleReset reset;
    uint32_t result = 0;
    {
        CWaitCursor wait;
        if (link.SendCommand(CmdTelnet, request, nullptr) != 0)
            return ReturnToIdle(reset, "TELNET命令发送失败!!!");
        const MessageHeader* reply = link.ReceiveHeader();
        if (reply == nullptr || reply->Command != RspTelnet)
            return ReturnToIdle(reset, "系统命令接收失败!!!");
        result = reply->Length;
    }
    // Only the two failures put back the caption that offers the same action again.
    if (result == kTelnetStartFailed)
        SetCaption(IDC_TELNET, kStartCaption);
    else if (result == kTelnetStopFailed)
        SetCaption(IDC_TELNET, kStopCaption);
    Record(TelnetEvent(request == kTelnetStart, result, TelnetResultText(result)));
    AfxMessageBox(QString::fromUtf8(TelnetResultText(result)));
}
