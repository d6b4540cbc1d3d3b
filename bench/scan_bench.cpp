// A barcode scanner typing a 32-character serial number into the production
// page of the real window (offscreen, a simulated box connected), one key
// every 5 ms: how far the serial edit lags behind the last key, and the file
// work of the whole scan against one bare crash-safe write of the same file.
#include "app/stbcfg_dlg.h"
#include "bench/bench_folder.h"
#include "bench/file_work_application.h"
#include "bench/floor_report.h"
#include "bench/station_bench_main.h"
#include "dialog/prompter.h"
#include "dialog/window_messages.h"
#include "ini/profile.h"
#include "link/station.h"
#include "os/command_runner.h"
#include "resources/resource.h"
#include "sim/stb_simulator.h"

#include <QAbstractButton>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// A loopback address of its own, so the benchmark never meets a running demo box.
constexpr const char* kBoxAddress = "127.0.0.78";
constexpr auto kKeyInterval = std::chrono::milliseconds(5);
// Well past the station's pause before it writes what was entered.
constexpr auto kAfterLastKey = std::chrono::milliseconds(400);
constexpr int kBareWritesPerScan = 3;
// The station's write follows the operator's pause, and a write after a quiet
// spell costs more than one straight after another (up to twice as much here):
// each bare write waits as long as the station's does.
constexpr auto kQuietBeforeWrite = std::chrono::milliseconds(150);

// Every box the station shows is answered OK, as an operator would.
class AnsweringOk : public Prompter {
public:
    int ShowMessage(const MessageBoxRequest&, QWidget*) override { return IDOK; }
    std::optional<QString> ChooseFileToOpen(const QString&, const QString&, QWidget*) override { return {}; }
};

// Leaves the machine's neighbour table alone.
class NoSystemCommands : public CommandRunner {
public:
    void ForgetNeighbour(const std::string&) override {}
    std::string NeighbourRemovalProblem() override { return {}; }
    void OpenInViewer(const std::string&) override {}
};

// The station's window started as the station starts it, in a folder of its
// own with a sample configuration file remembered, and connected to a box.
class ConnectedStation {
public:
    explicit ConnectedStation(benchmark::State& state)
    {
        SetPrompter(&prompter_);
        SetCommandRunner(&commands_);
        SimulatorOptions options;
        options.address = kBoxAddress;
        options.family = 4;
        box_ = std::make_unique<StbSimulator>(options);
        if (!box_->Start()) {
            state.SkipWithError(box_->Error().c_str());
            return;
        }
        cfgFile_ = folder_.CopySample("family4.ini", "cfg.ini");
        WritePrivateProfileStringA("Other", "InitIP", kBoxAddress, cfgFile_.c_str());
        WritePrivateProfileStringA("default", "CfgFile", cfgFile_.c_str(), folder_.File("selfinfo.ini").c_str());
        // The station reads selfinfo.ini from the folder it starts in.
        if (::chdir(folder_.Path().c_str()) != 0 || setenv("XDG_CONFIG_HOME", folder_.File("config").c_str(), 1) != 0) {
            state.SkipWithError("cannot move into the bench folder");
            return;
        }
        window_ = std::make_unique<CStbCfgDlg>(station_);
        window_->Create();
        QApplication::setActiveWindow(window_->GetSafeHwnd());
        QCoreApplication::processEvents();
        auto* connect = qobject_cast<QAbstractButton*>(Page().GetDlgItem(IDC_CONNECT));
        connect->click();
        QCoreApplication::processEvents();
        if (!station_.link.IsOpen())
            state.SkipWithError("the station did not connect to the box");
    }
    ~ConnectedStation()
    {
        window_.reset();
        station_.link.Close();
        SetCommandRunner(nullptr);
        SetPrompter(nullptr);
    }

    CConfigPage& Page() { return window_->Sheet().ConfigPage(); }
    QLineEdit* SerialEdit() { return qobject_cast<QLineEdit*>(Page().GetDlgItem(IDC_SERIAL)); }
    const std::string& CfgFile() const { return cfgFile_; }
    std::string FileSerial() const
    {
        char value[128] = {};
        GetPrivateProfileStringA("StbCfg", "ProductID", "", value, sizeof value, cfgFile_.c_str());
        return value;
    }

private:
    BenchFolder folder_;
    AnsweringOk prompter_;
    NoSystemCommands commands_;
    std::unique_ptr<StbSimulator> box_;
    std::string cfgFile_;
    Station station_;
    std::unique_ptr<CStbCfgDlg> window_;
};

// A key press and release per character of text, made on the window's
// thread (a key event made elsewhere would create Qt's keyboard device there).
std::vector<std::unique_ptr<QKeyEvent>> KeysOf(const QString& text)
{
    std::vector<std::unique_ptr<QKeyEvent>> keys;
    for (const QChar c : text) {
        const auto key = static_cast<int>(c.toUpper().unicode());
        const Qt::KeyboardModifiers modifiers = c.isUpper() ? Qt::ShiftModifier : Qt::NoModifier;
        keys.push_back(std::make_unique<QKeyEvent>(QEvent::KeyPress, key, modifiers, QString(c)));
        keys.push_back(std::make_unique<QKeyEvent>(QEvent::KeyRelease, key, modifiers, QString(c)));
    }
    return keys;
}

