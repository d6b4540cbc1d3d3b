// The station's whole window, opened offscreen in a test's own temporary
// directory, with a scripted prompter and no real process exit.
#pragma once

#include "app/stbcfg_dlg.h"
#include "link/station.h"
#include "tests/support/qt/manual_alarm_clock.h"
#include "tests/support/qt/test_prompter.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

#include <memory>
#include <optional>
#include <string>

class StationWindow {
public:
    StationWindow();
    ~StationWindow();

    TempDir dir;
    // The station's user configuration folder lies in dir too.
    ScopedEnv configHome{"XDG_CONFIG_HOME", dir.File("config")};
    TestPrompter prompter;
    // The window's timers wait for the test to move this clock on.
    ManualAlarmClock clock;
    Station station;
    std::optional<int> exitStatus;

    // Copies a sample configuration file into the directory and returns its path.
    std::string CopySample(const std::string& sample, const std::string& name = "cfg.ini");
    // Remembers path in selfinfo.ini, as the last run would have.
    void Remember(const std::string& path);
    // Creates the main window as start-up does and lets posted messages arrive.
    void Open();
    // Presses Browse and chooses path in the file dialog (nothing: cancels it).
    void Browse(std::optional<std::string> path);
    // The two ways a file is loaded: remembered from the last run, or chosen with Browse.
    enum class Load { StartUp, Browse };
    static const char* NameOf(Load load) { return load == Load::StartUp ? "start-up" : "Browse"; }
    // Opens the window with path loaded the one way or the other.
    void OpenWith(const std::string& path, Load load);

    CStbCfgDlg& Dialog() { return *dialog_; }
    CStbCfgSheet& Sheet() { return dialog_->Sheet(); }
    CConfigPage& Production() { return Sheet().ConfigPage(); }

    // Clicks a button of a window and lets posted messages arrive.
    static void Click(CWnd& window, int id);
    // Types into an edit as the operator would, one key at a time.
    static void Type(CWnd& window, int id, const std::string& utf8);
    static std::string Text(const CWnd& window, int id);
    static void Settle();

private:
    std::unique_ptr<CStbCfgDlg> dialog_;
};
