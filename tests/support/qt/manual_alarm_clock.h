// A clock that stands still until the test moves it on: alarms ring inside
// Advance, in the order they are due, on the test's thread.
#pragma once

#include "qtsupport/alarm_clock.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class ManualAlarmClock : public AlarmClock {
public:
    ManualAlarmClock();
    ~ManualAlarmClock() override;
    ManualAlarmClock(const ManualAlarmClock&) = delete;
    ManualAlarmClock& operator=(const ManualAlarmClock&) = delete;

    std::unique_ptr<Alarm> NewAlarm(std::function<void()> ring) override;
    void Advance(std::chrono::milliseconds by);

private:
    class ManualAlarm;
    friend class ManualAlarm;

    std::chrono::milliseconds now_{0};
    std::vector<ManualAlarm*> alarms_;
};
