/*
 * Drives the station's real window through one box per RunCycle. In line mode it types the serial
 * into the serial edit and presses Enter; otherwise it clicks connect, sets the serial, and clicks
 * configure, self-test and reboot. The process-wide prompter, command runner and sleeper are set
 * to this shift's recording prompter, silent command runner and pause-free sleeper, both at
 * construction and before each cycle, and the destructor clears them. A cycle is good when the
 * recorded messages match in order, the link is closed and the box's last exchange is a reboot.
 * CurrentProcessFigures reads /proc for the leak test.
 */
#include "bench/scripted_shift.h"

#include "app/stbcfg_dlg.h"
#include "dialog/prompter.h"
#include "dialog/window_messages.h"
#include "ini/profile.h"
#include "ledger/ledger.h"
#include "ledger/ledger_database.h"
#include "link/station.h"
#include "os/command_runner.h"
#include "os/sleeper.h"
#include "production/serial_number.h"
#include "resources/resource.h"
#include "sim/stb_simulator.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QSqlQuery>
#include <QVariant>

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

namespace {

// Every box of a good cycle is an OK box; the messages are kept to compare.
class RecordingOk : public Prompter {
public:
    int ShowMessage(const MessageBoxRequest& request, QWidget*) override
    {
        messages.push_back(request.text.toStdString());
        // Yes/no questions are answered No and every other box OK; the masked test matches only
        // when both MB_YESNO bits are set.
        return (request.style & MB_YESNO) == MB_YESNO ? IDNO : IDOK;
    }
    std::optional<QString> ChooseFileToOpen(const QString&, const QString&, QWidget*) override { return {}; }

    std::vector<std::string> messages;
};

// Leaves the machine's neighbour table and desktop alone.
class NoSystemCommands : public CommandRunner {
public:
    void ForgetNeighbour(const std::string&) override {}
    std::string NeighbourRemovalProblem() override { return {}; }
    void OpenInViewer(const std::string&) override {}
};

// The pause after configure passes at once: a shift takes minutes, not hours.
class NoPause : public Sleeper {
public:
    void Sleep(unsigned) override {}
};

// The messages a good family 4 box shows: its model, configured, rebooted;
// in line mode none.
const std::vector<std::string> kGoodCycle = {"连接的机顶盒型号为: QMR426(HWDT-VX742-000)\n", "机顶盒信息配置成功!!!",
                                             "远端STB已经重启!!!"};

// A scanner: every character a key, then Enter.
void Scan(QWidget* edit, const std::string& serial)
{
    for (const char c : serial) {
        const QString text(QLatin1Char{c});
        // The key code is the upper-case character, with Shift only for upper-case letters, as a
        // keyboard reports them.
        const int key = QChar(c).toUpper().unicode();
        const Qt::KeyboardModifiers modifiers = QChar(c).isUpper() ? Qt::ShiftModifier : Qt::NoModifier;
        QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
        QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
        // sendEvent delivers at once, so the edit holds each character before the next key
        // arrives.
        QCoreApplication::sendEvent(edit, &press);
        QCoreApplication::sendEvent(edit, &release);
    }
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(edit, &enter);
}

int CountEntries(const char* folder)
{
    DIR* dir = opendir(folder);
    // -1 when the folder cannot be opened.
    if (dir == nullptr)
        return -1;
    int count = 0;
    // Names starting with a dot are not counted, which drops . and .. along with any other dot
    // entry.
    while (const dirent* entry = readdir(dir))
        count += entry->d_name[0] != '.';
    closedir(dir);
    return count;
}

LedgerSettings ShiftLedgerSettings(const std::string& file)
{
    LedgerSettings settings;
    settings.localFile = QString::fromStdString(file);
    settings.station = QStringLiteral("shift");
    settings.operatorName = QStringLiteral("operator");
    settings.version = QStringLiteral("shift");
    return settings;
}

} // namespace

struct ScriptedShift::Parts {
    ShiftOptions options;
    std::string problem;
    std::string cfgFile;
    std::string ledgerFile;
    RecordingOk prompter;
    NoSystemCommands commands;
    NoPause sleeper;
    std::unique_ptr<StbSimulator> box;
    Station station;
    std::unique_ptr<Ledger> ledger;
    std::unique_ptr<CStbCfgDlg> window;
    int cycles = 0;
    // Counts clicks, the scan and the boxes answered for the cycle in progress; it is reset when
    // each cycle starts.
    int lastActions = 0;
    std::vector<std::string> lastMessages;

    CConfigPage& Page() { return window->Sheet().ConfigPage(); }
    // The seams are the process's: shifts that take turns bring theirs to each box.
    void InstallSeams()
    {
        // Installed again by every RunCycle, since another shift in the process may have set its
        // own seams in between.
        SetPrompter(&prompter);
        SetCommandRunner(&commands);
        SetSleeper(options.realPause ? nullptr : &sleeper);
    }
    void Click(int id)
    {
        // A missing or non-button control is not clicked, but events are still processed and the
        // action is still counted.
        if (auto* button = qobject_cast<QAbstractButton*>(Page().GetDlgItem(id)))
            button->click();
        QCoreApplication::processEvents();
        ++lastActions;
    }
};

