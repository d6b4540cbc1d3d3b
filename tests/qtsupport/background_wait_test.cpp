// A wait drops input to the windows that were open when it began, but a
// window opened during the wait (a message box raised by a timer) can be
// answered: the wait can never swallow a box and hang the station.
#include "qtsupport/background_wait.h"

#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <thread>

namespace {

using namespace std::chrono_literals;

TEST(BackgroundWaitTest, ABoxOpenedDuringTheWaitIsAnsweredWhileTheWaitingWindowTakesNoInput)
{
    QLineEdit waitingWindow;
    waitingWindow.show();

    std::atomic<bool> answered{false};
    int answer = -1;
    bool swallowed = false;
    QTimer::singleShot(20, [&] {
        QMessageBox box(QMessageBox::Information, QStringLiteral("t"), QStringLiteral("raised during the wait"),
                        QMessageBox::Ok | QMessageBox::Cancel);
        box.setDefaultButton(QMessageBox::Ok);
        QTimer::singleShot(20, &box, [&] {
            QTest::keyClick(&waitingWindow, Qt::Key_X);
            QTest::keyClick(&box, Qt::Key_Escape);
        });
        // Only if the key never arrives: the test fails instead of hanging.
        // Hiding ends the box's loop even where a close would be held.
        QTimer::singleShot(3000, &box, [&] {
            swallowed = true;
            box.hide();
        });
        answer = box.exec();
        answered = true;
    });

    RunInBackground([&] {
        const auto until = std::chrono::steady_clock::now() + 5s;
        while (!answered && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(5ms);
    });

    EXPECT_TRUE(answered);
    EXPECT_FALSE(swallowed) << "the key reached the box";
    EXPECT_EQ(answer, QMessageBox::Cancel) << "Escape answered it";
    EXPECT_TRUE(waitingWindow.text().isEmpty()) << "the window that waits took no key";
}

// A station waits some fifteen times a box, all shift long: the waits share
// their worker instead of starting a thread each.
TEST(BackgroundWaitTest, WaitsOneAfterAnotherRunOnTheSameWorker)
{
    // A thread's own count starts afresh in every new thread (an id may be
    // handed on to the next thread, its thread-local storage is not).
    const auto runsOnThisThread = [] {
        thread_local int runs = 0;
        return ++runs;
    };
    // Counted from where these waits begin: a repeated run of the test has counted before.
    const int here = runsOnThisThread();
    const int first = RunInBackground(runsOnThisThread);
    int runs = first;
    for (int wait = 1; wait < 20; ++wait)
        runs = RunInBackground(runsOnThisThread);
    EXPECT_EQ(runs, first + 19);
    EXPECT_EQ(runsOnThisThread(), here + 1) << "the work ran off the window's thread";
}

// A wait begun by a timer inside another wait runs at once, beside the one it
// interrupted: here the outer work waits for the inner one, which would never
// start if the inner wait queued behind it.
TEST(BackgroundWaitTest, AWaitInsideAWaitRunsBesideIt)
{
    std::atomic<bool> innerRan{false};
    QTimer::singleShot(10, [&] { RunInBackground([&] { innerRan = true; }); });
    const bool sawInner = RunInBackground([&] {
        const auto until = std::chrono::steady_clock::now() + 5s;
        while (!innerRan && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(1ms);
        return innerRan.load();
    });
    EXPECT_TRUE(sawInner);
}

TEST(BackgroundWaitTest, WhatTheWorkThrowsReachesTheCaller)
{
    EXPECT_THROW(RunInBackground([] { throw std::runtime_error("the box went away"); }), std::runtime_error);
    EXPECT_EQ(RunInBackground([] { return 7; }), 7) << "the worker serves the next wait";
}

} // namespace
