#include "app/stbcfg_dlg.h"

#include "app/loaded_file_notices.h"
#include "app/settings_location.h"
#include "config/config_import.h"
#include "config/production_counters.h"
#include "dialog/prompter.h"
#include "ini/profile.h"
#include "link/station.h"
#include "os/process_exit.h"
#include "production/link_state.h"
#include "qtsupport/background_wait.h"
#include "qtsupport/png_image.h"
#include "resources/resource.h"
#include "safefile/file_replacement.h"

#include <QAbstractButton>
#include <QDialog>
#include <QFile>
#include <QPixmap>

#include <cstring>

// The icon lives in the library's compiled-in resources, which a program
// linking the library statically must register itself.
static void RegisterStationResources() { Q_INIT_RESOURCE(resources); }

namespace {

// The remembered path, as bytes the file system takes.
QByteArray PathBytes(const QString& path) { return QFile::encodeName(path); }

QIcon PngIcon(const QString& path)
{
    RegisterStationResources();
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QIcon(QPixmap::fromImage(ReadPng(file.readAll()))) : QIcon();
}

} // namespace

CStbCfgDlg::CStbCfgDlg(Station& station)
    : CDialog(IDD_MAIN), m_station(station), m_hIcon(PngIcon(QStringLiteral(":/icon_128.png"))), m_sheet(station)
{
}

bool CStbCfgDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    GetSafeHwnd()->setWindowIcon(m_hIcon);
    // Pressed while the station waits for a box, Close is taken afterwards.
    background_wait::HoldClicksDuringWaits(qobject_cast<QAbstractButton*>(GetDlgItem(IDC_CLOSE)));

    ConfigState& config = m_station.config;
    std::memset(config.CurrentCfgFile, 0, sizeof config.CurrentCfgFile);
    GetPrivateProfileStringA("default", "CfgFile", "", config.CurrentCfgFile, sizeof config.CurrentCfgFile,
                             SettingsFilePath().c_str());
    const ImportOutcome outcome = ImportAtStartUp(config);
    if (outcome.r420gNotice)
        AfxMessageBox(QStringLiteral("R420G !"), MB_OK);
    ShowFileName(outcome.status == ImportStatus::Accepted ? config.CurrentCfgFile : "");
    if (outcome.status == ImportStatus::Accepted)
        TellAboutLoadedFile();

    m_sheet.Create(this);
    m_sheet.GetSafeHwnd()->move(5, 40);
    // A dialog frame: the window keeps the size of its template.
    GetSafeHwnd()->setFixedSize(GetSafeHwnd()->size());
    return true;
}

void CStbCfgDlg::ShowFileName(const char* path) { SetDlgItemText(IDC_CFG_FILE_NAME, QFile::decodeName(path)); }

void CStbCfgDlg::EnterLineMode(LineEnd end)
{
    QWidget* window = GetSafeHwnd();
    window->setWindowTitle(window->windowTitle() + QString::fromUtf8("  [流水线模式]"));
    m_sheet.SetActivePage(0);
    m_sheet.ConfigPage().EnableLineMode(end);
}

void CStbCfgDlg::TellAboutLoadedFile()
{
    const ConfigState& config = m_station.config;
    m_sheet.ConfigPage().UnitWrites().CheckLoadedFile(config.CurrentCfgFile);
    TellMalformedAddresses(config.CurrentCfgFile, config.CurrentModelFamily);
    JoinStationsOnFile(m_stationsOnFile, config.CurrentCfgFile);
}

void CStbCfgDlg::OnCommand(int id, int code)
{
    if (code != BN_CLICKED)
        return;
    if (id == IDC_BROWSE)
        OnBrowse();
    else if (id == IDC_CLOSE)
        OnCloseButton();
}

void CStbCfgDlg::OnBrowse()
{
    // Values entered for the loaded file go to that file before another is chosen.
    m_sheet.ConfigPage().FlushSerialEntry();
    const auto chosen = CurrentPrompter().ChooseFileToOpen(QStringLiteral("ini"), QStringLiteral("*.ini"), nullptr);
    if (chosen)
        LoadChosenFile(*chosen);
}

void CStbCfgDlg::LoadChosenFile(const QString& chosen)
{
    const QByteArray path = PathBytes(chosen);
    switch (ImportChosenFile(m_station.config, path.constData()).status) {
    case ImportStatus::Accepted:
        ShowFileName(m_station.config.CurrentCfgFile);
        m_sheet.RefreshPages(0);
        TellAboutLoadedFile();
        break;
    case ImportStatus::NotConfigFile:
        AfxMessageBox(QStringLiteral("File Content Error !"), MB_OK);
        break;
    case ImportStatus::TooLarge:
        AfxMessageBox(QString::fromUtf8("文件太大(超过%1 MiB), 不是配置文件:\n%2").arg(QString::number(kReadBound >> 20), chosen));
        break;
    case ImportStatus::PathTooLong:
        AfxMessageBox(QString::fromUtf8("配置文件路径太长(最多199个字节), 请将文件移到较短的路径下:\n%1").arg(chosen));
        break;
    case ImportStatus::CannotOpen:
    case ImportStatus::NoFile:
        AfxMessageBox(QString::fromUtf8("无法打开配置文件:\n%1").arg(chosen));
        break;
    }
}

void CStbCfgDlg::OnCloseButton()
{
    if (!ConfirmClose())
        return;
    // Leaving without the write-back would offer the next box this box's values.
    CloseWork();
    ExitProcess(0);
}

bool CStbCfgDlg::ConfirmClose()
{
    return MessageBox(QString::fromUtf8("确认是否关闭？  "), QString::fromUtf8("信息提示"), MB_OKCANCEL | MB_ICONQUESTION) ==
           IDOK;
}

void CStbCfgDlg::CloseWork()
{
    ConfigState& config = m_station.config;
    CConfigPage& page = m_sheet.ConfigPage();
    // The entered serial first: the MAC advance starts from it.
    page.FlushSerialEntry();
    page.ApplyCounters(page.CounterSwitches());
    m_station.link.Close();

    const QByteArray shown = PathBytes(GetDlgItemText(IDC_CFG_FILE_NAME)).left(sizeof config.CurrentCfgFile - 1);
    std::memset(config.CurrentCfgFile, 0, sizeof config.CurrentCfgFile);
    std::memcpy(config.CurrentCfgFile, shown.constData(), static_cast<std::size_t>(shown.size()));
    WritePrivateProfileStringA("default", "CfgFile", config.CurrentCfgFile, SettingsFilePathForWriting().c_str());
}

void CStbCfgDlg::OnClose()
{
    // Asked for while the station waited for a box, the close is taken once
    // the exchange is over, and confirmed as the button's: the operator may
    // no longer mean it.
    if (background_wait::DeliveringHeldClose() && !ConfirmClose())
        return;
    CloseWork();
    EndDialog(IDCANCEL);
}

LRESULT CStbCfgDlg::WindowProc(unsigned message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_LINK_STATE) {
        EnableDlgItem(IDC_BROWSE, wParam != 0);
        if (lParam != 0)
            m_sheet.RefreshPages(2);
        return 0;
    }
    return CDialog::WindowProc(message, wParam, lParam);
}
