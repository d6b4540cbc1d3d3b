// Start-up of the station to its shown main window, with a configuration file
// remembered in selfinfo.ini as the last run left it, against a bare Qt
// window with a five-page tab widget: time and peak memory, each start in a
// fresh process (this program again, in a child mode). Beside them, the
// station's own window as its templates build it, with none of its work.
#include "bench/bench_folder.h"
#include "bench/first_paint.h"
#include "bench/floor_report.h"
#include "bench/run_benchmarks.h"
#include "cli/command_line.h"
#include "dialog/template_source.h"
#include "ini/profile.h"
#include "ledger/ledger_settings.h"
#include "qtsupport/classic_style.h"
#include "qtsupport/fonts.h"
#include "resources/dialog_templates.h"
#include "resources/resource.h"

#include <QApplication>
#include <QDialog>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::string_view kChildMode = "--startup-child";
constexpr const char* kStation = "station";
constexpr const char* kBareWindow = "bare";
// The same bare window in the station's own classic style: the fair floor.
constexpr const char* kClassicBareWindow = "bare-classic";
// The station's own window built from its templates in its style and font,
// with none of the station's work: what Qt alone asks for these controls.
constexpr const char* kTemplatesWindow = "templates";
// A start that takes longer is broken, not slow.
constexpr int kChildTimeoutMs = 30000;

