/*
 * Warns the operator, once, that the start folder's selfinfo.ini was passed over. The English
 * reason goes to standard error and the Chinese reason to a message box, which also names the file
 * read instead.
 */
#include "app/settings_notice.h"

#include "app/settings_location.h"
#include "dialog/prompter.h"
#include "dialog/window_messages.h"

#include <cstdio>

namespace {

// These are the Chinese counterparts of SettingsDistrustText, kept case for case.
const char* DistrustReason(SettingsDistrust distrust)
{
    switch (distrust) {
    case SettingsDistrust::FileOfAnotherUser: return "该文件属于其他用户";
    case SettingsDistrust::FileOthersMayWrite: return "其他用户可以修改该文件";
    case SettingsDistrust::FolderOfAnotherUser: return "该文件夹属于其他用户";
    case SettingsDistrust::FolderOthersMayWrite: return "其他用户可以修改该文件夹";
    case SettingsDistrust::None: break;
    }
    return "";
}

} // namespace

void TellUntrustedSettings()
{
    const SettingsDistrust distrust = StartFolderSettingsDistrust();
    if (distrust == SettingsDistrust::None)
        return;
    // UntrustedSettingsLine repeats the distrust check itself and, in this case, returns a
    // non-empty line ending in a newline.
    std::fputs(UntrustedSettingsLine().c_str(), stderr);
    // SettingsFilePath gives the per-user file here, because the start folder's file was just
    // found wanting.
    AfxMessageBox(QString::fromUtf8("启动文件夹中的 selfinfo.ini 未被使用: %1, 其中的设置 (包括共享记录库) 不可信.\n"
                                    "本程序改用 %2")
                      .arg(QString::fromUtf8(DistrustReason(distrust)), QString::fromStdString(SettingsFilePath())),
                  MB_ICONINFORMATION);
}
