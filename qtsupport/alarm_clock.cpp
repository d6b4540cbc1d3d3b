/*
 * Supplies one-shot alarms backed by QTimer through a replaceable clock; CurrentAlarmClock returns
 * the installed clock, and SetAlarmClock installs another.
 */
#include "qtsupport/alarm_clock.h"

#include <QTimer>

namespace {

class TimerAlarm : public Alarm {
public:
    explicit TimerAlarm(std::function<void()> ring)
    {
        // Each Start rings at most once; starting again before it rings moves the deadline.
        timer_.setSingleShot(true);
        QObject::connect(&timer_, &QTimer::timeout, std::move(ring));
    }
    void Start(std::chrono::milliseconds delay) override { timer_.start(delay); }
    void Stop() override { timer_.stop(); }

private:
    QTimer timer_;
};

AlarmClock realClock;
AlarmClock* current = &realClock;

} // namespace

std::unique_ptr<Alarm> AlarmClock::NewAlarm(std::function<void()> ring)
{
    return std::make_unique<TimerAlarm>(std::move(ring));
}

AlarmClock& CurrentAlarmClock() { return *current; }

// Null puts the QTimer clock back.
void SetAlarmClock(AlarmClock* clock) { current = clock != nullptr ? clock : &realClock; }