int64_t MonotonicNanoseconds()
{
    timespec now = {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Child: the station as its command line starts it, from the folder that
// holds selfinfo.ini, with its settings and its ledger in that folder too.
int StartStation(const char* folder)
{
    if (::chdir(folder) != 0)
        return 1;
    setenv("XDG_CONFIG_HOME", (std::string(folder) + "/config").c_str(), 1);
    setenv("XDG_DATA_HOME", (std::string(folder) + "/data").c_str(), 1);
    // The local ledger only: a shared one would time the network as well.
    unsetenv(kSharedLedgerVariable);
    char name[] = "stbcfg";
    char* arguments[] = {name, nullptr};
    int count = 1;
    return RunStbcfg(count, arguments);
}

// Child: the floor, a window with five empty tabs and nothing else. It has the
// station's window size, so both fill and flush as many pixels, and its tabs
// carry the station's page captions: any window of this station draws Chinese
// text, so the floor pays for the Chinese font as the station does.
int StartBareWindow(int argc, char** argv, bool classicStyle)
{
    QApplication application(argc, argv);
    if (classicStyle)
        InstallClassicStyle(false);
    QWidget window;
    auto* tabs = new QTabWidget(&window);
    for (const int page : {IDD_PRODUCTION_PAGE, IDD_BASIC_PAGE, IDD_WLAN_PAGE, IDD_DRM_PAGE, IDD_VF_PAGE})
        tabs->addTab(new QWidget, StationDialogTemplates().frame(page).caption);
    window.resize(StationDialogTemplates().frame(IDD_MAIN).size);
    tabs->resize(window.size());
    window.show();
    return application.exec();
}

// Child: the main dialog and the production page as their templates build
// them, the other pages empty; no file is read and nothing is set.
int StartTemplatesWindow(int argc, char** argv)
{
    QApplication application(argc, argv);
    InstallFontSubstitutes();
    InstallClassicStyle(false);
    InstallDialogTemplates(StationDialogTemplates());
    QDialog window;
    BuildDialogTemplate(IDD_MAIN, &window);
    auto* tabs = new QTabWidget(&window);
    QSize largestPage;
    for (const int page : {IDD_PRODUCTION_PAGE, IDD_BASIC_PAGE, IDD_WLAN_PAGE, IDD_DRM_PAGE, IDD_VF_PAGE}) {
        const DialogTemplateFrame frame = FrameOfDialogTemplate(page);
        auto* container = new QWidget;
        container->resize(frame.size);
        largestPage = largestPage.expandedTo(frame.size);
        if (page == IDD_PRODUCTION_PAGE)
            BuildDialogTemplate(page, container);
        tabs->addTab(container, frame.caption);
    }
    const int frameWidth = 2 * tabs->style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
    tabs->setGeometry(5, 40, largestPage.width() + frameWidth,
                      largestPage.height() + tabs->tabBar()->sizeHint().height() + frameWidth);
    window.setFixedSize(window.size());
    window.show();
    return application.exec();
}

int RunChild(int argc, char** argv)
{
    // argv: program, mode flag, what to start, report descriptor, folder.
    if (argc < 5)
        return 2;
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ReportFirstPaintTo(std::atoi(argv[3]), MonotonicNanoseconds);
    if (std::strcmp(argv[2], kStation) == 0)
        return StartStation(argv[4]);
    if (std::strcmp(argv[2], kTemplatesWindow) == 0)
        return StartTemplatesWindow(1, argv);
    return StartBareWindow(1, argv, std::strcmp(argv[2], kClassicBareWindow) == 0);
}

struct Start {
    double milliseconds = 0; // from fork to the first painted window
    double peakRssMb = 0;
    double cpuMilliseconds = 0; // user and system time, less shaken by a busy machine
};

double Milliseconds(const timeval& time)
{
    return static_cast<double>(time.tv_sec) * 1e3 + static_cast<double>(time.tv_usec) / 1e3;
}

// Runs one child start; nullopt when it failed or never showed a window.
std::optional<Start> TimeStart(const std::string& self, const char* what, const std::string& folder)
{
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0)
        return std::nullopt;
    const std::string reportFd = std::to_string(report[1]);
    const int64_t started = MonotonicNanoseconds();
    const pid_t child = fork();
    if (child == 0) {
        fcntl(report[1], F_SETFD, 0); // the child keeps its end across exec
        execl(self.c_str(), self.c_str(), kChildMode.data(), what, reportFd.c_str(), folder.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    ::close(report[1]);
    int64_t shown = 0;
    pollfd ready = {report[0], POLLIN, 0};
    const bool reported = child > 0 && poll(&ready, 1, kChildTimeoutMs) == 1 &&
                          ::read(report[0], &shown, sizeof shown) == static_cast<ssize_t>(sizeof shown);
    ::close(report[0]);
    if (child < 0)
        return std::nullopt;
    if (!reported)
        kill(child, SIGKILL);
    int status = 0;
    rusage usage = {};
    if (wait4(child, &status, 0, &usage) != child || !reported)
        return std::nullopt;
    return Start{static_cast<double>(shown - started) / 1e6, static_cast<double>(usage.ru_maxrss) / 1024,
                 Milliseconds(usage.ru_utime) + Milliseconds(usage.ru_stime)};
}

// The station and the three other windows take turns, in rotating order, so
// that machine noise and warm caches hit all four; sixty turns each, as a start
// here now and then stalls for tens of milliseconds.
void BM_StartUpAgainstBareWindow(benchmark::State& state)
{
    BenchFolder folder;
    const std::string cfgFile = folder.CopySample("family2_drm_verimatrix.ini", "cfg.ini");
    WritePrivateProfileStringA("default", "CfgFile", cfgFile.c_str(), folder.File("selfinfo.ini").c_str());
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();

    struct Starts {
        std::vector<double> times, rss, cpu;
    };
    std::map<std::string_view, Starts> starts;
    std::vector<const char*> order = {kStation, kBareWindow, kClassicBareWindow, kTemplatesWindow};
    for (auto _ : state) {
        for (const char* what : order) {
            const std::optional<Start> start = TimeStart(self, what, folder.Path());
            if (!start) {
                state.SkipWithError((std::string("the ") + what + " start showed no window").c_str());
                return;
            }
            Starts& of = starts[what];
            of.times.push_back(start->milliseconds);
            of.rss.push_back(start->peakRssMb);
            of.cpu.push_back(start->cpuMilliseconds);
        }
        std::rotate(order.begin(), order.begin() + 1, order.end());
    }
    Starts& station = starts[kStation];
    Starts& bare = starts[kBareWindow];
    Starts& classic = starts[kClassicBareWindow];
    // Each turn's station start against the same-style floor's in that turn:
    // a shared machine's slow spells, which shift both, cancel out.
    std::vector<double> turnRatios;
    for (size_t turn = 0; turn < station.times.size(); ++turn)
        turnRatios.push_back(station.times[turn] / classic.times[turn]);
    FloorReport report(state);
    report.Ratio("startup", Median(station.times), Median(bare.times), 1.2, "ms");
    report.Ratio("startup_same_style", Median(station.times), Median(classic.times), 1.1, "ms");
    report.Ratio("peak_rss", Median(station.rss), Median(bare.rss), 1.2, "MB");
    report.Ratio("peak_rss_same_style", Median(station.rss), Median(classic.rss), 1.15, "MB");
    report.Ratio("startup_cpu", Median(station.cpu), Median(classic.cpu), "ms");
    // Not a floor the station is held to: it shows how much of the start is
    // the station's own work, and how much Qt's for the controls it shows.
    report.Ratio("startup_against_its_templates", Median(station.times), Median(starts[kTemplatesWindow].times), "ms");
    const double turnRatio = Median(turnRatios);
    state.counters["startup_same_style_turn_ratio"] = turnRatio;
    char turnText[80];
    std::snprintf(turnText, sizeof turnText, "startup_same_style, median of the turns' own ratios = %.2f", turnRatio);
    report.Note(turnText);
    // This machine's stalls only ever add time: the fastest start of each is
    // the one least disturbed.
    report.Ratio("startup_fastest", *std::min_element(station.times.begin(), station.times.end()),
                 *std::min_element(classic.times.begin(), classic.times.end()), "ms");
}
BENCHMARK(BM_StartUpAgainstBareWindow)->Iterations(60)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && argv[1] == kChildMode)
        return RunChild(argc, argv);
    return RunBenchmarks(argc, argv);
}
