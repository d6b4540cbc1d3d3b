// Line mode's cycle: the steps of a box run on one scan, each through its own
// button's handler, and the cycle stops at the first step that shows the
// operator anything but its success.
#include "production/config_page.h"

#include "dialog/prompter.h"
#include "ini/gbk.h"
#include "ini/profile.h"
#include "ledger/box_cycle_events.h"
#include "link/station.h"
#include "production/serial_number.h"
#include "resources/resource.h"

#include <QFont>
#include <QLabel>
#include <QLineEdit>

#include <cstring>
#include <vector>

namespace {

// Every box the steps show goes on to the prompter in force, and is noted.
class NotingPrompter : public Prompter {
public:
    NotingPrompter() : inner_(CurrentPrompter()) { SetPrompter(this); }
    ~NotingPrompter() override { SetPrompter(&inner_); }
    NotingPrompter(const NotingPrompter&) = delete;
    NotingPrompter& operator=(const NotingPrompter&) = delete;

    int ShowMessage(const MessageBoxRequest& request, QWidget* owner) override
    {
        shown.push_back(request);
        return inner_.ShowMessage(request, owner);
    }
    std::optional<QString> ChooseFileToOpen(const QString& extension, const QString& name, QWidget* owner) override
    {
        return inner_.ChooseFileToOpen(extension, name, owner);
    }

    // The boxes that told of a failure or a warning: a question the operator
    // answered is no failure by itself.
    std::vector<MessageBoxRequest> Troubles() const
    {
        std::vector<MessageBoxRequest> troubles;
        for (const MessageBoxRequest& request : shown)
            if ((request.style & MB_YESNO) != MB_YESNO)
                troubles.push_back(request);
        return troubles;
    }

    std::vector<MessageBoxRequest> shown;

private:
    Prompter& inner_;
};

struct LineStep {
    const char* name;  // as the ledger keeps it
    const char* label; // as the operator reads it
    int button;
};

} // namespace

LineModeSettings ReadLineModeSettings(const char* settingsPath)
{
    LineModeSettings settings;
    settings.enabled = GetPrivateProfileIntA("line", "Enabled", 0, settingsPath) != 0;
    char end[32] = {};
    GetPrivateProfileStringA("line", "End", "reboot", end, sizeof end, settingsPath);
    settings.end = std::strcmp(end, "disconnect") == 0 ? LineEnd::Disconnect : LineEnd::Reboot;
    return settings;
}

void CConfigPage::EnableLineMode(LineEnd end)
{
    m_lineEnd = end;
    m_scanPause = CurrentAlarmClock().NewAlarm([this] { OnScanEnded(); });
    if (auto* serial = qobject_cast<QLineEdit*>(GetDlgItem(IDC_SERIAL))) {
        // The operator's keys only: the page's own changes of the edit start nothing.
        QObject::connect(serial, &QLineEdit::textEdited, serial, [this] { m_scanPause->Start(kScanPause); });
        QObject::connect(serial, &QLineEdit::returnPressed, serial, [this] {
            m_scanPause->Stop();
            OnScanEnded();
        });
    }
    ShowLineNote(QString::fromUtf8("请扫描序列号"));
    // The result of the last box, large enough to read from two metres, in
    // the free space below the upgrade row.
    QWidget* page = GetSafeHwnd();
    if (QWidget* upgrade = GetDlgItem(IDC_UPGRADE_MTD); upgrade != nullptr && m_lineResult == nullptr) {
        const int top = upgrade->mapTo(page, QPoint(0, upgrade->height())).y() + 6;
        m_lineResult = new QLabel(page);
        m_lineResult->setObjectName(QStringLiteral("lineResult"));
        m_lineResult->setAccessibleName(QString::fromUtf8("流水线结果"));
        m_lineResult->setGeometry(6, top, page->width() - 12, page->height() - top - 4);
        m_lineResult->setAlignment(Qt::AlignCenter);
        m_lineResult->setWordWrap(true);
        QFont font = m_lineResult->font();
        font.setPointSize(14);
        font.setBold(true);
        m_lineResult->setFont(font);
        m_lineResult->hide();
    }
    GotoDlgCtrl(IDC_SERIAL);
}

