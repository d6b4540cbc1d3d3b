#include "bench/first_paint.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <unistd.h>

namespace {

int g_descriptor = -1;
int64_t (*g_clock)() = nullptr;

// The first window shown is the one timed: a box that a start shows over it
// later does not count. Its paint event comes before its content reaches the
// screen, so the time is taken once the event loop is back.
class FirstPaintWatch : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!watched->isWidgetType() || !static_cast<QWidget*>(watched)->isWindow())
            return false;
        if (event->type() == QEvent::Show && first_ == nullptr)
            first_ = watched;
        if (event->type() == QEvent::Paint && watched == first_) {
            QCoreApplication::instance()->removeEventFilter(this);
            QTimer::singleShot(0, [] {
                const int64_t shown = g_clock();
                [[maybe_unused]] const ssize_t written = ::write(g_descriptor, &shown, sizeof shown);
                _exit(0);
            });
        }
        return false;
    }

private:
    QObject* first_ = nullptr;
};

void WatchThisApplication()
{
    static FirstPaintWatch watch;
    QCoreApplication::instance()->installEventFilter(&watch);
}

} // namespace

void ReportFirstPaintTo(int descriptor, int64_t (*clock)())
{
    g_descriptor = descriptor;
    g_clock = clock;
    qAddPreRoutine(WatchThisApplication);
}
