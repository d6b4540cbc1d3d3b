// Switching the box's telnet service: the button's caption is the page's
// only record of the service's state.
#include "production/config_page.h"

#include "dialog/prompter.h"
#include "dialog/wait_cursor.h"
#include "ledger/box_cycle_events.h"
#include "link/station.h"
#include "production/page_texts.h"
#include "resources/resource.h"

namespace {

// The box's result code, carried in the reply header, picks the message; unknown codes get the
// unrecognised-parameter text.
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
    // The caption is compared on its first 19 characters.
    const QString caption = GetDlgItemText(IDC_TELNET).left(19);
    // A caption matching neither text sends a start request and leaves the caption unchanged.
    uint32_t request = kTelnetStart;
    if (caption == QString::fromUtf8(kCaptionTelnetStart)) {
        // The caption flips before anything is sent, so after a link failure it already offers the
        // opposite action.
        SetCaption(IDC_TELNET, kCaptionTelnetStop);
        request = kTelnetStart;
    } else if (caption == QString::fromUtf8(kCaptionTelnetStop)) {
        SetCaption(IDC_TELNET, kCaptionTelnetStart);
        request = kTelnetStop;
    }

    AwaitedLink& link = m_link;
    uint32_t result = 0;
    {
        CWaitCursor wait;
        // The request code travels in the header's length slot, with no body.
        if (link.SendCommand(CmdTelnet, request, nullptr) != 0)
            return LinkFailed({}, "TELNET命令发送失败!!!");
        const MessageHeader* reply = link.ReceiveReply(RspTelnet);
        if (reply == nullptr)
            return LinkFailed({}, "系统命令接收失败!!!");
        // The result is the reply header's Length field; no body is read.
        result = reply->Length;
    }
    // Only the two failures put back the caption that offers the same action again.
    if (result == kTelnetStartFailed)
        SetCaption(IDC_TELNET, kCaptionTelnetStart);
    else if (result == kTelnetStopFailed)
        SetCaption(IDC_TELNET, kCaptionTelnetStop);
    Tell(TelnetEvent(request == kTelnetStart, result, TelnetResultText(result)));
}
