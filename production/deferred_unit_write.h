// Serial entry keeps the configuration file in step with the serial edit
// without a crash-safe write per keystroke: the values of the latest entry
// are written together, in one replacement of the file, once the operator (or
// the scanner) pauses, and at once whenever the station is about to do
// anything else with the box, the page, the window or the file.
#pragma once

#include "ini/profile.h"
#include "qtsupport/alarm_clock.h"

#include <QObject>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class DeferredUnitWrite : public QObject {
public:
    // Told the outcome of every write, with the file it went to.
    using Outcome = std::function<void(ProfileWrite, const char* path)>;
    explicit DeferredUnitWrite(Outcome outcome);

    // The values of the latest entry, for section "StbCfg" of path; they
    // replace whatever still waited.
    void Set(std::string path, std::vector<std::pair<std::string, std::string>> values);
    // Writes what waits, if anything.
    void Flush();
    // Also writes when window gives way to another window.
    void FlushWhenDeactivated(QWidget* window) { window->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Outcome outcome_;
    std::unique_ptr<Alarm> idle_;
    std::string path_;
    std::vector<std::pair<std::string, std::string>> values_;
};
