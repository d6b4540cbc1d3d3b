#include "qtsupport/background_wait.h"

#include <QApplication>
#include <QWindow>
#include <QEvent>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <exception>
#include <thread>
#include <vector>

namespace background_wait {
namespace {

constexpr int kProgressIntervalMs = 100;
constexpr int kHeldCloseRetryMs = 50;

bool IsInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::ContextMenu:
    case QEvent::InputMethod:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::DragEnter:
    case QEvent::Drop: return true;
    default: return false;
    }
}

// The top-level window an event's receiver belongs to, if any.
QWindow* WindowOf(QObject* receiver)
{
    if (auto* window = qobject_cast<QWindow*>(receiver))
        return window;
    if (auto* widget = qobject_cast<QWidget*>(receiver))
        return widget->window()->windowHandle();
    return nullptr;
}

// Drops input to, and holds close requests of, the windows that were open
// when the outermost wait began.
class Gate : public QObject {
public:
    int depth = 0;
    std::vector<std::function<void()>> posted;
    std::vector<QPointer<QWidget>> heldCloses;

    void CloseGate()
    {
        waiting_.clear();
        for (QWindow* window : QGuiApplication::topLevelWindows())
            waiting_.emplace_back(window);
        qApp->installEventFilter(this);
    }
    void OpenGate()
    {
        qApp->removeEventFilter(this);
        waiting_.clear();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const bool input = IsInput(event->type());
        if (!input && event->type() != QEvent::Close)
            return false;
        if (!Waiting(watched))
            return false;
        if (input)
            return true;
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget != nullptr && widget->isWindow()) {
            event->ignore();
            heldCloses.emplace_back(widget);
            return true;
        }
        return false;
    }

private:
    // A receiver of no known window is treated as waiting: nothing slips through.
    bool Waiting(QObject* receiver) const
    {
        QWindow* window = WindowOf(receiver);
        if (window == nullptr)
            return true;
        while (window->parent() != nullptr)
            window = window->parent();
        for (const QPointer<QWindow>& waiting : waiting_)
            if (waiting == window)
                return true;
        return false;
    }

    std::vector<QPointer<QWindow>> waiting_;
};

Gate& TheGate()
{
    static Gate gate;
    return gate;
}

// A held close goes through once no wait and no box or dialog over the window
// is open: the handler that was running has finished by then.
void ReleaseHeldCloses()
{
    Gate& gate = TheGate();
    if (gate.heldCloses.empty())
        return;
    QWidget* modal = QApplication::activeModalWidget();
    const bool busy = gate.depth > 0 || (modal != nullptr && modal != gate.heldCloses.front().data());
    if (busy) {
        QTimer::singleShot(kHeldCloseRetryMs, &ReleaseHeldCloses);
        return;
    }
    const std::vector<QPointer<QWidget>> closes = std::move(gate.heldCloses);
    gate.heldCloses.clear();
    for (const QPointer<QWidget>& window : closes)
        if (window != nullptr)
            window->close();
}

} // namespace

void RunBlocking(const std::function<void()>& work, const Progress& progress)
{
    Gate& gate = TheGate();
    if (gate.depth++ == 0)
        gate.CloseGate();

    QEventLoop loop;
    std::exception_ptr failure;
    std::thread worker([&] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    QTimer ticks;
    if (progress) {
        // A coarse timer may run late by a twentieth of its interval, tick after tick.
        ticks.setTimerType(Qt::PreciseTimer);
        QObject::connect(&ticks, &QTimer::timeout, progress);
        ticks.start(kProgressIntervalMs);
    }
    loop.exec();
    worker.join();
    ticks.stop();

    if (--gate.depth == 0) {
        gate.OpenGate();
        for (std::function<void()>& action : gate.posted)
            QTimer::singleShot(0, qApp, std::move(action));
        gate.posted.clear();
        if (!gate.heldCloses.empty())
            QTimer::singleShot(0, &ReleaseHeldCloses);
    }
    if (failure)
        std::rethrow_exception(failure);
}

bool Active() { return TheGate().depth > 0; }

void Post(std::function<void()> action)
{
    QTimer::singleShot(0, qApp, [action = std::move(action)]() mutable {
        if (Active())
            TheGate().posted.push_back(std::move(action));
        else
            action();
    });
}

} // namespace background_wait
