// The box's self-test: its record image and result block, shown on the page,
// and the check of the serial number it holds.
#include "production/config_page.h"

#include "dialog/prompter.h"
#include "dialog/wait_cursor.h"
#include "ledger/box_cycle_events.h"
#include "link/station.h"
#include "link/wire_encoding.h"
#include "production/page_texts.h"
#include "production/self_test_display.h"
#include "production/serial_number.h"
#include "resources/resource.h"

#include <cstring>
#include <vector>

void CConfigPage::OnSelfTest()
{
    const ModelFamily family = m_station.config.CurrentModelFamily;
    const bool longBlock = std::strstr(m_station.StbModelText, "R420V5") != nullptr;
    const std::size_t imageLength = SelfTestImageLength(family);
    std::vector<uint8_t> body(imageLength + SelfTestBlockLength(family, longBlock), 0);

    AwaitedLink& link = m_link;
    const IdleReturn failed{.reloadBasicPage = 1};
    {
        CWaitCursor wait;
        if (link.SendCommand(CmdSelfTest, kSelfTestRequestLength, nullptr) != 0)
            return LinkFailed(failed, "自检命令发送失败!!!");
        const MessageHeader* reply = link.ReceiveReply(RspSelfTest);
        if (reply == nullptr)
            return LinkFailed(failed, "系统命令接受失败!!!");
        const uint32_t announced = reply->Length;
        // The size is fixed by the family, whatever the header says; what a box
        // announces beyond it is read and dropped so the next reply stays in step.
        if (link.ReceiveBytes(body.data(), static_cast<int32_t>(body.size())) != 0 ||
            (announced > body.size() && link.DiscardBytes(announced - static_cast<uint32_t>(body.size())) != 0))
            return LinkFailed(failed, "自检信息接收失败!!!");
    }

    uint8_t* image = body.data();
    uint8_t* block = body.data() + imageLength;
    const std::vector<uint8_t> heldWire(image, image + imageLength);
    ConfigFromNetworkOrder(image, family);
    SelfTestBlockFromNetworkOrder(block, family, longBlock);
    std::vector<ShownValue> shown;
    for (const SelfTestField& field : SelfTestDisplay(family, longBlock, image, block)) {
        SetDlgItemText(field.controlId, QString::fromStdString(field.text));
        shown.push_back({field.name, field.text});
    }

    // The station's own verdict on the self-test is the serial number check.
    SerialCheck check = SerialCheck::NotChecked;
    const char* message = nullptr;
    if (family != 0) {
        switch (CheckSerialNumber(SelfTestProductId(image))) {
        case kSerialWrongLength: check = SerialCheck::WrongLength, message = "序列号长度有误!!!"; break;
        case kSerialCheckByteWrong: check = SerialCheck::WrongChecksum, message = kSerialCheckFailedText; break;
        default: check = SerialCheck::Passed; break;
        }
    }
    // The test and its read-back go to the ledger in one commit, before any box.
    std::vector<LedgerEvent> events = {SelfTestEvent(message == nullptr, check, shown, message != nullptr ? message : "")};
    const std::optional<ReadBack> readBack = ReadBackOf(family, heldWire);
    if (readBack)
        events.push_back(VerifyEvent(*readBack, heldWire));
    Record(std::move(events));
    if (message != nullptr)
        AfxMessageBox(QString::fromUtf8(message));
    if (readBack)
        TellReadBack(*readBack);
}
