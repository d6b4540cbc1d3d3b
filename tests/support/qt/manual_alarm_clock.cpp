/*
 * Each alarm registers itself with the clock when made and unregisters when destroyed. Advance
 * repeatedly picks the earliest armed alarm due by the target time, moves now to it, disarms it
 * and rings it, then sets now to the target.
 */
#include "tests/support/qt/manual_alarm_clock.h"

#include <algorithm>

class ManualAlarmClock::ManualAlarm : public Alarm {
public:
    ManualAlarm(ManualAlarmClock& clock, std::function<void()> ring) : clock_(clock), ring_(std::move(ring))
    {
        clock_.alarms_.push_back(this);
    }
    // Erasing keeps Advance from ringing a destroyed alarm.
    ~ManualAlarm() override { std::erase(clock_.alarms_, this); }

    // Due time is relative to the clock's current time; a restart replaces it.
    void Start(std::chrono::milliseconds delay) override { due_ = clock_.now_ + delay; }
    void Stop() override { due_.reset(); }

    std::optional<std::chrono::milliseconds> due_;
    ManualAlarmClock& clock_;
    std::function<void()> ring_;
};

ManualAlarmClock::ManualAlarmClock() { SetAlarmClock(this); }

ManualAlarmClock::~ManualAlarmClock() { SetAlarmClock(nullptr); }

std::unique_ptr<Alarm> ManualAlarmClock::NewAlarm(std::function<void()> ring)
{
    return std::make_unique<ManualAlarm>(*this, std::move(ring));
}

void ManualAlarmClock::Advance(std::chrono::milliseconds by)
{
    const std::chrono::milliseconds until = now_ + by;
    // Rescans after each ring, since a ring may add or remove alarms; on equal due times the
    // earlier-registered alarm wins. From 0, alarms due at 300 and 100 with Advance(500) ring at
    // 100, then 300, and end at 500.
    for (;;) {
        ManualAlarm* next = nullptr;
        for (ManualAlarm* alarm : alarms_)
            if (alarm->due_ && *alarm->due_ <= until && (next == nullptr || *alarm->due_ < *next->due_))
                next = alarm;
        if (next == nullptr)
            break;
        now_ = *next->due_;
        // Disarmed before ringing so the ring can start it again.
        next->due_.reset();
        next->ring_(); // may start alarms again, or destroy some
    }
    now_ = until;
}