ScriptedShift::ScriptedShift(const std::string& folder, const std::string& address, const std::string& sample,
                             ShiftOptions options)
    : parts_(std::make_unique<Parts>())
{
    Parts& p = *parts_;
    p.options = options;
    p.InstallSeams();
    SimulatorOptions box;
    box.address = address;
    box.family = 4;
    p.box = std::make_unique<StbSimulator>(box);
    if (!p.box->Start()) {
        p.problem = p.box->Error();
        return;
    }
    p.cfgFile = folder + "/cfg.ini";
    p.ledgerFile = folder + "/ledger.sqlite";
    std::error_code error;
    // A failed copy is not reported here; error is checked together with the chdir below, after
    // the profile writes.
    std::filesystem::copy_file(sample, p.cfgFile, std::filesystem::copy_options::overwrite_existing, error);
    WritePrivateProfileStringA("Other", "InitIP", address.c_str(), p.cfgFile.c_str());
    WritePrivateProfileStringA("default", "CfgFile", p.cfgFile.c_str(), (folder + "/selfinfo.ini").c_str());
    // The station reads selfinfo.ini from the folder it starts in.
    if (error || ::chdir(folder.c_str()) != 0) {
        p.problem = "cannot set up the shift's folder " + folder;
        return;
    }
    p.ledger = std::make_unique<Ledger>(ShiftLedgerSettings(p.ledgerFile));
    p.window = std::make_unique<CStbCfgDlg>(p.station);
    p.window->Create();
    // The page gets the ledger only after Create, and the destructor detaches it before the window
    // and the ledger are destroyed.
    p.Page().SetLedger(p.ledger.get());
    if (options.lineMode)
        p.window->EnterLineMode(LineEnd::Reboot);
    QCoreApplication::processEvents();
}

ScriptedShift::~ScriptedShift()
{
    Parts& p = *parts_;
    // The window is null when the constructor returned early, so the page is only touched when it
    // exists.
    if (p.window)
        p.Page().SetLedger(nullptr);
    // The window goes before the ledger it was given, and the seams are cleared last.
    p.window.reset();
    p.ledger.reset();
    p.station.link.Close();
    SetSleeper(nullptr);
    SetCommandRunner(nullptr);
    SetPrompter(nullptr);
}

const std::string& ScriptedShift::Problem() const { return parts_->problem; }

int ScriptedShift::Cycles() const { return parts_->cycles; }

const std::vector<std::string>& ScriptedShift::LastMessages() const { return parts_->lastMessages; }

int ScriptedShift::LastActions() const { return parts_->lastActions; }

const std::string& ScriptedShift::LedgerFile() const { return parts_->ledgerFile; }

long long ScriptedShift::RecordedEvents() const
{
    QString error;
    // Opens the ledger file anew on each call; the result is -1 when it will not open or the count
    // query fails.
    const auto db = LedgerDatabase::OpenLocal(QString::fromStdString(parts_->ledgerFile), &error);
    if (!db)
        return -1;
    QSqlQuery count(db->Db());
    return count.exec(QStringLiteral("SELECT COUNT(*) FROM events")) && count.next() ? count.value(0).toLongLong()
                                                                                     : -1;
}

bool ScriptedShift::RunCycle()
{
    Parts& p = *parts_;
    // A shift that failed to start, or whose earlier cycle failed, runs no more boxes.
    if (!p.problem.empty())
        return false;
    p.InstallSeams();
    const unsigned n = static_cast<unsigned>(p.cycles++);
    char mac[18];
    // The cycle number fills the last three MAC bytes, e.g. cycle 258 (0x000102) gives
    // 00:D0:D0:00:01:02, so every box gets a new serial; the 17 characters and the terminator fill
    // mac exactly.
    std::snprintf(mac, sizeof mac, "00:D0:D0:%02X:%02X:%02X", (n >> 16) & 0xFF, (n >> 8) & 0xFF, n & 0xFF);
    const std::string serial = MakeSerialNumber("001", mac);

    p.prompter.messages.clear();
    p.lastActions = 0;
    if (p.options.lineMode) {
        Scan(p.Page().GetDlgItem(IDC_SERIAL), serial);
        QCoreApplication::processEvents();
        // The scan counts as one action; in line mode the station does the rest.
        ++p.lastActions;
    } else {
        p.Click(IDC_CONNECT);
        p.Page().SetDlgItemText(IDC_SERIAL, QString::fromStdString(serial));
        ++p.lastActions; // the scan
        p.Click(IDC_CONFIGURE);
        p.Click(IDC_SELF_TEST);
        p.Click(IDC_REBOOT);
    }
    p.lastMessages = p.prompter.messages;
    // Every box answered adds one action.
    p.lastActions += static_cast<int>(p.lastMessages.size());
    // Line mode expects no messages at all.
    const std::vector<std::string> good = p.options.lineMode ? std::vector<std::string>{} : kGoodCycle;
    const bool rebooted = p.box->Exchanges().back().command == CmdReboot;
    if (p.lastMessages != good || p.station.link.IsOpen() || !rebooted) {
        // The problem stays set, so every later RunCycle returns false at once.
        p.problem = "box " + std::to_string(n) + " did not go as a good box goes";
        return false;
    }
    return true;
}

ProcessFigures CurrentProcessFigures()
{
    ProcessFigures figures;
    long pages = 0, resident = 0;
    if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
        // A short or unreadable statm leaves resident memory at 0.
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(statm);
    }
    // statm's second field is resident pages, e.g. 25600 pages of 4096 bytes give 100 MB.
    figures.residentMb = static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
    figures.descriptors = CountEntries("/proc/self/fd") - 1; // less the listing's own
    // Each entry under /proc/self/task is one thread of the process.
    figures.threads = CountEntries("/proc/self/task");
    return figures;
}
