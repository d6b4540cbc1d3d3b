// The station's window against a simulated box on a loopback address, with
// the system commands and the pause recorded instead of run.
#pragma once

#include "os/command_runner.h"
#include "os/sleeper.h"
#include "sim/stb_simulator.h"
#include "tests/support/qt/station_window.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class RecordingRunner : public CommandRunner {
public:
    RecordingRunner() { SetCommandRunner(this); }
    ~RecordingRunner() override { SetCommandRunner(nullptr); }
    void ForgetNeighbour(const std::string& address) override { forgottenNeighbours.push_back(address); }
    std::string NeighbourRemovalProblem() override { return neighbourProblem; }
    void OpenInViewer(const std::string& path) override { opened.push_back(path); }

    std::vector<std::string> forgottenNeighbours;
    std::string neighbourProblem; // what NeighbourRemovalProblem answers
    std::vector<std::string> opened;
};

class RecordingSleeper : public Sleeper {
public:
    RecordingSleeper() { SetSleeper(this); }
    ~RecordingSleeper() override { SetSleeper(nullptr); }
    void Sleep(unsigned milliseconds) override
    {
        pauses.push_back(milliseconds);
        if (onPause)
            onPause();
    }

    std::vector<unsigned> pauses;
    // Runs in the pause, off the window's thread.
    std::function<void()> onPause;
};

// A box of a family, answering with the family's model text unless one is given.
inline SimulatorOptions BoxOfFamily(ModelFamily family, const char* model = "")
{
    SimulatorOptions options;
    options.family = family;
    options.model = model;
    return options;
}

class BoxCycle {
public:
    // Starts a box with options (its address is chosen here) and the station
    // with a copy of sample whose InitIP points at the box.
    BoxCycle(const std::string& sample, SimulatorOptions options);

    StationWindow w;
    RecordingRunner runner;
    RecordingSleeper sleeper;
    std::unique_ptr<StbSimulator> box;
    std::string cfgFile;

    CConfigPage& Page() { return w.Production(); }
    void Click(int id) { StationWindow::Click(Page(), id); }
    std::string Text(int id) { return StationWindow::Text(Page(), id); }
    // A value of section StbCfg of the configuration file.
    std::string FileValue(const char* key) const;
    // A text field (StbConfigCommon's ProductID, MacAddr, IpAddr ...) of the
    // record the box received last; empty when none came.
    std::string ReceivedText(std::size_t offset) const;
    // Connects with the file's address and password and clears the boxes seen so far.
    void Connect();
    // Lets the operator's pause pass, after which an entered serial number is in the file.
    void PauseAfterEntry();
    // Chooses partition 1 and asks for an upgrade, answering the password dialog.
    void RequestUpgrade();
    // Ends whatever link is left (Disconnect, if enabled), then works a whole
    // cycle (connect, configure, self-test) with a well-behaved box of
    // family 4 on another address.
    void ExpectNextBoxWorks();
};
