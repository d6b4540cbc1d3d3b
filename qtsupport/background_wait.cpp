#include "qtsupport/background_wait.h"

#include <QAbstractButton>
#include <QApplication>
#include <QWindow>
#include <QEvent>
#include <QEventLoop>
#include <QMouseEvent>
#include <QPointer>
#include <QSemaphore>
#include <QTimer>
#include <QWidget>

#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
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

// The widget a mouse event to a window, or to a widget, lands on.
QWidget* WidgetUnder(QObject* receiver, const QMouseEvent& mouse)
{
    if (auto* widget = qobject_cast<QWidget*>(receiver))
        return widget;
    auto* window = qobject_cast<QWindow*>(receiver);
    for (QWidget* top : QApplication::topLevelWidgets())
        if (window != nullptr && top->windowHandle() == window) {
            QWidget* child = top->childAt(mouse.position().toPoint());
            return child != nullptr ? child : top;
        }
    return nullptr;
}

// What a window was asked while it waited: to close, or a click on a button
// that would end the program.
struct HeldRequest {
    QPointer<QWidget> window;
    QPointer<QAbstractButton> button; // none: a close request
};

// Drops input to, and holds the requests of, the windows that were open
// when the outermost wait began.
class Gate : public QObject {
public:
    int depth = 0;
    std::vector<std::function<void()>> posted;
    std::vector<HeldRequest> held;
    std::vector<QPointer<QAbstractButton>> heldButtons;
    bool deliveringClose = false;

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
        if (input) {
            if (event->type() == QEvent::MouseButtonRelease)
                HoldClick(watched, static_cast<const QMouseEvent&>(*event));
            return true;
        }
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget != nullptr && widget->isWindow()) {
            event->ignore();
            Hold({widget, nullptr});
            return true;
        }
        return false;
    }

private:
    void HoldClick(QObject* receiver, const QMouseEvent& mouse)
    {
        QWidget* target = WidgetUnder(receiver, mouse);
        if (mouse.button() != Qt::LeftButton || target == nullptr)
            return;
        for (const QPointer<QAbstractButton>& button : heldButtons)
            if (button == target && button->isEnabled())
                Hold({button->window(), button.data()});
    }

    // One request per window: the first one asked.
    void Hold(const HeldRequest& request)
    {
        for (const HeldRequest& waiting : held)
            if (waiting.window == request.window)
                return;
        held.push_back(request);
    }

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

// A thread kept for the next wait instead of one started and joined for each:
// a box takes some fifteen waits, a shift thousands of boxes.
class Worker {
public:
    Worker() : thread_([this] { Serve(); }) {}
    ~Worker()
    {
        Hand(nullptr);
        thread_.join();
    }
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    // Runs job next; no job ends the thread.
    void Hand(std::function<void()> job)
    {
        {
            const std::lock_guard lock(mutex_);
            job_ = std::move(job);
            handed_ = true;
        }
        handedOut_.notify_one();
    }

    bool busy = false; // kept by the window's thread, which alone hands out work

private:
    void Serve()
    {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock lock(mutex_);
                handedOut_.wait(lock, [this] { return handed_; });
                handed_ = false;
                job = std::move(job_);
            }
            if (!job)
                return;
            job();
        }
    }

    std::mutex mutex_;
    std::condition_variable handedOut_;
    std::function<void()> job_;
    bool handed_ = false;
    std::thread thread_; // last: it starts serving once the rest is ready
};

// A free worker, or a new one when every worker is busy with a wait that this
// one interrupted (waits nest: a timer's handler may wait inside a wait).
Worker& FreeWorker()
{
    static std::vector<std::unique_ptr<Worker>> workers;
    for (const std::unique_ptr<Worker>& worker : workers)
        if (!worker->busy)
            return *worker;
    return *workers.emplace_back(std::make_unique<Worker>());
}

// A held request goes through once no wait and no box or dialog over the
// window is open: the handler that was running has finished by then.
void ReleaseHeldRequests()
{
    Gate& gate = TheGate();
    if (gate.held.empty())
        return;
    QWidget* modal = QApplication::activeModalWidget();
    const bool busy = gate.depth > 0 || (modal != nullptr && modal != gate.held.front().window.data());
    if (busy) {
        QTimer::singleShot(kHeldCloseRetryMs, &ReleaseHeldRequests);
        return;
    }
    const std::vector<HeldRequest> requests = std::move(gate.held);
    gate.held.clear();
    for (const HeldRequest& request : requests) {
        if (request.button != nullptr) {
            request.button->click();
        } else if (request.window != nullptr) {
            gate.deliveringClose = true;
            request.window->close();
            gate.deliveringClose = false;
        }
    }
}

} // namespace

void RunBlocking(const std::function<void()>& work, const Progress& progress)
{
    Gate& gate = TheGate();
    if (gate.depth++ == 0)
        gate.CloseGate();

    QEventLoop loop;
    std::exception_ptr failure;
    QSemaphore finished;
    Worker& worker = FreeWorker();
    worker.busy = true;
    worker.Hand([&] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
        finished.release(); // the last touch of this call's locals
    });
    QTimer ticks;
    if (progress) {
        // A coarse timer may run late by a twentieth of its interval, tick after tick.
        ticks.setTimerType(Qt::PreciseTimer);
        QObject::connect(&ticks, &QTimer::timeout, progress);
        ticks.start(kProgressIntervalMs);
    }
    loop.exec();
    finished.acquire();
    worker.busy = false;
    ticks.stop();

    if (--gate.depth == 0) {
        gate.OpenGate();
        for (std::function<void()>& action : gate.posted)
            QTimer::singleShot(0, qApp, std::move(action));
        gate.posted.clear();
        if (!gate.held.empty())
            QTimer::singleShot(0, &ReleaseHeldRequests);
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

void HoldClicksDuringWaits(QAbstractButton* button)
{
    if (button != nullptr)
        TheGate().heldButtons.emplace_back(button);
}

bool DeliveringHeldClose() { return TheGate().deliveringClose; }

} // namespace background_wait