struct ScanTimes {
    Clock::time_point lastKey; // when the last key went in
    Clock::duration worstWake{}; // the scanner's own worst lateness waking up for a key
};

// Posts the key pairs into the window's event queue from a thread of its own,
// one pair every kKeyInterval, as a scanner's keys arrive whatever the window
// is busy with. How late this thread wakes shows the machine's own stalls,
// which delay the window's thread just the same.
ScanTimes Scan(QWidget* target, std::vector<std::unique_ptr<QKeyEvent>> keys)
{
    const Clock::time_point start = Clock::now();
    ScanTimes times;
    for (std::size_t i = 0; i + 1 < keys.size(); i += 2) {
        const Clock::time_point due = start + static_cast<int>(i / 2) * kKeyInterval;
        std::this_thread::sleep_until(due);
        times.lastKey = Clock::now();
        times.worstWake = std::max(times.worstWake, times.lastKey - due);
        QCoreApplication::postEvent(target, keys[i].release());
        QCoreApplication::postEvent(target, keys[i + 1].release());
    }
    return times;
}

// Lets the window's event loop run for a while, as it does between keys and writes.
void RunEventLoopFor(std::chrono::milliseconds duration)
{
    QEventLoop loop;
    QTimer::singleShot(duration, &loop, &QEventLoop::quit);
    loop.exec();
}

double Milliseconds(Clock::duration duration) { return std::chrono::duration<double, std::milli>(duration).count(); }

void BM_ScanIntoProductionPage(benchmark::State& state)
{
    auto& application = *static_cast<FileWorkApplication*>(QCoreApplication::instance());
    ConnectedStation station(state);
    QLineEdit* edit = station.SerialEdit();
    std::vector<double> lags, fileWork, bareWrites;
    double worstWake = 0;
    int writingDeliveries = 0;
    int scans = 0;
    for (auto _ : state) {
        if (!edit)
            break;
        char tail[8];
        std::snprintf(tail, sizeof tail, "%06X", scans++ & 0xFFFFFF);
        const QString serial = QStringLiteral("b400000000000010000000D0D0") + QLatin1String(tail);

        // A fresh edit whose empty value is already in the file, outside the measure.
        edit->clear();
        station.Page().FlushSerialEntry();
        QCoreApplication::processEvents();

        std::optional<Clock::time_point> whole;
        const auto watcher = QObject::connect(edit, &QLineEdit::textChanged, [&](const QString& text) {
            if (text == serial && !whole)
                whole = Clock::now();
        });
        application.Watch(station.CfgFile());
        std::atomic<bool> scanned = false;
        ScanTimes times;
        std::thread scanner([&, keys = KeysOf(serial)]() mutable {
            times = Scan(edit, std::move(keys));
            scanned = true;
        });
        QEventLoop loop;
        QTimer settle;
        QObject::connect(&settle, &QTimer::timeout, [&] {
            if (scanned && Clock::now() - times.lastKey >= kAfterLastKey)
                loop.quit();
        });
        settle.start(10);
        loop.exec();
        scanner.join();
        const bool seen = application.StopWatching();
        QObject::disconnect(watcher);

        if (!whole || !seen || station.FileSerial() != serial.toStdString()) {
            state.SkipWithError(!whole  ? "the edit never held the whole serial"
                                : !seen ? "the file changed outside the window's event deliveries"
                                        : "the file does not hold the scanned serial");
            break;
        }
        lags.push_back(std::max(0.0, Milliseconds(*whole - times.lastKey)));
        worstWake = std::max(worstWake, Milliseconds(times.worstWake));
        fileWork.push_back(application.FileWork().count());
        writingDeliveries = std::max(writingDeliveries, application.WritingDeliveries());

        // The floor: one key of the same file written crash-safe, nothing else.
        for (int write = 0; write < kBareWritesPerScan; ++write) {
            RunEventLoopFor(kQuietBeforeWrite);
            const std::string value = "bare" + std::to_string(scans) + "-" + std::to_string(write);
            const Clock::time_point start = Clock::now();
            if (WriteProfileString("StbCfg", "ProductID", value.c_str(), station.CfgFile().c_str()) !=
                ProfileWrite::Changed)
                state.SkipWithError("the bare write failed");
            bareWrites.push_back(Milliseconds(Clock::now() - start));
        }
    }
    if (lags.empty())
        return;
    FloorReport report(state);
    const double worstLag = *std::max_element(lags.begin(), lags.end());
    report.Bound("edit_lag", worstLag, 20, "ms");
    report.Ratio("file_work", Median(fileWork), Median(bareWrites), 1.5, "ms");
    state.counters["writes_per_scan"] = writingDeliveries;
    char lagNote[160];
    std::snprintf(lagNote, sizeof lagNote,
                  "edit lag median %.2f ms; the scanner thread itself woke up to %.1f ms late (machine stalls)",
                  Median(lags), worstWake);
    report.Note(lagNote);
    report.Note("worst of " + std::to_string(lags.size()) + " scans; file work and bare write are medians");
}
BENCHMARK(BM_ScanIntoProductionPage)->Iterations(15)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) { return RunStationWindowBenchmarks<FileWorkApplication>(argc, argv); }
