#include "cli/station_start.h"

#include "app/settings_location.h"
#include "app/stbcfg_app.h"
#include "app/stbcfg_dlg.h"
#include "cli/display_opening.h"
#include "cli/ledger_access.h"
#include "link/station.h"
#include "qtsupport/classic_style.h"
#include "resources/dialog_templates.h"
#include "os/command_runner.h"
#include "qtsupport/fonts.h"
#include "dialog/prompter.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <cstdio>

namespace {

void ReportNeighbourProblem()
{
    const std::string problem = CurrentCommandRunner().NeighbourRemovalProblem();
    if (problem.empty())
        return;
    std::fprintf(stderr, "stbcfg: connecting will not remove the box's old neighbour (ARP) entry: %s\n",
                 problem.c_str());
    AfxMessageBox(QString::fromUtf8("连接前无法删除机顶盒IP地址的ARP记录, 同一IP地址换上另一台机顶盒后, "
                                    "可能要等系统的ARP记录过期才能连接。\n\n%1")
                      .arg(QString::fromStdString(problem)),
                  MB_ICONINFORMATION);
}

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

void ReportUntrustedSettings()
{
    const SettingsDistrust distrust = StartFolderSettingsDistrust();
    if (distrust == SettingsDistrust::None)
        return;
    std::fputs(UntrustedSettingsLine().c_str(), stderr);
    AfxMessageBox(QString::fromUtf8("启动文件夹中的 selfinfo.ini 未被使用: %1, 其中的设置 (包括共享记录库) 不可信.\n"
                                    "本程序改用 %2")
                      .arg(QString::fromUtf8(DistrustReason(distrust)), QString::fromStdString(SettingsFilePath())),
                  MB_ICONINFORMATION);
}

} // namespace

void RunStation(Station& station, const std::optional<QString>& file, const LedgerOpener& openLedger)
{
    const std::unique_ptr<Ledger> ledger = openLedger ? openLedger() : nullptr;
    CStbCfgApp application(station, [&](CStbCfgDlg& window) {
        window.Sheet().ConfigPage().SetLedger(ledger.get());
        ReportUntrustedSettings();
        ReportNeighbourProblem();
        if (file)
            window.LoadChosenFile(*file);
    });
    application.InitInstance();
}

int RunStationWindow(int argc, char** argv, const std::optional<QString>& file, bool styleChosen, int cannotRun)
{
    std::optional<DisplayOpening> opening(std::in_place, cannotRun);
    QApplication application(argc, argv);
    opening.reset();

    // Qt's own texts (standard buttons, the file dialog) in Chinese, like the rest of the window.
    QTranslator qtTexts;
    if (qtTexts.load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"), QStringLiteral("_"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTexts);
    InstallFontSubstitutes();
    InstallClassicStyle(styleChosen);
    InstallDialogTemplates(StationDialogTemplates());

    static Station station;
    RunStation(station, file, OpenStationLedger);
    return 0;
}
