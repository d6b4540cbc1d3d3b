// The application object: starts the station's one window and ends the
// program when that window ends.
#pragma once

struct Station;

class CStbCfgApp {
public:
    explicit CStbCfgApp(Station& station) : m_station(station) {}
    // Runs the main window modally; returns false so the program then ends.
    bool InitInstance();

private:
    Station& m_station;
};