void CConfigPage::OnScanEnded()
{
    if (m_lineCycle || State() != PageState::Idle)
        return;
    const std::string serial = GetDlgItemBytes(IDC_SERIAL, sizeof(StbConfigCommon::ProductID) - 1);
    if (serial.empty())
        return;
    const int check = CheckSerialNumber(serial);
    if (check == 0) {
        RunLineCycle(serial);
        return;
    }
    ShowLineNote(check == -2 ? QString::fromUtf8("序列号不完整: %1 位, 应为 32 位, 请重新扫描").arg(serial.size())
                             : QString::fromUtf8("序列号校验失败, 请重新扫描"),
                 true);
    // What was scanned stays to be read; the next scan replaces it.
    if (auto* edit = qobject_cast<QLineEdit*>(GetDlgItem(IDC_SERIAL)))
        edit->selectAll();
}

void CConfigPage::RunLineCycle(const std::string& serial)
{
    const LineStep steps[] = {
        {"connect", "连接", IDC_CONNECT},
        {"configure", "配置", IDC_CONFIGURE},
        {"self_test", "自检", IDC_SELF_TEST},
        *m_lineEnd == LineEnd::Reboot ? LineStep{"reboot", "重启", IDC_REBOOT}
                                      : LineStep{"disconnect", "断开", IDC_DISCONNECT},
    };
    m_lineCycle = true;
    ShowLineResult(LineResult::Running, QString::fromUtf8("正在处理 %1").arg(QString::fromStdString(GbkToUtf8(serial))));
    const std::string mac = MacFromSerial(serial);
    const LineStep* stoppedAt = nullptr;
    QString trouble;
    for (const LineStep& step : steps) {
        NotingPrompter boxes;
        OnCommand(step.button, BN_CLICKED);
        const std::vector<MessageBoxRequest> troubles = boxes.Troubles();
        bool done = troubles.empty();
        if (step.button == IDC_CONNECT)
            done = done && State() == PageState::Connected;
        else if (step.button == IDC_CONFIGURE)
            done = done && m_station.config.UnitConfigured;
        if (!done) {
            stoppedAt = &step;
            // The box that told why; a question answered No stops the box too.
            trouble = !troubles.empty()       ? troubles.back().text
                      : !boxes.shown.empty() ? boxes.shown.back().text
                                             : QString::fromUtf8("未完成");
            break;
        }
    }
    m_lineCycle = false;
    if (stoppedAt == nullptr) {
        ++m_lineTally.good;
        Record(LineResultEvent(true, "", QString::fromUtf8("合格")));
        ShowLineResult(LineResult::Good, QString::fromUtf8("合格  %1  %2")
                                             .arg(QString::fromStdString(GbkToUtf8(serial)),
                                                  QString::fromStdString(mac)));
    } else {
        ++m_lineTally.stopped;
        Record(LineResultEvent(false, stoppedAt->name, trouble));
        ShowLineResult(LineResult::Stopped,
                       QString::fromUtf8("停止于%1: %2").arg(QString::fromUtf8(stoppedAt->label), trouble.trimmed()));
    }
    if (State() == PageState::Idle)
        GotoDlgCtrl(IDC_SERIAL);
}

void CConfigPage::ShowLineNote(const QString& text, bool trouble)
{
    if (m_lineNote == nullptr)
        return;
    // Whatever it tells, the note says the page is in line mode.
    m_lineNote->setText(QString::fromUtf8("流水线模式: ") + text);
    m_lineNote->setStyleSheet(trouble ? QStringLiteral("color: red") : QString());
    m_lineNote->show();
}

void CConfigPage::ShowLineResult(LineResult result, const QString& text)
{
    if (m_lineResult == nullptr)
        return;
    const char* colours = result == LineResult::Good      ? "background: #1e9e3a; color: white"
                          : result == LineResult::Stopped ? "background: #c62828; color: white"
                                                          : "background: #f0f0f0; color: black";
    m_lineResult->setStyleSheet(QString::fromLatin1(colours));
    m_lineResult->setText(text + QString::fromUtf8("\n本次合格 %1 台, 停止 %2 台").arg(m_lineTally.good).arg(m_lineTally.stopped));
    m_lineResult->show();
}
