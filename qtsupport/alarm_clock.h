// One-shot timers behind a seam: the window's timers come from the clock in
// force, so tests move time on by hand instead of waiting for it.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

class Alarm {
public:
    virtual ~Alarm() = default;
    // Rings once after delay on the window's thread, unless stopped or
    // started again first.
    virtual void Start(std::chrono::milliseconds delay) = 0;
    virtual void Stop() = 0;
};

class AlarmClock {
public:
    virtual ~AlarmClock() = default;
    // An alarm that calls ring when it goes off; the clock must outlive it.
    virtual std::unique_ptr<Alarm> NewAlarm(std::function<void()> ring);
};

AlarmClock& CurrentAlarmClock();
// nullptr restores the real clock; the caller keeps ownership.
void SetAlarmClock(AlarmClock* clock);
