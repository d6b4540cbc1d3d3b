// The application object: starts the station's one window and ends the
// program when that window ends.
#pragma once

#include <functional>

struct Station;
class CStbCfgDlg;

class CStbCfgApp {
public:
    // whenShown, if given, runs once the main window has shown and its own
    // start-up is over (a file named on the command line, notices).
    explicit CStbCfgApp(Station& station, std::function<void(CStbCfgDlg&)> whenShown = {})
        : m_station(station), m_whenShown(std::move(whenShown))
    {
    }
    // Runs the main window modally; returns false so the program then ends.
    bool InitInstance();

private:
    Station& m_station;
    std::function<void(CStbCfgDlg&)> m_whenShown;
};
