// Upgrading one flash partition of the box from a URL, and fetching the box's
// upgrade information into a text file for the operator.
#include "production/config_page.h"

#include "dialog/prompter.h"
#include "dialog/wait_cursor.h"
#include "ledger/box_cycle_events.h"
#include "link/station.h"
#include "os/command_runner.h"
#include "production/file_problem_text.h"
#include "production/page_texts.h"
#include "production/upgrade_password_dlg.h"
#include "resources/resource.h"
#include "safefile/file_replacement.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr const char* kInfoFile = "Stb_Coreup_Info.txt";
// The box's information is received whole up to this size, so the link stays
// in step; a box announcing more is treated as a failed receive.
constexpr uint32_t kUpgradeInfoCap = 1u << 20;

struct PartitionRule {
    const char* warning; // null: no warning, refused outright
    bool refusedInFamily[6];
};

// What a partition is meant for, and the families it must not be upgraded in.
const PartitionRule* RuleFor(int partition)
{
    static const PartitionRule kBoot = {
        "分区1 用于R420V2,R420V3,R425升级boot分区或者all.jpg,或者用于R410,R420升级all.jpg !", {}};
    static const PartitionRule kSafe = {"分区2 用于R420V2,R420V3,R425升级safe分区,其它机顶盒不要升级此分区!",
                                        {false, true, true, false, false, false}};
    static const PartitionRule kAllMtdOld = {"分区3 用于R410,R420升级allmtd.jpg,其它机顶盒不要升级此分区!",
                                             {false, false, false, false, true, true}};
    static const PartitionRule kAllMtdNew = {
        "分区6 用于R420V2,R420V3,R425升级allmtd.jpg,其它机顶盒不要升级此分区!",
        {false, true, true, false, false, false}};
    switch (partition) {
    case 1: return &kBoot;
    case 2: return &kSafe;
    case 3: return &kAllMtdOld;
    case 6: return &kAllMtdNew;
    default: return nullptr;
    }
}

} // namespace

void CConfigPage::OnUpgradeMtd()
{
    const QString caption = GetDlgItemText(IDC_UPGRADE_MTD).left(29);
    if (caption == QString::fromUtf8(kCaptionFetchUpgradeInfo)) {
        FetchUpgradeInfo();
        return;
    }
    if (caption != QString::fromUtf8(kCaptionUpgrade))
        return;

    // Read as the C runtime reads a number: leading blanks, then digits ("选择" is 0).
    const std::string choice = GetDlgItemBytes(IDC_PARTITION, 9);
    const int partition = std::atoi(choice.c_str());
    const QString appName = ApplicationName();
    if (partition <= 0 || partition > 9) {
        MessageBox(QString::fromUtf8("请选择要升级的分区!"), appName, MB_OK);
        return;
    }
    const PartitionRule* rule = RuleFor(partition);
    if (rule == nullptr) {
        MessageBox(QString::fromUtf8("不要升级此分区!"), appName, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    MessageBox(QString::fromUtf8(rule->warning), appName, MB_OK | MB_ICONEXCLAMATION);
    const ModelFamily family = m_station.config.CurrentModelFamily;
    if (family >= 0 && family <= 5 && rule->refusedInFamily[family])
        return;

    CUpgradePasswordDlg password(this);
    if (password.DoModal() != IDOK)
        return;

    SetStatus("等待机顶盒是否接受升级！");
    MtdUpgradeRequest request = {};
    const std::string url = GetDlgItemBytes(IDC_UPGRADE_URL, kMtdUrlSize - 1);
    std::memcpy(request.Url, url.data(), url.size());
    // The station's own byte order (little-endian), whatever the host.
    const uint32_t number = static_cast<uint32_t>(partition);
    const uint8_t littleEndian[4] = {static_cast<uint8_t>(number), static_cast<uint8_t>(number >> 8),
                                     static_cast<uint8_t>(number >> 16), static_cast<uint8_t>(number >> 24)};
    std::memcpy(&request.Partition, littleEndian, sizeof littleEndian);

    AwaitedLink& link = m_link;
    const IdleReturn failed{.resetTelnetCaption = false, .resetUpgradeCaption = true};
    {
        CWaitCursor wait;
        if (link.SendCommand(CmdMtdUpgrade, kMtdUpgradeRequestSize, reinterpret_cast<uint8_t*>(&request)) != 0)
            return LinkFailed(failed, "升级MTD失败!!!");
        const MessageHeader* reply = link.ReceiveReply(RspMtdUpgrade);
        // The reply's body is of no use, but it must not stay on the link.
        if (reply == nullptr || link.DiscardBytes(reply->Length) != 0)
            return LinkFailed(failed, "系统命令接收失败!!!");
    }
    Record(FlashUpgradeEvent(partition, url));
    SetStatus("机顶盒正在升级！");
    SetCaption(IDC_UPGRADE_MTD, kCaptionFetchUpgradeInfo);
}

void CConfigPage::FetchUpgradeInfo()
{
    AwaitedLink& link = m_link;
    std::vector<char> text;
    {
        CWaitCursor wait;
        link.SendCommand(CmdUpgradeInfo, 0, nullptr);
        const MessageHeader* reply = link.ReceiveReply(RspUpgradeInfo);
        if (reply == nullptr)
            return LinkFailed({.resetTelnetCaption = false, .resetUpgradeCaption = true}, "系统命令接收失败!!!");
        if (reply->Length == 0)
            return Tell(RefusalEvent("upgrade_info", "机顶盒升级信息接受失败!!!"));
        const uint32_t length = reply->Length;
        const IdleReturn lost{.resetTelnetCaption = false, .resetUpgradeCaption = true, .reloadBasicPage = 1};
        if (length > kUpgradeInfoCap) {
            link.RefuseReply();
            return LinkFailed(lost, "机顶盒升级信息接受失败!!!");
        }
        text.resize(length);
        if (link.ReceiveBytes(text.data(), static_cast<int32_t>(length)) != 0)
            return LinkFailed(lost, "机顶盒升级信息接受失败!!!");
    }
    // The box's bytes go to a new file renamed into place: never through a
    // link or into a pipe planted at the name, and in a shared sticky folder
    // no other user's file there is taken over.
    if (const int error = SaveFile(kInfoFile, std::string_view(text.data(), text.size()))) {
        AfxMessageBox(QString::fromUtf8("无法写入升级信息文件 %1 , 请检查当前目录是否可写或磁盘是否已满!!!\n原因: %2")
                          .arg(QString::fromUtf8(kInfoFile), FileProblemText(error)));
        return;
    }
    CurrentCommandRunner().OpenInViewer(kInfoFile);
}
